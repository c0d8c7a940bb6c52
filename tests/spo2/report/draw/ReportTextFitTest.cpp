// The four report pages in every shipped language, on screen as the review shows them at the
// main window's default size and on an A4 sheet as the PDF report prints them: every text
// stays where the page means it to be (tests/support/report/ReportTextFit.h). A failure lists
// the offenders as a table. Shots of the pages in English, Chinese and Russian, and of the
// oximetry page (whose table headings are the tightest) in every language, on screen and
// printed (the PDF through pdftoppm), go under build/shots/report_textfit/.
#include "common/files/Paths.h"
#include "common/files/RecordFile.h"
#include "common/language/LngTable.h"
#include "common/text/CodePage.h"
#include "platform/painting/Dc.h"
#include "platform/painting/Fonts.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/graphs/PrintScale.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/recording/ReportStatistics.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/ReportFrame.h"
#include "spo2/report/ReportState.h"
#include "spo2/report/draw/PrintTarget.h"
#include "spo2/report/draw/ReportWorker.h"
#include "spo2/review/ReviewCore.h"
#include "spo2/review/ReviewPageSet.h"
#include "spo2/review/draw/ReviewPageBuffer.h"
#include "tests/spo2/report/NightBuilder.h"
#include "tests/spo2/review/draw/ImageCanvas.h"
#include "tests/support/GuiTestApp.h"
#include "tests/support/RecordingBytes.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/TempFolder.h"
#include "tests/support/painting/RecordingPaintDevice.h"
#include "tests/support/report/ReportTextFit.h"
#include "tests/support/report/ScreenAndPaper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The review's page for every kind but the strip chart; the printed report's reference page.
constexpr RECT ReviewPage = ReviewCore::PageContent;
// The review's client area at the main window's default size, 708 x 556: the window less its
// menu bar (19 high), tool bar (34) and status bar (21), and the view's two scroll bars (14),
// as Qt's Fusion style gives them offscreen. The strip chart fills it.
constexpr RECT DefaultClient{0, 0, 694, 468};
// An A4 sheet as the PDF report lays it out: 600 dots an inch.
constexpr int SheetWidth = 4960;
constexpr int SheetHeight = 7016;
constexpr int SheetDpi = 600;

struct PageKind {
    int kind;
    const char* name;
};
constexpr PageKind Kinds[] = {
    {ReportStripChart, "strip_chart"},
    {ReportOximetry, "oximetry"},
    {ReportSummary, "summary"},
    {ReportFullStudy, "full_study"},
};

// The cells of the user block drawn in the bounds with rows of that font height, found by the
// texts that start its four rows at the bounds' left (the report title, drawn there first, is
// passed over). A cell reaches to the next cell of its row, a blank of the row's font short of
// it, the last to the bounds' width; the name and the comment may wrap, the rest stay on one
// line.
std::vector<TextRoom> UserBlockRooms(const RecordingPaintDevice& device, const RECT& bounds, int rowHeight)
{
    const int x0 = bounds.left;
    const int width = bounds.Width();
    const int c = (width - width / 50 - x0) / 5;
    std::vector<qreal> tops;
    qreal gap = 0;
    for (const RecordedText& t : device.Texts()) {
        if (std::abs(t.cell.left() - x0) <= 0.5) {
            tops.push_back(t.cell.top());
            gap = QFontMetricsF(t.font, &device).horizontalAdvance(QLatin1Char(' '));
        }
        if (tops.size() == 5) {
            break;
        }
    }
    if (tops.size() < 5) {
        return {};
    }
    tops.erase(tops.begin());
    // The comment's row: its first line (what the block draws under it is the page's).
    tops.push_back(tops.back() + rowHeight * 3 / 2);
    std::vector<TextRoom> rooms;
    const auto cell = [&](int row, const QString& name, qreal from, qreal to, bool oneLine) {
        rooms.push_back({QStringLiteral("user block row %1, %2").arg(row + 1).arg(name),
                         QRectF(QPointF(from, tops[row]), QPointF(to, tops[row + 1])), oneLine});
    };
    cell(0, QStringLiteral("heading"), x0, x0 + 2 * c - gap, true);
    cell(0, QStringLiteral("name"), x0 + 2 * c, width, false);
    const char* const second[] = {"age", "sex", "height", "weight", "time length"};
    for (int k = 0; k < 5; ++k) {
        cell(1, QString::fromLatin1(second[k]), x0 + k * c, k < 4 ? x0 + (k + 1) * c - gap : width, true);
    }
    cell(2, QStringLiteral("start time"), x0, x0 + c - gap, true);
    cell(2, QStringLiteral("date"), x0 + c, x0 + 3 * c - gap, true);
    cell(2, QStringLiteral("nationality"), x0 + 3 * c, width, true);
    cell(3, QStringLiteral("comments"), x0, width, false);
    return rooms;
}

// The frame and its page end at the area's width (on paper the area starts at the left margin,
// and everything ends that much short of the sheet's right edge): the user block's rules, the
// tables' rules and the strips end there.
TextRoom ToTheRightEdge(const RECT& area, int height)
{
    return {QStringLiteral("the page, to its right edge"),
            QRectF(QPointF(area.left, 0), QPointF(area.Width(), height)), false};
}

std::vector<TextRoom> Joined(std::vector<TextRoom> rooms, const TextRoom& more)
{
    rooms.push_back(more);
    return rooms;
}

class ReportTextFit : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        GuiTestApp();
        RegisterDialogFonts();
        ResetReportState();
        GetDesaturationCriteria() = 88;
        GetPrintScale() = 1.0;
        WriteFileBytes(m_folder / "SpO2.ini",
                       std::string("\xFF\xFE", 2) +
                           CodePage::WideToUtf16Le(L"[General]\r\nHeight Unit=0\r\nWeight Unit=0\r\n"
                                                   L"[Signature Info]\r\nSignature String=Dr. A. Example\r\n"
                                                   L"Select Text=true\r\n"));
        GetSpO2Ini().Parse();
        UseShippedLanguage(m_folder.Path(), "spo2", GetParam());

        m_user.SetName(std::wstring(L"Anna Maria Kowalska"));
        m_user.SetAge(64);
        m_user.SetSex(2);
        m_user.SetHeight(168500);
        m_user.SetWeight(72300);
        m_user.SetNationality(std::wstring(L"Polish"));
        m_user.SetComment(std::wstring(L"Slept well; the probe came off twice"));
        const NightBuilder night = Night(8);
        m_data = std::shared_ptr<const SpO2Data>(night.Build());
        ComputeReportStatistics(GetReportStatistics(), *m_data);
        // The same night as a recording file, for the review.
        SpO2DeviceInfo device;
        device.SetStorageMode(0);
        WriteFileBytes(m_recording, RecordingFileBytes(m_user, device, m_start,
                                                       static_cast<int32_t>(night.samples.size()),
                                                       SampleBytes(night.samples)));
    }
    void TearDown() override
    {
        LoadLanguage(L"");
        ResetReportState();
        GetPrintScale() = 1.0;
        GetSpO2Ini().Parse();
    }

    // The page as the review draws it into its page buffer, the night opened in a review at
    // the main window's default size; returns the rectangle the user block was drawn in and
    // its font height.
    std::pair<RECT, int> DrawOnScreen(CDC& dc, int kind)
    {
        ReviewPageSet pages;
        ImageCanvas canvas(pages, DefaultClient.right, DefaultClient.bottom);
        ReviewCore review(pages, canvas, nullptr);
        canvas.Bind(review);
        EXPECT_TRUE(review.LoadRecording(Paths::ToWide(m_recording)));
        review.SetReportKind(kind);
        review.RefreshReport();
        review.OnSize(DefaultClient.right, DefaultClient.bottom);
        ReviewPageBuffer::DrawPage(dc, review, pages);
        if (kind == ReportStripChart) {
            return {review.UserBlockRect(), review.GetFontHeight()};
        }
        return {review.ContentRect(), ComputeReportFrame(review.ContentRect()).rowHeight};
    }

    std::shared_ptr<ReportWorker> Worker(int kind) const
    {
        return std::make_shared<ReportWorker>(kind, m_data, m_user, m_start, 3600, ReviewPage, 22 * 3600 + 30 * 60, 0);
    }

    TempProgramFolder m_folder;
    SpO2UserInfo m_user;
    SpO2DateTime m_start{2024, 3, 5, 22, 30, 0};
    const fs::path m_recording = m_folder / "night.SpO2";
    std::shared_ptr<const SpO2Data> m_data;
};

TEST_P(ReportTextFit, EveryTextStaysInItsPlaceOnScreenAndOnPaper)
{
    const QString language = QString::fromStdString(GetParam());
    const bool everyPage = language == QLatin1String("English") ||
                           language == QLatin1String("Chinese_Simplified") || language == QLatin1String("Russian");
    const QString shotFolder = ShotFolder();
    if (!shotFolder.isEmpty()) {
        QDir(shotFolder).mkpath(QStringLiteral("report_textfit"));
    }
    ReportMisfitTable table;
    for (const PageKind& kind : Kinds) {
        const bool shots = everyPage || kind.kind == ReportOximetry;
        const QString name = QString::fromLatin1(kind.name);
        const QString shot = QStringLiteral("report_textfit/%1_%2").arg(language, name);

        // On screen.
        const QRectF screen = kind.kind == ReportStripChart
                                  ? QRectF(0, 0, DefaultClient.right, DefaultClient.bottom)
                                  : QRectF(0, 0, ReviewPage.right, ReviewPage.bottom);
        {
            RecordingCanvas canvas(static_cast<int>(screen.width()), static_cast<int>(screen.height()));
            const auto [user, rowHeight] = DrawOnScreen(canvas.Dc(), kind.kind);
            std::vector<TextRoom> rooms = UserBlockRooms(canvas.Device(), user, rowHeight);
            if (kind.kind != ReportStripChart) {
                rooms.push_back(ToTheRightEdge(ReviewPage, ReviewPage.bottom));
            }
            table.Add(name, language, QStringLiteral("screen"), FindReportTextMisfits(canvas.Device(), screen, rooms));
        }
        if (shots) {
            QImage image(static_cast<int>(screen.width()), static_cast<int>(screen.height()), QImage::Format_RGB32);
            image.fill(Qt::gray);
            {
                QPainter painter(&image);
                CDC dc(painter);
                DrawOnScreen(dc, kind.kind);
            }
            SaveImageShot(image, shot + QStringLiteral("_screen"));
        }

        // On paper.
        {
            const std::shared_ptr<ReportWorker> worker = Worker(kind.kind);
            worker->SetPageMetrics(SheetWidth, SheetHeight, SheetDpi, SheetDpi);
            RecordingCanvas canvas(SheetWidth, SheetHeight);
            worker->RenderPage(canvas.Dc(), 1);
            const RECT area = PrintedPageArea(SheetWidth, SheetHeight);
            const ReportFrameGeometry g = ComputeReportFrame(area);
            table.Add(name, language, QStringLiteral("paper"),
                      FindReportTextMisfits(canvas.Device(), QRectF(0, 0, SheetWidth, SheetHeight),
                                            Joined(UserBlockRooms(canvas.Device(), area, g.rowHeight),
                                                   ToTheRightEdge(area, SheetHeight))));
            GetPrintScale() = 1.0;
        }
        if (shots && !shotFolder.isEmpty()) {
            // The report as the PDF file prints it, page 1, and that page as a picture.
            std::vector<std::wstring> files;
            const std::wstring base = Paths::ToWide(m_folder / (GetParam() + "_" + kind.name));
            const std::unique_ptr<PrintTarget> pdf = CreateFileTarget(base, 0, 0, files);
            ASSERT_TRUE(pdf);
            ASSERT_EQ(RunPrintJob(*pdf, Worker(kind.kind).get(), {1, 1, 1}), PrintJobEnd::Done);
            GetPrintScale() = 1.0;
            const std::string failed = SavePdfShot(m_folder / (GetParam() + "_" + kind.name + ".pdf"),
                                                   (shot + QStringLiteral("_paper")).toStdString(), 100);
            ASSERT_TRUE(failed.empty()) << failed;
        }
    }
    EXPECT_TRUE(table.Empty()) << table.Count() << " texts are not where the page means them to be:\n"
                               << table.Table().toStdString();
}

// The check itself, on screen (one-pixel rules) and on paper (everything four times as large,
// rules drawn with wide pens): what it lets pass and what it reports.
struct CheckCase {
    const char* name;
    std::function<void(CDC& dc, int scale)> draw;
    const char* found;  // what the one offender's reason starts with; null for none
    bool room = false;  // a one-line room from x = 10 to 110 (scaled) over the first line, in the page
};

void Text(CDC& dc, int scale, int x, int y, const std::wstring& text, bool bold = false)
{
    CFont font;
    font.CreateFont(14 * scale, bold ? FW_BOLD : FW_NORMAL, L"Tahoma", FF_SWISS);
    CGdiSelector selected(dc, font);
    dc.TextOut(x * scale, y * scale, text);
}

int Advance(CDC& dc, int scale, const std::wstring& text, bool bold = false)
{
    CFont font;
    font.CreateFont(14 * scale, bold ? FW_BOLD : FW_NORMAL, L"Tahoma", FF_SWISS);
    CGdiSelector selected(dc, font);
    return dc.GetTextExtent(text).cx;
}

void Rule(CDC& dc, int scale, int x1, int y1, int x2, int y2)
{
    const CPen pen(PS_SOLID, scale, RGB(0, 0, 0));
    CGdiSelector selected(dc, pen);
    dc.MoveTo(x1 * scale, y1 * scale);
    dc.LineTo(x2 * scale, y2 * scale);
}

// A bold label and its value right after it, as the user block draws a cell.
int LabelAndValue(CDC& dc, int scale, int x, int y, const std::wstring& label, const std::wstring& value)
{
    Text(dc, scale, x, y, label, true);
    const int at = x * scale + Advance(dc, scale, label, true);
    CFont font;
    font.CreateFont(14 * scale, FW_NORMAL, L"Tahoma", FF_SWISS);
    CGdiSelector selected(dc, font);
    dc.TextOut(at, y * scale, value);
    return at + dc.GetTextExtent(value).cx;
}

const CheckCase CheckCases[] = {
    {"a label and its value edge to edge, rows under rows, rules clear of them",
     [](CDC& dc, int s) {
         LabelAndValue(dc, s, 10, 10, L"Age : ", L"64");
         LabelAndValue(dc, s, 10, 27, L"Time : ", L"22:30:00");
         Rule(dc, s, 10, 8, 300, 8);
         Rule(dc, s, 200, 5, 200, 60);
     },
     nullptr},
    {"a value running into the next column's label",
     [](CDC& dc, int s) {
         const int end = LabelAndValue(dc, s, 10, 10, L"Height /cm : ", L"168.50");
         Text(dc, s, (end - 8 * s) / s, 10, L"Weight / kg : ", true);
     },
     "runs into"},
    {"a value two pixels short of the next column's label, drawn right after it",
     [](CDC& dc, int s) {
         const int end = LabelAndValue(dc, s, 10, 10, L"Height /cm : ", L"168.50");
         Text(dc, s, (end + 2 * s) / s, 10, L"Weight / kg : ", true);
     },
     "touches"},
    {"a value a blank short of the next column's label",
     [](CDC& dc, int s) {
         const int end = LabelAndValue(dc, s, 10, 10, L"Height /cm : ", L"168.50");
         Text(dc, s, (end + Advance(dc, s, L" ")) / s + 1, 10, L"Weight / kg : ", true);
     },
     nullptr},
    {"a text that ends where the next begins",
     [](CDC& dc, int s) {
         // Drawn second, so not the continuation of the first.
         CFont font;
         font.CreateFont(14 * s, FW_BOLD, L"Tahoma", FF_SWISS);
         CGdiSelector selected(dc, font);
         dc.TextOut(10 * s + Advance(dc, s, L"Events"), 10 * s, L"Time");
         Text(dc, s, 10, 10, L"Events");
     },
     "touches"},
    {"a text across a column's rule",
     [](CDC& dc, int s) {
         Text(dc, s, 10, 10, L"Avg. Event Dur.(sec)");
         Rule(dc, s, 60, 0, 60, 80);
     },
     "crosses the rule"},
    {"a chart's tick under the end of its label is no rule",
     [](CDC& dc, int s) {
         Text(dc, s, 10, 10, L"100");
         Rule(dc, s, 10 + Advance(dc, s, L"100") / s - 4, 18, 10 + Advance(dc, s, L"100") / s + 8, 18);
     },
     nullptr},
    {"a rule through a line of text",
     [](CDC& dc, int s) {
         Text(dc, s, 10, 10, L"Analysis Parameters");
         Rule(dc, s, 0, 18, 300, 18);
     },
     "crosses the rule"},
    {"a text past its room",
     [](CDC& dc, int s) { LabelAndValue(dc, s, 10, 10, L"Length : ", L"08:00:00 and more"); },
     "runs past its room", true},
    {"a value wrapped onto a second line of a one-line room",
     [](CDC& dc, int s) {
         const int end = LabelAndValue(dc, s, 10, 10, L"Time : ", L"08:00");
         const CFont font = [s] {
             CFont f;
             f.CreateFont(14 * s, FW_NORMAL, L"Tahoma", FF_SWISS);
             return f;
         }();
         CGdiSelector selected(dc, font);
         const int valueLeft = end - dc.GetTextExtent(L"08:00").cx;
         dc.TextOut(valueLeft, 10 * s + dc.GetTextExtent(L"08:00").cy, L":00");
     },
     "wraps onto another line", true},
    {"a text past the page's edge", [](CDC& dc, int s) { Text(dc, s, 330, 10, L"Oximetry report"); },
     "runs past the page's edge"},
    {"a text cut short", [](CDC& dc, int s) { Text(dc, s, 10, 10, L"%SpO2 Le..."); }, "is cut short"},
};

TEST(ReportTextFitCheck, ReportsATextOutOfItsPlaceOnScreenAndOnPaper)
{
    GuiTestApp();
    RegisterDialogFonts();
    for (const int scale : {1, 4}) {
        for (const CheckCase& c : CheckCases) {
            SCOPED_TRACE(std::string(c.name) + (scale == 1 ? " on screen" : " on paper"));
            RecordingCanvas canvas(400 * scale, 100 * scale);
            c.draw(canvas.Dc(), scale);
            std::vector<TextRoom> rooms;
            if (c.room) {
                rooms.push_back({QStringLiteral("the cell"), QRectF(10 * scale, 5 * scale, 100 * scale, 20 * scale), true});
                // The cell lies in the page, whose lines may wrap.
                rooms.push_back({QStringLiteral("the page"), QRectF(0, 0, 400 * scale, 100 * scale), false});
            }
            const std::vector<ReportMisfit> misfits =
                FindReportTextMisfits(canvas.Device(), QRectF(0, 0, 400 * scale, 100 * scale), rooms);
            ReportMisfitTable table;
            table.Add(QStringLiteral("case"), QStringLiteral("English"), QString(), misfits);
            if (!c.found) {
                EXPECT_TRUE(misfits.empty()) << table.Table().toStdString();
                continue;
            }
            ASSERT_EQ(misfits.size(), 1u) << table.Table().toStdString();
            EXPECT_TRUE(misfits[0].why.startsWith(QString::fromLatin1(c.found))) << table.Table().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ReportTextFit,
                         ::testing::ValuesIn(ShippedLanguages()), LanguageTestName);

} // namespace
