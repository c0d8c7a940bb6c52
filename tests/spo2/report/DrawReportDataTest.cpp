/*
 * Checks the text tables a report page prints from a recording's statistics. Most tests build a
 * night with NightBuilder, reduce it with StatisticsOf, and pass the statistics with an upper and
 * lower SpO2 bound, or a criteria level, to one row builder, then compare the exact strings
 * printed. The fixture loads the language with an empty name before each test, so the labels come
 * out as the texts compared here.
 */
#include "spo2/report/DrawReportData.h"

#include "spo2/app/LanguageKeys.h"
#include "tests/spo2/report/NightBuilder.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

class DrawReportDataTest : public ::testing::Test {
protected:
    void SetUp() override { LoadLanguage(L""); }
};

// Keeps only the level column, in row order, so whole columns compare at once; Values does the
// same for the value column.
std::vector<std::wstring> Levels(const std::vector<DistributionRow>& rows)
{
    std::vector<std::wstring> texts;
    for (const auto& row : rows) {
        texts.push_back(row.level);
    }
    return texts;
}

std::vector<std::wstring> Values(const std::vector<DistributionRow>& rows)
{
    std::vector<std::wstring> texts;
    for (const auto& row : rows) {
        texts.push_back(row.value);
    }
    return texts;
}

// Finds the row whose label matches exactly; if none does, it records a failure and returns a
// static placeholder so the test goes on instead of stopping.
const EventTableRow& RowOf(const std::vector<EventTableRow>& rows, const std::wstring& label)
{
    for (const auto& row : rows) {
        if (row.label == label) {
            return row;
        }
    }
    static const EventTableRow none{L"<missing>"};
    ADD_FAILURE() << "no row";
    return none;
}

struct StepCase {
    int span;
    int step;
};

// The step grows with the span: up to 10 it is 1, up to 20 it is 2, beyond that 5, so 11 gives 2
// and 21 gives 5.
TEST(GetLevelStep, FollowsTheSpan)
{
    for (const StepCase c : {StepCase{0, 1}, {1, 1}, {10, 1}, {11, 2}, {20, 2}, {21, 5}, {70, 5}}) {
        EXPECT_EQ(GetLevelStep(c.span), c.step) << "span " << c.span;
    }
}

struct ScaleCase {
    int total;
    int top;
};

// Up to 100 the total rounds up to the next ten and above it to the next hundred, with 0 still
// giving 10: 11 gives 20, 101 gives 200.
TEST(EventScaleTop, RoundsUpToTensThenHundreds)
{
    for (const ScaleCase c : {ScaleCase{0, 10}, {10, 10}, {11, 20}, {99, 100}, {100, 100}, {101, 200}, {250, 300}}) {
        EXPECT_EQ(EventScaleTop(c.total), c.top) << "total " << c.total;
    }
}

struct BoundsCase {
    const char* name;
    int upper;
    int lower;
    size_t eventRows;
    std::wstring firstBand;
    std::wstring lastBand;
    size_t levelRows;
    std::wstring lastLevel;
};

void PrintTo(const BoundsCase& c, std::ostream* out) { *out << c.name; }

class DistributionBounds : public DrawReportDataTest, public ::testing::WithParamInterface<BoundsCase> {};

// Bands run down from just under the upper bound in steps of GetLevelStep(upper - lower). The
// level table lists the upper bound and each step below it. For 100..30 the span is 70 and the
// step 5, so bands 99-95 to 34-30 make 14 rows and levels 100 down to 30 make 15.
TEST_P(DistributionBounds, BandsAndLevels)
{
    const BoundsCase& c = GetParam();
    const ReportStatistics statistics = StatisticsOf(*NightBuilder().Steady(600).Build());
    const auto events = EventDistributionRows(statistics, c.upper, c.lower);
    ASSERT_EQ(events.size(), c.eventRows);
    EXPECT_EQ(events.front().level, c.firstBand);
    EXPECT_EQ(events.back().level, c.lastBand);
    const auto levels = LevelTableRows(statistics, c.upper, c.lower);
    ASSERT_EQ(levels.size(), c.levelRows);
    EXPECT_EQ(levels.front().level, L"  " + std::to_wstring(c.upper));
    EXPECT_EQ(levels.back().level, c.lastLevel);
}

// For 31..100 the span is 69 and the step 5. The level table stops at 35, the last full step above
// 31, so it has 14 rows, as many as the bands.
INSTANTIATE_TEST_SUITE_P(
    Bounds, DistributionBounds,
    ::testing::Values(BoundsCase{"Full30To100", 100, 30, 14, L" 99 - 95", L" 34 - 30", 15, L"   30"},
                      BoundsCase{"Narrow95To100", 100, 95, 5, L" 99 - 99", L" 95 - 95", 6, L"   95"},
                      BoundsCase{"Step2From80", 100, 80, 10, L" 99 - 98", L" 81 - 80", 11, L"   80"},
                      BoundsCase{"Step1From90", 100, 90, 10, L" 99 - 99", L" 90 - 90", 11, L"   90"},
                      // The span is no multiple of the step: the last band stops at the bound.
                      BoundsCase{"Uneven31To100", 100, 31, 14, L" 99 - 95", L" 34 - 31", 14, L"   35"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawReportDataTest, UnevenSpanCountsNoEventBelowTheLowerBound)
{
    // Events ending at 30, 33 and 70: with bounds 31..100 the band 34..31 holds only the 33.
    const auto data = NightBuilder().Steady(120).Dip(30, 80).Dip(33, 80).Dip(70, 96).Build();
    const ReportStatistics statistics = StatisticsOf(*data);
    ASSERT_EQ(statistics.GetEventCount(0), 3);
    const auto rows = EventDistributionRows(statistics, 100, 31);
    EXPECT_EQ(rows.back().level, L" 34 - 31");
    EXPECT_EQ(rows.back().value, L"1");
    // With the even span the same band reaches 30 and holds both.
    EXPECT_EQ(EventDistributionRows(statistics, 100, 30).back().value, L"2");
    // EventBands holds each band as a top one above the printed upper end and a bottom, so {35,
    // 31} prints as 34 - 31. An upper bound at or below the lower one gives no band.
    EXPECT_EQ(EventBands(100, 31).back(), (EventBand{35, 31}));
    EXPECT_EQ(EventBands(100, 30).back(), (EventBand{35, 30}));
    EXPECT_TRUE(EventBands(50, 50).empty());
    EXPECT_TRUE(EventBands(40, 50).empty());
}

TEST_F(DrawReportDataTest, EventCountsPerBand)
{
    const auto data = NightBuilder().Steady(120).Dip(84).Dip(83).Dip(75).Build();
    const ReportStatistics statistics = StatisticsOf(*data);
    ASSERT_EQ(statistics.GetEventCount(0), 3);
    // With bounds 100..30, the fourth band, 84-80, takes the dips to 84 and 83, and the fifth,
    // 79-75, takes the dip to 75.
    const auto values = Values(EventDistributionRows(statistics, 100, 30));
    const std::vector<std::wstring> expected{L"0", L"0", L"0", L"2", L"1", L"0", L"0",
                                             L"0", L"0", L"0", L"0", L"0", L"0", L"0"};
    EXPECT_EQ(values, expected);
}

TEST_F(DrawReportDataTest, RecordingWithoutEvents)
{
    // Without events the counts print 0 and the times 0.0, but the averages over events print ----
    // because there is nothing to average.
    const auto rows = EventTableRows(StatisticsOf(*NightBuilder().Steady(3600).Build()), 88);
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(RowOf(rows, L"Total Event").spo2, L"0");
    EXPECT_EQ(RowOf(rows, L"Total Event").pulse, L"0");
    EXPECT_EQ(RowOf(rows, L"Time in Event(min)").spo2, L"0.0");
    EXPECT_EQ(RowOf(rows, L"Time in Event(min)").pulse, L"0.0");
    EXPECT_EQ(RowOf(rows, L"Avg. Event Dur.(sec)").spo2, L"----");
    EXPECT_EQ(RowOf(rows, L"Avg. Event Dur.(sec)").pulse, L"----");
    EXPECT_EQ(RowOf(rows, L"Avg. Low SpO2(%)").spo2, L"----");
    EXPECT_EQ(RowOf(rows, L"Avg. Low SpO2<88%").spo2, L"----");
    // Readings that exist are printed.
    EXPECT_EQ(RowOf(rows, L"Basal SpO2(%)").spo2, L"96.0");
    EXPECT_EQ(RowOf(rows, L"Minimum SpO2(%)").spo2, L"96");
    EXPECT_EQ(RowOf(rows, L"Avg. Pulse Rate(bpm)").spo2, L"62.0");
    EXPECT_EQ(RowOf(rows, L"Low Pulse Rate(bpm)").spo2, L"62");
    EXPECT_EQ(RowOf(rows, L"Adjusted Index(1/hr)").spo2, L"0.0");
}

TEST_F(DrawReportDataTest, CriteriaLevelNamesTheThreeLevelRows)
{
    const ReportStatistics statistics = StatisticsOf(*NightBuilder().Steady(120).Dip(80).Build());
    const auto rows = EventTableRows(statistics, 88);
    // The criteria level appears only in the labels of rows 8, 9 and 12. At 75 the single dip to
    // 80 is not below the level, so row 9 reads 0.
    EXPECT_EQ(rows[8].label, L"Time(min) <88%");
    EXPECT_EQ(rows[9].label, L"Events<88%");
    EXPECT_EQ(rows[12].label, L"Avg. Low SpO2<88%");
    EXPECT_EQ(rows[9].spo2, L"1");
    EXPECT_EQ(rows[12].spo2, L"80.0");
    EXPECT_EQ(rows[6].style, EventTableRow::Label::SpO2Title);
    EXPECT_EQ(rows[13].style, EventTableRow::Label::Title);
    EXPECT_EQ(EventTableRows(statistics, 75)[8].label, L"Time(min) <75%");
    EXPECT_EQ(EventTableRows(statistics, 75)[9].spo2, L"0");
}

TEST_F(DrawReportDataTest, NoValidValuePrintsNoReadings)
{
    // Every second without a value: the statistics give 0 for the four readings.
    const ReportStatistics statistics = StatisticsOf(*NightBuilder().Missing(600).Build());
    const auto rows = EventTableRows(statistics, 88);
    for (const wchar_t* label : {L"Basal SpO2(%)", L"Minimum SpO2(%)", L"Avg. Pulse Rate(bpm)", L"Low Pulse Rate(bpm)"}) {
        EXPECT_EQ(RowOf(rows, label).spo2, L"----") << std::wstring(label).size();
    }
    // With no valid second the index also prints ----, artifacts take all the time, and every
    // level row prints ---- instead of a percentage.
    EXPECT_EQ(RowOf(rows, L"Adjusted Index(1/hr)").spo2, L"----");
    EXPECT_EQ(RowOf(rows, L"Artifact(%)").spo2, L"100.0");
    for (const auto& value : Values(LevelTableRows(statistics, 100, 30))) {
        EXPECT_EQ(value, L"----");
    }
}

TEST_F(DrawReportDataTest, StatisticsOfNoRecordingReadAsEmpty)
{
    // An empty recording resets the statistics to tables without entries.
    const ReportStatistics none;
    const auto rows = EventTableRows(none, 88);
    EXPECT_EQ(RowOf(rows, L"Events<88%").spo2, L"0");
    EXPECT_EQ(RowOf(rows, L"Minimum SpO2(%)").spo2, L"----");
    // A default ReportStatistics gives, for 100..95, five distribution rows of 0 and six level
    // rows of ----, one more level row than bands.
    EXPECT_EQ(Values(EventDistributionRows(none, 100, 95)), (std::vector<std::wstring>(5, L"0")));
    EXPECT_EQ(Values(LevelTableRows(none, 100, 95)), (std::vector<std::wstring>(6, L"----")));
}

TEST_F(DrawReportDataTest, LevelTablePercentages)
{
    // 600 seconds at 96, 300 at 90: below 91 one third, below 97 all.
    const auto data = NightBuilder().Steady(600).Steady(300, 90).Build();
    const auto rows = LevelTableRows(StatisticsOf(*data), 100, 90);
    // With a step of 1 the row index is 100 minus the level. Each value is the share of time
    // strictly below that level, so 96 gives 300 of 900 seconds, 33.3.
    ASSERT_EQ(Levels(rows).size(), 11u);
    EXPECT_EQ(rows[0].value, L"100.0");  // 100
    EXPECT_EQ(rows[3].value, L"100.0");  // 97
    EXPECT_EQ(rows[4].value, L"33.3");   // 96
    EXPECT_EQ(rows[9].value, L"33.3");   // 91
    EXPECT_EQ(rows[10].value, L"0.0");   // 90
}

TEST_F(DrawReportDataTest, AnalysisParameterSentences)
{
    // The first two parameters make the SpO2 drop and its duration, and the last two make the
    // pulse change and its duration.
    EXPECT_EQ(SpO2ParameterSentence({4, 10, 6, 8}),
              L"Desaturation Event: drop in SpO2 by at least 4%,  for a minimum duration of 10 seconds");
    EXPECT_EQ(PulseParameterSentence({4, 10, 6, 8}),
              L"PR Event: Change in rate by at least 6 bpm, for a minimum duration of 8 seconds");
}

TEST(DrawReportDataRect, ColumnUnitIsAnEighthOfTheWidth)
{
    // ColumnUnit is the rect's width divided by 8 in integers: the default 1-wide rect gives 0, a
    // width of 800 gives 100, and 807 still gives 100.
    CDrawReportData tables;
    EXPECT_EQ(tables.GetRect(), (RECT{0, 0, 1, 1}));
    EXPECT_EQ(tables.ColumnUnit(), 0);
    tables.SetRect(10, 20, 810, 382);
    EXPECT_EQ(tables.ColumnUnit(), 100);
    tables.SetRect(0, 0, 807, 1);
    EXPECT_EQ(tables.ColumnUnit(), 100);
}

} // namespace
