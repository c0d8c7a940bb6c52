// The report renderer and the print job over the file targets.
#include "spo2/report/draw/PagePng.h"
#include "spo2/report/draw/PrintTarget.h"
#include "spo2/report/draw/ReportWorker.h"

#include "common/files/Paths.h"
#include "platform/painting/Dc.h"
#include "spo2/graphs/PrintScale.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/report/FullStudyDisplay.h"
#include "spo2/report/StripChartDisplay.h"
#include "tests/spo2/report/NightBuilder.h"
#include "tests/spo2/report/draw/FramedPageFixture.h"
#include "tests/support/painting/RecordingPaintDevice.h"
#include "tests/support/report/ScreenAndPaper.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <zlib.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks that the report renderer lays out and draws each report kind, that RunPrintJob drives a
// print target in the right order, and that the file targets write PNG pages or a PDF that read
// back correctly. ReportWorkerTest builds workers over a synthetic night, sets page metrics and
// renders into a recording canvas whose texts and lines are inspected. The job tests record every
// target call and rendered page, so the order StartDoc, StartPage/EndPage per page, then EndDoc or
// Abort is checked directly. The encoder tests decode EncodePagePng output with Qt and inflate its
// image data with zlib. ReviewPage is the reference page: 728 by 1066 pixels.
constexpr RECT ReviewPage{40, 20, 768, 1086};

class ReportWorkerTest : public FramedPageTest {
protected:
    // Every worker shares the fixture's user and start time; span and scroll are the review window
    // in seconds.
    std::shared_ptr<ReportWorker> Worker(int kind, std::shared_ptr<const SpO2Data> data, RECT reference = ReviewPage,
                                         int span = 3600, int scroll = 0)
    {
        return std::make_shared<ReportWorker>(kind, std::move(data), m_user, m_start, span, reference, 8 * 3600,
                                              scroll);
    }
    // Half the night steady, a dip to 80, then the rest shortened by 107; 3600 gives 1800 steady,
    // the dip, then 1693 steady.
    static std::shared_ptr<const SpO2Data> Night(int seconds)
    {
        NightBuilder night;
        night.Steady(seconds / 2).Dip(80).Steady(seconds - seconds / 2 - 107);
        // The shared pointer takes ownership of what Build returns.
        return std::shared_ptr<const SpO2Data>(night.Build());
    }
};

// The scale is the smaller of the page-to-reference ratios. For the review page, width gives
// 4960/728 ≈ 6.81 and height 7016/1066 ≈ 6.58, so height wins. Against 1024 by 768, width gives
// 4.84 and height 9.14, so width wins. The strip chart always uses 1024 by 768, and so does a
// reference that is empty or has no height.
TEST_F(ReportWorkerTest, PrintScaleIsTheSmallerRatioOfPageToReferencePage)
{
    const struct {
        const char* name;
        int kind;
        RECT reference;
        double scale;
    } cases[] = {
        {"strip chart: always 1024 x 768", ReportStripChart, ReviewPage, 4960.0 / 1024},
        {"oximetry: the review's page", ReportOximetry, ReviewPage, 7016.0 / 1066},
        {"summary: a wide page", ReportSummary, RECT{0, 0, 2000, 500}, 4960.0 / 2000},
        {"empty reference counts as 1024 x 768", ReportOximetry, RECT{0, 0, 0, 0}, 4960.0 / 1024},
        {"reference with no height", ReportFullStudy, RECT{10, 10, 800, 10}, 4960.0 / 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto worker = Worker(c.kind, Night(3600), c.reference);
        // The page is 4960 by 7016 pixels at 600 dpi.
        worker->SetPageMetrics(4960, 7016, 600, 600);
        RecordingCanvas canvas(4960, 7016);
        EXPECT_TRUE(worker->RenderPage(canvas.Dc(), 1));
        EXPECT_DOUBLE_EQ(GetPrintScale(), c.scale);
        // The area keeps a left margin of a fifteenth of the width and top and bottom margins of a
        // twentieth of the height: left 330, top 350, bottom 6666.
        EXPECT_EQ(worker->GetArea(), (RECT{4960 / 15, 7016 / 20, 4960, 7016 - 7016 / 20}));
    }
}

TEST_F(ReportWorkerTest, StripChartEndsAtThreeFifthsOfTheAreaAsACoordinate)
{
    // Two hours recorded, with a 1200 second window scrolled to 600.
    const auto worker = Worker(ReportStripChart, Night(7200), ReviewPage, 1200, 600);
    worker->SetPageMetrics(4960, 7016, 600, 600);
    RecordingCanvas canvas(4960, 7016);
    worker->RenderPage(canvas.Dc(), 1);
    const RECT area = worker->GetArea();
    // The bottom is three fifths of the area's height taken as an absolute coordinate, not offset
    // by area.top: (6666 - 350) * 3 / 5 = 3789.
    EXPECT_EQ(worker->Page()->GetPageRect().bottom, area.Height() * 3 / 5);
    EXPECT_EQ(worker->Page()->GetPageRect().left, area.left);
    // The window the review showed: its span from its scroll position, on every copy alike.
    EXPECT_EQ(worker->Page()->GetSpO2Graph().GetTimeStart(), 600);
    // A second render, as for a second copy, must not move the window.
    worker->RenderPage(canvas.Dc(), 1);
    EXPECT_EQ(worker->Page()->GetSpO2Graph().GetTimeStart(), 600);
    EXPECT_EQ(worker->Page()->GetTimeSpan(), 1200);
    EXPECT_TRUE(canvas.Device().FindFirst(L"Strip chart report"));
}

TEST_F(ReportWorkerTest, NoRecordingLeavesThePageBlank)
{
    // With no recording, RenderPage still reports success but draws no text and no line.
    for (int kind : {1, 2, 3, 4, 7}) {
        SCOPED_TRACE(kind);
        const auto worker = Worker(kind, nullptr);
        worker->SetPageMetrics(2480, 3508, 300, 300);
        RecordingCanvas canvas(2480, 3508);
        EXPECT_TRUE(worker->RenderPage(canvas.Dc(), 1));
        EXPECT_TRUE(canvas.Device().Texts().empty());
        EXPECT_TRUE(canvas.Device().Lines().empty());
    }
    // A kind without a page draws nothing either, recording or not.
    const auto other = Worker(7, Night(600));
    other->SetPageMetrics(2480, 3508, 300, 300);
    RecordingCanvas canvas(2480, 3508);
    EXPECT_TRUE(other->RenderPage(canvas.Dc(), 1));
    EXPECT_TRUE(canvas.Device().Texts().empty());
    EXPECT_EQ(other->Page(), nullptr);
}

TEST_F(ReportWorkerTest, KeepsItsOwnRecordingAndBlocks)
{
    // The worker must keep the data alive through its own reference and hold the user's name as it
    // was at construction.
    auto data = Night(3 * 3600);
    const auto worker = Worker(ReportFullStudy, data);
    const std::weak_ptr<const SpO2Data> watch = data;
    // Dropping the test's only other reference leaves the worker's copy as the one that keeps the
    // data alive.
    data.reset();
    // Renaming the fixture's user after construction must not reach the rendered page.
    m_user.SetName(std::wstring(L"Someone Else"));
    ASSERT_FALSE(watch.expired());
    worker->SetPageMetrics(2480, 3508, 300, 300);
    RecordingCanvas canvas(2480, 3508);
    // A three-hour night has more than one full-study page, so page 2 is rendered and its footer
    // is checked.
    worker->RenderPage(canvas.Dc(), 2);
    EXPECT_TRUE(canvas.Device().FindContaining(L"Grace Hopper"));
    EXPECT_FALSE(canvas.Device().FindContaining(L"Someone Else"));
    EXPECT_EQ(worker->FullStudyPage()->GetCurrentPage(), 2);
    EXPECT_TRUE(canvas.Device().FindFirst(worker->FullStudyPage()->FooterText()));
    EXPECT_TRUE(canvas.Device().FindFirst(L"Full study report"));
}

// A target that only counts, with a page size of choice.
struct CountingTarget : PrintTarget {
    // Pixel size and then paper size in millimetres: 4960 pixels across 210 mm works out to 600
    // dpi, which the Done cases check on the worker.
    PrintPageMetrics metrics{4960, 7016, 210, 297};
    bool startDoc = true;
    std::vector<std::string> calls;
    RecordingCanvas canvas{10, 10};
    bool StartDoc() override
    {
        calls.push_back("StartDoc");
        return startDoc;
    }
    PrintPageMetrics Metrics() const override { return metrics; }
    bool StartPage() override
    {
        calls.push_back("StartPage");
        return true;
    }
    CDC& Dc() override { return canvas.Dc(); }
    // The page named by unwrittenPage fails to end and leaves a failure that WriteFailure reports.
    // Page numbers start at 1, so the default 0 never fails.
    bool EndPage(int page) override
    {
        calls.push_back("EndPage" + std::to_string(page));
        if (page == unwrittenPage) {
            failure = FileFailure{L"/out/night-" + std::to_wstring(page) + L".png", L"No space left on device"};
        }
        return page != unwrittenPage;
    }
    bool EndDoc() override
    {
        calls.push_back("EndDoc");
        return true;
    }
    void Abort() override { calls.push_back("Abort"); }
    std::optional<FileFailure> WriteFailure() const override { return failure; }
    int unwrittenPage = 0;
    std::optional<FileFailure> failure;
};

struct CountingWorker : PrintWorker {
    std::vector<int> pages;
    // Records the page number it is asked for and always succeeds, so the test sees the exact page
    // sequence.
    bool RenderPage(CDC&, int page) override
    {
        pages.push_back(page);
        return true;
    }
};

// The range {2, 2, 3} is two copies of pages 2 to 3, so four pages run. The boundary callback is
// asked before the first page and after each page, five times in all. A false answer aborts the
// job, even after the last page, instead of ending the document.
TEST(PrintJobRun, CopiesThenPagesWithBoundariesAndEnds)
{
    const struct {
        const char* name;
        PrintPageMetrics metrics;
        bool startDoc;
        bool renderer;
        int stopAtBoundary;   // 0: never
        PrintJobEnd end;
        std::vector<int> pages;
        std::vector<std::string> calls;
        int unwrittenPage = 0; // the page whose file cannot be written
    } cases[] = {
        {"two copies of pages 2 to 3", {4960, 7016, 210, 297}, true, true, 0, PrintJobEnd::Done, {2, 3, 2, 3},
         {"StartDoc", "StartPage", "EndPage2", "StartPage", "EndPage3", "StartPage", "EndPage2", "StartPage", "EndPage3",
          "EndDoc"}},
        {"stopped after the first page", {4960, 7016, 210, 297}, true, true, 2, PrintJobEnd::PageFailed, {2},
         {"StartDoc", "StartPage", "EndPage2", "Abort"}},
        {"stopped after the last page", {4960, 7016, 210, 297}, true, true, 5, PrintJobEnd::PageFailed, {2, 3, 2, 3},
         {"StartDoc", "StartPage", "EndPage2", "StartPage", "EndPage3", "StartPage", "EndPage2", "StartPage", "EndPage3",
          "Abort"}},
        {"document refused", {4960, 7016, 210, 297}, false, true, 0, PrintJobEnd::StartDocFailed, {},
         {"StartDoc", "Abort"}},
        {"page of 0 mm", {4960, 7016, 0, 297}, true, true, 0, PrintJobEnd::StartDocFailed, {}, {"StartDoc", "Abort"}},
        {"page of 0 pixels", {0, 7016, 210, 297}, true, true, 0, PrintJobEnd::StartDocFailed, {}, {"StartDoc", "Abort"}},
        {"no renderer", {4960, 7016, 210, 297}, true, false, 0, PrintJobEnd::NoRenderer, {}, {"StartDoc", "Abort"}},
        {"a page's file not written", {4960, 7016, 210, 297}, true, true, 0, PrintJobEnd::WriteFailed, {2, 3},
         {"StartDoc", "StartPage", "EndPage2", "StartPage", "EndPage3", "Abort"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuiTestApp();
        CountingTarget target;
        target.metrics = c.metrics;
        target.startDoc = c.startDoc;
        target.unwrittenPage = c.unwrittenPage;
        CountingWorker worker;
        int boundaries = 0;
        // The counter starts at 1, so a stopAtBoundary of 0 never matches and the job runs to the
        // end.
        const PrintJobEnd end = RunPrintJob(target, c.renderer ? &worker : nullptr, {2, 2, 3},
                                            [&] { return ++boundaries != c.stopAtBoundary; });
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(worker.pages, c.pages);
        EXPECT_EQ(target.calls, c.calls);
        // The page size and resolution are handed to the renderer before it draws; the Done case
        // shows 4960 by 7016 pixels and 600 dpi.
        if (c.end == PrintJobEnd::Done) {
            EXPECT_EQ(worker.GetPageWidth(), 4960);
            EXPECT_EQ(worker.GetPageHeight(), 7016);
            EXPECT_EQ(worker.GetDpiX(), 600);
            EXPECT_EQ(worker.GetDpiY(), 600);
        }
    }
}

class FileTargetTest : public ReportWorkerTest {
protected:
    // Page files are named from this base with a page suffix, such as Ada_20240305-1.png.
    std::wstring Base() const { return Paths::ToWide(m_folder / "Ada_20240305"); }
};

TEST_F(FileTargetTest, PngPagesOnA4AtTheResolutionOneFileAPage)
{
    const struct {
        int dpi;
        int width;
        int height;
    } cases[] = {{300, 2480, 3508}, {150, 1240, 1754}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        // The stale entry must be cleared: afterwards the list holds only this job's files.
        std::vector<std::wstring> files{L"left over"};
        const auto target = CreateFileTarget(Base(), 5, c.dpi, files);
        ASSERT_TRUE(target);
        const auto worker = Worker(ReportFullStudy, Night(6 * 3600), ReviewPage, 3600);
        // One copy of pages 1 to 2 gives two PNG files at A4 size for the chosen resolution.
        ASSERT_EQ(RunPrintJob(*target, worker.get(), {1, 1, 2}), PrintJobEnd::Done);
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0], Base() + L"-1.png");
        EXPECT_EQ(files[1], Base() + L"-2.png");
        EXPECT_EQ(worker->GetDpiX(), c.dpi);
        for (const std::wstring& file : files) {
            QImageReader reader(QString::fromStdWString(file));
            EXPECT_EQ(reader.format(), "png");
            const QImage image = reader.read();
            EXPECT_EQ(image.size(), QSize(c.width, c.height));
            // Qt stores resolution in dots per metre; multiplying by 0.0254 converts it to dots
            // per inch.
            EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, c.dpi, 0.5);
            struct stat st {};
            ASSERT_EQ(stat(Paths::FromWide(file).c_str(), &st), 0);
            // Page files must be readable and writable by their owner only.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        SaveImageShot(QImage(QString::fromStdWString(files[1])).scaledToWidth(620, Qt::SmoothTransformation),
                      QStringLiteral("report_png_page2_%1dpi").arg(c.dpi));
        for (const std::wstring& file : files) {
            std::filesystem::remove(Paths::FromWide(file));
        }
    }
    std::vector<std::wstring> files;
    // With 5 the target accepts 300 and 150 dpi but refuses 200; with 1, a resolution of 0 is
    // refused.
    EXPECT_FALSE(CreateFileTarget(Base(), 5, 200, files));
    EXPECT_FALSE(CreateFileTarget(Base(), 1, 0, files));
}

TEST_F(FileTargetTest, AbandonedJobsLeaveNoFiles)
{
    const auto worker = Worker(ReportFullStudy, Night(6 * 3600), ReviewPage, 3600);
    std::vector<std::wstring> files;
    const auto pngs = CreateFileTarget(Base(), 5, 150, files);
    int boundary = 0;
    // Stopping at the third boundary, after page 2 of the PNG job, must remove the pages already
    // written and leave the list empty.
    EXPECT_EQ(RunPrintJob(*pngs, worker.get(), {1, 1, 2}, [&] { return ++boundary < 3; }), PrintJobEnd::PageFailed);
    EXPECT_TRUE(files.empty());
    // An older report stays as it was when the new one is abandoned.
    WriteFileBytes(m_folder / "Ada_20240305.pdf", "older");
    const auto pdf = CreateFileTarget(Base(), 0, 0, files);
    boundary = 0;
    // Stopping the PDF job after its first page must leave the older PDF untouched.
    EXPECT_EQ(RunPrintJob(*pdf, worker.get(), {1, 1, 2}, [&] { return ++boundary < 2; }), PrintJobEnd::PageFailed);
    EXPECT_EQ(ReadFileBytes(m_folder / "Ada_20240305.pdf"), "older");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    // Only the older PDF and the fixture's settings file remain, so neither abandoned job leaves a
    // partial or temporary file behind.
    EXPECT_EQ(left, (std::vector<std::string>{"Ada_20240305.pdf", "SpO2.ini"}));

    // A completed job replaces it.
    const auto again = CreateFileTarget(Base(), 0, 0, files);
    EXPECT_EQ(RunPrintJob(*again, worker.get(), {1, 1, 2}), PrintJobEnd::Done);
    const std::vector<PdfWord> words = ReadPdfWords(m_folder / "Ada_20240305.pdf");
    std::wstring text;
    for (const PdfWord& w : words) {
        text += w.text + L" ";
    }
    // The PDF's words are joined with spaces, and each page's footer must appear among them.
    EXPECT_NE(text.find(L"Page1/3"), std::wstring::npos) << QString::fromStdWString(text).toStdString();
    EXPECT_NE(text.find(L"Page2/3"), std::wstring::npos);
}

// The row bytes an image's PNG must hold: each row its filter type (2, less the row above)
// and each byte less the byte above it.
std::string UpFilteredRows(const QImage& image)
{
    // Converting to RGB32 keeps colour only, so the expected encoding has three bytes a pixel and
    // no alpha.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::string rows;
    // The first row has a row of zeros above it, so its bytes go in unchanged.
    std::vector<uint8_t> above(3 * static_cast<size_t>(rgb.width()), 0);
    for (int y = 0; y < rgb.height(); ++y) {
        rows.push_back(2);
        const auto* pixels = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const uint8_t bytes[3] = {static_cast<uint8_t>(qRed(pixels[x])), static_cast<uint8_t>(qGreen(pixels[x])),
                                      static_cast<uint8_t>(qBlue(pixels[x]))};
            for (int c = 0; c < 3; ++c) {
                // The difference wraps modulo 256: a byte of 5 under a byte of 250 is stored as
                // 11.
                rows.push_back(static_cast<char>(bytes[c] - above[3 * x + c]));
                above[3 * x + c] = bytes[c];
            }
        }
    }
    return rows;
}

// The image data of a PNG file: its IDAT chunks' bytes, one after the other.
std::string ImageData(const QByteArray& png)
{
    std::string data;
    // Skips the 8-byte signature. Each chunk takes a 4-byte length, a 4-byte type, its data and a
    // 4-byte CRC, which is 12 bytes more than its length. The loop stops once fewer than 12 bytes
    // remain.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const auto* b = reinterpret_cast<const uint8_t*>(png.constData() + at);
        // The length is big-endian. The first byte is widened before it is shifted by 24 so that a
        // high bit cannot make the result negative.
        const qsizetype length = (qsizetype(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
        if (png.mid(at + 4, 4) == "IDAT") {
            data.append(png.constData() + at + 8, static_cast<size_t>(length));
        }
        at += 12 + length;
    }
    return data;
}

// An image whose rows, filtered, are the bytes given: each row the one above plus its bytes.
QImage WithFilteredBytes(int width, int height, const std::function<uint8_t(size_t)>& byteAt)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::vector<uint8_t> row(3 * static_cast<size_t>(width), 0);
    size_t at = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                // This undoes Up filtering: each byte is the one above plus the given byte, modulo
                // 256, so UpFilteredRows of the image gives back exactly byteAt(0), byteAt(1) and
                // so on.
                row[3 * x + c] = static_cast<uint8_t>(row[3 * x + c] + byteAt(at++));
            }
            image.setPixel(x, y, qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
        }
    }
    return image;
}

// The page files are made for speed, and read back as drawn by the system's PNG decoder:
// every pixel, the resolution. Their image data is a zlib stream that zlib itself inflates,
// its checksum checked, to the rows filtered as the file says.
TEST_F(FileTargetTest, PagePngsReadBackAsDrawn)
{
    const auto worker = Worker(ReportFullStudy, Night(6 * 3600), ReviewPage, 3600);
    // Draws page 1 of the full study on a white image at the given size and resolution, as a file
    // target would.
    const auto drawn = [&](int dpi, int width, int height) {
        QImage page = NewPageImage(QSize(width, height), dpi);
        page.fill(Qt::white);
        QPainter painter(&page);
        CDC dc(painter);
        worker->SetPageMetrics(width, height, dpi, dpi);
        worker->RenderPage(dc, 1);
        return page;
    };
    const QImage page = drawn(150, 1240, 1754);
    const QImage portablePage = drawn(300, 2480, 3508);
    // Every byte value below and above its neighbour's, where the row filter wraps around.
    QImage colours(256, 3, QImage::Format_RGB32);
    for (int x = 0; x < 256; ++x) {
        // Row 1 runs opposite to row 0, so the Up differences cover both directions and wrap past
        // 0 and 255.
        colours.setPixel(x, 0, qRgb(x, 255 - x, (x * 7) % 256));
        colours.setPixel(x, 1, qRgb(255 - x, x, (x * 13) % 256));
        colours.setPixel(x, 2, qRgb(0, 255, x));
    }
    // The alpha copy must encode to the same three-byte rows as the opaque one.
    const QImage withAlpha = colours.convertToFormat(QImage::Format_ARGB32);
    // Bytes as a noisy photograph gives them: no runs, every value, many blocks of codes.
    uint32_t seed = 2024;
    const auto next = [&seed] {
        // A linear congruential step; dropping the low 8 bits before the byte is taken uses the
        // less regular middle bits.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const QImage noise = WithFilteredBytes(333, 700, [&](size_t) { return static_cast<uint8_t>(next()); });
    // Byte values of counts so uneven that a plain Huffman code of them would be longer than
    // 15 bits: value k 2^k times, for k up to 16, never three times in a row (that would be a
    // copy); all in one row, so one block of codes.
    std::vector<uint32_t> left(17);
    for (size_t k = 0; k < left.size(); ++k) {
        left[k] = 1u << k;
    }
    std::vector<uint8_t> sequence;
    // Greedy: each step takes the value with the most copies left that would not be the third in a
    // row. The loop ends when no value can be taken, which may leave some copies unused.
    for (;;) {
        int pick = -1;
        for (int k = 0; k < static_cast<int>(left.size()); ++k) {
            const size_t n = sequence.size();
            const bool third = n >= 2 && sequence[n - 1] == k && sequence[n - 2] == k;
            if (left[k] > 0 && !third && (pick < 0 || left[k] > left[pick])) {
                pick = k;
            }
        }
        if (pick < 0) {
            break;
        }
        --left[pick];
        sequence.push_back(static_cast<uint8_t>(pick));
    }
    // The width takes whole pixels only, so up to two trailing bytes of the sequence are dropped.
    const QImage uneven = WithFilteredBytes(static_cast<int>(sequence.size() / 3), 1,
                                            [&](size_t at) { return sequence[at]; });
    // Runs of a colour that is not white, of every length around a copy's longest.
    QImage bands(1000, 40, QImage::Format_RGB32);
    bands.fill(Qt::white);
    for (int y = 0; y < bands.height(); ++y) {
        // Row y has 80 + 7y coloured pixels, from 80 in row 0 up to 353 in row 39, and every third
        // row has a different colour.
        for (int x = 0; x < 80 + 7 * y; ++x) {
            bands.setPixel(x, y, y % 3 == 0 ? qRgb(30, 30, 30) : qRgb(200, 10, 90));
        }
    }
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(qRgb(12, 34, 56));
    const struct {
        const char* name;
        const QImage& image;
        int dpi;
    } cases[] = {{"a drawn page", page, 150},
                 {"a portable page", portablePage, 300},
                 {"every byte value", colours, 0},
                 {"another pixel format", withAlpha, 0},
                 {"noise", noise, 0},
                 {"uneven byte counts", uneven, 0},
                 {"runs of colour", bands, 0},
                 {"one pixel", one, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must decode to the same pixels and, where a resolution is set, must carry that
        // resolution.
        const QByteArray png = EncodePagePng(c.image);
        QBuffer file;
        file.setData(png);
        QImageReader reader(&file, "png");
        const QImage back = reader.read();
        ASSERT_FALSE(back.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), c.image.convertToFormat(QImage::Format_RGB32));
        if (c.dpi > 0) {
            EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, c.dpi, 0.5);
            EXPECT_NEAR(back.dotsPerMeterY() * 0.0254, c.dpi, 0.5);
        }
        const std::string data = ImageData(png);
        const std::string rows = UpFilteredRows(c.image);
        // One byte of slack: if the stream inflates to more than the expected rows, the size
        // comparison shows it rather than uncompress reporting a full buffer.
        std::string inflated(rows.size() + 1, '\0');
        uLongf size = static_cast<uLongf>(inflated.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                             reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size())),
                  Z_OK);
        // uncompress returns Z_OK only if the stream is complete and its checksum matches.
        inflated.resize(size);
        EXPECT_TRUE(inflated == rows);
    }
    // A page is mostly white: its file is a small part of its pixels' bytes.
    EXPECT_LT(EncodePagePng(page).size(), 1240 * 1754 * 3 / 20);
    EXPECT_LT(EncodePagePng(portablePage).size(), 2480 * 3508 * 3 / 40);
    // An empty image encodes to no bytes at all.
    EXPECT_TRUE(EncodePagePng(QImage()).isEmpty());
}

} // namespace
