// Printing and previewing the ECG report: no printer, the print dialog into a PDF, the
// diagnosis question, the preview, and the review page's buttons over a real case store.
#include "ecg/print/dialogs/ReportHooks.h"
#include "ecg/print/dialogs/ReportPrinter.h"

#include "common/files/Log.h"
#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "ecg/review/dialogs/CaseReviewDlg.h"
#include "ecg/review/dialogs/TraceView.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/dialogs/ReportListCtrl.h"
#include "platform/dialogs/DialogFonts.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/ScrollInfo.h"
#include "platform/dialogs/PrintDialog.h"

#include "tests/ecg/print/ReportCase.h"
#include "tests/ecg/shell/TalvixShots.h"
#include "tests/support/DatabaseRows.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SegmentBuilder.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cerrno>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QAbstractPrintDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>

namespace {

namespace fs = std::filesystem;

// Runs a poppler command-line tool on the PDF and returns what it printed. pdftotext is given "-"
// as its output file so the text comes on standard output, while pdfinfo takes the path alone.
// Callers check that the tool exists first; a process that cannot start yields an empty string.
QString PdfInfo(const fs::path& pdf, const char* tool)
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

// Collects every message box's text and answers each one with m_answer, which is 1 unless a test
// changes it (the diagnosis test answers 2 to decline). The answer is read when a box appears, so
// a change made by a test takes effect for the next box.
class ReportPrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        RegisterDialogFonts();
        UseTalvixLanguage(L"English");
        m_data = ReportCaseData(m_folder.Path());
    }

    // The print dialog answered with a PDF file as the printer.
    ScopedPrintDialogResponder PrintInto(const fs::path& pdf)
    {
        // pdf is captured by value, so the responder stays valid after the caller's path goes
        // away. Every dialog answered this way is counted in m_printDialogs.
        return ScopedPrintDialogResponder([this, pdf](QPrintDialog&, QPrinter& printer) {
            ++m_printDialogs;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf.string()));
            return true;
        });
    }

    TempFolder m_folder;
    ReportPageData m_data;
    int m_printDialogs = 0;
    std::vector<std::wstring> m_messages;
    ScopedMsgBoxResponder m_boxes{[this](const MsgBoxRequest& request, QMessageBox&) {
        m_messages.push_back(request.text);
        return m_answer;
    }};
    int m_answer = 1;
};

// A PDF file is always a printer: offered beside the queues, and chosen at first (in the
// user's documents, else the home folder) when there is no queue.
TEST_F(ReportPrinterTest, WithoutAPrinterQueueThePrintDialogStartsOnAPdfFile)
{
    const TempFolder home;
    // HOME points at a new, empty temporary folder and XDG_CONFIG_HOME is unset, so the default
    // file is looked for only under this home.
    const ScopedEnvironment homeVariable("HOME", home.Path().string());
    const ScopedEnvironment configVariable("XDG_CONFIG_HOME", std::nullopt);
    struct Case {
        bool queues;
        bool documents; // the home folder has a documents folder
        QString file;   // the file the dialog starts on; empty: a queue
    };
    const QString documents = QString::fromStdString((home / "Documents" / "ECG Report.pdf").string());
    const QString inHome = QString::fromStdString((home / "ECG Report.pdf").string());
    // The cases run in order and share the home folder. With no queue and no Documents folder the
    // dialog starts on home/ECG Report.pdf, and once Documents exists it starts inside it. With
    // queues the file name is empty, because a queue is chosen. The Documents folder made in the
    // second case stays for the third.
    for (const Case& c : {Case{false, false, inHome}, Case{false, true, documents}, Case{true, true, QString()}}) {
        SCOPED_TRACE(c.queues);
        if (c.documents) {
            fs::create_directories(home / "Documents");
        }
        ScopedPrintersPresent queues(c.queues);
        bool offered = false;
        QString startFile;
        QString documentName;
        // The responder only records what the dialog starts on and accepts it unchanged. An empty
        // file name means a queue was chosen, and it answers Cancel so nothing is sent to a queue.
        const ScopedPrintDialogResponder dialog([&](QPrintDialog& shown, QPrinter& printer) {
            offered = shown.testOption(QAbstractPrintDialog::PrintToFile);
            startFile = printer.outputFileName();
            documentName = printer.docName();
            ++m_printDialogs;
            if (startFile.isEmpty()) {
                return false; // a queue: nothing printed here
            }
            return true;
        });
        QWidget owner;
        CReportPrinter printer(&owner, m_data);
        // Printing succeeds only when a file was offered and accepted.
        EXPECT_EQ(printer.OnPrintReport(), !c.file.isEmpty());
        EXPECT_TRUE(offered);
        EXPECT_EQ(startFile, c.file);
        // The document name is "ECG Report" in every case, with or without queues.
        EXPECT_EQ(documentName, QStringLiteral("ECG Report"));
        if (!c.file.isEmpty()) {
            ASSERT_TRUE(fs::exists(c.file.toStdString()));
            if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
                EXPECT_TRUE(PdfInfo(c.file.toStdString(), "pdftotext").contains(QStringLiteral("ECG Report")));
            }
        }
    }
    // No box was raised in any of the three cases.
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(ReportPrinterTest, PrepareReportSetsThisJobsPrinter)
{
    // The printer starts at screen resolution in landscape, so each value checked below has to be
    // changed by PrepareReport, which returns a scale of 1.0.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    EXPECT_DOUBLE_EQ(PrepareReport(printer), 1.0);
    EXPECT_EQ(printer.resolution(), 600);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
    // Another printer keeps its own settings.
    QPrinter other(QPrinter::ScreenResolution);
    EXPECT_NE(other.resolution(), 600);
}

TEST_F(ReportPrinterTest, PrintsThroughThePrintDialogIntoA4At600Dpi)
{
    // Queues are reported present, but the responder still points the job at a PDF file.
    ScopedPrintersPresent present(true);
    const fs::path pdf = m_folder / "report.pdf";
    const auto dialog = PrintInto(pdf);
    QWidget owner;
    CReportPrinter printer(&owner, m_data);
    ASSERT_TRUE(printer.OnPrintReport());
    EXPECT_EQ(m_printDialogs, 1);
    EXPECT_TRUE(m_messages.empty());
    ASSERT_TRUE(fs::exists(pdf));
    if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
        const QString info = PdfInfo(pdf, "pdfinfo");
        EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
        // The regex requires exactly one page; its "\n" keeps a count such as 10 from matching.
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages: +1\\n")))) << info.toStdString();
        const QString text = PdfInfo(pdf, "pdftotext");
        EXPECT_TRUE(text.contains(QStringLiteral("ECG Report")));
        // "00:00:00" is the time text printed with the trace.
        EXPECT_TRUE(text.contains(QStringLiteral("00:00:00")));
    }
}

TEST_F(ReportPrinterTest, DiagnosisTooLongAsksFirst)
{
    ScopedPrintersPresent present(true);
    // Forty lines make the diagnosis long enough that printing first asks the "reporttip"
    // question.
    for (int i = 0; i < 40; ++i) {
        m_data.diagnosis += L"A line of the diagnosis\n";
    }
    struct Case {
        int answer;
        bool printed;
    };
    // Answer 2 declines and nothing is written, while answer 1 goes on and writes the PDF. Each
    // case has its own file name, so the second case's file cannot hide the first case's absence.
    for (const Case c : {Case{2, false}, Case{1, true}}) {
        SCOPED_TRACE(c.answer);
        m_messages.clear();
        m_answer = c.answer;
        const fs::path pdf = m_folder / ("long" + std::to_string(c.answer) + ".pdf");
        const auto dialog = PrintInto(pdf);
        QWidget owner;
        CReportPrinter printer(&owner, m_data);
        EXPECT_EQ(printer.OnPrintReport(), c.printed);
        // Exactly one box appears: the question itself, with no further message after either
        // answer.
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0], GetLanguageText(L"reporttip"));
        EXPECT_EQ(fs::exists(pdf), c.printed);
    }
    // "reporttip" No prints nothing; a cancelled print dialog neither.
    ScopedPrintDialogResponder cancel([](QPrintDialog&, QPrinter&) { return false; });
    QWidget owner;
    CReportPrinter printer(&owner, m_data);
    m_messages.clear();
    EXPECT_FALSE(printer.OnPrintReport());
    EXPECT_TRUE(m_messages.empty());
}

// A PDF that cannot be written whole is said, with the file and the system's reason, and
// leaves nothing cut: an older report of that name stays as it was, no half file or
// temporary file is left. The full and read-only disks are real small file systems.
TEST_F(ReportPrinterTest, APdfThatCannotBeWrittenIsSaidAndAnOlderOneStaysWhole)
{
    // With no queue, every case prints to a file.
    ScopedPrintersPresent present(false);
    struct Case {
        const char* name;
        int error;
        bool disk;     // on a small disk of its own with an older report on it
        bool readOnly; // that disk read-only; else left with 8 kB free
    };
    // With no such folder the reason is ENOENT, with 8 kB left on a full disk it is ENOSPC, and on
    // a read-only disk it is EROFS. The two disk cases first hold an older report of the same
    // name.
    const Case cases[] = {
        {"no such folder", ENOENT, false, false},
        {"full disk", ENOSPC, true, false},
        {"read-only disk", EROFS, true, true},
    };
    const std::string older = "%PDF-1.4 an older report";
    int skipped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each disk lives only for one pass of the loop. One that cannot be made (it needs a
        // tmpfs, so root) is counted and skipped, while the remaining cases still run.
        std::optional<SmallDisk> disk;
        // The default path sits under a "missing" folder that is never created, so the first case
        // fails with ENOENT.
        fs::path pdf = m_folder / "missing" / "ECG Report.pdf";
        if (c.disk) {
            disk.emplace(256 * 1024);
            if (!disk->Ready()) {
                ++skipped;
                continue;
            }
            pdf = *disk / "ECG Report.pdf";
            // The older report is written before the disk is filled or made read-only, so it is
            // present when the print fails.
            WriteFileBytes(pdf, older);
            ASSERT_TRUE(c.readOnly ? disk->MakeReadOnly() : disk->FillLeaving(8 * 1024));
        }
        // A snapshot of the disk's files before printing; an unchanged snapshot afterwards shows
        // the older report intact and no partial or temporary file left.
        const std::map<std::string, std::string> before = disk ? FolderSnapshot(disk->Path()) : std::map<std::string, std::string>{};
        m_messages.clear();
        const auto dialog = PrintInto(pdf);
        QWidget owner;
        CReportPrinter printer(&owner, m_data);
        EXPECT_FALSE(printer.OnPrintReport());
        // The message is "The report could not be written to <path>: " followed by the system text
        // for that case's error number.
        EXPECT_EQ(m_messages, std::vector<std::wstring>{L"The report could not be written to " + pdf.wstring() + L": " +
                                                        SystemErrorText(c.error)});
        if (disk) {
            EXPECT_EQ(FolderSnapshot(disk->Path()), before);
        } else {
            // A failed print does not create the missing folder.
            EXPECT_FALSE(fs::exists(pdf.parent_path()));
        }
    }
    // The skip is raised only after every case that could run has run, and it reports how many
    // were skipped.
    if (skipped > 0) {
        GTEST_SKIP() << skipped << " case(s) need a small file system of their own (tmpfs: root only)";
    }
}

// A PDF written over an older report replaces it whole.
TEST_F(ReportPrinterTest, APdfReplacesAnOlderReportWhole)
{
    const fs::path pdf = m_folder / "ECG Report.pdf";
    WriteFileBytes(pdf, "an older report, longer than nothing");
    const auto dialog = PrintInto(pdf);
    QWidget owner;
    CReportPrinter printer(&owner, m_data);
    ASSERT_TRUE(printer.OnPrintReport());
    EXPECT_TRUE(m_messages.empty());
    const std::string bytes = ReadFileBytes(pdf);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    // The "%%EOF" marker shows the PDF was written to its end.
    EXPECT_NE(bytes.find("%%EOF"), std::string::npos);
    // The folder holds only the new report and the case's samples file, so the older report was
    // replaced and no temporary file remains.
    EXPECT_EQ(FolderSnapshot(m_folder.Path()).size(), 2u); // the report and the case's samples
    if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
        const QString info = PdfInfo(pdf, "pdfinfo");
        EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title: +ECG Report\\n")))) << info.toStdString();
        EXPECT_TRUE(PdfInfo(pdf, "pdftotext").contains(QStringLiteral("00:00:00")));
    }
    // The page as paper shows it, for a person to look at.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        QProcess render;
        // pdftoppm renders the single page at 60 dpi to page.png in the test folder.
        render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"),
                                                   QStringLiteral("-singlefile"), QString::fromStdString(pdf.string()),
                                                   QString::fromStdString((m_folder / "page").string())});
        render.waitForFinished();
        const QImage page(QString::fromStdString((m_folder / "page.png").string()));
        // A4 is 210 mm, or about 8.27 in, which at 60 dpi is 496 px.
        EXPECT_EQ(page.width(), 496); // A4 at 60 dpi
        SaveTalvixShot(page, QStringLiteral("report-pdf-page"));
    }
}

// A job for a printer queue that cannot be started is said: here the job has no printer at
// all (this machine has no queue), as when the chosen queue went away.
TEST_F(ReportPrinterTest, APrinterThatCannotBeStartedIsSaid)
{
    ScopedPrintersPresent present(true);
    // Native format with an empty file name leaves the job with no printer, although queues are
    // reported present.
    const ScopedPrintDialogResponder dialog([](QPrintDialog&, QPrinter& printer) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setOutputFileName(QString());
        return true;
    });
    // On a machine with real queues the job might reach one, so the test is skipped there.
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) {
        GTEST_SKIP() << "this machine has printer queues";
    }
    QWidget owner;
    CReportPrinter printer(&owner, m_data);
    EXPECT_FALSE(printer.OnPrintReport());
    EXPECT_EQ(m_messages, std::vector<std::wstring>{L"No printer is installed."});
}

// What a failed printer job says: the printer by name and the cause.
TEST_F(ReportPrinterTest, PrinterFailuresNameThePrinterAndTheCause)
{
    struct Case {
        const wchar_t* printer;
        bool known;
        bool started;
        const wchar_t* said;
    };
    // The table traces PrinterFailureText(printer, known, started). An empty name gives "No
    // printer is installed." An unknown printer that did not start gives "not available". Every
    // other combination gives "did not accept the job".
    const Case cases[] = {
        {L"", false, false, L"No printer is installed."},
        {L"Ward 2", false, false, L"The report could not be printed on Ward 2: the printer is not available"},
        {L"Ward 2", true, false, L"The report could not be printed on Ward 2: the printer did not accept the job"},
        {L"Ward 2", true, true, L"The report could not be printed on Ward 2: the printer did not accept the job"},
        {L"Ward 2", false, true, L"The report could not be printed on Ward 2: the printer did not accept the job"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.known << c.started);
        EXPECT_EQ(PrinterFailureText(c.printer, c.known, c.started), c.said);
    }
    // The same text comes from the German language table; English is restored for the rest of the
    // fixture.
    UseTalvixLanguage(L"German");
    EXPECT_EQ(PrinterFailureText(L"Ward 2", false, false),
              L"Der Bericht konnte nicht auf Ward 2 gedruckt werden: der Drucker ist nicht verfügbar");
    UseTalvixLanguage(L"English");
}

TEST_F(ReportPrinterTest, PreviewShowsThePageAndPrintsFromItsToolbar)
{
    // No printer queue: the preview shows all the same.
    ScopedPrintersPresent present(false);
    // Chinese is used so the window title must come from the language table, not from a built-in
    // string.
    UseTalvixLanguage(L"Chinese");
    QWidget owner;
    owner.show();
    CReportPrinter printer(&owner, m_data);
    // BuildPreview hands back a dialog that the test owns and deletes.
    std::unique_ptr<QPrintPreviewDialog> preview(printer.BuildPreview());
    // The spy is connected before show, so the first page render is caught.
    QSignalSpy painted(preview.get(), &QPrintPreviewDialog::paintRequested);
    preview->resize(900, 1000);
    preview->show();
    // Up to 20 event passes are run until the page has been requested, then one more so it is
    // drawn before the grab.
    for (int i = 0; i < 20 && painted.count() == 0; ++i) {
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    EXPECT_GE(painted.count(), 1);
    EXPECT_EQ(preview->windowTitle(), QString::fromStdWString(GetLanguageText(L"Print Preview")));
    SaveTalvixShot(preview->grab().toImage(), QStringLiteral("report-preview-Chinese"));

    // The toolbar's Print goes through the print dialog of the programs, then closes.
    QAction* print = nullptr;
    for (QAction* action : preview->findChildren<QAction*>()) {
        // The action is found by Qt's own text for Print in the active Qt translation; if several
        // match, the last one is kept.
        if (action->text() == QCoreApplication::translate("QPrintPreviewDialog", "Print")) {
            print = action;
        }
    }
    ASSERT_NE(print, nullptr);
    const fs::path pdf = m_folder / "from-preview.pdf";
    const auto dialog = PrintInto(pdf);
    // Triggering Print runs the answered print dialog, writes the PDF and closes the preview.
    print->trigger();
    EXPECT_EQ(m_printDialogs, 1);
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_FALSE(preview->isVisible());
    UseTalvixLanguage(L"English");
}

// The longest runs of dark pixels along each row and each column of an area of the image.
struct DarkRuns {
    // rows[y] is the longest horizontal dark run in row y, and columns[x] is the longest vertical
    // dark run in column x.
    std::vector<int> rows;
    std::vector<int> columns;
};

DarkRuns MeasureDarkRuns(const QImage& image, const QRect& area)
{
    // Both vectors start at 0 and are sized to the area, rows by its height and columns by its
    // width.
    DarkRuns runs{std::vector<int>(static_cast<size_t>(area.height()), 0),
                  std::vector<int>(static_cast<size_t>(area.width()), 0)};
    // down[x] carries column x's current vertical run from one row to the next, while along
    // restarts at the start of each row.
    std::vector<int> down(static_cast<size_t>(area.width()), 0);
    for (int y = 0; y < area.height(); ++y) {
        int along = 0;
        for (int x = 0; x < area.width(); ++x) {
            // A pixel counts as dark when its gray level is below 110. For example, a row that
            // goes dark, dark, light, dark gives along = 1, 2, 0, 1, so that row's longest run is
            // 2.
            const bool dark = qGray(image.pixel(area.left() + x, area.top() + y)) < 110;
            along = dark ? along + 1 : 0;
            int& column = down[static_cast<size_t>(x)];
            column = dark ? column + 1 : 0;
            runs.rows[static_cast<size_t>(y)] = std::max(runs.rows[static_cast<size_t>(y)], along);
            runs.columns[static_cast<size_t>(x)] = std::max(runs.columns[static_cast<size_t>(x)], column);
        }
    }
    return runs;
}

// The page in a shot of the preview: the white of the paper.
QRect PaperOf(const QImage& image)
{
    // The bounding rectangle of every pure white pixel, grown one pixel at a time; it stays empty
    // when there is none. Any white pixel outside the paper widens the rectangle.
    QRect paper;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(255, 255, 255)) {
                paper |= QRect(x, y, 1, 1);
            }
        }
    }
    return paper;
}

// At 100 % the preview shows the box outlines whole and the trace unbroken, as the printed
// page has them, not faded into dots.
TEST_F(ReportPrinterTest, PreviewAtFullSizeDrawsTheBoxesAndTheTraceWhole)
{
    QWidget owner;
    CReportPrinter printer(&owner, m_data);
    std::unique_ptr<QPrintPreviewDialog> preview(printer.BuildPreview());
    auto* pages = preview->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(pages, nullptr);
    preview->resize(1000, 1300);
    preview->show();
    // A fixed zoom of 1.0 gives one preview pixel per screen pixel, and ten event passes let the
    // page lay out and paint.
    pages->setZoomMode(QPrintPreviewWidget::CustomZoom);
    pages->setZoomFactor(1.0);
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    // The shot is converted to RGB32 so pixel values compare exactly against qRgb.
    const QImage shot = pages->grab().toImage().convertToFormat(QImage::Format_RGB32);
    SaveTalvixShot(shot, QStringLiteral("report-preview-100"));
    const QRect paper = PaperOf(shot);
    ASSERT_GT(paper.width(), 500);
    const DarkRuns runs = MeasureDarkRuns(shot, paper);
    // The outlines across the page: the trace box's top, the line between the boxes, the
    // bottom box's foot (the trace box is 4138 of the page's 4961 printer pixels wide).
    const int boxWidth = paper.width() * 4138 / 4961;
    const auto outlines = std::count_if(runs.rows.begin(), runs.rows.end(), [&](int run) { return run >= boxWidth - 4; });
    EXPECT_GE(outlines, 2) << "box width " << boxWidth;
    // The beats: each spike an unbroken stroke, not a dotted one.
    const auto spikes = std::count_if(runs.columns.begin(), runs.columns.end(), [](int run) { return run >= 30 && run < 200; });
    EXPECT_GE(spikes, 8);
}

TEST_F(ReportPrinterTest, PreviewHidesTheOwnersWindowWhileItRuns)
{
    ScopedPrintersPresent present(true);
    QWidget window;
    // The owner is a child of a shown window, so the window that must be hidden is the owner's
    // top-level window, not the owner itself.
    auto* owner = new QWidget(&window);
    window.show();
    CReportPrinter printer(owner, m_data);
    bool ran = false;
    bool hidden = false;
    // OnPrintPreview does not return until the preview closes. So a timer without a parent checks
    // every 5 ms for a visible preview, records whether the window is hidden at that moment, and
    // closes the preview to end the call.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [&] {
        const auto previews = window.findChildren<QPrintPreviewDialog*>();
        if (!previews.isEmpty() && previews.front()->isVisible()) {
            QPrintPreviewDialog* preview = previews.front();
            timer->stop();
            ran = true;
            hidden = !window.isVisible();
            preview->close();
        }
    });
    timer->start();
    printer.OnPrintPreview();
    delete timer;
    EXPECT_TRUE(ran);
    EXPECT_TRUE(hidden);
    // Once the preview has closed, the owner's window is visible again.
    EXPECT_TRUE(window.isVisible());
}

// The review page's buttons over a real case store.
class ReportButtonsTest : public ReportPrinterTest {
protected:
    void SetUp() override
    {
        ReportPrinterTest::SetUp();
        // The program and data folders point into the test folder; a trailing "/" is added because
        // the data folder is built by appending to it.
        m_app.m_strExeDir = Paths::ToWide(m_folder.Path()) + L"/";
        m_app.m_strDataDir = m_app.m_strExeDir + L"data/";
        m_app.m_nAnalyze = 1;
        const fs::path store = m_folder / "CaseManage.mdb";
        CreateCaseStoreFile(store);
        CppSQLite3DB db;
        db.Open(store.string().c_str());
        // One case: sex '0', age 45, 2500 samples and remark "Sinus rhythm", which the print tests
        // expect back as patient text and diagnosis.
        db.ExecuteUpdate("INSERT INTO CaseManage (CaseName, CaseSex, CaseAge, CaseSmpTime, CaseLength, CaseRemark, "
                         "CaseType) VALUES ('Li', '0', 45, '2013-05-06 10:20:30', '2500', 'Sinus rhythm', 0)");
        db.Close();
        const auto folder = CaseFolderPath(m_app.m_strDataDir, L"2013-05-06 10:20:30", 1);
        ASSERT_TRUE(folder);
        fs::create_directories(*folder);
        // The case folder holds 2500 samples of the flat value 2048; the scroll test treats the
        // case as 10 s long.
        ASSERT_TRUE(WriteEcgSamples(*folder / "ecg.dat", std::vector<int16_t>(2500, 2048)));
        ASSERT_TRUE(m_app.m_db.Open(MakeCaseStoreConnectionString(m_app.m_strExeDir)));
        m_page = std::make_unique<CCaseReviewDlg>();
        m_page->InitDialog();
        AttachReportPrinting(*m_page);
        m_page->show();
        CReportListCtrl& list = m_page->List();
        // Row 0 is selected before OnCaseReview, so the review opens this case and the page must
        // then be in wave mode.
        list.selectionModel()->select(list.model()->index(0, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_page->OnCaseReview();
        ASSERT_TRUE(m_page->IsWaveMode());
    }
    // The page is destroyed here, before any fixture member goes away.
    void TearDown() override { m_page.reset(); }

    CEcgAppState m_app;
    std::unique_ptr<CCaseReviewDlg> m_page;
};

TEST_F(ReportButtonsTest, PrintButtonPrintsTheOpenedCase)
{
    ScopedPrintersPresent present(true);
    // ReportDataOf reads the opened case from the page: sex '0' shows as Male, the remark becomes
    // the diagnosis, the page starts at sample 0, and speed and gain are 25 and 10.
    const ReportPageData data = ReportDataOf(*m_page);
    EXPECT_EQ(data.patientInfo, L"Name:Li Sex:Male Age:45");
    EXPECT_EQ(data.checkTime, L"2013-05-06 10:20:30");
    EXPECT_EQ(data.diagnosis, L"Sinus rhythm");
    EXPECT_EQ(data.firstSample, 0);
    EXPECT_EQ(data.speed, 25.0f);
    EXPECT_EQ(data.gain, 10.0f);
    const fs::path pdf = m_folder / "button.pdf";
    const auto dialog = PrintInto(pdf);
    // 1549 is the page's print button, and clicking it runs the answered print dialog.
    m_page->GetDlgItem<QAbstractButton>(1549)->click();
    ASSERT_TRUE(fs::exists(pdf));
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        const QString text = PdfInfo(pdf, "pdftotext");
        EXPECT_TRUE(text.contains(QStringLiteral("Name:Li"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Sinus rhythm")));
        EXPECT_TRUE(text.contains(QStringLiteral("00:00:00")));
    }
}

// Without a printer queue the button's print goes to a PDF file in the home folder; a home
// that cannot take it is said, with the file and the cause, and the page stays as it was.
TEST_F(ReportButtonsTest, PrintButtonSaysWhyTheDefaultPdfFileCannotBeWritten)
{
    ScopedPrintersPresent present(false);
    const fs::path home = m_folder / "no-home";
    QString offered;
    {
        // HOME names a folder that does not exist, and the responder accepts the offered default
        // file unchanged, so writing it must fail with ENOENT.
        const ScopedEnvironment homeVariable("HOME", home.string());
        const ScopedEnvironment configVariable("XDG_CONFIG_HOME", std::nullopt);
        const ScopedPrintDialogResponder dialog([&offered](QPrintDialog&, QPrinter& printer) {
            offered = printer.outputFileName();
            return true;
        });
        m_page->GetDlgItem<QAbstractButton>(1549)->click();
    }
    EXPECT_EQ(offered.toStdString(), (home / "ECG Report.pdf").string());
    EXPECT_EQ(m_messages, std::vector<std::wstring>{L"The report could not be written to " +
                                                    (home / "ECG Report.pdf").wstring() + L": " +
                                                    SystemErrorText(ENOENT)});
    // The failed print does not create the home folder, and the page stays in wave mode.
    EXPECT_FALSE(fs::exists(home));
    EXPECT_TRUE(m_page->IsWaveMode());
}

// What was typed in the trace panel is in the case before the preview or the print dialog
// shows, and on the printed page.
TEST_F(ReportButtonsTest, TypedTextsAreStoredBeforePreviewAndPrint)
{
    const fs::path store = m_folder / "CaseManage.mdb";
    // 1548 opens the preview and 1549 opens the print dialog. In both cases the stored remark and
    // doctor are read while that window is up, to show they were saved before it opened.
    for (const int button : {1548, 1549}) {
        SCOPED_TRACE(button);
        const QString remark = QStringLiteral("typed for %1").arg(button);
        m_page->GetDlgItem<QPlainTextEdit>(1564)->setPlainText(remark);
        m_page->GetDlgItem<QLineEdit>(1613)->setText(QStringLiteral("Dr Z"));
        std::string storedMeanwhile;
        const fs::path pdf = m_folder / ("typed" + std::to_string(button) + ".pdf");
        // For the print button, the rows are read when the dialog is answered, and the job is then
        // written to a PDF.
        const ScopedPrintDialogResponder dialog([&](QPrintDialog&, QPrinter& printer) {
            storedMeanwhile = DatabaseRows(store, "SELECT CaseRemark, Doctor FROM CaseManage");
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf.string()));
            return true;
        });
        auto* timer = new QTimer;
        timer->setInterval(5);
        // For the preview button, the click blocks while the preview runs. A timer therefore reads
        // the rows once the preview is visible and closes it.
        QObject::connect(timer, &QTimer::timeout, [&storedMeanwhile, timer, store] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* preview = qobject_cast<QPrintPreviewDialog*>(widget); preview && preview->isVisible()) {
                    timer->stop();
                    storedMeanwhile = DatabaseRows(store, "SELECT CaseRemark, Doctor FROM CaseManage");
                    preview->close();
                }
            }
        });
        timer->start();
        m_page->GetDlgItem<QAbstractButton>(button)->click();
        delete timer;
        // DatabaseRows gives the one row as remark and doctor joined by "|" and ending in a
        // newline.
        EXPECT_EQ(storedMeanwhile, remark.toStdString() + "|Dr Z\n");
        EXPECT_TRUE(m_page->IsWaveMode());
        if (button == 1549 && !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            EXPECT_TRUE(PdfInfo(pdf, "pdftotext").contains(remark));
        }
    }
}

TEST_F(ReportButtonsTest, CaseScrolledPastItsEndPrintsWithoutTrace)
{
    ScopedPrintersPresent present(true);
    // Far past the end of the 10 s case.
    m_page->Trace().OnVScroll(SB_THUMBTRACK, 40);
    ASSERT_GT(ReportDataOf(*m_page).firstSample, 9997);
    const fs::path pdf = m_folder / "past.pdf";
    const auto dialog = PrintInto(pdf);
    m_page->GetDlgItem<QAbstractButton>(1549)->click();
    ASSERT_TRUE(fs::exists(pdf));
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        const QString text = PdfInfo(pdf, "pdftotext");
        EXPECT_TRUE(text.contains(QStringLiteral("ECG Report")));
        // With no samples left to draw, the page keeps its title but has no trace time text.
        EXPECT_FALSE(text.contains(QStringLiteral("00:0")));
    }
}

} // namespace
