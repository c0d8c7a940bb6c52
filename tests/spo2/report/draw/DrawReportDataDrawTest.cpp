/*
 * Checks where the report's data tables place their text: the event table, right-aligned values,
 * the event distribution and level tables for several band bounds, and the analysis parameter
 * sentences. Each test loads a synthetic night through the fixture and draws onto a recording
 * canvas. It then finds the recorded texts by their string and compares their cell edges with
 * positions worked out from the table rectangle. The 800 by 400 rectangle set in the constructor
 * gives a column unit of 100, and every expected x position follows from that unit.
 */
#include "spo2/report/DrawReportData.h"

#include "spo2/graphs/PrintScale.h"
#include "tests/spo2/report/draw/PageFixture.h"
#include "tests/support/painting/RecordingPaintDevice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class DrawReportDataDrawTest : public PageFixture {
protected:
    DrawReportDataDrawTest()
    {
        m_tables.SetRect(0, 0, 800, 400);  // column unit 100
        m_tables.SetRuleMargin(800 / 25);  // as a page of that width
    }

    // Returns the first recorded text with this string. A miss fails the test with the string
    // shown and returns an empty record, so later checks fail rather than crash.
    RecordedText Text(const std::wstring& text) const
    {
        const auto found = m_canvas.Device().FindFirst(text);
        EXPECT_TRUE(found.has_value()) << std::string(text.begin(), text.end());
        return found.value_or(RecordedText{});
    }
    // The right edge of a value cell, where every value of a column ends.
    static int Right(const RecordedText& text) { return static_cast<int>(std::lround(text.cell.right())); }
    static int Left(const RecordedText& text) { return static_cast<int>(std::lround(text.cell.left())); }
    static int Top(const RecordedText& text) { return static_cast<int>(std::lround(text.cell.top())); }

    CDrawReportData m_tables;
    RecordingCanvas m_canvas{1000, 800};
};

TEST_F(DrawReportDataDrawTest, EventTableColumnsAndRows)
{
    Load(NightBuilder().Steady(3600));
    const POINT origin{20, 10};
    const SIZE size = m_tables.DrawEventTable(m_canvas.Dc(), origin, 17, false);

    // The first value column starts two units plus a 10 margin past the origin, x1 = 20 + 200 + 10
    // = 230. The second starts one unit further, less the margin, x2 = 320.
    const int x1 = 20 + 200 + 10;
    const int x2 = x1 + 100 - 10;
    EXPECT_EQ(Left(Text(L"Event Data")), 20);
    EXPECT_EQ(Top(Text(L"Event Data")), 10);
    // Headings end with the numbers' width, or start at the column.
    EXPECT_GE(Left(Text(L"SpO")), x1);
    EXPECT_GT(Left(Text(L"PR")), x2);
    // Row height r is the step from the heading to the first data row, and every later row is
    // expected at a whole multiple of r below y = 10.
    const int r = Top(Text(L"Total Event")) - 10;
    ASSERT_GT(r, 10);
    EXPECT_EQ(size, (SIZE{400, 17 * r}));

    const wchar_t* plain[] = {L"Total Event", L"Time in Event(min)", L"Avg. Event Dur.(sec)", L"Index(1/hr)",
                              L"Artifact(%)", L"Adjusted Index(1/hr)"};
    // Row i sits at 10 + (i + 1) * r, so Index(1/hr) at i = 3 is expected at 10 + 4r.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Top(Text(plain[i])), 10 + (i + 1) * r) << i;
        EXPECT_EQ(Left(Text(plain[i])), 20);
    }
    EXPECT_EQ(Top(Text(L"PR Data")), 10 + 14 * r);
    EXPECT_EQ(Text(L"PR Data").weight, QFont::Bold);
    EXPECT_EQ(Text(L"Total Event").weight, QFont::Normal);
    EXPECT_EQ(Top(Text(L"Low Pulse Rate(bpm)")), 10 + 16 * r);
    EXPECT_EQ(Top(Text(L"Time(min) <88%")), 10 + 9 * r);

    // Values end at the right edge of their 30-unit box.
    const auto zeros = m_canvas.Device().Find(L"0");
    ASSERT_EQ(zeros.size(), 3u);  // both event counts and the events below 88 %
    // x1 + 30 = 260 and x2 + 30 = 350 are the right edges of the two value boxes.
    EXPECT_EQ(Right(zeros[0]), x1 + 30);
    EXPECT_EQ(Right(zeros[1]), x2 + 30);
    EXPECT_EQ(Right(zeros[2]), x1 + 30);
    const auto none = m_canvas.Device().Find(L"----");
    ASSERT_EQ(none.size(), 4u);  // both average durations, both average lows
    EXPECT_EQ(Top(none[0]), 10 + 3 * r);
    EXPECT_EQ(Top(none[1]), 10 + 3 * r);
    EXPECT_EQ(Right(none[1]), x2 + 30);
    EXPECT_EQ(Top(none[2]), 10 + 12 * r);
    EXPECT_EQ(Top(none[3]), 10 + 13 * r);
    EXPECT_EQ(Right(Text(L"96.0")), x1 + 30);
    EXPECT_EQ(Top(Text(L"62")), 10 + 16 * r);
}

TEST_F(DrawReportDataDrawTest, EventTableOfARecordingWithoutValues)
{
    // A night of only missing samples leaves averages and lows without values, so they print as
    // ---- while the counts still print 0.
    Load(NightBuilder().Missing(600));
    m_tables.DrawEventTable(m_canvas.Dc(), {0, 0}, 17, false);
    // Basal, minimum, average and low pulse, both average durations, both average lows and
    // both adjusted indexes.
    EXPECT_EQ(m_canvas.Device().Find(L"----").size(), 10u);
    EXPECT_TRUE(m_canvas.Device().Find(L"0.0").size() >= 4u);
    EXPECT_EQ(m_canvas.Device().Find(L"0").size(), 3u);  // the counts only
}

TEST_F(DrawReportDataDrawTest, WideValueEndsAtTheBoxAndRunsLeft)
{
    CFont font;
    font.CreateFont(17, FW_NORMAL, L"Tahoma", FF_SWISS);
    CGdiSelector selected(m_canvas.Dc(), font);
    // Both boxes start at x = 100 and so end at 130; the wide value keeps that right edge and
    // extends left past the box start.
    const SIZE narrow = m_tables.DrawRightAligned(m_canvas.Dc(), L"7", {100, 50}, false);
    const SIZE wide = m_tables.DrawRightAligned(m_canvas.Dc(), L"123456.7", {100, 100}, false);
    EXPECT_EQ(Right(Text(L"7")), 130);
    EXPECT_EQ(Right(Text(L"123456.7")), 130);
    EXPECT_LT(Left(Text(L"123456.7")), 100);
    EXPECT_GT(wide.cx, 30);
    EXPECT_LT(narrow.cx, 30);
    // On paper the box grows with the print scale.
    GetPrintScale() = 2.5;
    m_tables.DrawRightAligned(m_canvas.Dc(), L"42", {200, 300}, true);
    EXPECT_EQ(Right(Text(L"42")), 275);
}

// One set of band bounds, with the expected first and last band labels of the event table and the
// number of level rows under the heading.
struct TableCase {
    const char* name;
    int upper;
    int lower;
    std::vector<std::wstring> eventBands;  // first and last
    size_t levelRows;
};

// Lets gtest name a case by its name in failure output.
void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }

class DistributionTables : public DrawReportDataDrawTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(DistributionTables, RowsUnderTheirHeadings)
{
    const TableCase& c = GetParam();
    // A steady start followed by dips to 84, 75 and 33 percent spreads events across several
    // bands.
    Load(NightBuilder().Steady(120).Dip(84).Dip(75).Dip(33));
    const POINT origin{400, 20};
    const SIZE events = m_tables.DrawEventDistributionTable(m_canvas.Dc(), origin, 17, c.upper, c.lower, false);
    const RecordedText first = Text(c.eventBands.front());
    const RecordedText last = Text(c.eventBands.back());
    EXPECT_EQ(Right(first), 430);
    EXPECT_EQ(Right(last), 430);
    // The % heading starts an eighth of a unit (12) left of the origin, at 388; Events starts at
    // 400 + 100 + 12 - 6 = 506.
    EXPECT_EQ(Left(Text(L"%")), 400 - 100 / 8);
    EXPECT_EQ(Left(Text(L"Events")), 400 + 100 + 12 - 6);
    EXPECT_EQ(events.cx, 200);
    // The returned height ends exactly at the bottom of the last band label's cell.
    EXPECT_EQ(Top(last) + static_cast<int>(std::lround(last.cell.height())), 20 + events.cy);
    const auto counts = EventDistributionRows(GetReportStatistics(), c.upper, c.lower);
    // A band label such as " 99 - 95" has a space at index 3 and a dash at index 4. Counting those
    // labels must give one per computed row.
    int bands = 0;
    for (const auto& text : m_canvas.Device().Texts()) {
        bands += text.text.size() > 5 && text.text[3] == L' ' && text.text[4] == L'-';
    }
    EXPECT_EQ(static_cast<size_t>(bands), counts.size());

    // Clearing the recording keeps the level table's lookups from matching strings left by the
    // distribution table.
    m_canvas.Device().Clear();
    const SIZE levels = m_tables.DrawLevelTable(m_canvas.Dc(), {700, 20}, 17, c.upper, c.lower, false);
    const RecordedText heading = Text(L"Below(%)");
    const int r = static_cast<int>(std::lround(heading.cell.height()));
    // The level table is two units wide, with one heading row plus levelRows rows of height r.
    EXPECT_EQ(levels, (SIZE{200, static_cast<int>(c.levelRows + 1) * r}));
    // The top level label is the upper bound with two leading spaces, for example "  100",
    // right-aligned to 700 + 30.
    const RecordedText top = Text(L"  " + std::to_wstring(c.upper));
    EXPECT_EQ(Top(top), 20 + r);
    EXPECT_EQ(Right(top), 730);
    EXPECT_EQ(Left(Text(L"Time(%)")), 800);
    EXPECT_EQ(Right(Text(L"100.0")), 830);
    EXPECT_EQ(Top(Text(L"100.0")), 20 + r);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, DistributionTables,
    ::testing::Values(TableCase{"Full30To100", 100, 30, {L" 99 - 95", L" 34 - 30"}, 15},
                      TableCase{"Narrow95To100", 100, 95, {L" 99 - 99", L" 95 - 95"}, 6},
                      TableCase{"Step2From80", 100, 80, {L" 99 - 98", L" 81 - 80"}, 11},
                      TableCase{"Uneven31To100", 100, 31, {L" 99 - 95", L" 34 - 31"}, 14}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawReportDataDrawTest, LevelTableWithoutValidTime)
{
    Load(NightBuilder().Missing(300));
    m_tables.DrawLevelTable(m_canvas.Dc(), {0, 0}, 17, 100, 30, false);
    // With no valid time, each of the 15 rows for bounds 100 to 30 shows ----.
    EXPECT_EQ(m_canvas.Device().Find(L"----").size(), 15u);
}

TEST_F(DrawReportDataDrawTest, AnalysisParametersTwoSentences)
{
    const POINT origin{30, 300};
    // The four numbers fill the sentences in order: a 4% drop, a 10 second duration, a 6 bpm
    // change and an 8 second duration.
    const SIZE size = m_tables.DrawAnalysisParameters(m_canvas.Dc(), {4, 10, 6, 8}, origin, 17);
    const RecordedText heading = Text(L"Analysis Parameters");
    EXPECT_EQ(Left(heading), 30);
    EXPECT_EQ(Top(heading), 300);
    EXPECT_EQ(heading.weight, QFont::Bold);
    // The first sentence is drawn in pieces around the lowered "2".
    const RecordedText start = Text(L"Desaturation Event: drop in ");
    EXPECT_EQ(Left(start), 30);
    EXPECT_EQ(Top(start), 300 + static_cast<int>(std::lround(heading.cell.height())));
    // The part drawn after the lowered "2" is matched as a substring of a recorded text.
    const auto rest = m_canvas.Device().FindContaining(L" by at least 4%,  for a minimum duration of 10 seconds");
    ASSERT_TRUE(rest.has_value());
    const RecordedText second = Text(L"PR Event: Change in rate by at least 6 bpm, for a minimum duration of 8 seconds");
    EXPECT_EQ(Left(second), 30);
    EXPECT_GT(Top(second), Top(start));
    EXPECT_EQ(second.weight, QFont::Normal);
    // The block is as wide as the 800-unit rectangle and as tall as the span from the heading top
    // to the second sentence's bottom.
    EXPECT_EQ(size.cx, 800);
    EXPECT_EQ(size.cy, Top(second) + static_cast<int>(std::lround(second.cell.height())) - 300);
}

} // namespace
