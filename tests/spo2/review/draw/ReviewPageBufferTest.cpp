// The review's page buffer over the real pages: the strip chart with a selection band over the
// copied page, the page kinds copied at their scroll position, and a buffer that follows a
// client area larger than the screen. Shots under $SUITE_SHOTS.
#include "spo2/review/draw/ReviewPageBuffer.h"

#include "platform/painting/Dc.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/report/ReportState.h"
#include "spo2/report/StripChartDisplay.h"
#include "tests/spo2/report/NightBuilder.h"
#include "tests/spo2/review/FakeReviewHost.h"
#include "tests/spo2/review/ReviewTestFiles.h"
#include "tests/spo2/review/draw/ImageCanvas.h"
#include "tests/support/GuiTestApp.h"

#include <gtest/gtest.h>

namespace {

// Builds the bytes of a recording file from the samples of a night of the given hours, with
// storage mode 0 and a fixed start time.
std::string NightFile(int hours)
{
    const NightBuilder night = Night(hours);
    SpO2DeviceInfo device;
    device.SetStorageMode(0);
    return RecordingFileBytes(ReviewTestUser(), device, SpO2DateTime(2019, 5, 3, 22, 30, 0),
                              static_cast<int32_t>(night.samples.size()), SampleBytes(night.samples));
}

// Saves only when ShotFolder returns a folder; otherwise nothing is written.
void Shot(const QImage& image, const char* name)
{
    const QString folder = ShotFolder();
    if (!folder.isEmpty())
        image.save(folder + QStringLiteral("/%1.png").arg(QLatin1String(name)));
}

// A 1200×760 image canvas stands in for the window; the review core draws into it through the page
// set.
class ReviewPageBufferTest : public testing::Test {
protected:
    void SetUp() override
    {
        GuiTestApp();
        ResetReportState();
    }
    void TearDown() override { ResetReportState(); }

    void Open(int kind, int hours = 8)
    {
        // Bound before loading, because MeasureUserBlock returns 0 while no review is bound.
        m_canvas.Bind(m_review);
        ASSERT_TRUE(m_review.LoadRecording(m_folder.Write("night.SpO2", NightFile(hours))));
        m_review.SetReportKind(kind);
        m_review.RefreshReport();
        // Gives the review the canvas's client size so its layout matches the image.
        m_review.OnSize(m_canvas.ClientRect().right, m_canvas.ClientRect().bottom);
    }
    // Scans one row, 60 pixels below the user block, from left to right and returns the first
    // client x whose page point hits a page at or after second s; with no such point it returns x
    // = 0.
    POINT ClientAtSecond(int s) const
    {
        const int y = m_review.UserBlockRect().bottom + 60;
        for (int x = 0; x < m_canvas.ClientRect().right; ++x) {
            const POINT page = m_review.ToPagePoint({x, y});
            if (m_pages.HitTest(page) && m_pages.PointToTime(page) >= s)
                return {x, y};
        }
        return {0, y};
    }

    ReviewProgramFolder m_folder{L"[Display Setting]\r\nHour=1\r\nMinute=0\r\n"};
    FakeReviewHost m_user;
    ReviewPageSet m_pages;
    // Declared after m_pages and before m_review, since the canvas holds the page set and the
    // review is given the canvas.
    ImageCanvas m_canvas{m_pages, 1200, 760};
    ReviewCore m_review{m_pages, m_canvas, &m_user};
};

TEST_F(ReviewPageBufferTest, StripChartWithASelectionBand)
{
    Open(ReportStripChart);
    const QImage before = m_canvas.Window().copy();
    // Seconds 600 and 1500 give the left and right edges of the dragged band.
    const POINT from = ClientAtSecond(600);
    const POINT to = ClientAtSecond(1500);
    m_review.OnLButtonDown(from);
    m_review.OnMouseMove(to, true);
    m_review.OnLButtonUp(to);
    m_review.OnPaint();
    const QImage& after = m_canvas.Window();
    Shot(after, "review_strip_chart_selection");
    // The band changes pixels between the two edges and none far right of it.
    const int y = from.y;
    int changedInside = 0;
    for (int x = from.x; x < to.x; ++x)
        changedInside += before.pixel(x, y) != after.pixel(x, y) || before.pixel(x, y - 40) != after.pixel(x, y - 40);
    EXPECT_GT(changedInside, 0);
    // x = 1150 is checked as a point right of the band that must be unchanged.
    EXPECT_EQ(before.pixel(1150, y), after.pixel(1150, y));

    // Excluding it redraws the page with the range hatched.
    ASSERT_TRUE(m_review.ExcludeSelection());
    Shot(m_canvas.Window(), "review_strip_chart_excluded");
    EXPECT_FALSE(m_pages.StripChart().GetSpO2Graph().GetVisibleExcluded().empty());
}

TEST_F(ReviewPageBufferTest, PageKindsAreCopiedAtTheirScrollPosition)
{
    for (const auto& [kind, name] : {std::pair{ReportOximetry, "review_oximetry"}, std::pair{ReportFullStudy, "review_full_study"},
                                     std::pair{ReportSummary, "review_summary"}}) {
        SCOPED_TRACE(name);
        // The image is reset to 900×700 before each kind is opened.
        m_canvas.Resize(900, 700);
        Open(kind);
        Shot(m_canvas.Window(), name);
        const QImage* buffer = m_canvas.Buffer().Buffer()->GetImage();
        ASSERT_NE(buffer, nullptr);
        // Before any scrolling the window shows the buffer at the same coordinates.
        EXPECT_EQ(m_canvas.Window().pixel(300, 300), buffer->pixel(300, 300));
        // Ten wheel steps of -120 scroll the page down.
        for (int i = 0; i < 10; ++i)
            m_review.OnMouseWheel(-120);
        ASSERT_GT(m_review.ScrollOrigin().y, 0);
        const POINT origin = m_review.ScrollOrigin();
        const QImage& window = m_canvas.Window();
        int same = 0;
        for (int y = 0; y < 600; y += 7)
            for (int x = 0; x < 700; x += 11)
                same += window.pixel(x, y) == buffer->pixel(x + origin.x, y + origin.y);
        // Every sampled point must match the buffer shifted by the scroll origin: rows 0..595 step
        // 7 give 86, columns 0..693 step 11 give 64, so 5504 in all.
        EXPECT_EQ(same, ((600 + 6) / 7) * ((700 + 10) / 11));
    }
}

TEST_F(ReviewPageBufferTest, TheBufferFollowsALargerClientArea)
{
    Open(ReportOximetry);
    // The buffer's width is the canvas's screen width of 1920, not its 1200-pixel window.
    EXPECT_EQ(m_canvas.Buffer().Size(), (SIZE{1920, 1086}));
    m_canvas.Resize(2400, 1300);
    m_review.OnSize(2400, 1300);
    m_review.Redraw();
    EXPECT_EQ(m_canvas.Buffer().Size(), (SIZE{2400, 1300}));
    m_canvas.Resize(800, 600);
    m_review.OnSize(800, 600);
    m_review.Redraw();
    // Shrinking the window back to 800×600 keeps the buffer at its largest size.
    EXPECT_EQ(m_canvas.Buffer().Size(), (SIZE{2400, 1300})) << "kept, never shrunk";
}

// A kept buffer still holds whatever the last view drew there: the strip chart must leave
// none of it, around the strips or under them, whichever bands are shown.
struct Bands {
    const char* name;
    bool spo2;
    bool pulse;
    bool pi;
};

// Lets gtest print a parameter by its name in failure messages.
void PrintTo(const Bands& bands, std::ostream* out)
{
    *out << bands.name;
}

class StripChartOverAnOldPage : public ReviewPageBufferTest, public testing::WithParamInterface<Bands> {};

TEST_P(StripChartOverAnOldPage, LeavesNothingOfIt)
{
    const Bands& bands = GetParam();
    // Set before either view draws, so both show the same bands; ResetReportState in TearDown
    // undoes them.
    SetShowSpO2Trend(bands.spo2);
    SetShowPulseTrend(bands.pulse);
    SetShowPITrend(bands.pi);
    // What an earlier view left: an oximetry page, then magenta over all of it.
    Open(ReportOximetry);
    CCompatibleDC* buffer = m_canvas.Buffer().Buffer();
    ASSERT_NE(buffer, nullptr);
    const SIZE size = m_canvas.Buffer().Size();
    // Paints magenta over the buffer's whole size, so any spot the strip chart fails to redraw
    // shows up.
    buffer->FillSolidRect(0, 0, size.cx, size.cy, RGB(255, 0, 255));
    m_review.SetReportKind(ReportStripChart);
    m_review.RefreshReport();

    // The same page drawn by a view with a buffer of its own.
    FakeReviewHost user;
    ReviewPageSet pages;
    // A second view, with its own new buffer at the same 1200×760 size, draws the same eight-hour
    // night as the reference image.
    ImageCanvas fresh(pages, 1200, 760);
    ReviewCore review(pages, fresh, &user);
    fresh.Bind(review);
    ASSERT_TRUE(review.LoadRecording(m_folder.Write("night.SpO2", NightFile(8))));
    review.SetReportKind(ReportStripChart);
    review.RefreshReport();

    const QImage& window = m_canvas.Window();
    const QImage& expected = fresh.Window();
    ASSERT_EQ(window.size(), expected.size());
    int magenta = 0;
    int differing = 0;
    for (int y = 0; y < window.height(); ++y) {
        for (int x = 0; x < window.width(); ++x) {
            // Counts magenta pixels anywhere and every pixel that differs from the fresh view;
            // both counts must end at 0.
            magenta += window.pixel(x, y) == qRgb(255, 0, 255);
            differing += window.pixel(x, y) != expected.pixel(x, y);
        }
    }
    EXPECT_EQ(magenta, 0);
    EXPECT_EQ(differing, 0);
}

// Runs the test once for each of five band combinations, each name used as the test's suffix.
INSTANTIATE_TEST_SUITE_P(Shown, StripChartOverAnOldPage,
    testing::Values(Bands{"AllThree", true, true, true}, Bands{"SpO2Hidden", false, true, true},
                    Bands{"SpO2Only", true, false, false}, Bands{"PulseOnly", false, true, false},
                    Bands{"None", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
