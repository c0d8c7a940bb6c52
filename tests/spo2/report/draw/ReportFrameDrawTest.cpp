// The page frame: its parts in their order and places, and the same frame on screen and on
// paper.
#include "spo2/report/ReportFrame.h"

#include "common/files/RecordFile.h"
#include "common/language/LngTable.h"
#include "common/text/CodePage.h"
#include "platform/painting/Dc.h"
#include "platform/painting/Fonts.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/graphs/TimeLabels.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/ReportDisplay.h"
#include "spo2/report/ReportHeader.h"
#include "spo2/report/ReportState.h"
#include "tests/spo2/report/draw/FramedPageFixture.h"
#include "tests/support/GuiTestApp.h"
#include "tests/support/TempFolder.h"
#include "tests/support/painting/RecordingPaintDevice.h"
#include "tests/support/report/ScreenAndPaper.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// A page with the SpO2 and pulse graphs one above the other.
class TwoBandPage : public CReportDisplay {
public:
    // Splits the area into two bands, SpO2 on top and pulse below, and sizes both graphs to half
    // the height. With an odd height the lower rectangle is one pixel taller than the graphs'
    // size: 499 gives bands of 249 and 250 and a size of 249.
    void Layout(const RECT& area, bool print) override
    {
        m_pageRect = area;
        const int half = area.Height() / 2;
        m_spo2Rect = {area.left, area.top, area.right, area.top + half};
        m_pulseRect = {area.left, area.top + half, area.right, area.bottom};
        m_bandSize = {area.Width(), half};
        m_spo2Graph->SetSize(m_bandSize.cx, m_bandSize.cy, print);
        m_pulseGraph->SetSize(m_bandSize.cx, m_bandSize.cy, print);
    }
    // Relies on Layout having set the band rectangles the two graphs draw into.
    void Draw(CDC& dc, bool print)
    {
        m_spo2Graph->Draw(&dc, m_spo2Rect, true, true, print);
        m_pulseGraph->Draw(&dc, m_pulseRect, false, true, print);
    }
};

// Adds to the shared framed-page setup a named user with an age, a height and a comment, and a
// start time of 22:10:00, for the frame's user block.
class ReportFrameDrawTest : public FramedPageTest {
protected:
    void SetUp() override
    {
        FramedPageTest::SetUp();
        m_user.SetName(std::wstring(L"Ada Lovelace"));
        m_user.SetAge(64);
        m_user.SetHeight(175500);
        m_user.SetComment(std::wstring(L"Slept well"));
        m_start = SpO2DateTime{2024, 3, 5, 22, 10, 0};
    }
};

// Where a kind's page goes and in which order the frame's texts come.
struct FrameCase {
    // Serves only to name the case, through PrintTo and the instantiation's name generator.
    const char* name;
    int kind;
    const wchar_t* reportName;
    // True where the signature comes right after the report name, before the title. Otherwise the
    // signature is the last text drawn.
    bool signatureFirst;
};

// Lets a failing case print as its name instead of as raw bytes.
void PrintTo(const FrameCase& c, std::ostream* out)
{
    *out << c.name;
}

class FrameOrderTest : public ReportFrameDrawTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameOrderTest, NameTitleUserPageAndSignatureInTheirPlaces)
{
    const FrameCase& c = GetParam();
    RecordingCanvas canvas(1100, 1400);
    const RECT area{0, 40, 1100, 1400};
    RECT given{};
    // The callback records the rectangle it is handed and draws a marker text there. The test can
    // then compare that rectangle with the one DrawReportFrame returns.
    const RECT page = DrawReportFrame(canvas.Dc(), area, Parts(c.kind, false), [&](CDC& dc, const RECT& rect) {
        given = rect;
        dc.TextOut(rect.left, rect.top, L"PAGE");
    });
    EXPECT_EQ(given, page);

    const ReportFrameGeometry g = ComputeReportFrame(area);
    const RecordingPaintDevice& device = canvas.Device();
    std::vector<std::wstring> order;
    for (const RecordedText& t : device.Texts()) {
        order.push_back(t.text);
    }
    ASSERT_GE(order.size(), 4u);
    // The report name is drawn first, right-aligned to the area's right edge, 1100, at the top of
    // the frame's name band.
    EXPECT_EQ(order[0], c.reportName);
    const RecordedText name = *device.FindFirst(c.reportName);
    EXPECT_NEAR(name.cell.right(), 1100, 1.0);
    EXPECT_NEAR(name.cell.top(), g.nameBand.top, 1.0);
    if (c.signatureFirst) {
        EXPECT_EQ(order[1], L"Dr. Example");
        EXPECT_EQ(order[2], L"Report Title");
    } else {
        EXPECT_EQ(order[1], L"Report Title");
        EXPECT_EQ(order.back(), L"Dr. Example");
    }
    const RecordedText title = *device.FindFirst(L"Report Title");
    EXPECT_NEAR(title.cell.left(), 0, 0.5);
    // The title sits at the area's top-left corner; 40 is the area's top.
    EXPECT_NEAR(title.cell.top(), 40, 1.0);
    const RecordedText signature = *device.FindFirst(L"Dr. Example");
    EXPECT_NEAR(signature.cell.right(), 1100, 1.0);
    // The signature may sit lower than its band's top but never above it.
    EXPECT_GE(signature.cell.top(), g.signature.top);

    // The page starts below the user block's second rule and ends where its kind says.
    const RecordedText comments = *device.FindFirst(L"Comments : ");
    // The returned page spans the full width and starts below the comments row.
    EXPECT_GT(page.top, comments.cell.bottom());
    EXPECT_EQ(page.left, 0);
    EXPECT_EQ(page.right, 1100);
    // For the strip chart the page ends at (1400 - 40) * 3 / 5 = 816, a figure taken from the
    // area's height alone. The other kinds run to the area's bottom, 1400.
    EXPECT_EQ(page.bottom, c.kind == ReportStripChart ? (1400 - 40) * 3 / 5 : 1400);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FrameOrderTest,
                         ::testing::Values(FrameCase{"StripChart", ReportStripChart, L"Strip chart report", true},
                                           FrameCase{"Oximetry", ReportOximetry, L"Oximetry report", false},
                                           FrameCase{"FullStudy", ReportFullStudy, L"Full study report", false},
                                           FrameCase{"Summary", ReportSummary, L"Summary report", false}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST_F(ReportFrameDrawTest, TheFrameWithTwoTrendBandsIsAlikeOnScreenAndOnPaper)
{
    // Builds 7200 samples with a period of 900. In the first 60 samples of each period the second
    // value falls from 96 by (i % 900) / 6; for example, i = 959 gives 59 / 6 = 9 and so 87. The
    // first value cycles from 300 to 349, and the third steps from 62 to 71 once every 30 samples.
    std::vector<SpO2Sample4> samples(7200);
    for (size_t i = 0; i < samples.size(); ++i) {
        const int dip = (i % 900 < 60) ? static_cast<int>(i % 900) / 6 : 0;
        samples[i] = {static_cast<int16_t>(300 + i % 50), static_cast<uint8_t>(96 - dip),
                      static_cast<uint8_t>(62 + i % 300 / 30)};
    }
    const SpO2Data data(samples.data(), static_cast<int>(samples.size()));
    // The user block's time length is taken from this recording.
    m_info.SetDuration(&data);
    const int width = 900;
    const int height = 1200;
    // The area leaves 30 pixels above the frame and 20 below it.
    const RECT area{0, 30, width, height - 20};
    const ScreenAndPaper result = ExpectScreenAndPaperAlike(
        width, height,
        [&](CDC& dc, bool print) {
            TwoBandPage page;
            // 22 * 3600 + 10 * 60 = 79800 seconds, the same 22:10 as the fixture's start time.
            page.SetStartTime(22 * 3600 + 10 * 60);
            DrawReportFrame(dc, area, Parts(ReportOximetry, print), [&](CDC& pageDc, const RECT& rect) {
                // The layout is cut to 500 pixels below the page's top, so each trend band is 250
                // high.
                page.Layout(RECT{rect.left, rect.top, rect.right, rect.top + 500}, print);
                page.SetDataWindow(&data, 7200, GetTimeTickStep(7200), 0, true);
                page.Draw(pageDc, print);
            });
        },
        m_folder.Path(), "report_frame_two_bands");
    // The graphs' own texts are on paper only (on screen they come through a bitmap).
    bool caption = false;
    for (const RecordedText& t : result.paperTexts) {
        // A single paper text containing "per division" is enough to pass.
        caption = caption || t.text.find(L"per division") != std::wstring::npos;
    }
    EXPECT_TRUE(caption);
}

} // namespace

// Draws two words on screen and on paper but moves the second one 3 pixels to the right on paper.
// The harness must report exactly one miss, and that miss must name the screen text.
TEST(ScreenAndPaperHarness, NoticesATextThatMovesOnPaper)
{
    GuiTestApp();
    RegisterDialogFonts();
    TempFolder folder;
    const ScreenAndPaper result = DrawScreenAndPaper(
        400, 200,
        [](CDC& dc, bool print) {
            CFont font;
            font.CreateFont(20, FW_NORMAL, L"Tahoma", FF_SWISS);
            CGdiSelector selector(dc, font);
            dc.TextOut(40, 50, L"Steady");
            dc.TextOut(print ? 43 : 40, 100, L"Wandering");
        },
        folder.Path(), "harness_moved_text");
    // The PDF gives back both words in drawing order, with Steady at x 40 to within a pixel.
    ASSERT_EQ(result.pdfWords.size(), 2u);
    EXPECT_EQ(result.pdfWords[0].text, L"Steady");
    EXPECT_NEAR(result.pdfWords[0].box.left(), 40, 1.0);
    ASSERT_EQ(result.misses.size(), 1u);
    EXPECT_NE(result.misses[0].find("screen \"Wandering\""), std::string::npos) << result.misses[0];
}

// The words contain letter runs such as fi, fl and ffl, which a PDF may hold as single ligature
// glyphs. The harness must read them back as plain letters; the expected string has the blank that
// the join puts after each word.
TEST(ScreenAndPaperHarness, ReadsLigaturesAsTheirLetters)
{
    GuiTestApp();
    RegisterDialogFonts();
    TempFolder folder;
    const ScreenAndPaper result = ExpectScreenAndPaperAlike(
        500, 120,
        [](CDC& dc, bool) {
            CFont font;
            font.CreateFont(24, FW_NORMAL, L"Tahoma", FF_SWISS);
            CGdiSelector selector(dc, font);
            dc.TextOut(20, 40, L"figures flow offline baffle first");
        },
        folder.Path(), "harness_ligatures");
    std::wstring all;
    for (const PdfWord& word : result.pdfWords) {
        all += word.text + L" ";
    }
    EXPECT_EQ(all, L"figures flow offline baffle first ");
}
