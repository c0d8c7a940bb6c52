/*
 * Exercises the trend graph: its layout, its samples and its program-wide settings. The
 * constructor orders the value range, and a time window sizes the sample ring and the x position
 * of each second. The value step follows the range, and SetSize derives the margins and axis sizes
 * from the height and the print scale. Stored samples become polyline runs with collinear points
 * dropped, and event and excluded ranges are clipped to the window. Hit testing, point-to-second
 * mapping, the caption, the bar height, the scale and the desaturation criterion are also checked.
 * Tests that change the program-wide print scale restore it through a guard.
 */
#include "spo2/graphs/TrendGraph.h"

#include "spo2/app/LanguageKeys.h"
#include "spo2/graphs/PrintScale.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The validity test handed to the graphs: 0 to 100 counts, so the 127 pushed below marks a gap.
bool IsSpO2(int value)
{
    return value >= 0 && value <= 100;
}

// A graph as the report pages create it: size 1 x 1, the hour window, SpO2 100/70 by 10.
std::unique_ptr<CTrendGraph> SpO2Graph()
{
    // The value arguments come maximum first (100, then 70, step 10). The time window is 0 to 3600
    // with a tick every 300 s.
    return std::make_unique<CTrendGraph>(SIZE{1, 1}, 0, 3600, 300, 100, 70, 10, IsSpO2);
}

// Restores the print scale, which is program-wide.
struct PrintScaleGuard {
    // Read when the guard is built, before the test changes the scale. GetPrintScale returns an
    // assignable reference, so the destructor can write the value back.
    double saved = GetPrintScale();
    ~PrintScaleGuard() { GetPrintScale() = saved; }
};

TEST(TrendGraph, ConstructorTakesTheMaximumFirstAndMarginsUnclamped)
{
    const CTrendGraph graph(SIZE{550, 144}, 0, 3600, 300, 100, 70, 10, IsSpO2);
    EXPECT_EQ(graph.GetValueAxis().GetStart(), 70);
    EXPECT_EQ(graph.GetValueAxis().GetEnd(), 100);
    EXPECT_EQ(graph.GetTimeAxis().GetEnd(), 3600);
    // The left margin is 550 / 25 = 22 and the top margin is 144 / 8 = 18. The right edge is 550 -
    // 22 / 2 = 539, and the bottom edge leaves 18 * 3 / 2 = 27 pixels.
    EXPECT_EQ(graph.GetLeftMargin(), 22);
    EXPECT_EQ(graph.GetTopMargin(), 18);
    EXPECT_EQ(graph.GetRightEdge(), 539);
    EXPECT_EQ(graph.GetBottomEdge(), 144 - 27);
    // The span counts both ends, so 0..3600 is 3601 seconds, with one x position for each.
    EXPECT_EQ(graph.GetTimeSpan(), 3601);
    EXPECT_EQ(graph.GetSampleX().size(), 3601u);

    const auto tiny = SpO2Graph();
    // Only SetSize applies the lower bound of 18; the constructor keeps height / 8 as it is.
    EXPECT_EQ(tiny->GetTopMargin(), 0);  // 1 / 8, not clamped yet
}

struct WindowCase {
    const char* name;
    int first, count;
    int last;       // the last second shown
};

// Test names print the case name, not the bytes.
void PrintTo(const WindowCase& c, std::ostream* os)
{
    *os << c.name;
}

class TimeWindows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(TimeWindows, CountOfOneShowsTwoSeconds)
{
    const WindowCase& c = GetParam();
    const auto graph = SpO2Graph();
    graph->SetStartTime(36000);
    // Most counts end the window at first + count - 1, as in 100 + 60 - 1 = 159. A count of one
    // still reaches first + 1, so at least two seconds are shown.
    graph->SetTimeWindow(c.first, c.count, 10);
    EXPECT_EQ(graph->GetTimeStart(), c.first);
    EXPECT_EQ(graph->GetTimeSpan(), c.last - c.first + 1);
    EXPECT_EQ(graph->GetSampleX().size(), static_cast<size_t>(c.last - c.first + 1));
    // Time-axis values are seconds of the day.
    EXPECT_EQ(graph->GetTimeAxis().GetStart(), c.first + 36000);
    EXPECT_EQ(graph->GetTimeAxis().GetEnd(), c.last + 36000);
    EXPECT_EQ(graph->GetTimeAxis().GetStep(), 10);
    EXPECT_EQ(graph->GetTimeStep(), 10);
}

INSTANTIATE_TEST_SUITE_P(Examples, TimeWindows,
    ::testing::Values(WindowCase{"OneSecond", 100, 1, 101}, WindowCase{"Minute", 100, 60, 159},
                      WindowCase{"TwoSeconds", 0, 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrendGraph, SetTimeWindowEmptiesTheSamples)
{
    const auto graph = SpO2Graph();
    // A five-second window holds five samples, so pushing seven keeps the newest five, 92 to 96.
    graph->SetTimeWindow(0, 5, 1);
    for (int v : {90, 91, 92, 93, 94, 95, 96}) {
        graph->PushSample(v);
    }
    // A full ring drops its oldest samples.
    EXPECT_EQ(graph->GetSampleCount(), 5);
    EXPECT_EQ(graph->GetSample(0), 92);
    EXPECT_EQ(graph->GetSample(4), 96);
    // Setting a window, even the same one again, drops every stored sample.
    graph->SetTimeWindow(0, 5, 1);
    EXPECT_EQ(graph->GetSampleCount(), 0);
}

struct StepCase {
    const char* name;
    int min, max, step;
};

void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

class ValueSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(ValueSteps, StepFollowsTheRange)
{
    const StepCase& c = GetParam();
    const auto graph = SpO2Graph();
    graph->SetValueRange(c.min, c.max);
    // Setting a value range recomputes the step and passes range and step on to the value axis.
    EXPECT_EQ(graph->GetValueStep(), c.step);
    EXPECT_EQ(graph->GetValueAxis().GetStep(), c.step);
    EXPECT_EQ(graph->GetValueAxis().GetStart(), c.min);
    EXPECT_EQ(graph->GetValueAxis().GetEnd(), c.max);
}

// The cases pin the step to the span max - min. Up to 5 gives 1, up to 10 gives 2, up to 50 gives
// 10, up to 100 gives 20 and up to 300 gives 50. Below 1000 gives 100, and 1000 or more gives
// 1000.
INSTANTIATE_TEST_SUITE_P(Examples, ValueSteps,
    ::testing::Values(StepCase{"SpO2", 70, 100, 10}, StepCase{"Pulse", 30, 120, 20}, StepCase{"PI", 0, 2500, 1000},
                      StepCase{"Five", 95, 100, 1}, StepCase{"Ten", 90, 100, 2}, StepCase{"Eleven", 0, 11, 10},
                      StepCase{"Fifty", 0, 50, 10}, StepCase{"FiftyOne", 0, 51, 20}, StepCase{"Hundred", 0, 100, 20},
                      StepCase{"HundredOne", 0, 101, 50}, StepCase{"ThreeHundred", 0, 300, 50},
                      StepCase{"ThreeHundredOne", 0, 301, 100}, StepCase{"NineNineNine", 0, 999, 100},
                      StepCase{"Thousand", 0, 1000, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

struct MarginCase {
    const char* name;
    int width, height;
    bool print;
    double scale;
    int top;
};

void PrintTo(const MarginCase& c, std::ostream* os)
{
    *os << c.name;
}

class Margins : public ::testing::TestWithParam<MarginCase> {};

TEST_P(Margins, TopMarginIsClampedAndTheRestFollows)
{
    const MarginCase& c = GetParam();
    PrintScaleGuard guard;
    GetPrintScale() = c.scale;
    const auto graph = SpO2Graph();
    graph->SetSize(c.width, c.height, c.print);
    // The left margin is width / 25, whether printing or not.
    const int left = c.width / 25;
    EXPECT_EQ(graph->GetTopMargin(), c.top);
    EXPECT_EQ(graph->GetLeftMargin(), left);
    EXPECT_EQ(graph->GetRightEdge(), c.width - left / 2);
    // Below the plot, one and a half top margins are left for the time axis.
    EXPECT_EQ(graph->GetBottomEdge(), c.height - c.top * 3 / 2);
    EXPECT_EQ(graph->GetTimeAxis().GetPixelWidth(), c.width - left * 3 / 2);
    EXPECT_EQ(graph->GetTimeAxis().GetPixelHeight(), c.top * 3 / 2);
    EXPECT_EQ(graph->GetValueAxis().GetPixelWidth(), left);
    // The value axis gets the height less two and a half top margins, floored at zero. For
    // TinyHeight that is 10 - 45, so 0.
    EXPECT_EQ(graph->GetValueAxis().GetPixelHeight(), std::max(c.height - c.top * 5 / 2, 0));
    // The time axis ends on the right edge.
    EXPECT_EQ(left + graph->GetTimeAxis().GetPixelWidth(), graph->GetRightEdge());
}

INSTANTIATE_TEST_SUITE_P(Examples, Margins,
    ::testing::Values(MarginCase{"LowRaisedTo18", 550, 100, false, 1.0, 18},
                      MarginCase{"HighCutTo30", 550, 400, false, 1.0, 30},
                      MarginCase{"Between", 550, 200, false, 1.0, 25},
                      MarginCase{"LiveTrend", 550, 144, false, 1.0, 18},
                      MarginCase{"PrintedLowAtScale3", 1650, 300, true, 3.0, 54},
                      MarginCase{"PrintedHighAtScale3", 1650, 1200, true, 3.0, 90},
                      MarginCase{"ScaleIgnoredOnScreen", 550, 400, false, 3.0, 30},
                      MarginCase{"TinyHeight", 100, 10, false, 1.0, 18}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrendGraph, SampleXFollowsTheTimeAxisAndTheLeftMargin)
{
    const auto graph = SpO2Graph();
    graph->SetTimeWindow(0, 3601, 300);
    graph->SetSize(550, 144, false);
    const auto& x = graph->GetSampleX();
    ASSERT_EQ(x.size(), 3601u);
    const int width = graph->GetTimeAxis().GetPixelWidth();
    // The time axis is 550 - 33 = 517 pixels wide, so second 1800 falls at 22 + 258.5 = 280.5.
    EXPECT_FLOAT_EQ(x[0], 22.0f);
    EXPECT_FLOAT_EQ(x[1800], static_cast<float>(22 + 1800.0 * width / 3600));
    EXPECT_FLOAT_EQ(x[3600], static_cast<float>(22 + width - 1));  // clamped to the last pixel
}

TEST(TrendGraph, SampleXSharedOnlyBetweenGraphsOfTheSameWindowAndPlace)
{
    // Each graph's own positions, worked out alone, are what sharing must give.
    struct Layout {
        int first, count, width;
    };
    const auto own = [](const Layout& l) {
        const auto graph = SpO2Graph();
        graph->SetTimeWindow(l.first, l.count, 300);
        graph->SetSize(l.width, 144, false);
        return graph->GetSampleX();
    };
    const Layout source{600, 3600, 1900};
    // The same source is shared into a graph of equal layout and into ones that differ in width,
    // window start or count. Each result must match that graph's own positions.
    const Layout layouts[] = {source, {600, 3600, 1500}, {0, 3600, 1900}, {600, 1800, 1900}};
    for (const Layout& l : layouts) {
        const auto from = SpO2Graph();
        from->SetTimeWindow(source.first, source.count, 300);
        from->SetSize(source.width, 144, false);
        const auto to = SpO2Graph();
        to->SetTimeWindow(l.first, l.count, 300);
        to->SetSize(l.width, 144, false);
        to->ShareSampleX(*from);
        EXPECT_EQ(to->GetSampleX(), own(l)) << l.first << " +" << l.count << " at " << l.width;
    }
}

struct CollinearCase {
    const char* name;
    std::vector<int> samples;
    std::vector<int> kept;
};

void PrintTo(const CollinearCase& c, std::ostream* os)
{
    *os << c.name;
}

class Collinear : public ::testing::TestWithParam<CollinearCase> {};

TEST_P(Collinear, KeepsEndsAndBends)
{
    const CollinearCase& c = GetParam();
    // ReduceCollinear returns the indices of the samples it keeps.
    EXPECT_EQ(ReduceCollinear(c.samples.data(), static_cast<int>(c.samples.size())), c.kept);
}

// In the example, index 1 lies on the flat stretch from 0 to 2 and index 3 on the ramp 97, 98, 99
// from 2 to 4, so both are dropped. The ends are always kept.
INSTANTIATE_TEST_SUITE_P(Examples, Collinear,
    ::testing::Values(CollinearCase{"Example", {97, 97, 97, 98, 99}, {0, 2, 4}},
                      CollinearCase{"Empty", {}, {}},
                      CollinearCase{"One", {97}, {0}},
                      CollinearCase{"Two", {97, 97}, {0, 1}},
                      CollinearCase{"Peak", {1, 5, 1}, {0, 1, 2}},
                      CollinearCase{"Ramp", {1, 2, 3, 4, 5, 6}, {0, 5}},
                      CollinearCase{"Flat", std::vector<int>(100, 95), {0, 99}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrendGraph, RunsOfValidSamplesBecomePointLists)
{
    const auto graph = SpO2Graph();
    // At 600 wide the time axis spans 564 pixels for seconds 0..59, about 9.6 pixels a second.
    graph->SetTimeWindow(0, 60, 10);
    graph->SetSize(600, 200, false);
    // Valid samples sit at indices 1, 3 to 6 and 9, which gives three runs.
    for (int v : {127, 97, 127, 98, 98, 98, 99, 127, 127, 96}) {
        graph->PushSample(v);
    }
    graph->RebuildCurve();
    const auto& runs = graph->GetCurveRuns();
    const auto& x = graph->GetSampleX();
    const int top = graph->GetTopMargin();
    // Value-axis pixels count from the top margin, so the margin is added to reach graph
    // coordinates.
    auto y = [&](int value) { return static_cast<float>(graph->GetValueAxis().ValueToPixelD(value) + top); };
    ASSERT_EQ(runs.size(), 3u);
    // A lone valid sample is a one-pixel stroke when a second is at least a pixel wide.
    ASSERT_GE(static_cast<int>(x[1] - x[0]), 1);
    EXPECT_EQ(runs[0], (std::vector<PointF>{{x[1], y(97)}, {x[1] + 1, y(97)}}));
    // 98 98 98 99: the middle 98 lies on the line.
    EXPECT_EQ(runs[1], (std::vector<PointF>{{x[3], y(98)}, {x[5], y(98)}, {x[6], y(99)}}));
    // A run that reaches the newest sample ends there.
    EXPECT_EQ(runs[2], (std::vector<PointF>{{x[9], y(96)}, {x[9] + 1, y(96)}}));
}

TEST(TrendGraph, LoneSampleStaysAPointWhenSecondsAreNarrow)
{
    const auto graph = SpO2Graph();
    graph->SetTimeWindow(0, 3600, 300);
    graph->SetSize(550, 144, false);
    // At 517 pixels for 3600 seconds a second is under a pixel wide, so the lone sample becomes
    // two equal points.
    graph->PushSample(95);
    graph->RebuildCurve();
    ASSERT_EQ(graph->GetCurveRuns().size(), 1u);
    const auto& run = graph->GetCurveRuns()[0];
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(run[0], run[1]);
}

TEST(TrendGraph, WithoutValidityEverySampleCounts)
{
    // Without a validity test, 127 and 255 count as samples even beyond the 0..100 value range.
    // The three values do not lie on a line, so all three points stay.
    CTrendGraph graph(SIZE{1, 1}, 0, 10, 1, 100, 0, 10, nullptr);
    graph.SetSize(300, 100, false);
    for (int v : {127, 255, 5}) {
        graph.PushSample(v);
    }
    graph.RebuildCurve();
    ASSERT_EQ(graph.GetCurveRuns().size(), 1u);
    EXPECT_EQ(graph.GetCurveRuns()[0].size(), 3u);
}

struct ClipCase {
    const char* name;
    std::map<int, int> source;
    int f, n;
    std::map<int, int> visible;
};

void PrintTo(const ClipCase& c, std::ostream* os)
{
    *os << c.name;
}

class Clipping : public ::testing::TestWithParam<ClipCase> {};

TEST_P(Clipping, EntriesReachingIntoTheWindowRelativeToItsStart)
{
    const ClipCase& c = GetParam();
    // The target starts non-empty to show that clipping replaces its contents.
    std::map<int, int> target{{999, 1}};
    ClipRangesToWindow(c.source, target, c.f, c.n);
    EXPECT_EQ(target, c.visible);
}

// Keys are start seconds and values are lengths. Of the entries before f only the last is kept, at
// a negative key. Entries up to f + n are kept relative to f and later ones are dropped. In
// AtTheWindowsEnd, 150 = 50 + 100 becomes key 100 while 151 is left out.
INSTANTIATE_TEST_SUITE_P(Examples, Clipping,
    ::testing::Values(
        ClipCase{"Inside", {{10, 5}, {40, 3}}, 0, 100, {{10, 5}, {40, 3}}},
        // The entry before the window comes along; the drawing drops it when it ends before.
        ClipCase{"EntryBeforeComesAlong", {{10, 5}, {50, 20}, {200, 10}}, 55, 100, {{-5, 20}}},
        ClipCase{"EndedBeforeStillCopied", {{10, 5}, {70, 3}}, 60, 100, {{-50, 5}, {10, 3}}},
        ClipCase{"AllBefore", {{10, 5}, {20, 5}}, 100, 50, {{-80, 5}}},
        ClipCase{"AtTheWindowsEnd", {{150, 4}, {151, 4}}, 50, 100, {{100, 4}}},
        ClipCase{"AfterTheWindow", {{300, 4}}, 0, 100, {}},
        ClipCase{"EmptySource", {}, 0, 100, {}},
        ClipCase{"FirstAtTheStart", {{0, 4}, {10, 2}}, 0, 100, {{0, 4}, {10, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrendGraph, EventsAndExcludedRangesAreClippedToTheWindow)
{
    const auto graph = SpO2Graph();
    graph->SetTimeWindow(1000, 600, 60);
    // The window covers 1000..1599. Event 900 becomes -100, event 1200 becomes 200 and 2000 is
    // dropped, while exclusion 1599 becomes 599.
    graph->SetEvents({{900, 200}, {1200, 30}, {2000, 10}});
    graph->SetExcludedRanges({{1599, 5}});
    EXPECT_EQ(graph->GetVisibleEvents(), (std::map<int, int>{{-100, 200}, {200, 30}}));
    EXPECT_EQ(graph->GetVisibleExcluded(), (std::map<int, int>{{599, 5}}));
    graph->ClearData();
    EXPECT_TRUE(graph->GetVisibleEvents().empty());
    EXPECT_TRUE(graph->GetVisibleExcluded().empty());
}

TEST(TrendGraph, HitTestIsStrictAndTenPixelsRight)
{
    const auto graph = SpO2Graph();
    graph->SetSize(600, 200, false);
    const int l = graph->GetLeftMargin();
    const int r = graph->GetRightEdge();
    const int t = graph->GetTopMargin();
    const int b = graph->GetBottomEdge();
    const int y = (t + b) / 2;
    // Hits need x strictly between left + 10 and right + 10, and y strictly between the top margin
    // and the bottom edge.
    EXPECT_FALSE(graph->HitTest({l + 10, y}));
    EXPECT_TRUE(graph->HitTest({l + 11, y}));
    EXPECT_TRUE(graph->HitTest({r + 9, y}));
    EXPECT_FALSE(graph->HitTest({r + 10, y}));
    EXPECT_FALSE(graph->HitTest({l + 11, t}));
    EXPECT_TRUE(graph->HitTest({l + 11, t + 1}));
    EXPECT_FALSE(graph->HitTest({l + 11, b}));
}

TEST(TrendGraph, PointToSecondClampsToTheSamples)
{
    const auto graph = SpO2Graph();
    graph->SetTimeWindow(500, 600, 60);
    graph->SetSize(600, 200, false);
    for (int i = 0; i < 400; ++i) {
        graph->PushSample(95);
    }
    const int l = graph->GetLeftMargin();
    const int r = graph->GetRightEdge();
    // Points count from left margin + 10, so anything at or left of it gives the window start,
    // 500. Only 400 samples are stored, so a point past the right end gives 500 + 399.
    EXPECT_EQ(graph->PointToSecond({l + 10, 50}), 500);
    EXPECT_EQ(graph->PointToSecond({0, 50}), 500);
    EXPECT_EQ(graph->PointToSecond({r + 10, 50}), 500 + 399);
    const int pixel = graph->GetTimeAxis().ValueToPixel(500 + 300);
    EXPECT_EQ(graph->PointToSecond({l + 10 + pixel, 50}), 800);
}

TEST(TrendGraph, CaptionNamesTheStepPerDivision)
{
    // An empty name loads the default texts the caption relies on.
    LoadLanguage(L"");
    const auto graph = SpO2Graph();
    graph->SetAxisCaption(L"SpO2", L"%", false);
    // The caption is the name, four spaces, the step, the unit and "(per division)".
    EXPECT_EQ(graph->GetCaption(), L"SpO2    10%(per division)");
    graph->SetValueRange(30, 120);
    graph->SetAxisCaption(L"PR", GetLngText(STR_Bpm), false);
    EXPECT_EQ(graph->GetCaption(), L"PR    20bpm(per division)");
    graph->SetValueRange(0, 2500);
    graph->SetAxisCaption(L"PI", L"%", true);
    // With the last argument true the step is shown divided by 100 with one decimal, so 1000
    // becomes 10.0.
    EXPECT_EQ(graph->GetCaption(), L"PI    10.0%(per division)");
}

TEST(TrendGraph, BarHeightGrowsWithThePrintScale)
{
    PrintScaleGuard guard;
    const auto graph = SpO2Graph();
    graph->SetSize(550, 144, false);  // T 18
    // With top margin 18 the bar is 3 pixels and with 30 it is 4. Printing at scale 3.6 gives 12.
    EXPECT_EQ(graph->GetBarHeight(false), 3);
    graph->SetSize(550, 400, false);  // T 30
    EXPECT_EQ(graph->GetBarHeight(false), 4);
    GetPrintScale() = 3.6;
    EXPECT_EQ(graph->GetBarHeight(true), 12);
}

TEST(TrendGraph, ScaleIfAndCriteriaAreProgramWide)
{
    PrintScaleGuard guard;
    EXPECT_EQ(GetScaleIf(false), 1);
    GetPrintScale() = 3.7;
    // When printing the scale is truncated to an integer, 3.7 to 3; on screen it stays 1.
    EXPECT_EQ(GetScaleIf(true), 3);
    EXPECT_EQ(GetScaleIf(false), 1);

    EXPECT_EQ(GetDesaturationCriteria(), 88);
    SetDesaturationCriteria(90);
    EXPECT_EQ(GetDesaturationCriteria(), 90);
    // The criterion is program-wide, so the default of 88 is written back through the returned
    // reference.
    GetDesaturationCriteria() = 88;
}

TEST(TrendGraph, ValidAtNeedsAStoredValidSample)
{
    const auto graph = SpO2Graph();
    graph->SetStartTime(100);
    graph->SetTimeWindow(0, 60, 10);
    for (int v : {95, 127, 96}) {
        graph->PushSample(v);
    }
    // Times are seconds of the day, start time 100 plus the sample index. Second 101 holds 127,
    // second 103 has no stored sample and 99 comes before the start.
    EXPECT_TRUE(graph->IsValidAt(100));
    EXPECT_FALSE(graph->IsValidAt(101));
    EXPECT_TRUE(graph->IsValidAt(102));
    EXPECT_FALSE(graph->IsValidAt(103));
    EXPECT_FALSE(graph->IsValidAt(99));
}

} // namespace
