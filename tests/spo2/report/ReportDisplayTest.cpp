/*
 * Tests CReportDisplay, the base of the report pages, through a page whose Layout only stores its
 * area. The tests cover construction from the shared display ranges, value-range changes and label
 * formats. They also cover where SetDataWindow puts the window of the SpO2, pulse and PI trend
 * graphs and what it pushes into them, plus the start-time offset, the shared report state with
 * its reset, and the INI switch for the audit signature. Recordings are built so that each
 * sample's values reveal its second, which lets the checks compare graph samples against positions
 * in the recording. The fixture resets the shared state around each test because several tests
 * write to it.
 */
#include "spo2/report/ReportDisplay.h"

#include "common/language/LngTable.h"
#include "common/text/CodePage.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/graphs/PrintScale.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/ReportState.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The least a page does: it keeps its area.
class PlainPage : public CReportDisplay {
public:
    // Stores the area and nothing else, so the band rectangles keep their constructed empty values
    // and the band size keeps its initial one; the flag is ignored.
    void Layout(const RECT& area, bool) override { m_pageRect = area; }
};

// n seconds whose SpO2, pulse and PI tell the second they belong to.
std::unique_ptr<SpO2Data> MakeRecording(int n, bool withPI)
{
    // Second i holds PI i % 2000, SpO2 80 + i % 20 and pulse 50 + i % 100. Second 1234 thus reads
    // PI 1234, SpO2 94 and pulse 84, so a graph sample identifies the second it came from.
    std::vector<SpO2Sample4> samples(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        samples[static_cast<size_t>(i)] = {static_cast<int16_t>(i % 2000), static_cast<uint8_t>(80 + i % 20),
                                           static_cast<uint8_t>(50 + i % 100)};
    }
    if (withPI) {
        return std::make_unique<SpO2Data>(samples.data(), n);
    }
    // Without PI, the same SpO2 and pulse values go into 2-byte samples, giving a recording with
    // no PI series at all.
    std::vector<SpO2Sample2> two;
    for (const SpO2Sample4& s : samples) {
        two.push_back({s.spo2, s.pulse});
    }
    return std::make_unique<SpO2Data>(two.data(), n);
}

class ReportDisplayTest : public ::testing::Test {
protected:
    // Resetting first undoes display ranges that a test writes, such as the SpO2 range set before
    // construction below. The language table is loaded because captions are compared against fixed
    // texts.
    void SetUp() override
    {
        ResetReportState();
        LoadLanguage(L"");
    }
    void TearDown() override { ResetReportState(); }
};

} // namespace

TEST_F(ReportDisplayTest, ConstructionTakesTheSharedRangesAndSetsCaptionsFormattersAndRectangles)
{
    // Written before construction, because the graphs take these shared ranges when the page is
    // built; pulse keeps its reset range of 30 to 120.
    GetDisplayMaxSpO2() = 96;
    GetDisplayMinSpO2() = 60;
    GetDisplayMaxPI() = 1500;
    const PlainPage page;
    const CTrendGraph& spo2 = page.GetSpO2Graph();
    const CTrendGraph& pulse = page.GetPulseGraph();
    const CTrendGraph& pi = page.GetPIGraph();

    EXPECT_EQ(spo2.GetValueAxis().GetStart(), 60);
    EXPECT_EQ(spo2.GetValueAxis().GetEnd(), 96);
    EXPECT_EQ(spo2.GetValueStep(), 10);
    EXPECT_EQ(pulse.GetValueAxis().GetStart(), 30);
    EXPECT_EQ(pulse.GetValueAxis().GetEnd(), 120);
    EXPECT_EQ(pulse.GetValueStep(), 20);
    // PI is in hundredths of a percent, so the step of 1000 is the 10.0% in its caption, and 1234
    // is labelled 12.3.
    EXPECT_EQ(pi.GetValueAxis().GetStart(), 0);
    EXPECT_EQ(pi.GetValueAxis().GetEnd(), 1500);
    EXPECT_EQ(pi.GetValueStep(), 1000);

    EXPECT_EQ(spo2.GetCaption(), L"SpO2    10%(per division)");
    EXPECT_EQ(pulse.GetCaption(), L"PR    20bpm(per division)");
    EXPECT_EQ(pi.GetCaption(), L"PI    10.0%(per division)");

    for (const CTrendGraph* graph : {&spo2, &pulse, &pi}) {
        EXPECT_EQ(graph->GetTimeAxis().GetStart(), 0);
        EXPECT_EQ(graph->GetTimeAxis().GetEnd(), 3600);
        EXPECT_EQ(graph->GetTimeStep(), 300);
        // A label for second 86400 wraps past a day and shows the passed day as a leading '+'; a
        // day count appears before it only beyond one day (see the 2+ case below).
        EXPECT_EQ(graph->GetTimeAxis().FormatLabel(86400), L"+00:00:00");
        EXPECT_EQ(graph->GetSampleCount(), 0);
    }
    EXPECT_EQ(spo2.GetValueAxis().FormatLabel(90), L"90");
    EXPECT_EQ(pi.GetValueAxis().FormatLabel(1234), L"12.3");
    // Each graph treats one value of its own as not a valid sample: 127 for SpO2, 255 for pulse
    // and 65535 for PI. A SpO2 of 0 is still valid.
    EXPECT_TRUE(spo2.IsValidSample(0));
    EXPECT_FALSE(spo2.IsValidSample(127));
    EXPECT_FALSE(pulse.IsValidSample(255));
    EXPECT_FALSE(pi.IsValidSample(65535));

    // Before any layout, the page area is 0,0,100,100, the three band rectangles are empty and the
    // band size is 1 by 1.
    EXPECT_EQ(page.GetPageRect(), (RECT{0, 0, 100, 100}));
    EXPECT_EQ(page.GetSpO2Rect(), RECT{});
    EXPECT_EQ(page.GetPulseRect(), RECT{});
    EXPECT_EQ(page.GetPIRect(), RECT{});
    EXPECT_EQ(page.GetBandSize(), (SIZE{1, 1}));
}

TEST_F(ReportDisplayTest, ValueRangesChangeStepsAndCaptionsOfAllThreeGraphs)
{
    PlainPage page;
    // SpO2 50..100 keeps its step of 10, pulse 40..200 gets a step of 50, and PI 0..500 gets a
    // step of 100, which its caption shows as 1.0%.
    page.SetValueRanges(50, 100, 40, 200, 0, 500);
    EXPECT_EQ(page.GetSpO2Graph().GetCaption(), L"SpO2    10%(per division)");
    EXPECT_EQ(page.GetPulseGraph().GetValueStep(), 50);
    EXPECT_EQ(page.GetPulseGraph().GetCaption(), L"PR    50bpm(per division)");
    EXPECT_EQ(page.GetPIGraph().GetValueStep(), 100);
    EXPECT_EQ(page.GetPIGraph().GetCaption(), L"PI    1.0%(per division)");
}

TEST(ReportLabels, TimeAndPerfusionIndexLabels)
{
    EXPECT_EQ(FormatTimeLabel(86399), L"23:59:59");
    EXPECT_EQ(FormatTimeLabel(86400), L"+00:00:00");
    // 176461 seconds are 2 days (172800) plus 3661 seconds, that is 01:01:01, so the day count 2
    // precedes the '+'.
    EXPECT_EQ(FormatTimeLabel(176461), L"2+01:01:01");
    EXPECT_EQ(FormatPILabel(2500), L"25.0");
    EXPECT_EQ(FormatPILabel(1234), L"12.3");
    // PI labels keep one decimal in a width of four: 5 hundredths prints ' 0.0' and 19 prints '
    // 0.1', so the second decimal digit is cut, not rounded.
    EXPECT_EQ(FormatPILabel(5), L" 0.0");
    EXPECT_EQ(FormatPILabel(19), L" 0.1");
}

// One data window: where the graphs' window starts and what it holds.
struct WindowCase {
    const char* name;
    int samples;         // 0: no recording
    int before;          // the window start loaded before (absolute)
    // Window length in seconds; the page's time span must equal it.
    unsigned count;
    int start;
    // Whether start is a second of the recording or an offset from the window start loaded before.
    bool absolute;
    int first;           // expected window start
    int pushed;          // expected samples in the graphs
};

// Lets gtest name a failing case by its name field instead of printing the struct's bytes.
void PrintTo(const WindowCase& c, std::ostream* out)
{
    *out << c.name;
}

class DataWindowTest : public ReportDisplayTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(DataWindowTest, StartsWhereTheRecordingAllows)
{
    const WindowCase& c = GetParam();
    const std::unique_ptr<SpO2Data> data = c.samples > 0 ? MakeRecording(c.samples, true) : nullptr;
    PlainPage page;
    // The first call sets up the earlier window that a relative start is counted from.
    page.SetDataWindow(data.get(), 600, 60, c.before, true);
    page.SetDataWindow(data.get(), c.count, 300, c.start, c.absolute);

    const CTrendGraph& spo2 = page.GetSpO2Graph();
    EXPECT_EQ(spo2.GetTimeStart(), c.first);
    EXPECT_EQ(spo2.GetTimeStep(), 300);
    EXPECT_EQ(page.GetTimeSpan(), static_cast<int>(c.count));
    ASSERT_EQ(spo2.GetSampleCount(), c.pushed);
    ASSERT_EQ(page.GetPulseGraph().GetSampleCount(), c.pushed);
    ASSERT_EQ(page.GetPIGraph().GetSampleCount(), c.pushed);
    if (c.pushed > 0) {
        // Because each value is tied to its second, the first SpO2 sample and the last pulse
        // sample pin the window to exactly first..first+pushed-1, and PI sample 1 must be (first +
        // 1) % 2000.
        EXPECT_EQ(spo2.GetSample(0), data->GetSpO2Series(false)[static_cast<size_t>(c.first)]);
        EXPECT_EQ(page.GetPulseGraph().GetSample(c.pushed - 1),
                  data->GetPulseSeries(false)[static_cast<size_t>(c.first + c.pushed - 1)]);
        EXPECT_EQ(page.GetPIGraph().GetSample(1), (c.first + 1) % 2000);
    }
}

// A relative start is clamped so the window ends at the recording's last sample: 2900 + 200 = 3100
// becomes 3600 - 600 = 3000. An absolute start near the end stays and holds only the rest (3500
// gives 100 samples). A window longer than the recording starts at 0, negative starts become 0,
// and without a recording an absolute start is kept while a relative one becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Windows, DataWindowTest,
    ::testing::Values(
        WindowCase{"AbsoluteInside", 3600, 0, 600, 1000, true, 1000, 600},
        WindowCase{"AbsoluteNegativeStartsAtZero", 3600, 0, 600, -50, true, 0, 600},
        WindowCase{"LongerThanRecordingFromZero", 3600, 0, 5000, 0, false, 0, 3600},
        WindowCase{"AbsoluteLongerThanRecordingFromZero", 3600, 0, 5000, 500, true, 0, 3600},
        WindowCase{"RelativeForward", 3600, 1000, 600, 300, false, 1300, 600},
        WindowCase{"RelativePastTheEndEndsAtLastSample", 3600, 2900, 600, 200, false, 3000, 600},
        WindowCase{"RelativeBeforeZeroStartsAtZero", 3600, 100, 600, -500, false, 0, 600},
        WindowCase{"RelativeFarBeforeZeroStartsAtZero", 3600, 100, 600, INT_MIN + 1, false, 0, 600},
        WindowCase{"AbsoluteFarBeforeZeroStartsAtZero", 3600, 100, 600, INT_MIN, true, 0, 600},
        WindowCase{"AbsoluteNearTheEndHoldsTheRest", 3600, 0, 600, 3500, true, 3500, 100},
        WindowCase{"NoRecordingKeepsTheWindow", 0, 0, 600, 1200, true, 1200, 0},
        WindowCase{"NoRecordingRelativeStartsAtZero", 0, 300, 600, 100, false, 0, 0}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

TEST_F(ReportDisplayTest, GraphsPlotTheUneditedSeriesWithEventsAndExcludedRanges)
{
    const std::unique_ptr<SpO2Data> data = MakeRecording(3600, true);
    // Marks 50 seconds from second 100 as excluded; the map below expects that range unchanged on
    // all three graphs.
    ASSERT_TRUE(data->AddExcludedRange(100, 50));
    PlainPage page;
    page.SetDataWindow(data.get(), 1200, 60, 0, true);
    // Second 120 lies inside the excluded range yet reads SpO2 80, pulse 70 and PI 120, so
    // excluded seconds are still plotted as recorded and only marked.
    EXPECT_EQ(page.GetSpO2Graph().GetSample(120), 80 + 120 % 20);
    EXPECT_EQ(page.GetPulseGraph().GetSample(120), 50 + 120 % 100);
    EXPECT_EQ(page.GetPIGraph().GetSample(120), 120);
    const std::map<int, int> excluded{{100, 50}};
    EXPECT_EQ(page.GetSpO2Graph().GetVisibleExcluded(), excluded);
    EXPECT_EQ(page.GetPulseGraph().GetVisibleExcluded(), excluded);
    EXPECT_EQ(page.GetPIGraph().GetVisibleExcluded(), excluded);
    EXPECT_FALSE(page.GetSpO2Graph().GetCurveRuns().empty());
    EXPECT_FALSE(page.GetPIGraph().GetCurveRuns().empty());
}

TEST_F(ReportDisplayTest, ARecordingWithoutPILeavesThePIGraphEmptyAndUnhatched)
{
    const std::unique_ptr<SpO2Data> data = MakeRecording(3600, false);
    ASSERT_TRUE(data->AddExcludedRange(100, 50));
    PlainPage page;
    page.SetDataWindow(data.get(), 1200, 60, 0, true);
    EXPECT_EQ(page.GetSpO2Graph().GetSampleCount(), 1200);
    // With no PI series, the PI graph gets neither samples nor the excluded range that the SpO2
    // graph keeps.
    EXPECT_EQ(page.GetPIGraph().GetSampleCount(), 0);
    EXPECT_TRUE(page.GetPIGraph().GetCurveRuns().empty());
    EXPECT_TRUE(page.GetPIGraph().GetVisibleExcluded().empty());
    EXPECT_FALSE(page.GetSpO2Graph().GetVisibleExcluded().empty());
}

TEST_F(ReportDisplayTest, WithoutARecordingTheGraphsShowTheirWindowAlone)
{
    const std::unique_ptr<SpO2Data> data = MakeRecording(3600, true);
    ASSERT_TRUE(data->AddExcludedRange(100, 50));
    PlainPage page;
    page.SetDataWindow(data.get(), 1200, 60, 0, true);
    // Passing no recording clears the samples, curve runs, events and excluded ranges that the
    // first call left on all three graphs, yet the new window of 900 seconds from 300 is still
    // set.
    page.SetDataWindow(nullptr, 900, 60, 300, true);
    for (const CTrendGraph* graph : {&page.GetSpO2Graph(), &page.GetPulseGraph(), &page.GetPIGraph()}) {
        EXPECT_EQ(graph->GetTimeStart(), 300);
        EXPECT_EQ(graph->GetTimeSpan(), 900);
        EXPECT_EQ(graph->GetSampleCount(), 0);
        EXPECT_TRUE(graph->GetCurveRuns().empty());
        EXPECT_TRUE(graph->GetVisibleEvents().empty());
        EXPECT_TRUE(graph->GetVisibleExcluded().empty());
    }
}

TEST_F(ReportDisplayTest, StartTimeMovesTheTimeLabelsFromTheNextWindowOn)
{
    PlainPage page;
    // The start time is only applied when a window is set, hence the SetDataWindow call before the
    // axis is checked.
    page.SetStartTime(86000);
    EXPECT_EQ(page.GetStartTime(), 86000);
    page.SetDataWindow(nullptr, 1200, 300, 0, true);
    for (const CTrendGraph* graph : {&page.GetSpO2Graph(), &page.GetPulseGraph(), &page.GetPIGraph()}) {
        EXPECT_EQ(graph->GetTimeAxis().GetStart(), 86000);
        // The axis ends at 86000 + 1200 - 1 = 87199, which is 799 seconds into the next day, hence
        // '+00:13:19'.
        EXPECT_EQ(graph->GetTimeAxis().FormatLabel(graph->GetTimeAxis().GetEnd()), L"+00:13:19");
    }
}

TEST_F(ReportDisplayTest, SharedStateStartsAtItsInitialValuesAndResets)
{
    // After ResetReportState, all three trends are shown. The display ranges are SpO2 70..100,
    // pulse 30..120 and PI 0..2500, and both the distribution and event ranges are 30..100.
    EXPECT_TRUE(GetShowSpO2Trend());
    EXPECT_TRUE(GetShowPulseTrend());
    EXPECT_TRUE(GetShowPITrend());
    EXPECT_EQ(GetDisplayMaxSpO2(), 100);
    EXPECT_EQ(GetDisplayMinSpO2(), 70);
    EXPECT_EQ(GetDisplayMaxPulse(), 120);
    EXPECT_EQ(GetDisplayMinPulse(), 30);
    EXPECT_EQ(GetDisplayMaxPI(), 2500);
    EXPECT_EQ(GetDisplayMinPI(), 0);
    EXPECT_EQ(GetReportDistRangeMin(), 30);
    EXPECT_EQ(GetReportDistRangeMax(), 100);
    EXPECT_EQ(GetReportEventRangeMin(), 30);
    EXPECT_EQ(GetReportEventRangeMax(), 100);

    // Setting the same value twice, or the value already held, leaves it as set.
    SetShowPITrend(false);
    SetShowPITrend(false);
    EXPECT_FALSE(GetShowPITrend());
    SetShowSpO2Trend(true);
    EXPECT_TRUE(GetShowSpO2Trend());
    // The arguments are the distribution min and max, then the event min and max, as the getters
    // read them back.
    SetReportDistributionRanges(31, 99, 40, 95);
    EXPECT_EQ(GetReportDistRangeMin(), 31);
    EXPECT_EQ(GetReportDistRangeMax(), 99);
    EXPECT_EQ(GetReportEventRangeMin(), 40);
    EXPECT_EQ(GetReportEventRangeMax(), 95);
    GetDisplayMinPulse() = 40;
    // The print scale lives in the same shared state, and ResetReportState puts it back to 1.0.
    GetPrintScale() = 4.2;

    ResetReportState();
    EXPECT_TRUE(GetShowPITrend());
    EXPECT_EQ(GetReportDistRangeMin(), 30);
    EXPECT_EQ(GetReportEventRangeMax(), 100);
    EXPECT_EQ(GetDisplayMinPulse(), 30);
    EXPECT_EQ(GetPrintScale(), 1.0);
}

TEST(KeepAuditSignaturePosition, OnlyTheExactTextTrueKeepsIt)
{
    struct Case {
        const char* ini;
        bool keep;
    };
    // Only the lowercase 'true' keeps the signature position; 'True', 'false' and a missing key
    // all read as not kept.
    const Case cases[] = {
        {"[General]\r\nReview Signature=true\r\n", true},
        {"[General]\r\nReview Signature=True\r\n", false},
        {"[General]\r\nReview Signature=false\r\n", false},
        {"[General]\r\nLanguage=English.lng\r\n", false},
    };
    TempProgramFolder folder;
    for (const Case& c : cases) {
        // Writes the INI as UTF-16LE with its FF FE byte-order mark and parses it again each
        // round, so every case reads only its own file.
        WriteFileBytes(folder / "SpO2.ini",
                       std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(CodePage::Utf8ToWide(c.ini)));
        GetSpO2Ini().Parse();
        EXPECT_EQ(IsKeepAuditSignaturePosition(), c.keep) << c.ini;
    }
}
