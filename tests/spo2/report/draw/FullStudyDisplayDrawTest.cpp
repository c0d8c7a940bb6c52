/*
 * Tests the full-study page, which draws a recording as time slices stacked down the page, each
 * slice holding the SpO2, pulse and PI strips that are switched on. The synthetic recordings
 * change level each hour, so a test can tell which hour a slice shows: it takes the mean row of
 * each curve colour and compares it with the row the band's value axis gives for that hour's
 * value. Every page is prepared with Layout, SetDataWindow, ComputePageCount and BuildPageOffsets
 * in that order before Draw. The checks cover page counts, slices per page, the footer, blank
 * slices and pages, a page printed to PDF and rasterised, and pages drawn through the report frame
 * on screen and on paper.
 */
#include "spo2/report/FullStudyDisplay.h"

#include "spo2/app/LanguageKeys.h"
#include "spo2/graphs/PrintScale.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/report/ReportState.h"
#include "spo2/graphs/TimeLabels.h"
#include "tests/spo2/graphs/draw/DrawProbe.h"
#include "tests/spo2/report/draw/FramedPageFixture.h"
#include "tests/support/painting/RecordingPaintDevice.h"
#include "tests/support/report/ScreenAndPaper.h"
#include "tests/spo2/report/ReportPageTestData.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Ink calls pass kWhite as the page colour, so a region with nothing drawn counts zero.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
// One colour per band, in band order SpO2, pulse, PI, the same order GraphOf, RectOf and HourValue
// use; CurveRow matches these colours exactly.
constexpr COLORREF kCurves[3] = {RGB(0, 0, 255), RGB(0, 128, 0), RGB(200, 0, 128)};
// The screen area given to Layout and the size of every canvas.
constexpr int kWidth = 1000;
constexpr int kHeight = 1400;

// Each hour of these recordings has its own level, so a slice's curve tells which hour it
// shows: SpO2 75 + 5h, pulse 40 + 15h, PI (200 + 400h) hundredths.
int HourSpO2(int hour) { return 75 + 5 * hour; }
int HourPulse(int hour) { return 40 + 15 * hour; }
int HourPI(int hour) { return 200 + 400 * hour; }

// One sample per second, so sample i belongs to hour i / 3600: sample 7200 is hour 2, with SpO2
// 85, pulse 70 and PI 1000.
std::unique_ptr<SpO2Data> HourlyRecording(int samples)
{
    return MakeRecording(
        samples, [](int i) { return HourSpO2(i / 3600); }, [](int i) { return HourPulse(i / 3600); },
        [](int i) { return HourPI(i / 3600); });
}

// TearDown resets the report state because ShowBands changes switches held there, and they would
// otherwise carry over into the next test.
class FullStudyDrawTest : public ::testing::Test {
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
    // The caller's order: layout, window, page count, page starts.
    static void Prepare(CFullStudyDisplay& page, const SpO2Data& data, int slice)
    {
        // Layout comes first: slices per page follows from the bands shown, being 6 for one band,
        // 3 for two and 2 for three in the cases below.
        page.Layout(RECT{0, 0, kWidth, kHeight}, false);
        // The slice length is in seconds, and so is the sample count used below.
        page.SetDataWindow(&data, static_cast<unsigned>(slice), 300, 0, true);
        // For example 7201 samples with 3600-second slices at two per page fill 7200 seconds per
        // page, so the single extra sample makes a second page; zero samples still give one page.
        page.ComputePageCount(data.GetSampleCount());
        // The page starts are built from the page count just computed, which is why this call
        // comes last.
        page.BuildPageOffsets();
    }
};

// Band 0 is SpO2, band 1 is pulse and any other number is PI.
const CTrendGraph& GraphOf(const CFullStudyDisplay& page, int band)
{
    return band == 0 ? page.GetSpO2Graph() : band == 1 ? page.GetPulseGraph() : page.GetPIGraph();
}

RECT RectOf(const CFullStudyDisplay& page, int band)
{
    return band == 0 ? page.GetSpO2Rect() : band == 1 ? page.GetPulseRect() : page.GetPIRect();
}

// The mean row of the curve's colour inside the rectangle, or -1 without any.
double CurveRow(const Canvas& canvas, const RECT& r, COLORREF color)
{
    // The sum is a long because it adds one row number for every matching pixel; pixels on rows 10
    // and 12 give 11.
    long sum = 0;
    int n = 0;
    // The top is clamped at 0 so that a strip shifted above the canvas is still read only inside
    // it.
    for (int y = std::max<int>(r.top, 0); y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            if (canvas.At(x, y) == color) {
                sum += y;
                ++n;
            }
        }
    }
    return n == 0 ? -1.0 : static_cast<double>(sum) / n;
}

// Where a value of the band lies in a strip whose top is at top.
int ValueRow(const CFullStudyDisplay& page, int band, int value, int top)
{
    const CTrendGraph& graph = GraphOf(page, band);
    // The strip top, plus the graph's top margin, plus the axis pixel for the value, gives the
    // canvas row that CurveRow should find.
    return top + graph.GetTopMargin() + graph.GetValueAxis().ValueToPixel(value);
}

int HourValue(int band, int hour)
{
    return band == 0 ? HourSpO2(hour) : band == 1 ? HourPulse(hour) : HourPI(hour);
}

// One page to draw: which bands show, the recording length in seconds, the slice length, the
// 1-based page, and the page count and slices per page expected from them.
struct PageCase {
    const char* name;
    bool bands[3];
    int samples;
    int slice;
    int page;
    int pageCount;
    int slicesPerPage;
    // The start second of every slice of the page; -1: blank.
    std::vector<int> slices;
    const wchar_t* footer;
};

// gtest prints the case by its name alone.
void PrintTo(const PageCase& c, std::ostream* out)
{
    *out << c.name;
}

class FullStudyPageTest : public FullStudyDrawTest, public ::testing::WithParamInterface<PageCase> {};

// In ThreeBandsSecondPage, page 2 starts at 7200: its first slice holds the one sample left over
// and its second slice is blank; NoBand has no slices at all.
const PageCase kPages[] = {
    {"NoSamples", {true, true, true}, 0, 3600, 1, 1, 2, {-1, -1}, L"Page1/1"},
    {"OneBandTwoHours", {true, false, false}, 7200, 3600, 1, 1, 6, {0, 3600, -1, -1, -1, -1}, L"Page1/1"},
    {"ThreeBandsFirstPage", {true, true, true}, 7201, 3600, 1, 2, 2, {0, 3600}, L"Page1/2"},
    {"ThreeBandsSecondPage", {true, true, true}, 7201, 3600, 2, 2, 2, {7200, -1}, L"Page2/2"},
    {"TwoBandsPulseAbovePI", {false, true, true}, 3 * 3600, 3600, 1, 1, 3, {0, 3600, 7200}, L"Page1/1"},
    {"SliceAsLongAsTheRecording", {true, true, true}, 3000, 3000, 1, 1, 2, {0, -1}, L"Page1/1"},
    {"NoBand", {false, false, false}, 7200, 3600, 1, 1, 0, {}, L"Page1/1"},
};

TEST_P(FullStudyPageTest, SlicesAndFooter)
{
    const PageCase& c = GetParam();
    ShowBands(c.bands[0], c.bands[1], c.bands[2]);
    const auto data = HourlyRecording(c.samples);
    CFullStudyDisplay page;
    Prepare(page, *data, c.slice);
    EXPECT_EQ(page.GetPageCount(), c.pageCount);
    EXPECT_EQ(page.GetSlicesPerPage(), c.slicesPerPage);
    page.SetCurrentPage(c.page);
    EXPECT_EQ(page.FooterText(), c.footer);

    Canvas canvas(kWidth, kHeight, kBlack);
    page.Draw(canvas.dc, *data, false);
    SaveImageShot(canvas.Image(), QStringLiteral("FullStudyCase_%1").arg(QString::fromLatin1(c.name)));

    const RECT footer = page.GetFooterRect();
    // The rows above the footer, which on the no-band page must hold no ink.
    const int rows = kHeight - (footer.bottom - footer.top);
    const int sliceHeight = page.GetSliceHeight();
    for (size_t s = 0; s < c.slices.size(); ++s) {
        // Slice s starts s slice heights below the top of the canvas.
        const int top = static_cast<int>(s) * sliceHeight;
        const int ink = canvas.Ink(0, top, kWidth, top + sliceHeight, kWhite);
        if (c.slices[s] < 0) {
            EXPECT_EQ(ink, 0) << "slice " << s << " is blank";
            continue;
        }
        EXPECT_GT(ink, 1000) << "slice " << s << " is drawn";
        const int hour = c.slices[s] / 3600;
        // A slice covers its own length or what is left of the recording, whichever is shorter;
        // its curves are checked only when that is over 60 seconds, so the one-second slice at
        // 7200 of 7201 is checked for ink only.
        const bool longEnough = std::min(c.samples - c.slices[s], c.slice) > 60;
        for (int band = 0; band < 3; ++band) {
            if (!c.bands[band] || !longEnough) {
                continue;
            }
            // The strip rectangles are relative to one slice, so they are moved down to the slice
            // being checked.
            RECT strip = RectOf(page, band);
            strip.top += top;
            strip.bottom += top;
            const double row = CurveRow(canvas, strip, kCurves[band]);
            // The curve's mean row may lie up to two pixels from the value's row.
            EXPECT_NEAR(row, ValueRow(page, band, HourValue(band, hour), strip.top), 2.0)
                << "slice " << s << ", band " << band;
        }
    }
    if (c.slices.empty()) {
        EXPECT_EQ(canvas.Ink(0, 0, kWidth, rows, kWhite), 0) << "no band: the page is white";
    }
    // The footer text ends at half the footer's right coordinate.
    EXPECT_GT(canvas.Ink(0, footer.top, footer.right / 2, footer.bottom, kWhite), 50);
    // One column past the middle, nothing may be drawn up to the right edge.
    EXPECT_EQ(canvas.Ink(footer.right / 2 + 1, footer.top, kWidth, footer.bottom, kWhite), 0);
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Edges, FullStudyPageTest, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.name); });

// Drawing a recording that is one slice long used to set slices per page to 1 until the next
// layout, so a later span change counted six times the pages.
TEST_F(FullStudyDrawTest, DrawLeavesThePagingAsComputed)
{
    // One hour in one-hour slices, with one band: six slices per page and a single page starting
    // at 0.
    ShowBands(true, false, false);
    const auto data = HourlyRecording(3600);
    CFullStudyDisplay page;
    Prepare(page, *data, 3600);
    ASSERT_EQ(page.GetSlicesPerPage(), 6);
    Canvas canvas(kWidth, kHeight);
    page.Draw(canvas.dc, *data, false);
    EXPECT_EQ(page.GetSlicesPerPage(), 6);
    EXPECT_EQ(page.GetPageCount(), 1);
    EXPECT_EQ(page.GetCurrentPage(), 1);
    EXPECT_EQ(page.GetPageStarts(), std::vector<int>{0});

    // Ten-minute slices: six of them, one page.
    page.SetDataWindow(data.get(), 600, 60, 0, true);
    // Six ten-minute slices fill exactly one page of six, so the count stays 1 with one start.
    EXPECT_EQ(page.ComputePageCount(3600), 1);
    page.BuildPageOffsets();
    EXPECT_EQ(page.GetPageStarts(), std::vector<int>{0});
}

// After a span change without new page starts, the page count runs past the starts: those
// pages come out blank with their footer rather than from memory past the list.
TEST_F(FullStudyDrawTest, PageWithoutAStartIsBlankWithItsFooter)
{
    // Four hours at two one-hour slices per page give starts 0 and 7200; 1200-second slices then
    // need 4 × 3600 / (1200 × 2) = 6 pages, but only two starts exist until BuildPageOffsets runs
    // again.
    ShowBands(true, true, true);
    const auto data = HourlyRecording(4 * 3600);
    CFullStudyDisplay page;
    Prepare(page, *data, 3600);
    ASSERT_EQ(page.GetPageStarts(), (std::vector<int>{0, 7200}));
    page.SetDataWindow(data.get(), 1200, 60, 0, true);
    ASSERT_EQ(page.ComputePageCount(4 * 3600), 6);

    // Pages 3 and 6 are inside the count with no start, 7 is past the count and 0 is below the
    // first page.
    for (const int number : {3, 6, 7, 0}) {
        page.SetCurrentPage(number);
        Canvas canvas(kWidth, kHeight, kBlack);
        page.Draw(canvas.dc, *data, false);
        const RECT footer = page.GetFooterRect();
        EXPECT_EQ(canvas.Ink(0, 0, kWidth, footer.top, kWhite), 0) << "page " << number;
        EXPECT_GT(canvas.Ink(0, footer.top, footer.right / 2, footer.bottom, kWhite), 50) << "page " << number;
        if (number == 3) {
            SaveImageShot(canvas.Image(), QStringLiteral("FullStudyPageWithoutStart"));
        }
    }
    // A page that has a start still draws its slices.
    page.SetCurrentPage(2);
    Canvas canvas(kWidth, kHeight, kBlack);
    page.Draw(canvas.dc, *data, false);
    EXPECT_GT(canvas.Ink(0, 0, kWidth, page.GetSliceHeight(), kWhite), 1000);
}

// Five hours of a restless night: dips with events, a missing stretch, two excluded ranges.
std::unique_ptr<SpO2Data> RestlessNight()
{
    // The samples in [9000, 9300) and [15000, 15040) take SpO2 127, pulse 255 and PI -1 in place
    // of their levels.
    const auto missing = [](int i) { return (i >= 9000 && i < 9300) || (i >= 15000 && i < 15040); };
    auto data = MakeRecording(
        5 * 3600,
        [&](int i) {
            if (missing(i)) {
                return 127;
            }
            // A dip every 900 samples lasts 80 samples and is deepest in its middle: at 40 it
            // takes 10 points off, at 20 it takes 10 - 20 / 4 = 5, and at 0 none.
            const int inDip = i % 900;
            const int dip = inDip < 80 ? 10 - std::abs(inDip - 40) / 4 : 0;
            // Outside the dips SpO2 wavers one or two points about 95.
            return 95 + static_cast<int>(std::lround(1.5 * std::sin(i / 97.0))) - std::max(dip, 0);
        },
        [&](int i) { return missing(i) ? 255 : 66 + static_cast<int>(std::lround(8 * std::sin(i / 700.0))); },
        [&](int i) { return missing(i) ? -1 : 350 + static_cast<int>(200 * std::sin(i / 1300.0)); });
    // Excluded ranges are given as start second and length.
    data->AddExcludedRange(4000, 500);
    data->AddExcludedRange(12500, 900);
    return data;
}

// Pages 1 and 2 of the night and the page with no band, on screen; page 1 also on paper,
// through a PDF and pdftoppm.
TEST_F(FullStudyDrawTest, NightPagesOnScreenAndPaper)
{
    ShowBands(true, true, true);
    const auto data = RestlessNight();
    CFullStudyDisplay page;
    // 23:10 as seconds since midnight, 83400.
    page.SetStartTime(23 * 3600 + 10 * 60);
    Prepare(page, *data, 3600);
    // Five hours at two one-hour slices per page make three pages.
    ASSERT_EQ(page.GetPageCount(), 3);
    for (const int number : {1, 2}) {
        page.SetCurrentPage(number);
        Canvas canvas(kWidth, kHeight);
        page.Draw(canvas.dc, *data, false);
        SaveImageShot(canvas.Image(), QStringLiteral("FullStudy_Page%1").arg(number));
        EXPECT_GT(canvas.Count(0, 0, kWidth, kHeight, kCurves[0]), 500) << number;
    }
    ShowBands(false, false, false);
    CFullStudyDisplay empty;
    Prepare(empty, *data, 3600);
    Canvas blank(kWidth, kHeight);
    empty.Draw(blank.dc, *data, false);
    SaveImageShot(blank.Image(), QStringLiteral("FullStudy_NoBand"));
    // With no band only the footer may hold ink.
    EXPECT_EQ(blank.Ink(0, 0, kWidth, empty.GetFooterRect().top, kWhite), 0);

    // The paper part needs pdftoppm to rasterise the PDF; without it the screen checks above still
    // count.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    }
    ShowBands(true, true, true);
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("night.pdf"));
    RECT area{};
    {
        QPdfWriter writer(pdf);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        CDC dc(painter);
        // The print scale is the writer's size against 1024 × 768, the smaller ratio; at 300 dpi
        // A4 is about 2480 × 3508 pixels, which gives about 2.42.
        GetPrintScale() = std::min(writer.width() / 1024.0, writer.height() / 768.0);
        // The drawing area starts a fifteenth of the width in from the left and keeps a twentieth
        // of the height free at the top and bottom.
        area = RECT{writer.width() / 15, writer.height() / 20, writer.width(), writer.height() - writer.height() / 20};
        CFullStudyDisplay paper;
        paper.SetStartTime(23 * 3600 + 10 * 60);
        paper.Layout(area, true);
        paper.SetDataWindow(data.get(), 3600, 300, 0, true);
        paper.ComputePageCount(data->GetSampleCount());
        paper.BuildPageOffsets();
        paper.Draw(dc, *data, true);
    }
    const QString stem = folder.filePath(QStringLiteral("page"));
    // Rasterising at the writer's own 300 dpi lets the area's pixel coordinates be used directly
    // on the image; -singlefile writes stem.png.
    ASSERT_EQ(QProcess::execute(pdftoppm, {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                           QStringLiteral("-singlefile"), pdf, stem}),
              0);
    QImage printed(stem + QStringLiteral(".png"));
    ASSERT_FALSE(printed.isNull());
    SaveImageShot(printed, QStringLiteral("FullStudy_Page1_Printed"));
    // Blue curve ink in the first SpO2 strip, nothing left of the area.
    int blue = 0;
    int outside = 0;
    // Only the top seventh of the area, where the first slice's SpO2 strip lies, is scanned.
    for (int y = area.top; y < area.top + (area.bottom - area.top) / 7; ++y) {
        for (int x = area.left; x < area.right && x < printed.width(); ++x) {
            const QRgb c = printed.pixel(x, y);
            // Strongly blue pixels, as the SpO2 curve is drawn in blue.
            blue += qBlue(c) > 180 && qRed(c) < 90 && qGreen(c) < 90;
        }
        // Dark pixels left of the area, stopping two columns short of its edge.
        for (int x = 0; x < area.left - 2; ++x) {
            outside += qGray(printed.pixel(x, y)) < 200;
        }
    }
    EXPECT_GT(blue, 1000);
    EXPECT_EQ(outside, 0);
}

} // namespace

namespace {

// The fixture supplies the program folder, the user block, the title and Parts for the frame.
class FullStudyFrameTest : public FramedPageTest {};

// Pages 1 and 2 of the night and a page with no band through the frame, on screen and on
// paper: the texts in the same places, and on paper each slice's time labels and the footer.
TEST_F(FullStudyFrameTest, PagesThroughTheFrameAlikeOnScreenAndPaper)
{
    const auto data = RestlessNight();
    // The user block shows the recording's duration.
    m_info.SetDuration(data.get());
    const int width = 1000;
    const int height = 1400;
    const RECT area{0, 30, width, height - 20};
    struct Shot {
        int page;
        bool bands;
        const char* name;
        std::vector<std::wstring> texts;
    };
    // Page 1 of three bands shows the start time as clock time and later labels as offsets from
    // it; with no band everything fits on one page.
    const Shot shots[] = {
        {1, true, "full_study_page1", {L"Page1/3", L"23:10:00", L"+00:10:00"}},
        {2, true, "full_study_page2", {L"Page2/3", L"+01:10:00", L"+02:10:00"}},
        {1, false, "full_study_no_band", {L"Page1/1"}},
    };
    for (const Shot& shot : shots) {
        SetShowSpO2Trend(shot.bands);
        SetShowPulseTrend(shot.bands);
        SetShowPITrend(shot.bands);
        const ScreenAndPaper result = ExpectScreenAndPaperAlike(
            width, height,
            [&](CDC& dc, bool print) {
                CFullStudyDisplay page;
                page.SetStartTime(23 * 3600 + 10 * 60);
                DrawReportFrame(dc, area, Parts(ReportFullStudy, print), [&](CDC& pageDc, const RECT& rect) {
                    page.Layout(rect, print);
                    // The tick step comes from GetTimeTickStep for one-hour slices.
                    page.SetDataWindow(data.get(), 3600, GetTimeTickStep(3600), 0, false);
                    page.ComputePageCount(data->GetSampleCount());
                    page.BuildPageOffsets();
                    page.SetCurrentPage(shot.page);
                    page.Draw(pageDc, *data, print);
                });
            },
            m_folder.Path(), shot.name);
        // Each recorded paper text becomes its own line, so a search for an expected text plus a
        // newline finds a recorded text that ends with it.
        std::wstring paper;
        for (const RecordedText& t : result.paperTexts) {
            paper += t.text + L"\n";
        }
        for (const std::wstring& text : shot.texts) {
            EXPECT_NE(paper.find(text + L"\n"), std::wstring::npos) << shot.name;
        }
        if (!shot.bands) {
            // Without bands no axis legend is printed.
            EXPECT_EQ(paper.find(L"per division"), std::wstring::npos);
        }
    }
}

} // namespace
