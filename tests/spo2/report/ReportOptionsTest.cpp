// The checks behind the report option dialogs: line breaks of the interpretation, the
// distribution bounds' messages and focus, and the order of a pair of bounds.
#include "spo2/report/ReportOptions.h"

#include "common/language/LngTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Loads the language table that the bound messages below are compared against.
class ReportOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { LoadLanguage(L""); }
};

std::wstring Lines(int count)
{
    std::wstring text;
    for (int i = 1; i <= count; ++i)
        text += (i > 1 ? L"\r\n" : L"") + std::wstring(L"line ") + std::to_wstring(i);
    return text;
}

// The limit is on breaks, not lines: up to 15 '\r\n' fit, so 16 lines pass and a 16th break fails
// even when it ends the text.
TEST_F(ReportOptionsTest, SixteenLinesFitSeventeenDoNot)
{
    const struct {
        std::wstring text;
        int breaks;
        bool fits;
    } cases[] = {
        {L"", 0, true},
        {Lines(16), 15, true},
        {Lines(17), 16, false},
        {Lines(16) + L"\r\n", 16, false},       // an empty 17th line counts too
        {std::wstring(20, L'\n'), 0, true},      // only "\r\n" is a break in the stored text
        {L"\r\r\n\n", 1, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CountLineBreaks(c.text), c.breaks) << c.text.size();
        EXPECT_EQ(InterpretationFits(c.text), c.fits) << c.text.size();
    }
}

TEST_F(ReportOptionsTest, EditLineBreaksBecomeStoredOnesAndBack)
{
    const struct {
        std::wstring edit;
        std::wstring stored;
    } cases[] = {
        {L"", L""},
        {L"a\nb", L"a\r\nb"},
        {L"\n\n", L"\r\n\r\n"},
        {L"a\r\nb", L"a\r\nb"}, // already stored form: one break, not two
    };
    // Each lone '\n' becomes '\r\n', while an existing '\r\n' stays one break. The reverse
    // conversion also turns a lone '\r' into '\n'.
    for (const auto& c : cases)
        EXPECT_EQ(ToStoredLineBreaks(c.edit), c.stored);
    EXPECT_EQ(ToEditLineBreaks(L"a\r\nb\r\n"), L"a\nb\n");
    EXPECT_EQ(ToEditLineBreaks(L"a\rb"), L"a\nb");
    // Fifteen "\n" from a Qt edit are fifteen breaks once stored, sixteen refused.
    EXPECT_TRUE(InterpretationFits(ToStoredLineBreaks(std::wstring(15, L'\n'))));
    EXPECT_FALSE(InterpretationFits(ToStoredLineBreaks(std::wstring(16, L'\n'))));
}

// The expected texts must match the messages character for character, each ending in '\r\n'.
const std::wstring kDistLine = L"SpO2 distribution range must be in [30,100]!\r\n";
const std::wstring kEventLine = L"SpO2  event distribution range must be in [30,100]!\r\n";
const std::wstring kDistEqual = L"SpO2 distribution range boundary value can't be equal!\r\n";
const std::wstring kEventEqual = L"SpO2 event distribution range boundary value can't be equal!\r\n";

// Messages list the range lines first (distribution, then event) and the equality lines after,
// joined by an extra '\r\n' so a blank line separates them. Focus goes to the first bound outside
// [30,100] in the order dist1, dist2, event1, event2; otherwise it goes to the second bound of the
// first equal pair.
TEST_F(ReportOptionsTest, DistributionBoundsGiveEveryFailedLineAndTheFirstFocus)
{
    using F = DistributionField;
    const struct {
        const char* what;
        int dist1, dist2, event1, event2;
        std::wstring message;
        F focus;
    } cases[] = {
        {"100 and 30 pass", 100, 30, 30, 100, L"", F::None},
        {"the edges pass", 30, 100, 100, 30, L"", F::None},
        {"25 and 25", 25, 25, 30, 100, kDistLine + L"\r\n" + kDistEqual, F::DistBound1},
        {"all four out of range", 29, 101, 0, 1000, kDistLine + L"\r\n" + kEventLine, F::DistBound1},
        {"second distribution bound high", 30, 101, 30, 100, kDistLine, F::DistBound2},
        {"first event bound low", 30, 100, 29, 100, kEventLine, F::EventBound1},
        {"second event bound high", 30, 100, 30, 101, kEventLine, F::EventBound2},
        {"empty edits read 0", 0, 0, 0, 0, kDistLine + L"\r\n" + kEventLine + L"\r\n" + kDistEqual + L"\r\n" + kEventEqual,
         F::DistBound1},
        {"distribution equal", 60, 60, 30, 100, kDistEqual, F::DistBound2},
        {"event equal", 30, 100, 90, 90, kEventEqual, F::EventBound2},
        {"both equal", 60, 60, 90, 90, kDistEqual + L"\r\n" + kEventEqual, F::DistBound2},
        {"negative", -50, 100, 30, 100, kDistLine, F::DistBound1},
    };
    // Each failed range gives one line, whichever of its bounds fails. A pair's bounds may be
    // entered either way round, as 100 and 30 pass.
    for (const auto& c : cases) {
        const DistributionCheck check = CheckDistributionBounds(c.dist1, c.dist2, c.event1, c.event2);
        EXPECT_EQ(check.message, c.message) << c.what;
        EXPECT_EQ(check.focus, c.focus) << c.what;
        // A check passes exactly when no field needs the focus.
        EXPECT_EQ(check.Passed(), c.focus == F::None) << c.what;
    }
}

TEST_F(ReportOptionsTest, APairOfBoundsIsOrderedWhicheverWayItWasEntered)
{
    // Returns the pair as (smaller, larger); equal bounds come back unchanged.
    EXPECT_EQ(OrderedBounds(90, 60), std::make_pair(60, 90));
    EXPECT_EQ(OrderedBounds(60, 90), std::make_pair(60, 90));
    EXPECT_EQ(OrderedBounds(100, 30), std::make_pair(30, 100));
    EXPECT_EQ(OrderedBounds(70, 70), std::make_pair(70, 70));
}

} // namespace
