/*
 * Checks how the full-study page splits its area into trend-band rows, slices and a footer, and
 * how it counts pages and their start seconds. The bands shown are global report state set through
 * SetShowSpO2Trend and its siblings, so the fixture resets that state after each test. Each count
 * case calls Layout first, then SetDataWindow, then counts pages and builds the offsets.
 */
#include "spo2/report/FullStudyDisplay.h"

#include "spo2/app/LanguageKeys.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/report/ReportState.h"
#include "tests/spo2/report/ReportPageTestData.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

class FullStudyTest : public ::testing::Test {
protected:
    void SetUp() override { LoadLanguage(L""); }
    void TearDown() override { ResetReportState(); }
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
    int slicesPerPage;
    int sliceHeight;
    RECT spo2Rect, pulseRect, piRect;
};

void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.name;
}

class FullStudyLayoutTest : public FullStudyTest, public ::testing::WithParamInterface<LayoutCase> {};

// Area (10, 50, 1010, 1050): H = 1000, footer H / 25 = 40, rows (1000 - 40) / 6 = 160; right
// edges at the width 1000.
const LayoutCase kLayouts[] = {
    {"NoBand", false, false, false, 0, 0, {}, {}, {}},
    {"SpO2Only", true, false, false, 6, 160, {10, 50, 1000, 210}, {}, {}},
    {"PIOnly", false, false, true, 6, 160, {}, {}, {10, 50, 1000, 210}},
    {"SpO2AndPulse", true, true, false, 3, 320, {10, 50, 1000, 210}, {10, 210, 1000, 370}, {}},
    {"PulseAndPI", false, true, true, 3, 320, {}, {10, 50, 1000, 210}, {10, 210, 1000, 370}},
    {"AllThree", true, true, true, 2, 480, {10, 50, 1000, 210}, {10, 210, 1000, 370}, {10, 370, 1000, 530}},
};

// Six rows of 160 fill the page above the footer. Shown bands take the top rows in SpO2, pulse, PI
// order, and a slice is one row per shown band. So one band gives 6 slices of 160, two give 3 of
// 320 and three give 2 of 480. A hidden band's rect stays empty.
TEST_P(FullStudyLayoutTest, RowsSlicesAndFooter)
{
    const LayoutCase& c = GetParam();
    ShowBands(c.spo2, c.pulse, c.pi);
    CFullStudyDisplay page;
    page.Layout(RECT{10, 50, 1010, 1050}, false);
    EXPECT_EQ(page.GetSlicesPerPage(), c.slicesPerPage);
    EXPECT_EQ(page.GetSpO2Rect(), c.spo2Rect);
    EXPECT_EQ(page.GetPulseRect(), c.pulseRect);
    EXPECT_EQ(page.GetPIRect(), c.piRect);
    if (c.slicesPerPage > 0) {
        EXPECT_EQ(page.GetSliceHeight(), c.sliceHeight);
        EXPECT_EQ(page.GetBandSize().cx, 990);
        EXPECT_EQ(page.GetBandSize().cy, 160);
    }
    EXPECT_EQ(page.GetFooterRect(), (RECT{10, 1010, 1010, 1050}));
}

INSTANTIATE_TEST_SUITE_P(Bands, FullStudyLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

struct CountCase {
    const char* name;
    int bands;
    unsigned samples;
    int slice;
    int pages;
    std::vector<int> starts;
};

void PrintTo(const CountCase& c, std::ostream* out)
{
    *out << c.name;
}

class FullStudyCountTest : public FullStudyTest, public ::testing::WithParamInterface<CountCase> {};

const CountCase kCounts[] = {
    {"OneBandTwoHours", 1, 7200, 3600, 1, {0}},
    {"OneBandSevenHoursAndASecond", 1, 7 * 3600 + 1, 3600, 2, {0, 6 * 3600}},
    {"TwoBandsTwoHours", 2, 7200, 3600, 1, {0}},
    {"TwoBandsFourHours", 2, 4 * 3600, 3600, 2, {0, 3 * 3600}},
    {"ThreeBandsTwoHoursAndASecond", 3, 7201, 3600, 2, {0, 7200}},
    {"ThreeBandsOneHourSlicesADay", 3, 86400, 3600, 12, {0, 7200, 14400, 21600, 28800, 36000, 43200, 50400, 57600,
                                                          64800, 72000, 79200}},
    {"SliceAsLongAsTheRecording", 3, 5000, 5000, 1, {0}},
    {"NoBand", 0, 86400, 3600, 1, {0}},
};

TEST_P(FullStudyCountTest, PagesAndStarts)
{
    // A page covers slice length times slices per page seconds, rounded up to whole pages. With
    // three bands that is 2 one-hour slices, so 7201 seconds need 2 pages starting at 0 and 7200.
    // With no band the recording stays one page.
    const CountCase& c = GetParam();
    ShowBands(c.bands >= 1, c.bands >= 2, c.bands >= 3);
    const auto data = SteadyRecording(static_cast<int>(c.samples));
    CFullStudyDisplay page;
    page.Layout(RECT{0, 0, 1000, 1400}, true);
    page.SetDataWindow(data.get(), static_cast<unsigned>(c.slice), 300, 0, true);
    EXPECT_EQ(page.ComputePageCount(c.samples), c.pages);
    EXPECT_EQ(page.GetPageCount(), c.pages);
    page.BuildPageOffsets();
    EXPECT_EQ(page.GetPageStarts(), c.starts);
}

INSTANTIATE_TEST_SUITE_P(Recordings, FullStudyCountTest, ::testing::ValuesIn(kCounts),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty recording is one page, even after a longer recording was counted.
TEST_F(FullStudyTest, NoSamplesIsOnePageWhateverWasCountedBefore)
{
    CFullStudyDisplay page;
    page.Layout(RECT{0, 0, 1000, 1400}, false);
    const auto data = SteadyRecording(20 * 3600);
    page.SetDataWindow(data.get(), 3600, 300, 0, true);
    // With the reset band state, 20 hours count as 10 pages of 2 hours. Counting 0 samples then
    // gives 1 and replaces the stored count.
    ASSERT_EQ(page.ComputePageCount(20 * 3600), 10);
    EXPECT_EQ(page.ComputePageCount(0), 1);
    EXPECT_EQ(page.GetPageCount(), 1);
    page.SetCurrentPage(1);
    EXPECT_EQ(page.FooterText(), L"Page1/1");
}

TEST_F(FullStudyTest, CurrentPageIsStoredAsGiven)
{
    CFullStudyDisplay page;
    EXPECT_EQ(page.GetCurrentPage(), 1);
    EXPECT_EQ(page.GetPageCount(), 1);
    // The current page is not limited by the page count, so the footer reads Page4/1.
    page.SetCurrentPage(4);
    EXPECT_EQ(page.GetCurrentPage(), 4);
    EXPECT_EQ(page.FooterText(), L"Page4/1");
}

} // namespace
