/*
 * Tests how the strip chart page lays out its SpO2, pulse and PI strips from the shared show
 * flags. It also tests how hit testing, reading time from a point, scrolling and selection follow
 * the strips that are shown. Layout stacks the shown strips from the area's top, so a graph hidden
 * later keeps the geometry of an earlier layout; several tests lay out twice to check that the
 * page ignores it. The show flags are shared state, so the fixture resets them after each test.
 */
#include "spo2/report/StripChartDisplay.h"

#include "spo2/graphs/TrendGraph.h"
#include "spo2/report/ReportState.h"
#include "tests/spo2/report/ReportPageTestData.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

class StripChartTest : public ::testing::Test {
protected:
    void TearDown() override { ResetReportState(); }
    // Writes the shared show flags; a page only picks them up on its next Layout.
    static void ShowBands(bool spo2, bool pulse, bool pi)
    {
        SetShowSpO2Trend(spo2);
        SetShowPulseTrend(pulse);
        SetShowPITrend(pi);
    }
};

struct LayoutCase {
    const char* name;
    bool spo2, pulse, pi;
    RECT area;
    RECT spo2Rect, pulseRect, piRect;
};

void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.name;
}

class StripChartLayoutTest : public StripChartTest, public ::testing::WithParamInterface<LayoutCase> {};

// The strips share the height from the area's top; right edges sit at the area's width.
const LayoutCase kLayouts[] = {
    {"AllHidden", false, false, false, {0, 0, 900, 600}, {}, {}, {}},
    {"SpO2Only", true, false, false, {0, 0, 900, 600}, {0, 0, 900, 600}, {}, {}},
    {"PulseOnly", false, true, false, {0, 0, 900, 600}, {}, {0, 0, 900, 600}, {}},
    {"SpO2AndPulse", true, true, false, {0, 0, 900, 600}, {0, 0, 900, 300}, {0, 300, 900, 600}, {}},
    {"PulseAndPI", false, true, true, {0, 0, 900, 600}, {}, {0, 0, 900, 300}, {0, 300, 900, 600}},
    {"SpO2AndPI", true, false, true, {0, 0, 900, 600}, {0, 0, 900, 300}, {}, {0, 300, 900, 600}},
    {"AllThree", true, true, true, {0, 0, 900, 601}, {0, 0, 900, 200}, {0, 200, 900, 400}, {0, 400, 900, 600}},
    {"OffsetArea", true, true, false, {20, 100, 920, 700}, {20, 100, 900, 400}, {20, 400, 900, 700}, {}},
};

// AllThree gives each strip 601 / 3 = 200 pixels, so the last ends at 600 and the leftover pixel
// is unused. OffsetArea splits its height of 600 into two 300-pixel strips from top 100, with
// right edges at 900, the area's width, rather than its right edge of 920.
TEST_P(StripChartLayoutTest, StripsFromTheTop)
{
    const LayoutCase& c = GetParam();
    ShowBands(c.spo2, c.pulse, c.pi);
    CStripChartDisplay page;
    page.Layout(c.area, false);
    EXPECT_EQ(page.GetPageRect(), c.area);
    EXPECT_EQ(page.GetSpO2Rect(), c.spo2Rect);
    EXPECT_EQ(page.GetPulseRect(), c.pulseRect);
    EXPECT_EQ(page.GetPIRect(), c.piRect);
    // The band size must equal every shown strip's size; hidden strips are empty (left equals
    // right) and are skipped.
    const RECT* shown[] = {&c.spo2Rect, &c.pulseRect, &c.piRect};
    for (const RECT* r : shown) {
        if (r->right != r->left) {
            EXPECT_EQ(page.GetBandSize().cx, r->right - r->left);
            EXPECT_EQ(page.GetBandSize().cy, r->bottom - r->top);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bands, StripChartLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// Hiding SpO2 leaves its graph sized for the whole page from an earlier layout: the page must
// neither take hits from that stale geometry nor read time from it.
TEST_F(StripChartTest, HiddenSpO2TakesNoHitsAndNoTime)
{
    // Laid out alone, SpO2 fills 0..600 and plots down to 555, leaving 45 pixels under the plot.
    const auto data = SteadyRecording(7200);
    CStripChartDisplay page;
    page.SetDataWindow(data.get(), 3600, 300, 0, true);
    ShowBands(true, false, false);
    page.Layout(RECT{0, 0, 1000, 600}, false);
    const CTrendGraph& spo2 = page.GetSpO2Graph();
    ASSERT_EQ(spo2.GetBottomEdge(), 555);

    ShowBands(false, true, true);
    // Now pulse takes 0..300 and PI 300..600, each plotting from 30 below its strip's top to 45
    // above its bottom.
    page.Layout(RECT{0, 0, 500, 600}, false);
    const CTrendGraph& pulse = page.GetPulseGraph();
    // Pulse plots in 30..255 of its strip (0..300), PI in 330..555.
    ASSERT_EQ(pulse.GetTopMargin(), 30);
    ASSERT_EQ(pulse.GetBottomEdge(), 255);

    struct Probe {
        POINT point;
        bool hit;
    };
    const Probe probes[] = {
        {{200, 100}, true},   // pulse plot
        {{200, 400}, true},   // PI plot, found 300 lower
        {{200, 290}, false},  // between the two plots: only the hidden SpO2 graph covers it
        {{700, 100}, false},  // right of the shown strips, inside the stale SpO2 plot
        {{200, 580}, false},  // under the PI plot
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(page.HitTest(p.point), p.hit) << p.point.x << "," << p.point.y;
    }
    // What the stale geometry would have accepted.
    EXPECT_TRUE(spo2.HitTest(POINT{200, 290}));
    EXPECT_TRUE(spo2.HitTest(POINT{700, 100}));

    // Time comes from the pulse strip, which is half as wide as the stale SpO2 graph.
    for (const int x : {40, 100, 250, 470, 495}) {
        const int expected = pulse.PointToSecond(POINT{x, 100});
        EXPECT_EQ(page.PointToTime(x, 100), expected) << x;
        EXPECT_EQ(page.PointToTime(x, 400), expected) << x;
    }
    EXPECT_NE(page.PointToTime(250, 100), spo2.PointToSecond(POINT{250, 100}));
    // Beyond the 500-wide strip, x reads the window's last second (3599 of 0..3599), and x 0 reads
    // its first.
    EXPECT_EQ(page.PointToTime(600, 100), 3599);
    EXPECT_EQ(page.PointToTime(0, 100), 0);
}

TEST_F(StripChartTest, OnlyPIOfARecordingWithoutPIReadsTimeInTheWindow)
{
    // With PI the only shown strip and no PI series, every x reads the window start of 1000; here
    // Layout comes before SetDataWindow.
    const auto data = SteadyRecording(7200, false);
    CStripChartDisplay page;
    ShowBands(false, false, true);
    page.Layout(RECT{0, 0, 1000, 600}, false);
    page.SetDataWindow(data.get(), 3600, 300, 1000, true);
    EXPECT_EQ(page.PointToTime(990, 300), 1000);
    EXPECT_EQ(page.PointToTime(0, 300), 1000);
}

TEST_F(StripChartTest, NoBandShownTakesNoHits)
{
    const auto data = SteadyRecording(600);
    CStripChartDisplay page;
    // The default flags show all three strips, so the centre is hit until all are hidden and the
    // page is laid out again.
    page.SetDataWindow(data.get(), 600, 60, 0, true);
    page.Layout(RECT{0, 0, 1000, 600}, false);
    ASSERT_TRUE(page.HitTest(POINT{500, 300}));
    ShowBands(false, false, false);
    page.Layout(RECT{0, 0, 1000, 600}, false);
    EXPECT_FALSE(page.HitTest(POINT{500, 300}));
}

struct ScrollCase {
    const char* name;
    int samples;
    int firstStart;
    int delta;
    int expectedStart;
};

void PrintTo(const ScrollCase& c, std::ostream* out)
{
    *out << c.name;
}

class StripChartScrollTest : public StripChartTest, public ::testing::WithParamInterface<ScrollCase> {};

// The 3600-second window is clamped to the recording. 1000 + 5000 = 6000 stops at 7200 - 3600 =
// 3600, a large negative delta stops at 0, and a 1000-second recording shorter than the window
// stays at 0.
const ScrollCase kScrolls[] = {
    {"Forward", 7200, 0, 1000, 1000},
    {"Back", 7200, 2000, -500, 1500},
    {"PastTheEnd", 7200, 1000, 5000, 3600},
    {"BeforeTheStart", 7200, 1000, -1000000, 0},
    {"ShorterThanTheWindow", 1000, 0, 300, 0},
};

TEST_P(StripChartScrollTest, ClampedToTheRecording)
{
    const ScrollCase& c = GetParam();
    const auto data = SteadyRecording(c.samples);
    CStripChartDisplay page;
    page.Layout(RECT{0, 0, 1000, 600}, false);
    page.SetDataWindow(data.get(), 3600, 300, c.firstStart, true);
    // ScrollBy takes the recording to clamp against. The span and step must survive the scroll,
    // and the PI graph must move with SpO2.
    page.ScrollBy(data.get(), c.delta);
    EXPECT_EQ(page.GetSpO2Graph().GetTimeStart(), c.expectedStart);
    EXPECT_EQ(page.GetTimeSpan(), 3600);
    EXPECT_EQ(page.GetSpO2Graph().GetTimeStep(), 300);
    EXPECT_EQ(page.GetPIGraph().GetTimeStart(), c.expectedStart);
}

INSTANTIATE_TEST_SUITE_P(Deltas, StripChartScrollTest, ::testing::ValuesIn(kScrolls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StripChartTest, SelectionStartsOnEveryGraph)
{
    CStripChartDisplay page;
    page.Layout(RECT{0, 0, 1000, 600}, false);
    // One call sets the selection end point on all three graphs.
    page.SetSelection(321, 45);
    for (const CTrendGraph* graph : {&page.GetSpO2Graph(), &page.GetPulseGraph(), &page.GetPIGraph()}) {
        EXPECT_EQ(graph->GetSelectionEnd().x, 321);
        EXPECT_EQ(graph->GetSelectionEnd().y, 45);
    }
}

} // namespace
