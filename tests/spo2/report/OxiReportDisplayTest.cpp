/*
 * Tests the oxygen report page and the free functions that turn report statistics into chart
 * geometry. They check the page's default and settable SpO2 ranges, the rectangles Layout cuts
 * from a screen or paper area, the time-below-level curve, the mapping of a level to an x
 * position, and the event bars. Recordings come from NightBuilder and pass through StatisticsOf,
 * so each expectation follows from the seconds and levels the builder pushes.
 */
#include "spo2/report/OxiReportDisplay.h"

#include "spo2/graphs/TrendGraph.h"
#include "spo2/report/DrawReportData.h"
#include "tests/spo2/report/NightBuilder.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>

namespace {

TEST(OxiReportDisplay, StartsWithTheFullBounds)
{
    COxiReportDisplay page;
    // Before any Layout call the page already reports these bounds, margin and charts rectangle,
    // and each setter below changes only its own getter.
    EXPECT_EQ(page.GetEventRangeMin(), 30);
    EXPECT_EQ(page.GetEventRangeMax(), 100);
    EXPECT_EQ(page.GetDistRangeMin(), 30);
    EXPECT_EQ(page.GetDistRangeMax(), 100);
    EXPECT_EQ(page.GetMargin(), 4);  // of the base's 100-wide page
    EXPECT_EQ(page.GetChartsRect(), (RECT{0, 0, 1, 1}));
    page.SetEventRangeMin(41);
    page.SetEventRangeMax(97);
    page.SetDistRangeMin(55);
    page.SetDistRangeMax(99);
    EXPECT_EQ(page.GetEventRangeMin(), 41);
    EXPECT_EQ(page.GetEventRangeMax(), 97);
    EXPECT_EQ(page.GetDistRangeMin(), 55);
    EXPECT_EQ(page.GetDistRangeMax(), 99);
}

// One Layout input, the area and the print flag, with the five rectangles the page must produce
// from it.
struct LayoutCase {
    const char* name;
    RECT area;
    bool print;
    RECT statistics, heading, spo2, pulse, charts;
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class OxiLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(OxiLayout, FractionsOfTheArea)
{
    const LayoutCase& c = GetParam();
    COxiReportDisplay page;
    page.Layout(c.area, c.print);
    EXPECT_EQ(page.GetPageRect(), c.area);
    EXPECT_EQ(page.GetStatisticsRect(), c.statistics);
    EXPECT_EQ(page.GetTables().GetRect(), c.statistics);
    EXPECT_EQ(page.GetHeadingRect(), c.heading);
    EXPECT_EQ(page.GetSpO2Rect(), c.spo2);
    EXPECT_EQ(page.GetPulseRect(), c.pulse);
    EXPECT_EQ(page.GetChartsRect(), c.charts);
    // The band is the pulse strip's size, and the margins scale with width: Screen 1000/25 = 40;
    // Paper page 4500/25 = 180, graph margin 4250/25 = 170.
    EXPECT_EQ(page.GetBandSize(), (SIZE{c.pulse.Width(), c.pulse.Height()}));
    EXPECT_EQ(page.GetMargin(), c.area.Width() / 25);
    // Both strips are sized for the band; the PI graph is not on this page.
    EXPECT_EQ(page.GetSpO2Graph().GetLeftMargin(), c.pulse.Width() / 25);
    EXPECT_EQ(page.GetPulseGraph().GetLeftMargin(), c.pulse.Width() / 25);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, OxiLayout,
    ::testing::Values(
        LayoutCase{"Screen", {0, 0, 1000, 1200}, false,
                   {0, 0, 1000, 400}, {0, 400, 980, 424}, {0, 424, 1000, 664}, {0, 664, 1000, 904}, {0, 905, 980, 1150}},
        // On paper the area starts at the margins; right edges stay at the width.
        LayoutCase{"Paper", {250, 300, 4750, 6300}, true,
                   {250, 300, 4500, 2300}, {250, 2300, 4410, 2420}, {250, 2420, 4500, 3620}, {250, 3620, 4500, 4820},
                   {250, 4821, 4410, 6050}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeBelowPercentages, FromTheStatistics)
{
    // 600 seconds at 96 and 300 at 90, and a stretch without values that does not count.
    const auto data = NightBuilder().Steady(600).Steady(300, 90).Missing(100).Build();
    // Valid time is 900 s and missing seconds are left out. A level's value is the percent of that
    // time strictly below it, truncated: below 97 both stretches count (100), below 96 only the
    // 300 s at 90 (33), below 90 nothing (0).
    const auto values = TimeBelowPercentages(StatisticsOf(*data), 100, 90);
    const std::vector<int> expected{100, 100, 100, 100, 33, 33, 33, 33, 33, 33, 0};
    EXPECT_EQ(values, expected);
    // Without valid time the curve lies on the bottom axis.
    const auto none = TimeBelowPercentages(StatisticsOf(*NightBuilder().Missing(60).Build()), 100, 30);
    // One value per level from 100 down to 30, inclusive.
    EXPECT_EQ(none.size(), 71u);
    EXPECT_EQ(std::accumulate(none.begin(), none.end(), 0), 0);
    // An upper bound below the lower one yields no values.
    EXPECT_TRUE(TimeBelowPercentages(ReportStatistics(), 40, 50).empty());
}

TEST(LevelAxisX, SpreadsTheLevelsOverTheAxis)
{
    // The position is left + width * (upper - level) / (upper - lower): 95 gives 100 + 700 * 5 /
    // 70 = 150. When upper equals lower the result is left, with no division by zero.
    EXPECT_EQ(LevelAxisX(100, 700, 100, 30, 100), 100);
    EXPECT_EQ(LevelAxisX(100, 700, 100, 30, 95), 150);
    EXPECT_EQ(LevelAxisX(100, 700, 100, 30, 30), 800);
    EXPECT_EQ(LevelAxisX(100, 700, 60, 60, 60), 100);
}

// The bounds given to EventBars, with the expected bar count and the edges of the last bar.
struct BarsCase {
    const char* name;
    int upper;
    int lower;
    size_t bars;
    int lastLeft;
    int lastRight;
};

void PrintTo(const BarsCase& c, std::ostream* out) { *out << c.name; }

class EventBarsTest : public ::testing::TestWithParam<BarsCase> {};

TEST_P(EventBarsTest, OneBarPerBandAcrossThePlot)
{
    const BarsCase& c = GetParam();
    const RECT plot{100, 50, 800, 450};  // 700 wide, 400 high
    // Default statistics hold no events, so only the horizontal split of the plot is checked.
    const auto bars = EventBars(ReportStatistics(), plot, c.upper, c.lower);
    ASSERT_EQ(bars.size(), c.bars);
    EXPECT_EQ(bars.front().left, plot.left);
    EXPECT_EQ(bars.back().left, c.lastLeft);
    EXPECT_EQ(bars.back().right, c.lastRight);
    for (const RECT& bar : bars) {
        EXPECT_EQ(bar.Height(), 0);  // no events
        EXPECT_EQ(bar.bottom, plot.bottom);
    }
}

// From 30 to 100 the 700 px split into 14 bars of 50, the last at 750. Both ten-bar ranges give
// bars of 70, the last at 730.
INSTANTIATE_TEST_SUITE_P(
    Bounds, EventBarsTest,
    ::testing::Values(BarsCase{"Full30To100", 100, 30, 14, 750, 800},
                      BarsCase{"Step2From80", 100, 80, 10, 730, 800},
                      BarsCase{"Step1From90", 100, 90, 10, 730, 800},
                      // The band 34..31 gets its own, narrower bar that ends at the axis end.
                      BarsCase{"Uneven31To100", 100, 31, 14, 759, 800}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventBars, HeightsAgainstTheScaleTop)
{
    // Events ending at 84, 83, 75: the scale top is 10.
    const auto data = NightBuilder().Steady(120).Dip(84).Dip(83).Dip(75).Build();
    const ReportStatistics statistics = StatisticsOf(*data);
    ASSERT_EQ(statistics.GetEventCount(0), 3);
    const RECT plot{0, 0, 700, 400};
    // The tallest band holds two events, so the scale top of 10 maps 400 px to 40 px per event.
    // Bar 3, left 3 * 50 = 150, holds 84 and 83 (80 px), bar 4 holds 75 (40 px), and all three
    // events sum to 120.
    const auto bars = EventBars(statistics, plot, 100, 30);
    ASSERT_EQ(bars.size(), 14u);
    EXPECT_EQ(bars[3].Height(), 80);  // 80..84: two of ten
    EXPECT_EQ(bars[3].left, 150);
    EXPECT_EQ(bars[4].Height(), 40);  // 75..79
    int sum = 0;
    for (const RECT& bar : bars) {
        sum += bar.Height();
    }
    EXPECT_EQ(sum, 120);
}

} // namespace
