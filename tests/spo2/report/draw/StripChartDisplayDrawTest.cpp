#include "spo2/report/StripChartDisplay.h"

#include "spo2/app/LanguageKeys.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/report/ReportState.h"
#include "spo2/graphs/TimeLabels.h"
#include "tests/spo2/graphs/draw/DrawProbe.h"
#include "tests/spo2/report/draw/FramedPageFixture.h"
#include "tests/support/painting/RecordingPaintDevice.h"
#include "tests/support/report/ScreenAndPaper.h"
#include "tests/spo2/report/ReportPageTestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kReadOutBox = RGB(200, 200, 200);
// The page is drawn 10 pixels right of the view's edge, where the graphs' hit test and
// read-out expect it.
const RECT kArea{10, 0, 1010, 600};

// Two hours: SpO2 around 95 with a dip to 84 every 20 minutes, pulse around 70, PI around
// 4 %, a missing minute at 1:10, events and an excluded range.
std::unique_ptr<SpO2Data> Night(bool withPI)
{
    const auto spo2 = [](int i) {
        if (i >= 4200 && i < 4260) {
            return 127;
        }
        const int inDip = i % 1200;
        const int dip = inDip < 90 ? 11 - std::abs(inDip - 45) / 4 : 0;
        return 95 + static_cast<int>(std::lround(1.5 * std::sin(i / 97.0))) - std::max(dip, 0);
    };
    const auto pulse = [](int i) {
        return (i >= 4200 && i < 4260) ? 255 : 70 + static_cast<int>(std::lround(6 * std::sin(i / 301.0)));
    };
    std::unique_ptr<SpO2Data> data =
        withPI ? MakeRecording(7200, spo2, pulse,
                               [](int i) {
                                   return (i >= 4200 && i < 4260) ? -1
                                                                  : 400 + static_cast<int>(150 * std::sin(i / 500.0));
                               })
               : MakeRecordingWithoutPI(7200, spo2, pulse);
    data->AddExcludedRange(2500, 240);
    return data;
}

class StripChartDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiTestApp();
        LoadLanguage(L"");
    }
    void TearDown() override { ResetReportState(); }
    static void ShowBands(bool spo2, bool pulse, bool pi)
    {
        SetShowSpO2Trend(spo2);
        SetShowPulseTrend(pulse);
        SetShowPITrend(pi);
    }
};

// Pixels of column x inside the rectangle's rows that differ between the two canvases.
int ColumnChanges(const Canvas& a, const Canvas& b, int x, const RECT& r)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        n += a.At(x, y) != b.At(x, y);
    }
    return n;
}

int RectChanges(const Canvas& a, const Canvas& b, const RECT& r)
{
    int n = 0;
    for (int x = r.left; x < r.right; ++x) {
        n += ColumnChanges(a, b, x, r);
    }
    return n;
}

class StripChartBandsTest : public StripChartDrawTest, public ::testing::WithParamInterface<int> {};

// One, two and three strips with a selection dragged out and back, then a read-out.
TEST_P(StripChartBandsTest, StripsSelectionAndReadOut)
{
    const int bands = GetParam();
    ShowBands(true, bands >= 2, bands >= 3);
    const auto data = Night(true);
    CStripChartDisplay page;
    page.SetStartTime(23 * 3600 + 30 * 60);
    page.Layout(kArea, false);
    page.SetDataWindow(data.get(), 3600, 300, 1800, true);

    Canvas plain(1020, 600, kBlack);
    page.Draw(plain.dc, false);
    const RECT rects[3] = {page.GetSpO2Rect(), page.GetPulseRect(), page.GetPIRect()};
    for (int band = 0; band < 3; ++band) {
        const RECT& r = rects[band];
        if (band < bands) {
            EXPECT_EQ(r.bottom - r.top, 600 / bands);
            EXPECT_GT(plain.Ink(r.left, r.top, r.right, r.bottom, kWhite), 2000) << band;
        } else {
            EXPECT_EQ(r, (RECT{0, 0, 0, 0}));
        }
    }

    Canvas drawn(1020, 600, kBlack);
    page.Draw(drawn.dc, false);
    const CTrendGraph& spo2 = page.GetSpO2Graph();
    const int anchor = spo2.GetLeftMargin() + 10 + 200;
    const int far = anchor + 300;
    const int back = anchor + 150;
    const int y = 100;
    ASSERT_TRUE(page.HitTest(POINT{anchor, y}));
    page.SetSelection(anchor, y);
    page.DrawSelection(drawn.dc, far, y);
    page.DrawSelection(drawn.dc, back, y);
    EXPECT_EQ(page.PointToTime(anchor, y), spo2.PointToSecond(POINT{anchor, y}));
    for (int band = 0; band < bands; ++band) {
        const RECT& r = rects[band];
        // The band's frame is at the anchor and left of its new free edge (a rectangle leaves
        // out its right column); the edge it left is erased by drawing it again.
        EXPECT_GT(ColumnChanges(plain, drawn, anchor, r), 20) << band;
        EXPECT_GT(ColumnChanges(plain, drawn, back - 1, r), 20) << band;
        EXPECT_EQ(ColumnChanges(plain, drawn, far - 1, r), 0) << band;
        EXPECT_EQ(RectChanges(plain, drawn, RECT{back, r.top, r.right, r.bottom}), 0) << band;
    }

    const POINT at{anchor + 60, y};
    page.DrawValuesAt(true, at, drawn.dc);
    for (int band = 0; band < bands; ++band) {
        const RECT& r = rects[band];
        // The cursor line in each shown strip.
        EXPECT_GT(drawn.Count(r.left, r.top, r.right, r.bottom, RGB(0, 128, 0)) -
                      plain.Count(r.left, r.top, r.right, r.bottom, RGB(0, 128, 0)),
                  20)
            << band;
    }
    EXPECT_GT(drawn.Count(rects[0].left, rects[0].top, rects[0].right, rects[0].bottom, kReadOutBox), 100);
    SaveImageShot(drawn.Image(), QStringLiteral("StripChart_%1Bands").arg(bands));
}

INSTANTIATE_TEST_SUITE_P(Bands, StripChartBandsTest, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return std::to_string(info.param) + "Bands"; });

TEST_F(StripChartDrawTest, NoBandFillsThePageWhite)
{
    ShowBands(false, false, false);
    const auto data = Night(true);
    CStripChartDisplay page;
    page.Layout(kArea, false);
    page.SetDataWindow(data.get(), 3600, 300, 0, true);
    Canvas canvas(1020, 600, kBlack);
    page.Draw(canvas.dc, false);
    EXPECT_EQ(canvas.Count(10, 0, 1010, 600, kWhite), 1000 * 600);
    EXPECT_EQ(canvas.Count(0, 0, 10, 600, kBlack), 10 * 600);
}

// The read-out and the selection of a page without SpO2 use the strips that are there.
TEST_F(StripChartDrawTest, SpO2HiddenSelectsAndReadsOnTheShownStrips)
{
    const auto data = Night(true);
    CStripChartDisplay page;
    page.SetDataWindow(data.get(), 3600, 300, 0, true);
    page.Layout(kArea, false);
    ShowBands(false, true, true);
    page.Layout(kArea, false);
    Canvas plain(1020, 600);
    page.Draw(plain.dc, false);
    Canvas drawn(1020, 600);
    page.Draw(drawn.dc, false);
    const int anchor = page.GetPulseGraph().GetLeftMargin() + 10 + 100;
    page.SetSelection(anchor, 100);
    page.DrawSelection(drawn.dc, anchor + 200, 100);
    page.DrawValuesAt(true, POINT{anchor + 50, 100}, drawn.dc);
    SaveImageShot(drawn.Image(), QStringLiteral("StripChart_SpO2Hidden"));
    const RECT pulse = page.GetPulseRect();
    const RECT pi = page.GetPIRect();
    EXPECT_GT(ColumnChanges(plain, drawn, anchor + 199, pulse), 20);
    EXPECT_GT(ColumnChanges(plain, drawn, anchor + 199, pi), 20);
    // Nothing of a frame in the plot gap between the two strips, where the hidden SpO2
    // graph's stale plot would have put it.
    const CTrendGraph& g = page.GetPulseGraph();
    EXPECT_EQ(RectChanges(plain, drawn, RECT{anchor + 100, g.GetBottomEdge() + 2, anchor + 101, pi.top}), 0);
}

// A recording without PI shows no PI read-out, even with the PI band on.
TEST_F(StripChartDrawTest, NoPIReadOutWithoutPI)
{
    const auto data = Night(false);
    CStripChartDisplay page;
    page.Layout(kArea, false);
    page.SetDataWindow(data.get(), 3600, 300, 0, true);
    Canvas plain(1020, 600);
    page.Draw(plain.dc, false);
    Canvas drawn(1020, 600);
    page.Draw(drawn.dc, false);
    const POINT at{page.GetSpO2Graph().GetLeftMargin() + 10 + 300, 100};
    page.DrawValuesAt(data->HasPI(), at, drawn.dc);
    EXPECT_GT(RectChanges(plain, drawn, page.GetSpO2Rect()), 100);
    EXPECT_GT(RectChanges(plain, drawn, page.GetPulseRect()), 100);
    EXPECT_EQ(RectChanges(plain, drawn, page.GetPIRect()), 0);
}

} // namespace

namespace {

class StripChartFrameTest : public FramedPageTest {};

// The strip chart through the frame with one, two and three bands, alike on screen and on
// paper; on screen a selection and a read-out go over it as the review draws them.
TEST_F(StripChartFrameTest, ThroughTheFrameAlikeOnScreenAndPaper)
{
    const auto data = Night(true);
    m_info.SetDuration(data.get());
    const int width = 1024;
    const int height = 900;
    const RECT area{0, 30, width, height - 20};
    for (int bands = 1; bands <= 3; ++bands) {
        SetShowSpO2Trend(true);
        SetShowPulseTrend(bands >= 2);
        SetShowPITrend(bands >= 3);
        CStripChartDisplay page;
        page.SetStartTime(m_start.GetHour() * 3600 + m_start.GetMinute() * 60 + m_start.GetSecond());
        RECT pageRect{};
        const auto draw = [&](CDC& dc, bool print) {
            pageRect = DrawReportFrame(dc, area, Parts(ReportStripChart, print), [&](CDC& pageDc, const RECT& rect) {
                page.Layout(rect, print);
                page.SetDataWindow(data.get(), 3600, GetTimeTickStep(3600), 600, true);
                page.Draw(pageDc, print);
            });
        };
        const std::string shot = "strip_chart_" + std::to_string(bands) + "_bands";
        const ScreenAndPaper result = ExpectScreenAndPaperAlike(width, height, draw, m_folder.Path(), shot);
        std::wstring paper;
        for (const RecordedText& t : result.paperTexts) {
            paper += t.text + L"\n";
        }
        EXPECT_NE(paper.find(L"Strip chart report\n"), std::wstring::npos);
        EXPECT_NE(paper.find(L"23:20:00\n"), std::wstring::npos);
        EXPECT_EQ(paper.find(L"PR    20bpm") != std::wstring::npos, bands >= 2);

        // The review's screen: the frame, then the selection and the read-out in page
        // coordinates over the same picture.
        Canvas canvas(width, height);
        draw(canvas.dc, false);
        const int x = page.GetSpO2Graph().GetLeftMargin() + 10 + 300;
        const POINT at{x + 120, 60};
        page.SetSelection(x, 60);
        // Points are relative to the page's top; the strips know where they are on the view.
        page.DrawSelection(canvas.dc, x + 250, 60);
        page.DrawValuesAt(true, at, canvas.dc);
        SaveImageShot(canvas.Image(), QString::fromStdString(shot + "_selection"));
        EXPECT_GT(canvas.Count(0, pageRect.top, width, page.GetSpO2Rect().bottom, kReadOutBox), 100);
        // The selection band's frame on every strip, inside the strip.
        const RECT last = bands == 1 ? page.GetSpO2Rect() : bands == 2 ? page.GetPulseRect() : page.GetPIRect();
        EXPECT_GT(canvas.Count(x, last.top, x + 1, last.bottom, RGB(0, 255, 255)), 20);
    }
}

} // namespace
