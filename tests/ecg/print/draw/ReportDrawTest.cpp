/*
 * Checks the ECG report page drawer in two ways. First it draws onto a recording paint device and
 * queries the recorded texts, rules, rects and lines. Then it writes a real A4 PDF at 600 dpi,
 * rasterises it with pdftoppm and probes pixels. The fixture builds a report case in a temp folder
 * with a fixed patient line and diagnosis, and Record draws a full page into a fresh device on
 * each call, so a test can change m_data between drawings. The PDF tests are parameterised by
 * interface language, skip when pdftoppm is absent, and read text and fonts back through pdftotext
 * and pdffonts.
 */
#include "ecg/print/draw/ReportDraw.h"

#include "platform/painting/Dc.h"
#include "platform/painting/Fonts.h"

#include "tests/ecg/print/ReportCase.h"
#include "tests/ecg/shell/TalvixShots.h"
#include "tests/support/TempFolder.h"
#include "tests/support/painting/RecordingPaintDevice.h"

#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Page size in device pixels; at 600 dpi this is 8 by about 11.3 inches, and Record sizes its
// device from right and bottom alone.
const ReportRect kPage{0, 0, 4800, 6800};

class ReportDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiTestApp();
        RegisterDialogFonts();
        UseTalvixLanguage(L"English");
        // The case files live in m_folder, which is declared before m_data, so the folder is
        // destroyed after the data that refers to it.
        m_data = ReportCaseData(m_folder.Path());
        m_data.patientInfo = L"Name:Li Sex:Male Age:45";
        m_data.diagnosis = L"HR:72  Sinus rhythm";
    }
    // Restores English because ReportPdfTest switches the language per parameter, so a Chinese run
    // does not carry over into later tests.
    void TearDown() override { UseTalvixLanguage(L"English"); }

    // The page drawn on a recording device at 600 dpi.
    std::unique_ptr<RecordingPaintDevice> Record(const ReportPageData& data, ReportGridStyle style = ReportGridStyle::Dots)
    {
        auto device = std::make_unique<RecordingPaintDevice>(kPage.right, kPage.bottom, 600);
        // The painter ends when the function returns, before the caller reads the recording.
        QPainter painter(device.get());
        CDC dc(painter);
        // Scale 1.0 draws in device pixels; the grid style defaults to dots.
        DrawReportPage(dc, kPage, 1.0, data, style);
        return device;
    }

    TempFolder m_folder;
    ReportPageData m_data;
};

TEST_F(ReportDrawTest, PageTextsBoxesAndRows)
{
    const auto page = Record(m_data);
    EXPECT_TRUE(page->FindFirst(L"ECG Report"));
    EXPECT_TRUE(page->FindFirst(L"Notice:"));
    EXPECT_TRUE(page->FindContaining(L"Doctor:"));
    EXPECT_TRUE(page->FindContaining(L"Recorded:2013-05-06 10:20:30"));
    EXPECT_TRUE(page->FindContaining(L"Sinus rhythm"));
    EXPECT_TRUE(page->FindContaining(L"Name:Li"));
    EXPECT_TRUE(page->FindContaining(L"25.0mm/s"));
    // A 10 s case fills row 0 and part of row 1.
    EXPECT_EQ(page->Find(L"00:00:00").size(), 1u);
    // A third row would start with the label 00:00:14, so its absence shows the case stops within
    // the second row.
    EXPECT_EQ(page->Find(L"00:00:07").size(), 1u);
    EXPECT_TRUE(page->Find(L"00:00:14").empty());
    // The title font: 0.30 inch cells in the CJK face that stands in for 黑体.
    const auto title = page->FindFirst(L"ECG Report");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->family, QStringLiteral("WenQuanYi Zen Hei"));
    // The trace box and the bottom box below it.
    EXPECT_TRUE(page->HasHorizontalRule(400, 331, 4468, 1));
    EXPECT_TRUE(page->HasHorizontalRule(5100, 331, 4468, 1));
    EXPECT_TRUE(page->HasHorizontalRule(6599, 331, 4468, 1));
}

TEST_F(ReportDrawTest, EmptyDoctorShowsEightBlanks)
{
    m_data.doctor.clear();
    const auto page = Record(m_data);
    EXPECT_TRUE(page->FindContaining(L"Doctor:"));
    // An empty doctor prints as eight spaces after the label; a set one follows the colon
    // directly.
    EXPECT_NE(page->AllText().find(L"Doctor:        "), std::wstring::npos);
    m_data.doctor = L"Wang";
    EXPECT_NE(Record(m_data)->AllText().find(L"Doctor:Wang"), std::wstring::npos);
}

TEST_F(ReportDrawTest, CaseScrolledPastItsEndPrintsWithoutTrace)
{
    // First samples at and far beyond the case's end, up to 1 << 30, must each still give a titled
    // page but no row time label.
    for (const int first : {9997, 12000, 1 << 30}) {
        SCOPED_TRACE(first);
        m_data.firstSample = first;
        const auto page = Record(m_data);
        EXPECT_TRUE(page->FindFirst(L"ECG Report"));
        EXPECT_EQ(page->AllText().find(L"00:"), std::wstring::npos);
    }
    // No sample file: the same.
    m_data.firstSample = 0;
    // An empty HeldFile leaves no samples to read, so again no row labels appear.
    m_data.ecg1k = HeldFile();
    EXPECT_EQ(Record(m_data)->AllText().find(L"00:"), std::wstring::npos);
}

TEST_F(ReportDrawTest, GridStyles)
{
    const ReportRect box{331, 400, 4469, 5100};
    {
        RecordingPaintDevice device(4800, 6800, 600);
        QPainter painter(&device);
        CDC dc(painter);
        DrawReportGrid(dc, box, ReportGridStyle::Dots);
        // Painting is ended before the recording is read.
        painter.end();
        // The dot style draws one rect per point that ReportGridDots lists, and no lines.
        EXPECT_EQ(device.Rects().size(), ReportGridDots(box).size());
        EXPECT_TRUE(device.Lines().empty());
    }
    {
        RecordingPaintDevice device(4800, 6800, 600);
        QPainter painter(&device);
        CDC dc(painter);
        DrawReportGrid(dc, box, ReportGridStyle::Lines);
        painter.end();
        // The line style draws 75 lines, checked here by the first one's light grey pen of width
        // 2.
        ASSERT_EQ(device.Lines().size(), 75u);
        EXPECT_EQ(device.Lines()[0].color, QColor(192, 192, 192));
        EXPECT_EQ(device.Lines()[0].width, 2);
    }
}

TEST_F(ReportDrawTest, DiagnosisFitsEitherSideOfTheAreaHeight)
{
    RecordingPaintDevice device(4800, 6800, 600);
    QPainter painter(&device);
    CDC dc(painter);
    // The area is 1100 px high; the text font's lines are 120 px.
    auto lines = [](int n) {
        std::wstring text;
        for (int i = 0; i < n; ++i) {
            text += i ? L"\nline" : L"line";
        }
        return text;
    };
    EXPECT_TRUE(DiagnosisFits(dc, kPage, 1.0, L""));
    // Nine lines take 9 × 120 = 1080 px and fit in 1100; ten take 1200 and do not.
    EXPECT_TRUE(DiagnosisFits(dc, kPage, 1.0, lines(9)));
    EXPECT_FALSE(DiagnosisFits(dc, kPage, 1.0, lines(10)));
    // Word-wrapped: one long paragraph of many words needs many lines.
    std::wstring words;
    for (int i = 0; i < 400; ++i) {
        words += L"rhythm ";
    }
    EXPECT_FALSE(DiagnosisFits(dc, kPage, 1.0, words));
    // 280 characters, that is 40 copies of "rhythm ", wrap into few enough lines to fit, while 400
    // copies do not.
    EXPECT_TRUE(DiagnosisFits(dc, kPage, 1.0, words.substr(0, 7 * 40)));
}

// Draws the page into a margin-free A4 portrait PDF at 600 dpi, returns the writer's pixel size
// through page, then rasterises the file; an empty image means pdftoppm failed.
QImage PrintToPdfAndRender(const fs::path& folder, const ReportPageData& data, ReportRect& page)
{
    const QString pdf = QString::fromStdString((folder / "report.pdf").string());
    {
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Portrait);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        page = {0, 0, writer.width(), writer.height()};
        QPainter painter(&writer);
        CDC dc(painter);
        DrawReportPage(dc, page, 1.0, data, ReportGridStyle::Dots);
    }
    const QString stem = QString::fromStdString((folder / "report").string());
    // With -singlefile, pdftoppm writes stem.png with no page number suffix, which is the name
    // read below.
    if (QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("600"), QStringLiteral("-png"),
                                                       QStringLiteral("-singlefile"), pdf, stem}) != 0) {
        return {};
    }
    QImageReader reader(stem + QStringLiteral(".png"));
    // A zero limit lifts the reader's allocation cap, so the whole full-page image is read.
    reader.setAllocationLimit(0);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// Runs pdftotext or pdffonts on the PDF and returns its standard output; pdftotext is given "-" so
// that it prints instead of writing a .txt file.
QString PdfText(const fs::path& pdf, const char* tool)
{
    QProcess process;
    QStringList arguments{QString::fromStdString(pdf.string())};
    if (QString::fromLatin1(tool) == QStringLiteral("pdftotext")) {
        arguments << QStringLiteral("-");
    }
    process.start(QString::fromLatin1(tool), arguments);
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Whether a pixel darker than `limit` lies within `reach` pixels of (x, y). One-pixel lines
// come out of the renderer grey, not black.
bool DarkNear(const QImage& image, int x, int y, int reach, int limit = 128)
{
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            // Scans a square of side 2 × reach + 1, so reach 1 checks nine pixels and reach 2
            // checks twenty-five.
            if (qGray(image.pixel(x + dx, y + dy)) < limit) {
                return true;
            }
        }
    }
    return false;
}

// Reuses the fixture's folder and case data, with the interface language as the parameter.
class ReportPdfTest : public ReportDrawTest, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(ReportPdfTest, PrintedPageAt600Dpi)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    }
    const std::wstring language = GetParam();
    UseTalvixLanguage(language);
    ReportRect pageRect;
    const QImage page = PrintToPdfAndRender(m_folder.Path(), m_data, pageRect);
    ASSERT_FALSE(page.isNull());
    // The PDF page is in points: its pixels at 600 dpi round to within one of the writer's.
    ASSERT_NEAR(page.width(), pageRect.right, 1);
    ASSERT_NEAR(page.height(), pageRect.bottom, 1);
    const QString name = QStringLiteral("ReportPrinted_") + QString::fromStdWString(language);
    // Saves a fifth-scale view of the whole page and a 1400 by 1000 crop of its top-left corner
    // taken from (200, 250).
    SaveTalvixShot(page.scaled(page.width() / 5, page.height() / 5, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                  name);
    SaveTalvixShot(page.copy(200, 250, 1400, 1000), name + QStringLiteral("_corner"));

    // Geometry is recomputed from the writer's page at scale 1.0 to know where the boxes were
    // drawn.
    const ReportGeometry g = ComputeReportGeometry(pageRect, 1.0);
    const ReportRect& box = g.traceBox;
    // Box edges within a pixel: the left edge, the top edge, the shared edge of both boxes.
    for (int y = box.top + 50; y < box.bottom - 50; y += 97) {
        EXPECT_TRUE(DarkNear(page, box.left, y, 1)) << "left edge at y " << y;
        EXPECT_TRUE(DarkNear(page, box.right - 1, y, 1)) << "right edge at y " << y;
    }
    for (int x = box.left + 50; x < box.right - 50; x += 89) {
        EXPECT_TRUE(DarkNear(page, x, box.top, 1)) << "top edge at x " << x;
        EXPECT_TRUE(DarkNear(page, x, box.bottom - 1, 1)) << "shared edge at x " << x;
        EXPECT_TRUE(DarkNear(page, x, g.bottomBox.bottom - 1, 1)) << "bottom edge at x " << x;
    }
    // The dot grid: a 2 px dot at each millimetre point, white between them.
    int dots = 0;
    int clear = 0;
    int spots = 0;
    // i and j count half-millimetres at 11.82 px each, about 23.6 px per millimetre at 600 dpi.
    // Stepping by 2 visits millimetre points, and skipping multiples of 10 leaves 24 of the 29 i
    // values and 24 of the 30 j values.
    for (int i = 2; i < 60; i += 2) {
        for (int j = 40; j < 100; j += 2) {
            if (i % 10 == 0 || j % 10 == 0) {
                continue;
            }
            const int x = box.left + static_cast<int>(std::lround(11.82 * i));
            const int y = box.top + static_cast<int>(std::lround(11.82 * j));
            ++spots;
            dots += DarkNear(page, x, y, 1, 220);
            // The clear probe sits 10 px right and down, under half a millimetre, between dots.
            clear += !DarkNear(page, x + 10, y + 10, 1);
        }
    }
    // The header, a label and beats of the trace cover some of the spots.
    EXPECT_EQ(spots, 24 * 24);
    // Up to 20 dots may be hidden under drawing and up to 60 gaps covered.
    EXPECT_GE(dots, spots - 20);
    EXPECT_GE(clear, spots - 60);
    // The trace rows: on the zero line between beats, 473 px above it at a beat's top.
    const auto rows = ReportRows(box, ReportCells(box.Width()), 200.0f, 9997, 0);
    ASSERT_EQ(rows.size(), 2u);
    for (const ReportRow& row : rows) {
        // Sample 100 falls between beats, so the trace lies on the zero line there.
        EXPECT_TRUE(DarkNear(page, ReportSampleX(100, 200.0f, box), row.zeroLine, 1, 220));
        // The beat's top (2148) lies 473 px up, kept inside the box; the dip after it 94 px down.
        EXPECT_TRUE(DarkNear(page, ReportSampleX(220, 200.0f, box), ReportSampleY(2148, 1.0f, row.zeroLine, box), 2, 220));
        EXPECT_TRUE(DarkNear(page, ReportSampleX(280, 200.0f, box), row.zeroLine + 94, 1, 220));
        // At sample 500, 30 px below the zero line, the page must stay light.
        EXPECT_FALSE(DarkNear(page, ReportSampleX(500, 200.0f, box), row.zeroLine + 30, 1, 220));
    }

    const fs::path pdf = m_folder / "report.pdf";
    const QString text = PdfText(pdf, "pdftotext");
    // The title is looked up in the current language, so the Chinese run checks that the
    // translated title is extractable text.
    EXPECT_TRUE(text.contains(QString::fromStdWString(GetLanguageText(L"ECG Report")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("00:00:00")));
    EXPECT_TRUE(text.contains(QString::fromStdWString(rows[1].label)));
    if (!QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty()) {
        const QString fonts = PdfText(pdf, "pdffonts");
        // The WenQuanYi face must be listed as a PDF font in both languages.
        EXPECT_TRUE(fonts.contains(QStringLiteral("WenQuanYi"))) << fonts.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ReportPdfTest, ::testing::Values(L"English", L"Chinese"),
                         [](const auto& info) { return std::string(info.param == std::wstring(L"English") ? "English" : "Chinese"); });

} // namespace
