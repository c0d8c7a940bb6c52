// The printer: the print dialog's pages and copies onto a PDF printer, the abort box, the
// one-job rule, and the report files of the output-path mode.
#include "spo2/report/dialogs/SmpPrinter.h"

#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "common/text/CodePage.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/dialogs/PrintDialog.h"
#include "platform/painting/Fonts.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/OwnWords.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/report/PrintJob.h"
#include "spo2/report/ReportFrame.h"
#include "spo2/report/ReportState.h"
#include "spo2/report/dialogs/PrintAbortDlg.h"
#include "spo2/report/draw/ReportWorker.h"
#include "tests/spo2/report/NightBuilder.h"
#include "tests/support/Eventually.h"
#include "tests/support/FileRights.h"
#include "tests/support/GuiTestApp.h"
#include "tests/support/PrintScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QComboBox>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPrintDialog>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Used for gtest failure messages, which print narrow strings.
std::string Narrow(const std::wstring& text)
{
    return QString::fromStdWString(text).toStdString();
}

// The text of every page of a PDF, in order; empty when it cannot be read.
std::vector<std::string> PdfPages(const std::filesystem::path& pdf)
{
    // With -layout and "-", pdftotext writes the text to standard output. A failed run gives an
    // empty list, so the page comparisons fail instead of reading partial output.
    const ProgramResult result = RunProgram(FindProgram("pdftotext"), {"-layout", pdf.string(), "-"});
    if (result.exitCode != 0) {
        return {};
    }
    std::vector<std::string> pages;
    size_t start = 0;
    // A page is the text before each form feed; any text after the last form feed is not counted
    // as a page.
    for (size_t ff = result.output.find('\f'); ff != std::string::npos; ff = result.output.find('\f', start)) {
        pages.push_back(result.output.substr(start, ff - start));
        start = ff + 1;
    }
    return pages;
}

// The footer of a full-study page as pdftotext reads it ("Page2/3"), or "".
std::string Footer(const std::string& page)
{
    const size_t at = page.find("Page");
    // The footer runs from "Page" to the next space or newline, so "x Page2/3\n" gives "Page2/3".
    // With neither after it, the footer runs to the end of the text.
    return at == std::string::npos ? std::string() : page.substr(at, page.find_first_of(" \n", at) - at);
}

// Hands the job's page size on to the real renderer and lets the test act at a page.
struct WatchedWorker : PrintWorker {
    // The worker that draws; the wrapper only watches it.
    std::shared_ptr<PrintWorker> inner;
    // Runs after each page is drawn, while the job is still under way.
    std::function<void(int)> onPage;
    std::vector<int> pages;
    bool RenderPage(CDC& dc, int page) override
    {
        pages.push_back(page);
        // The job sets the page size and resolution on the wrapper, so they reach the inner worker
        // only when passed on here, before each page.
        inner->SetPageMetrics(m_pageWidth, m_pageHeight, m_dpiX, m_dpiY);
        inner->RenderPage(dc, page);
        if (onPage) {
            onPage(page);
        }
        // The page counts as drawn whatever the inner worker reports.
        return true;
    }
};

CPrintAbortDlg* ShownAbortDialog()
{
    // The abort box is looked for among the visible top-level windows; null means none is showing.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<CPrintAbortDlg*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

class SmpPrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        RegisterDialogFonts();
        ResetReportState();
        // The program folder lies inside the temporary root, with Common beside it, so every file
        // the report reads or writes stays under the root.
        std::filesystem::create_directories(m_root / "SpO2");
        std::filesystem::create_directories(m_root / "Common");
        Paths::SetProgramFolder(m_root / "SpO2");
        // The ini is written as UTF-16LE with two lead bytes and parsed, so its settings are in
        // force before the language loads.
        WriteFileBytes(m_root / "SpO2/SpO2.ini",
                       std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(L"[General]\r\nHeight Unit=0\r\n"));
        GetSpO2Ini().Parse();
        LoadLanguage(L"");
        m_user.SetName(std::wstring(L"Grace Hopper"));
        // The parent is shown, so the tests can see whether the printer disables it during a job.
        m_parent.resize(400, 300);
        m_parent.show();
        // The portable flag starts off, and TearDown clears it again, so no test inherits it from
        // another.
        GetPortableReportFlag() = false;
    }
    void TearDown() override
    {
        ResetReportState();
        GetPortableReportFlag() = false;
        // The program folder is reset so nothing after this test uses the removed root.
        Paths::SetProgramFolder({});
    }

    // A full study of three pages on A4 (six hours, an hour a slice).
    std::shared_ptr<ReportWorker> FullStudy(bool withRecording = true)
    {
        NightBuilder night;
        night.Steady(3 * 3600).Dip(80).Steady(3 * 3600 - 107);
        // Without a recording the worker gets null data and draws blank pages.
        std::shared_ptr<const SpO2Data> data(withRecording ? night.Build() : nullptr);
        return std::make_shared<ReportWorker>(ReportFullStudy, data, m_user, m_start, 3600, RECT{40, 20, 768, 1086},
                                              8 * 3600, 0);
    }

    // The print dialog answered as a person printing pages from..to, copies times, into the PDF.
    PrintDialogResponder PrintToPdf(int from, int to, int copies, bool accept = true)
    {
        // The arguments are copied by value, and this is captured for the members the lambda
        // records into.
        return [=, this](QPrintDialog& dialog, QPrinter& printer) {
            m_dialogMax = dialog.maxPage();
            m_dialogMin = dialog.minPage();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(m_pdf.string()));
            // With from at 0 the range is left alone, and all pages print.
            if (from > 0) {
                printer.setPrintRange(QPrinter::PageRange);
                printer.setFromTo(from, to);
            }
            printer.setCopyCount(copies);
            // Returning false acts as cancelling the dialog.
            return accept;
        };
    }

    // Declared first, so it is constructed first: members are built in declaration order, and
    // TestApp must run before m_parent, a QWidget, is made.
    struct AppFirst {
        AppFirst() { TestApp(); }
    } m_app;
    TempFolder m_root;
    std::filesystem::path m_pdf = m_root / "printed.pdf";
    SpO2UserInfo m_user;
    SpO2DateTime m_start{2024, 3, 5, 23, 10, 0};
    QWidget m_parent;
    int m_dialogMin = -1;
    int m_dialogMax = -1;
    std::vector<MsgBoxRequest> m_boxes;
    // Every message box of a test is recorded and answered with 1 for as long as the fixture
    // lives.
    ScopedMsgBoxResponder m_responder{[this](const MsgBoxRequest& request, QMessageBox&) {
        m_boxes.push_back(request);
        return 1;
    }};
};

TEST_F(SmpPrinterTest, ChosenPagesTimesCopiesOneDocument)
{
    // The footers of the printed PDF in order: two copies of pages 2 to 3 come as 2, 3, 2, 3, one
    // whole set after another, and a range past the last page stops at page 3.
    const struct {
        const char* name;
        int from, to, copies;
        std::vector<std::string> footers;
    } cases[] = {
        {"pages 2 to 3, two copies", 2, 3, 2, {"Page2/3", "Page3/3", "Page2/3", "Page3/3"}},
        {"all pages, one copy", 0, 0, 1, {"Page1/3", "Page2/3", "Page3/3"}},
        {"page 3 only, three copies", 3, 3, 3, {"Page3/3", "Page3/3", "Page3/3"}},
        {"a range past the last page", 2, 9, 1, {"Page2/3", "Page3/3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The PDF is removed so each case reads only the file it printed.
        std::filesystem::remove(m_pdf);
        const ScopedPrintDialogResponder dialog(PrintToPdf(c.from, c.to, c.copies));
        SmpPrinter printer(&m_parent, 3, FullStudy(), L"");
        EXPECT_TRUE(printer.Print());
        // The dialog offers pages 1 to the page count given to the printer, here 3.
        EXPECT_EQ(m_dialogMin, 1);
        EXPECT_EQ(m_dialogMax, 3);
        EXPECT_EQ(printer.GetCopies(), c.copies);
        const std::vector<std::string> pages = PdfPages(m_pdf);
        std::vector<std::string> footers;
        for (const std::string& page : pages) {
            footers.push_back(Footer(page));
            EXPECT_NE(page.find("Full study report"), std::string::npos);
        }
        EXPECT_EQ(footers, c.footers);
        EXPECT_TRUE(m_boxes.empty());
        // After the job the parent is enabled again, no job is marked running and the abort box is
        // gone.
        EXPECT_TRUE(m_parent.isEnabled());
        EXPECT_FALSE(IsPrintJobRunning());
        EXPECT_FALSE(ShownAbortDialog());
    }
}

TEST_F(SmpPrinterTest, NoRecordingPrintsBlankPages)
{
    const ScopedPrintDialogResponder dialog(PrintToPdf(1, 2, 1));
    SmpPrinter printer(&m_parent, 2, FullStudy(false), L"");
    EXPECT_TRUE(printer.Print());
    const std::vector<std::string> pages = PdfPages(m_pdf);
    ASSERT_EQ(pages.size(), 2u);
    for (const std::string& page : pages) {
        // Each page holds only spaces and newlines.
        EXPECT_EQ(page.find_first_not_of(" \n"), std::string::npos) << page;
    }
}

TEST_F(SmpPrinterTest, DialogCancelledOrNothingToRender)
{
    {
        const ScopedPrintDialogResponder dialog(PrintToPdf(1, 3, 1, false));
        SmpPrinter printer(&m_parent, 3, FullStudy(), L"");
        // A cancelled dialog prints nothing and creates no file.
        EXPECT_FALSE(printer.Print());
        EXPECT_FALSE(std::filesystem::exists(m_pdf));
    }
    {
        const ScopedPrintDialogResponder dialog(PrintToPdf(1, 3, 1));
        // With no renderer, Print fails, no file is made and no message is shown.
        SmpPrinter printer(&m_parent, 3, nullptr, L"");
        EXPECT_FALSE(printer.Print());
        EXPECT_FALSE(std::filesystem::exists(m_pdf));
    }
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(m_parent.isEnabled());
}

// The report on a printer queue of a real CUPS scheduler, started here: an accepting queue
// gets the job, every page of it; a queue that turns the job away, or a scheduler that stops
// while the print dialog is open, is told with the printer and the print system's reason.
TEST_F(SmpPrinterTest, PrinterQueueGetsTheJobOrItsRefusalIsTold)
{
    // The test is skipped where no scheduler can be started, with the reason in the skip message.
    if (const std::string why = PrintScheduler::WhyUnavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    enum class Queue { Accepting, Rejecting, GoneAfterDialog };
    const struct {
        const char* name;
        Queue queue;
    } cases[] = {
        {"an accepting queue", Queue::Accepting},
        {"a queue that rejects jobs", Queue::Rejecting},
        {"the scheduler stopped after the dialog opened", Queue::GoneAfterDialog},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Queue queue = c.queue;
        m_boxes.clear();
        // A fresh scheduler for each case keeps a stopped or rejecting one out of the next case.
        PrintScheduler scheduler;
        std::string failure;
        ASSERT_TRUE(scheduler.Start(failure)) << failure;
        ASSERT_TRUE(scheduler.AddQueue("ward", true, failure)) << failure;
        if (queue == Queue::Rejecting) {
            ASSERT_TRUE(scheduler.Reject("ward", failure)) << failure;
        }
        // A person picks the queue in the dialog and prints every page.
        QString chosen;
        const ScopedPrintDialogResponder dialog([&](QPrintDialog& shown, QPrinter&) {
            shown.show();
            // The dialog's printer list is found by its object name, and the queue named ward is
            // picked from it.
            if (auto* printers = shown.findChild<QComboBox*>(QStringLiteral("printers"))) {
                printers->setCurrentIndex(printers->findText(QStringLiteral("ward")));
                chosen = printers->currentText();
            }
            if (queue == Queue::GoneAfterDialog) {
                // Stopped while the dialog is open, so the printer is chosen while the scheduler
                // is up and the job then finds none.
                scheduler.Stop();
            }
            shown.accept();
            return true;
        });
        SmpPrinter printer(&m_parent, 3, FullStudy(), L"");
        // Print succeeds only on the accepting queue.
        EXPECT_EQ(printer.Print(), queue == Queue::Accepting);
        EXPECT_EQ(chosen, QStringLiteral("ward"));
        EXPECT_TRUE(m_parent.isEnabled());
        EXPECT_FALSE(IsPrintJobRunning());
        EXPECT_FALSE(ShownAbortDialog());
        std::vector<std::wstring> told;
        for (const MsgBoxRequest& box : m_boxes) {
            // Caption and text are joined into one string, so each expectation compares the whole
            // message.
            told.push_back(box.caption + L": " + box.text);
        }
        switch (queue) {
        case Queue::Accepting: {
            EXPECT_TRUE(told.empty());
            // Waits for one finished job on ward, then writes the bytes the scheduler kept to the
            // PDF path and reads the pages back.
            ASSERT_TRUE(scheduler.WaitForFinishedJobs("ward", 1, failure)) << failure;
            const std::optional<std::string> bytes = scheduler.JobBytes(scheduler.Jobs("ward").front().id);
            ASSERT_TRUE(bytes.has_value());
            WriteFileBytes(m_pdf, *bytes);
            std::vector<std::string> footers;
            for (const std::string& page : PdfPages(m_pdf)) {
                footers.push_back(Footer(page));
            }
            EXPECT_EQ(footers, (std::vector<std::string>{"Page1/3", "Page2/3", "Page3/3"}));
            break;
        }
        case Queue::Rejecting:
            // The message names the printer and passes on the scheduler's own reason, and the
            // queue holds no job.
            EXPECT_EQ(told, std::vector<std::wstring>{
                                L"Error: The report could not be printed on ward: Destination \"ward\" is not accepting jobs."});
            EXPECT_TRUE(scheduler.Jobs("ward").empty());
            break;
        case Queue::GoneAfterDialog:
            // A scheduler that does not answer is named by its socket path.
            EXPECT_EQ(told, std::vector<std::wstring>{L"Error: The report could not be printed on ward: the print service at " +
                                                      scheduler.Socket().wstring() + L" does not answer"});
            break;
        }
    }
}

TEST_F(SmpPrinterTest, CancelStopsAtThePageBoundary)
{
    auto worker = std::make_shared<WatchedWorker>();
    worker->inner = FullStudy();
    bool parentEnabledDuringJob = true;
    bool runningDuringJob = false;
    bool secondJob = true;
    worker->onPage = [&](int page) {
        // During the job the parent is disabled, the job is marked running and the abort box is
        // up.
        parentEnabledDuringJob = m_parent.isEnabled();
        runningDuringJob = IsPrintJobRunning();
        CPrintAbortDlg* abort = ShownAbortDialog();
        ASSERT_TRUE(abort);
        if (page == 1) {
            // Another job asked for while this one prints is refused.
            SmpPrinter second(&m_parent, 1, FullStudy(), L"");
            secondJob = second.Print();
            SaveShot(*abort, QStringLiteral("print_abort_dialog"));
            EXPECT_EQ(abort->windowTitle(), QStringLiteral("Print"));
            EXPECT_EQ(abort->GetDlgItem<QLabel>(1104)->text(), QStringLiteral("Printing..."));
            auto* cancel = abort->GetDlgItem<QPushButton>(2);
            EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
            EXPECT_EQ(cancel->size(), QSize(90, 25));
            // The click is posted, so it lands when the job next processes events after this page,
            // and no further page is drawn.
            QTimer::singleShot(0, cancel, &QPushButton::click);
        }
    };
    const ScopedPrintDialogResponder dialog(PrintToPdf(1, 3, 2));
    SmpPrinter printer(&m_parent, 3, worker, L"");
    // Cancelling makes Print false: of 3 pages times 2 copies, only page 1 was drawn.
    EXPECT_FALSE(printer.Print());
    EXPECT_EQ(worker->pages, std::vector<int>{1});
    EXPECT_FALSE(parentEnabledDuringJob);
    EXPECT_TRUE(runningDuringJob);
    EXPECT_FALSE(secondJob);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, L"Printing is canceled!");
    EXPECT_EQ(m_boxes[0].caption, L"Venmora");
    EXPECT_EQ(m_boxes[0].icon, MsgBoxIcon::Exclamation);
    EXPECT_TRUE(m_parent.isEnabled());
    EXPECT_FALSE(IsPrintJobRunning());
    EXPECT_FALSE(ShownAbortDialog());
    // A cancelled job leaves no PDF behind.
    EXPECT_FALSE(std::filesystem::exists(m_pdf));
}

TEST_F(SmpPrinterTest, PageCountOutOfRangeIsToldOnceAndBecomesNone)
{
    const struct {
        int count;
        int kept;
        bool told;
    } cases[] = {{70000, 0, true}, {65536, 0, true}, {-1, 0, true}, {65535, 65535, false}, {0, 0, false}, {3, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        m_boxes.clear();
        // A null renderer is enough, because the count is checked in the constructor.
        SmpPrinter printer(&m_parent, c.count, nullptr, L"");
        EXPECT_EQ(printer.GetPageCount(), c.kept);
        ASSERT_EQ(m_boxes.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(m_boxes[0].text, L"Too many pages!");
            EXPECT_EQ(m_boxes[0].caption, L"print");
        }
    }
}

TEST_F(SmpPrinterTest, PrintDialogShot)
{
    const ScopedPrintDialogResponder responder([](QPrintDialog& dialog, QPrinter& printer) {
        // The printer uses the full page, and the dialog offers pages 1 to 3, a page range and
        // printing to a file, but not a selection.
        EXPECT_TRUE(printer.fullPage());
        EXPECT_EQ(dialog.minPage(), 1);
        EXPECT_EQ(dialog.maxPage(), 3);
        EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintPageRange));
        EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintToFile)); // "Print to File (PDF)"
        EXPECT_FALSE(dialog.testOption(QAbstractPrintDialog::PrintSelection));
        dialog.show();
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            // The Options button is clicked so the picture shows the expanded dialog.
            if (button->text().contains(QStringLiteral("Options"))) {
                button->click();
            }
        }
        QApplication::processEvents();
        SaveShot(dialog, QStringLiteral("print_dialog"));
        dialog.hide();
        // Returning false cancels the dialog, so Print returns false and nothing is printed.
        return false;
    });
    SmpPrinter printer(&m_parent, 3, FullStudy(), L"");
    EXPECT_FALSE(printer.Print());
}

struct RefusedCase {
    const char* name;
    // true fills a small disk; false takes write permission away from the folder.
    bool fullDisk;           // else a folder that refuses new files
    // The system's wording that the message must contain.
    const wchar_t* reason;
};

// Test names print the case name, not the bytes.
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class PdfFileRefused : public SmpPrinterTest, public ::testing::WithParamInterface<RefusedCase> {};

// Printing into a PDF file whose folder refuses it or whose disk is full: the file is made in
// memory and written whole, so the failure is seen, told with the file's name and the system's
// reason (not as a cancel), and an older file of that name stays as it was.
TEST_P(PdfFileRefused, IsToldWithTheFileAndWhyAndAnOlderFileStays)
{
    const RefusedCase& c = GetParam();
    std::unique_ptr<SmallDisk> disk;
    std::filesystem::path folder = m_root / "locked";
    if (c.fullDisk) {
        // A 256 KiB disk of its own; where one cannot be made, the test is skipped.
        disk = std::make_unique<SmallDisk>(256 * 1024);
        if (!disk->Ready()) {
            GTEST_SKIP() << "a small disk of its own needs a test running as root";
        }
        folder = disk->Path();
    }
    std::filesystem::create_directories(folder);
    m_pdf = folder / "printed.pdf";
    // The older file is written before the folder is locked or the disk filled, so the test can
    // show it is left unchanged.
    WriteFileBytes(m_pdf, "an older report");
    if (c.fullDisk) {
        // Only 8 KiB are left, so writing the report fails.
        ASSERT_TRUE(disk->FillLeaving(8 * 1024));
    } else {
        // Read and enter only: the owner can no longer create files in the folder.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    // The folder's file names before printing, to show afterwards that no partly written file was
    // left.
    const std::vector<std::string> before = FileNamesIn(folder);
    {
        const OrdinaryFileRights rights;
        const ScopedPrintDialogResponder dialog(PrintToPdf(1, 3, 1));
        SmpPrinter printer(&m_parent, 3, FullStudy(), L"");
        EXPECT_FALSE(printer.Print());
    }
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, L"Error");
    // An error box with the Hand icon, not the cancel message.
    EXPECT_EQ(m_boxes[0].icon, MsgBoxIcon::Hand);
    EXPECT_NE(m_boxes[0].text.find(Paths::ToWide(m_pdf)), std::wstring::npos) << Narrow(m_boxes[0].text);
    EXPECT_NE(m_boxes[0].text.find(c.reason), std::wstring::npos) << Narrow(m_boxes[0].text);
    EXPECT_EQ(ReadFileBytes(m_pdf), "an older report");
    EXPECT_EQ(FileNamesIn(folder), before) << "nothing half written is left";
    EXPECT_TRUE(m_parent.isEnabled());
    EXPECT_FALSE(IsPrintJobRunning());
    // Write permission is given back so the temporary folder can be removed.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

INSTANTIATE_TEST_SUITE_P(Cases, PdfFileRefused,
                         ::testing::Values(RefusedCase{"DiskWith8kBFree", true, L"No space left on device"},
                                           RefusedCase{"FolderRefusingNewFiles", false, L"Permission denied"}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

class PdfFileRefusedInLanguage : public SmpPrinterTest, public ::testing::WithParamInterface<std::string> {
protected:
    void TearDown() override
    {
        // The error words and language set by the test are reset before the base TearDown runs.
        SetOwnErrorWords({});
        LoadLanguage(L"");
        SmpPrinterTest::TearDown();
    }
};

// The built-in (English) text of a key.
std::wstring BuiltIn(int key)
{
    // The default table starts at key 1001, so key 1001 is index 0.
    return DefaultLngTexts()[static_cast<size_t>(key - 1001)].text;
}

// The box of a report that could not be written speaks the language in force, its reason too:
// a link in the PDF file's place is refused, never followed, and said in that language's words.
TEST_P(PdfFileRefusedInLanguage, IsToldInTheLanguage)
{
    UseShippedLanguage(m_root / "SpO2", "spo2", GetParam());
    UseSpO2WordsForFileRefusals();
    const std::filesystem::path mine = m_root / "mine.txt";
    WriteFileBytes(mine, "mine");
    // The PDF path is a link to another file, and the report must not write through it.
    std::filesystem::create_symlink(mine, m_pdf);
    {
        const ScopedPrintDialogResponder dialog(PrintToPdf(1, 3, 1));
        SmpPrinter printer(&m_parent, 3, FullStudy(), L"");
        EXPECT_FALSE(printer.Print());
    }
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, GetLngText(STR_Error));
    // The message is the language's text for a report not written, the path on its own line, a
    // blank line, and the language's reason for a link in the file's place.
    EXPECT_EQ(m_boxes[0].text,
              GetLngText(STR_ReportNotWrittenTo) + L"\n" + Paths::ToWide(m_pdf) + L"\n\n" + GetLngText(STR_LinkInPlace))
        << Narrow(m_boxes[0].text);
    // For every language other than English both texts must differ from the built-in ones, so the
    // message shows it came from that language.
    if (GetParam() != "English") {
        EXPECT_NE(GetLngText(STR_ReportNotWrittenTo), BuiltIn(STR_ReportNotWrittenTo));
        EXPECT_NE(GetLngText(STR_LinkInPlace), BuiltIn(STR_LinkInPlace));
    }
    EXPECT_EQ(ReadFileBytes(mine), "mine");
    // The linked file keeps its bytes, and the link stays in place.
    EXPECT_TRUE(std::filesystem::is_symlink(m_pdf));
}

INSTANTIATE_TEST_SUITE_P(Languages, PdfFileRefusedInLanguage, ::testing::ValuesIn(ShippedLanguages()),
                         LanguageTestName);

class OutputPathTest : public SmpPrinterTest {
protected:
    void SetUp() override
    {
        SmpPrinterTest::SetUp();
        std::filesystem::create_directories(m_root / "SpO2/Data");
        // The recording has to exist beside the outputs; its bytes are checked afterwards to be
        // unchanged.
        WriteFileBytes(m_recording, "the recording's bytes");
    }
    // Path is the recording; Base is its name without the extension, and the page files Base-1.png
    // and up are named from it.
    std::wstring Path() const { return Paths::ToWide(m_recording); }
    std::wstring Base() const { return Paths::ToWide(m_root / "SpO2/Data/night"); }

    struct Bundle {
        std::vector<std::wstring> files;
        bool compress;
        std::vector<QSize> sizes;
        std::string firstPage; // the first page file's bytes
    };
    // Records the pages as they are when bundled and makes no bundle.
    PageBundler Recorder()
    {
        // Takes the bundling call: records the file list, the compress flag, each page's pixel
        // size read from its file and the first page's bytes. Makes no bundle file.
        return [this](const std::vector<std::wstring>& files, bool compress, const CPngHandle::Prepared&,
                      CPngHandle::BundleFile&, FileFailure&) {
            Bundle bundle{files, compress, {}, {}};
            for (const std::wstring& file : files) {
                bundle.sizes.push_back(QImageReader(QString::fromStdWString(file)).size());
            }
            if (!files.empty()) {
                bundle.firstPage = ReadFileBytes(Paths::FromWide(files[0]));
            }
            m_bundles.push_back(bundle);
            // Returning m_bundleResult lets a test make bundling fail.
            return m_bundleResult;
        };
    }

    std::filesystem::path m_recording = m_root / "SpO2/Data/night.SpO2";
    std::vector<Bundle> m_bundles;
    bool m_bundleResult = true;
};

TEST_F(OutputPathTest, PortablePngAndPdfBesideTheRecording)
{
    // A portable type and PNG=1 together give two bundles of the same page files.
    WriteFileBytes(m_root / "SpO2/Data/night.bas", "ID=4;TYPE=Portable;");
    WriteFileBytes(m_root / "Common/Settings.ini", "[REPORT]\r\nPNG=1\r\n");
    // Run twice, so files left by the first run are shown not to change what the second makes.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        m_bundles.clear();
        SmpPrinter printer(&m_parent, 3, FullStudy(), Path());
        printer.SetPageBundler(Recorder());
        EXPECT_TRUE(printer.Print());
        // A portable recording sets the portable flag.
        EXPECT_TRUE(GetPortableReportFlag());
        ASSERT_EQ(m_bundles.size(), 2u);
        const std::vector<std::wstring> pages{Base() + L"-1.png", Base() + L"-2.png", Base() + L"-3.png"};
        EXPECT_EQ(m_bundles[0].files, pages);
        EXPECT_TRUE(m_bundles[0].compress);
        // The first, compressed bundle holds 2480 by 3508 pages; the second, uncompressed one
        // holds 1240 by 1754, half as wide and half as high.
        EXPECT_EQ(m_bundles[0].sizes, std::vector<QSize>(3, QSize(2480, 3508)));
        EXPECT_EQ(m_bundles[1].files, pages);
        EXPECT_FALSE(m_bundles[1].compress);
        EXPECT_EQ(m_bundles[1].sizes, std::vector<QSize>(3, QSize(1240, 1754)));
        // Both page file lists are kept in the report state.
        EXPECT_EQ(GetReportPageFiles(), pages);
        EXPECT_EQ(GetReportPageFiles2(), pages);

        std::vector<std::string> footers;
        for (const std::string& page : PdfPages(m_root / "SpO2/Data/night.pdf")) {
            footers.push_back(Footer(page));
        }
        EXPECT_EQ(footers, (std::vector<std::string>{"Page1/3", "Page2/3", "Page3/3"}));
        // The recording itself is never written to.
        EXPECT_EQ(ReadFileBytes(m_recording), "the recording's bytes");
        EXPECT_TRUE(m_boxes.empty());
    }
    ASSERT_EQ(m_bundles.size(), 2u);
    // A picture of the first page as the second bundle held it, scaled to 620 wide.
    SaveImageShot(QImage::fromData(QByteArray::fromStdString(m_bundles[1].firstPage), "PNG")
                      .scaledToWidth(620, Qt::SmoothTransformation),
                  QStringLiteral("report_generated_page1"));
}

// The page images a bundle holds: each record a 32-bit little-endian length and the bytes.
std::vector<std::string> BundledPages(const std::string& bundle)
{
    std::vector<std::string> pages;
    size_t at = 0;
    // Stops when fewer than 4 bytes remain for a length. Because at never passes the size, the
    // unsigned subtraction cannot wrap.
    while (bundle.size() - at >= 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(bundle.data() + at);
        // The top byte is widened to size_t before the shift by 24; the other shifts stay within
        // int. For example, 03 00 00 00 'a' 'b' 'c' gives one page, "abc".
        const size_t length = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<size_t>(b[3]) << 24);
        at += 4;
        pages.push_back(bundle.substr(at, length));
        // A record cut short yields what is left and ends the loop.
        at += std::min(length, bundle.size() - at);
    }
    return pages;
}

// In a folder other users write, another file may stand under a page's name by the time the
// pages are bundled: the bundle holds the pages as they were written, not what their names
// hold then, and that other file is not the report's to remove.
TEST_F(OutputPathTest, TheBundleHoldsThePagesAsWrittenNotWhatTheirNamesHoldLater)
{
    WriteFileBytes(m_root / "SpO2/Data/night.bas", "TYPE=Plain;");
    WriteFileBytes(m_root / "Common/Settings.ini", "[REPORT]\r\nPNG=1\r\n");
    SmpPrinter printer(&m_parent, 3, FullStudy(), Path());
    int bundles = 0;
    // Before the real bundling, each page file is replaced by a rename over its name.
    printer.SetPageBundler([&](const std::vector<std::wstring>& files, bool compress, CPngHandle::Prepared prepared,
                               CPngHandle::BundleFile& bundle, FileFailure& failure) {
        ++bundles;
        for (const std::wstring& file : files) {
            const std::filesystem::path page = Paths::FromWide(file);
            WriteFileBytes(page.string() + ".other", "another file");
            std::filesystem::rename(page.string() + ".other", page);
        }
        // The real MakeBundleFile, given the Prepared pages it was handed.
        return CPngHandle::MakeBundleFile(files, compress, std::move(prepared), bundle, failure);
    });
    EXPECT_TRUE(printer.Print());
    // TYPE=Plain with PNG=1 bundles once.
    EXPECT_EQ(bundles, 1);
    // The bundle still holds three 1240 by 1754 PNGs, the pages as they were drawn.
    const std::vector<std::string> pages = BundledPages(ReadFileBytes(m_root / "SpO2/Data/night.pngunite"));
    ASSERT_EQ(pages.size(), 3u);
    for (const std::string& page : pages) {
        EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(page), "PNG").size(), QSize(1240, 1754))
            << page.substr(0, 40);
    }
    for (int page = 1; page <= 3; ++page) {
        // The files now under the page names are left as they are.
        EXPECT_EQ(ReadFileBytes(Paths::FromWide(Base() + L"-" + std::to_wstring(page) + L".png")), "another file");
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(OutputPathTest, WhichOutputsRun)
{
    // Each case sets the type file, the flag before printing and the settings, and expects a
    // number of bundles and the flag after. Without a type file the flag decides: on gives one
    // bundle and stays on, off gives none. "TYPE=Print;" gives none and clears the flag;
    // "TYPE=Printer;" with PNG=1 gives one and clears it; the PNG=2 case gives none.
    const struct {
        const char* name;
        const char* bas;       // nullptr: no file
        bool flagBefore;
        const char* settings;  // nullptr: no file
        int bundles;
        bool flagAfter;
    } cases[] = {
        {"plain only", "TYPE=Print;", true, nullptr, 0, false},
        {"no type file keeps the flag on", nullptr, true, nullptr, 1, true},
        {"no type file keeps the flag off", nullptr, false, nullptr, 0, false},
        {"PNG only", "TYPE=Printer;", false, "[REPORT]\r\nPNG=1\r\n", 1, false},
        {"PNG other than 1", "TYPE=Portable", false, "[REPORT]\r\nPNG=2\r\n", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's files are removed so each case starts from its own inputs.
        std::filesystem::remove(m_root / "SpO2/Data/night.bas");
        std::filesystem::remove(m_root / "Common/Settings.ini");
        std::filesystem::remove(m_root / "SpO2/Data/night.pdf");
        if (c.bas) {
            WriteFileBytes(m_root / "SpO2/Data/night.bas", c.bas);
        }
        if (c.settings) {
            WriteFileBytes(m_root / "Common/Settings.ini", c.settings);
        }
        GetPortableReportFlag() = c.flagBefore;
        m_bundles.clear();
        SmpPrinter printer(&m_parent, 3, FullStudy(), Path());
        printer.SetPageBundler(Recorder());
        EXPECT_TRUE(printer.Print());
        EXPECT_EQ(static_cast<int>(m_bundles.size()), c.bundles);
        EXPECT_EQ(GetPortableReportFlag(), c.flagAfter);
        // Every case makes a three-page PDF beside the recording.
        EXPECT_EQ(PdfPages(m_root / "SpO2/Data/night.pdf").size(), 3u);
    }
}

TEST_F(OutputPathTest, MissingPagesOrBundleFailTheJob)
{
    // With a portable type, the page files are written while the pages are drawn.
    WriteFileBytes(m_root / "SpO2/Data/night.bas", "TYPE=Portable;");
    {
        SCOPED_TRACE("a page file gone before the job ends");
        auto worker = std::make_shared<WatchedWorker>();
        worker->inner = FullStudy();
        const std::filesystem::path first = Paths::FromWide(Base() + L"-1.png");
        worker->onPage = [&](int page) {
            // The first page's file is written beside the drawing of the next ones: once it
            // is there, it goes.
            if (page == 3 && Eventually([&] { return std::filesystem::exists(first); }, 60000)) {
                // Removed after it was written and before bundling, so the job finds it missing.
                std::filesystem::remove(first);
            }
        };
        SmpPrinter printer(&m_parent, 3, worker, Path());
        printer.SetPageBundler(Recorder());
        // The job fails before bundling, and no PDF is left.
        EXPECT_FALSE(printer.Print());
        EXPECT_TRUE(m_bundles.empty());
        EXPECT_FALSE(std::filesystem::exists(m_root / "SpO2/Data/night.pdf"));
        // Said with the file's name and why.
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_NE(m_boxes[0].text.find(Paths::ToWide(first)), std::wstring::npos) << Narrow(m_boxes[0].text);
        EXPECT_NE(m_boxes[0].text.find(L"No such file or directory"), std::wstring::npos) << Narrow(m_boxes[0].text);
        m_boxes.clear();
    }
    {
        SCOPED_TRACE("no pages at all");
        // With a page count of 0, Print fails and nothing is bundled.
        SmpPrinter printer(&m_parent, 0, FullStudy(), Path());
        printer.SetPageBundler(Recorder());
        EXPECT_FALSE(printer.Print());
        EXPECT_TRUE(m_bundles.empty());
    }
    {
        SCOPED_TRACE("the bundle not made");
        // Bundling is called once, and its failure fails the job.
        m_bundleResult = false;
        SmpPrinter printer(&m_parent, 3, FullStudy(), Path());
        printer.SetPageBundler(Recorder());
        EXPECT_FALSE(printer.Print());
        EXPECT_EQ(m_bundles.size(), 1u);
    }
    {
        SCOPED_TRACE("no renderer");
        // With the flag off and no type file only the PDF would be made, and with no renderer it
        // is not.
        GetPortableReportFlag() = false;
        std::filesystem::remove(m_root / "SpO2/Data/night.bas");
        SmpPrinter printer(&m_parent, 3, nullptr, Path());
        EXPECT_FALSE(printer.Print());
        EXPECT_FALSE(std::filesystem::exists(m_root / "SpO2/Data/night.pdf"));
    }
    // Only the first case showed a message, and it was cleared there, so the other cases showed
    // none.
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(ReadFileBytes(m_recording), "the recording's bytes");
}

// Whether the file ends with a PNG's last chunk (IEND and its checksum): written whole.
bool EndsAsAPng(const std::filesystem::path& file)
{
    const std::string end("IEND\xAE\x42\x60\x82", 8);
    const std::string bytes = ReadFileBytes(file);
    // The file must be longer than the 8 end bytes and end with them.
    return bytes.size() > end.size() && bytes.compare(bytes.size() - end.size(), end.size(), end) == 0;
}

// A disk with room for a page and a half: the first page file is written whole, the second
// cannot be. The report fails with that page's name and the reason, and the page that was
// written goes with it: the folder holds what it held before. The portable pages come first,
// before anything else is made; the PNG pages after the PDF is drawn.
TEST_F(OutputPathTest, APageWrittenBeforeTheDiskFilledGoesWithTheFailedReport)
{
    // pass names which drawing of page 2 the wait applies to: 1 for portable pages, which are
    // written first, and 2 for PNG pages, drawn after the PDF.
    const struct {
        const char* name;
        const char* bas;
        const char* settings;
        int pass; // the pages' drawing the files come from: the PDF's pages are drawn first
    } cases[] = {
        {"portable pages", "TYPE=Portable;", "[REPORT]\r\nPNG=0\r\n", 1},
        {"PNG pages", "TYPE=Plain;", "[REPORT]\r\nPNG=1\r\n", 2},
    };
    const std::filesystem::path data = m_root / "SpO2/Data";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        WriteFileBytes(m_root / "Common/Settings.ini", c.settings);
        // The pages' sizes, from the same report where there is room.
        std::vector<std::uintmax_t> sizes;
        {
            WriteFileBytes(data / "night.bas", c.bas);
            SmpPrinter printer(&m_parent, 2, FullStudy(), Path());
            // A first run with room records the two page files' sizes and bundles them for real.
            printer.SetPageBundler([&sizes](const std::vector<std::wstring>& files, bool compress,
                                            CPngHandle::Prepared prepared, CPngHandle::BundleFile& bundle,
                                            FileFailure& failure) {
                for (const std::wstring& file : files) {
                    sizes.push_back(std::filesystem::file_size(Paths::FromWide(file)));
                }
                return CPngHandle::MakeBundleFile(files, compress, std::move(prepared), bundle, failure);
            });
            ASSERT_TRUE(printer.Print());
            ASSERT_EQ(sizes.size(), 2u);
        }

        // An 8 MiB disk over the data folder; where one cannot be made, the test is skipped.
        SmallDisk disk(data, 8 * 1024 * 1024);
        if (!disk.Ready()) {
            GTEST_SKIP() << "a small disk of its own needs a test running as root";
        }
        // The recording and type file are written again for the run on the small disk.
        WriteFileBytes(m_recording, "the recording's bytes");
        WriteFileBytes(data / "night.bas", c.bas);
        // The disk keeps whole blocks: the first page takes its size rounded up to them, and
        // half of the second is more than that rounding.
        constexpr std::uintmax_t kBlock = 4096;
        ASSERT_GT(sizes[1], 4 * kBlock);
        // The space left is the first page rounded up to 4096-byte blocks plus half the second.
        // With sizes 10000 and 40000 that is 12288 + 20000 = 32288, so page 1 fits whole and page
        // 2 runs out. The check above makes half the second page more than 8192, larger than any
        // rounding, which adds at most 4095.
        ASSERT_TRUE(disk.FillLeaving((sizes[0] + kBlock - 1) / kBlock * kBlock + sizes[1] / 2));
        // The folder's names before the failing run.
        const std::vector<std::string> before = FileNamesIn(data);

        auto worker = std::make_shared<WatchedWorker>();
        worker->inner = FullStudy();
        const std::filesystem::path first = Paths::FromWide(Base() + L"-1.png");
        int secondPages = 0;
        bool firstWhole = false;
        // The wait lasts up to 60000 ms, and firstWhole records whether page 1's file ever ended
        // as a whole PNG.
        worker->onPage = [&](int page) {
            // The second page of the files' pass is handed over once the first is on the disk
            // whole.
            if (page == 2 && ++secondPages == c.pass) {
                firstWhole = Eventually([&] { return EndsAsAPng(first); }, 60000);
            }
        };
        {
            SmpPrinter printer(&m_parent, 2, worker, Path());
            // The real bundling this time.
            printer.SetPageBundler(&CPngHandle::MakeBundleFile);
            EXPECT_FALSE(printer.Print());
        }
        EXPECT_TRUE(firstWhole) << "the first page was never written whole";
        ASSERT_EQ(m_boxes.size(), 1u);
        // The message names the second page's file and gives the system's reason.
        EXPECT_NE(m_boxes[0].text.find(Base() + L"-2.png"), std::wstring::npos) << Narrow(m_boxes[0].text);
        EXPECT_NE(m_boxes[0].text.find(L"No space left on device"), std::wstring::npos) << Narrow(m_boxes[0].text);
        // The first page, written whole, was removed with the failed report.
        EXPECT_EQ(FileNamesIn(data), before) << "a page file stayed";
        EXPECT_EQ(ReadFileBytes(m_recording), "the recording's bytes");
    }
}

} // namespace
