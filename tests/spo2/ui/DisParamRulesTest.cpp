// The display dialog's pure rules: the interval, the ten rules one row each, two failures in
// one message, the PI text, the hour carry, which controls are enabled, and the rules of
// fields the user cannot change.
#include "spo2/ui/DisParamRules.h"

#include "common/language/LngTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DisParamRulesTest : public ::testing::Test {
protected:
    void SetUp() override { LoadLanguage(L""); }
};

// Review mode accepts 1 minute to 24 hours and live mode up to 2 hours; minutes past 59 still
// count, so 1h75m is 135 minutes and passes review, while any negative part fails.
TEST_F(DisParamRulesTest, IntervalLimitsPerMode)
{
    struct Case {
        int hours;
        int minutes;
        bool review;
        bool valid;
    };
    const Case cases[] = {
        {24, 0, true, true},   {24, 1, true, false}, {0, 1, true, true},  {0, 0, true, false},
        {2, 0, false, true},   {2, 1, false, false}, {0, 0, false, false}, {1, 75, true, true},
        {-1, 30, true, false}, {0, -5, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsIntervalValid(c.hours, c.minutes, c.review), c.valid) << c.hours << "h " << c.minutes << "m";
    }
}

// One rule's case: change breaks that rule alone from the default values, line is the message line
// it must give, and focus is the field reported as first failed.
struct RuleCase {
    const char* name;
    void (*change)(DisParamValues&);
    const wchar_t* line;
    DisParamField focus;
};

const RuleCase kRules[] = {
    {"1 interval review", [](DisParamValues& v) { v.hours = 24, v.minutes = 1; }, L"Time interval must be in [1M, 24H]!",
     DisParamField::Hours},
    {"1 interval live",
     [](DisParamValues& v) {
         // With reviewMode false, the 0h0m interval fails against the live range, so the message
         // names 2H instead of 24H.
         v.reviewMode = false, v.hours = 0, v.minutes = 0;
     },
     L"Time interval must be in [1M, 2H]!", DisParamField::Hours},
    {"2 max SpO2", [](DisParamValues& v) { v.maxSpO2 = 101; }, L"Max SpO2 must be in (0,100]!", DisParamField::MaxSpO2},
    {"3 min SpO2", [](DisParamValues& v) { v.minSpO2 = -1; }, L"Min SpO2 must be in [0,100)!", DisParamField::MinSpO2},
    {"4 max pulse", [](DisParamValues& v) { v.maxPulse = 301; }, L"Max pulse rate must be in (0,300]!",
     DisParamField::MaxPulse},
    {"5 min pulse", [](DisParamValues& v) { v.minPulse = -2; }, L"Min pulse rate must be in [0,300)!",
     DisParamField::MinPulse},
    {"6 max PI", [](DisParamValues& v) { v.maxPI = 2501; }, L"Max PI must be in (0.0,25.0]!", DisParamField::MaxPI},
    {"7 min PI", [](DisParamValues& v) { v.minPI = -1; }, L"Min PI must be in [0.0,25.0)!", DisParamField::MinPI},
    {"8 SpO2 order", [](DisParamValues& v) { v.maxSpO2 = 90, v.minSpO2 = 90; }, L"Min SpO2 < Max SpO2!",
     DisParamField::MinSpO2},
    {"9 pulse order", [](DisParamValues& v) { v.maxPulse = 40, v.minPulse = 50; }, L"Min Pulse Rate < Max Pulse Rate!",
     DisParamField::MinPulse},
    {"10 PI order", [](DisParamValues& v) { v.maxPI = 0, v.minPI = 0; }, L"Min PI < Max PI!", DisParamField::MinPI},
};

TEST_F(DisParamRulesTest, EachRuleAloneGivesItsLineAndFocus)
{
    // The defaults pass every rule, so each case below fails only through its own change.
    EXPECT_TRUE(ValidateDisParams(DisParamValues{}).Passed());
    for (const RuleCase& c : kRules) {
        DisParamValues v;
        c.change(v);
        const DisParamCheck check = ValidateDisParams(v);
        // Every message line ends with CRLF, even when it is the only one.
        EXPECT_EQ(check.lines, std::wstring(c.line) + L"\r\n") << c.name;
        EXPECT_EQ(check.firstFailed, c.focus) << c.name;
    }
}

TEST_F(DisParamRulesTest, BoundsAreIncludedAndAllDataSkipsTheInterval)
{
    DisParamValues v;
    // Each value sits exactly on its bound (SpO2 100 and 0, pulse 300 and 0, PI 2500 hundredths,
    // which is 25.0) and still passes.
    v.maxSpO2 = 100, v.minSpO2 = 0, v.maxPulse = 300, v.minPulse = 0, v.maxPI = 2500, v.minPI = 0;
    EXPECT_TRUE(ValidateDisParams(v).Passed());
    // With allData set, the 0h0m interval, which rule 1 would reject, is not checked.
    v.hours = 0, v.minutes = 0, v.allData = true;
    EXPECT_TRUE(ValidateDisParams(v).Passed());
}

TEST_F(DisParamRulesTest, TwoFailuresMakeOneMessageInRuleOrder)
{
    DisParamValues v;
    v.maxPulse = 400;
    v.minSpO2 = 120;
    // Rule 3 fails on 120 and, because 120 is not below the default max SpO2, so does rule 8; rule
    // 4 fails on 400, giving three lines.
    const DisParamCheck check = ValidateDisParams(v);
    EXPECT_EQ(check.firstFailed, DisParamField::MinSpO2); // rule 3 comes before rule 4
    // The header comes first, then the failed lines in rule number order, not in the order the
    // fields were set.
    EXPECT_EQ(DisParamMessage(check), L"The input must comply with the rules as follows:\r\n"
                                      L"Min SpO2 must be in [0,100)!\r\n"
                                      L"Max pulse rate must be in (0,300]!\r\n"
                                      L"Min SpO2 < Max SpO2!\r\n");
}

// Fields the user cannot change cannot hold the dialog: their stored values pass.
TEST_F(DisParamRulesTest, RulesOfDisabledFieldsAreSkipped)
{
    struct Case {
        const char* name;
        void (*change)(DisParamValues&);
    };
    // Without PI, or off the interval page, the PI rules are not checked; off the interval page
    // the interval rule is skipped too, so a stored 99 hours passes.
    const Case cases[] = {
        {"PI out of range without PI",
         [](DisParamValues& v) {
             v.hasPI = false, v.maxPI = 9000, v.minPI = 9000;
         }},
        {"PI out of range on a page without the PI band",
         [](DisParamValues& v) {
             v.intervalPage = false, v.maxPI = -5, v.minPI = 3000;
         }},
        {"stored interval too long on the oximetry page",
         [](DisParamValues& v) {
             v.intervalPage = false, v.hours = 99, v.minutes = 0;
         }},
        {"live view's PI",
         [](DisParamValues& v) {
             v.reviewMode = false, v.hasPI = false, v.maxPI = 0, v.minPI = 0;
         }},
    };
    for (const Case& c : cases) {
        DisParamValues v;
        c.change(v);
        EXPECT_TRUE(ValidateDisParams(v).Passed()) << c.name;
    }
}

TEST_F(DisParamRulesTest, PITextAsHundredths)
{
    struct Case {
        const wchar_t* text;
        std::optional<int> value;
    };
    // Text reads as hundredths: "2.55" gives 255 and ".5" gives 50; empty text gives 0; a sign,
    // letter, comma or leading space gives nullopt; and "1.2.3" gives 120, dropping what follows
    // the second dot.
    const Case cases[] = {
        {L"2.55", 255}, {L"25.0", 2500}, {L"", 0},       {L"0.1", 10},      {L"2a", std::nullopt},
        {L"-1", std::nullopt}, {L"1.2.3", 120}, {L" 1", std::nullopt}, {L"1,5", std::nullopt}, {L".5", 50},
    };
    for (const Case& c : cases) {
        // The failing case is named by its length, since the wide text itself is not printed.
        EXPECT_EQ(ReadPIText(c.text), c.value) << std::wstring(c.text).size();
    }
    EXPECT_EQ(FormatPI(2500), L"25.0");
    // One decimal is kept and the hundredth is dropped, so 255 shows as "2.5".
    EXPECT_EQ(FormatPI(255), L"2.5");
    EXPECT_EQ(FormatPI(0), L"0.0");
}

TEST_F(DisParamRulesTest, OneHourCarried)
{
    struct Case {
        int hours, minutes, carriedHours, carriedMinutes;
    };
    // At most one hour is carried: 130 minutes becomes 1h70m, not 2h10m, while exactly 60 carries
    // and 59 stays.
    const Case cases[] = {{1, 75, 2, 15}, {0, 60, 1, 0}, {3, 59, 3, 59}, {0, 130, 1, 70}};
    for (const Case& c : cases) {
        int h = c.hours, m = c.minutes;
        CarryHour(h, m);
        EXPECT_EQ(h, c.carriedHours);
        EXPECT_EQ(m, c.carriedMinutes);
    }
}

TEST_F(DisParamRulesTest, EnableMatrix)
{
    struct Case {
        const char* name;
        bool review, hasPI, intervalPage, allData;
        DisParamEnables expected;
    };
    //                                  allData showSpO2 showPulse showPI piFields timeRow
    const Case cases[] = {
        {"review, PI, interval page", true, true, true, false, {true, true, true, true, true, true}},
        {"review, PI, all data", true, true, true, true, {true, true, true, true, true, false}},
        {"review, no PI", true, false, true, false, {true, true, true, false, false, true}},
        {"review, oximetry page", true, true, false, false, {false, true, true, false, false, false}},
        {"review, no PI, summary page", true, false, false, false, {false, true, true, false, false, false}},
        {"live", false, false, true, false, {false, false, false, false, false, true}},
        {"live with PI", false, true, true, false, {false, false, false, true, true, true}},
    };
    for (const Case& c : cases) {
        DisParamValues v;
        v.reviewMode = c.review, v.hasPI = c.hasPI, v.intervalPage = c.intervalPage, v.allData = c.allData;
        EXPECT_EQ(DisParamEnableState(v), c.expected) << c.name;
    }
}

} // namespace
