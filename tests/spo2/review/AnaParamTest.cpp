// The range checks of the analysis parameters: each field at and beyond its bounds, and the
// one collected message when several fail.
#include "spo2/review/AnaParam.h"

#include "common/language/LngTable.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// The expected message lines, compared as whole strings. The duration line is shared by the SpO2
// and the pulse duration fields, so a failing pulse duration shows only through its place at the
// end of the message and its missing line break.
const std::wstring kDrop = L"Percent drop for event must be from 1 to 20!";
const std::wstring kDuration = L"Minimum event duration must be from 1 to 180!";
const std::wstring kLevel = L"Desaturation criteria level must be from 1 to 96!";
const std::wstring kRate = L"Rate change for event must be from 2 to 20!";

// Test-side names for the five checked fields, in the order the collected message lists them. With
// maps each one onto its member of AnaParamValues.
enum class Field { PercentDrop, SpO2Duration, CriteriaLevel, RateChange, PulseDuration };

// One value tried on one field, and whether the check must pass. The name becomes both the test's
// name and its printed parameter.
struct BoundaryCase {
    const char* name;
    Field field;
    int value;
    bool passes;
};

// Prints only the case name, so a failing case is reported by name instead of by the raw bytes of
// the struct.
void PrintTo(const BoundaryCase& c, std::ostream* out)
{
    *out << c.name;
}

// Starts from the defaults and changes only the given field. Any failure the check then reports
// can only come from that field, which LoneFailure relies on.
AnaParamValues With(Field field, int value)
{
    AnaParamValues values; // the defaults, which pass
    switch (field) {
    case Field::PercentDrop:
        values.percentDrop = value;
        break;
    case Field::SpO2Duration:
        values.spo2Duration = value;
        break;
    case Field::CriteriaLevel:
        values.criteriaLevel = value;
        break;
    case Field::RateChange:
        values.rateChange = value;
        break;
    case Field::PulseDuration:
        values.pulseDuration = value;
        break;
    }
    return values;
}

// What one failing field alone gives: its field first, its line as the whole message.
std::pair<AnaParamField, std::wstring> LoneFailure(Field field)
{
    switch (field) {
    case Field::PercentDrop:
        return {AnaParamField::PercentDrop, kDrop + L"\n"};
    case Field::SpO2Duration:
        return {AnaParamField::SpO2Duration, kDuration + L"\n"};
    case Field::CriteriaLevel:
        return {AnaParamField::CriteriaLevel, kLevel + L"\n"};
    case Field::RateChange:
        return {AnaParamField::RateChange, kRate + L"\n"};
    case Field::PulseDuration:
        return {AnaParamField::PulseDuration, kDuration}; // the last rule: no line break
    }
    // Not reached for the five enumerators. The empty pair only gives every path a return value.
    return {};
}

class AnaParamBoundaries : public ::testing::TestWithParam<BoundaryCase> {
protected:
    // The messages come from the language table, so each test loads it before any check runs.
    AnaParamBoundaries() { LoadLanguage(L""); }
};

TEST_P(AnaParamBoundaries, AcceptTheRangeAndRefuseJustOutsideIt)
{
    const BoundaryCase& c = GetParam();
    const AnaParamCheck check = ValidateAnaParams(With(c.field, c.value));
    EXPECT_EQ(check.Passed(), c.passes);
    if (c.passes) {
        // A passing check leaves the message empty and names no field.
        EXPECT_EQ(check.message, L"");
        EXPECT_EQ(check.firstFailed, AnaParamField::None);
    } else {
        // A single failing field must be the first failure, and its own line must be the whole
        // message.
        const auto [field, message] = LoneFailure(c.field);
        EXPECT_EQ(check.firstFailed, field);
        EXPECT_EQ(check.message, message);
    }
}

// Each field is tried at its lowest and highest accepted value and one step outside each side:
// drop 1 to 20, SpO2 duration 1 to 180, level 1 to 96, rate change 2 to 20 (so 1 fails), pulse
// duration 1 to 180. A negative drop and a level far above range are also refused.
INSTANTIATE_TEST_SUITE_P(
    Fields, AnaParamBoundaries,
    ::testing::Values(
        BoundaryCase{"PercentDropZero", Field::PercentDrop, 0, false},
        BoundaryCase{"PercentDropOne", Field::PercentDrop, 1, true},
        BoundaryCase{"PercentDropTwenty", Field::PercentDrop, 20, true},
        BoundaryCase{"PercentDropTwentyOne", Field::PercentDrop, 21, false},
        BoundaryCase{"SpO2DurationZero", Field::SpO2Duration, 0, false},
        BoundaryCase{"SpO2DurationOne", Field::SpO2Duration, 1, true},
        BoundaryCase{"SpO2Duration180", Field::SpO2Duration, 180, true},
        BoundaryCase{"SpO2Duration181", Field::SpO2Duration, 181, false},
        BoundaryCase{"CriteriaLevelZero", Field::CriteriaLevel, 0, false},
        BoundaryCase{"CriteriaLevelOne", Field::CriteriaLevel, 1, true},
        BoundaryCase{"CriteriaLevel96", Field::CriteriaLevel, 96, true},
        BoundaryCase{"CriteriaLevel97", Field::CriteriaLevel, 97, false},
        BoundaryCase{"RateChangeOne", Field::RateChange, 1, false},
        BoundaryCase{"RateChangeTwo", Field::RateChange, 2, true},
        BoundaryCase{"RateChangeTwenty", Field::RateChange, 20, true},
        BoundaryCase{"RateChangeTwentyOne", Field::RateChange, 21, false},
        BoundaryCase{"PulseDurationZero", Field::PulseDuration, 0, false},
        BoundaryCase{"PulseDurationOne", Field::PulseDuration, 1, true},
        BoundaryCase{"PulseDuration180", Field::PulseDuration, 180, true},
        BoundaryCase{"PulseDuration181", Field::PulseDuration, 181, false},
        BoundaryCase{"NegativeDrop", Field::PercentDrop, -4, false},
        BoundaryCase{"HugeLevel", Field::CriteriaLevel, 9999, false}),
    [](const ::testing::TestParamInfo<BoundaryCase>& info) { return std::string(info.param.name); });

class AnaParamMessages : public ::testing::Test {
protected:
    AnaParamMessages() { LoadLanguage(L""); }
};

TEST_F(AnaParamMessages, DefaultsPass)
{
    // The defaults are pinned here because the boundary cases assume the unchanged fields pass.
    const AnaParamValues defaults;
    EXPECT_EQ(defaults.criteriaLevel, 88);
    EXPECT_EQ(defaults.percentDrop, 4);
    EXPECT_EQ(defaults.pulseDuration, 8);
    EXPECT_EQ(defaults.spo2Duration, 10);
    EXPECT_EQ(defaults.rateChange, 6);
    EXPECT_TRUE(ValidateAnaParams(defaults).Passed());
}

TEST_F(AnaParamMessages, DropAndLevelGiveTwoLinesWithTheDropFirst)
{
    AnaParamValues values;
    values.percentDrop = 21;
    values.criteriaLevel = 97;
    const AnaParamCheck check = ValidateAnaParams(values);
    // Drop comes before level in the message, and each line ends in a break when a later rule
    // follows. firstFailed names the earliest failing field in that order, not the one set last.
    EXPECT_EQ(check.message, kDrop + L"\n" + kLevel + L"\n");
    EXPECT_EQ(check.firstFailed, AnaParamField::PercentDrop);
}

TEST_F(AnaParamMessages, BothDurationsGiveTheSameLineTwiceTheSecondWithoutABreak)
{
    AnaParamValues values;
    values.spo2Duration = 0;
    values.pulseDuration = 181;
    const AnaParamCheck check = ValidateAnaParams(values);
    // Both duration fields fail with the same text. Only the first of the two ends in a break,
    // because pulse duration is the last rule.
    EXPECT_EQ(check.message, kDuration + L"\n" + kDuration);
    EXPECT_EQ(check.firstFailed, AnaParamField::SpO2Duration);
}

TEST_F(AnaParamMessages, EveryFieldFailingListsAllFiveInOrder)
{
    // All five fields at zero fail, including rate change, whose lower bound is 2. The message
    // lists drop, SpO2 duration, level, rate and pulse duration, with no break after the last
    // line.
    const AnaParamValues zeros{0, 0, 0, 0, 0};
    const AnaParamCheck check = ValidateAnaParams(zeros);
    EXPECT_EQ(check.message, kDrop + L"\n" + kDuration + L"\n" + kLevel + L"\n" + kRate + L"\n" + kDuration);
    EXPECT_EQ(check.firstFailed, AnaParamField::PercentDrop);
}

} // namespace
