#include "spo2/report/dialogs/SmpPrinter.h"

#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "platform/dialogs/ParentDisabler.h"
#include "platform/dialogs/PrintDialog.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/report/PrintWorker.h"
#include "spo2/report/dialogs/PrintAbortDlg.h"
#include "spo2/report/draw/PrintTarget.h"

#include <QApplication>
#include <QPrinter>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

void ShowError(QWidget* owner, int textKey)
{
    LangMessageBoxEx(owner, GetLngText(textKey), GetLngText(STR_Error), 0);
}

} // namespace

SmpPrinter::SmpPrinter(QWidget* parent, int pageCount, std::shared_ptr<PrintWorker> renderer, std::wstring outputPath)
    : m_parent(parent), m_pageCount(pageCount), m_renderer(std::move(renderer)), m_outputPath(std::move(outputPath))
{
    if (m_pageCount < 0 || m_pageCount > MostPages) {
        m_pageCount = 0;
        LangMessageBoxEx(QApplication::activeWindow(), L"Too many pages!", std::wstring(L"print"), 0);
    }
    m_lastPage = m_pageCount;
}

SmpPrinter::~SmpPrinter() = default;

bool SmpPrinter::Print()
{
    const PrintJobGuard job;
    if (!job.Acquired()) {
        WriteLog(L"A print job was refused: another one is running.");
        return false;
    }
    return m_outputPath.empty() ? PrintWithDialog() : PrintToFiles();
}

bool SmpPrinter::PrintWithDialog()
{
    PrintDialogRequest request;
    request.owner = m_parent;
    request.pageCount = m_pageCount;
    std::optional<PrintDialogChoice> choice = ShowPrintDialog(request);
    if (!choice) {
        return false;
    }
    m_copies = choice->copies;
    m_firstPage = choice->fromPage;
    m_lastPage = std::min(choice->toPage, m_pageCount);
    // The printer goes with the choice on every path out of here.
    QPrinter* printer = choice->printer.get();
    if (!printer || !printer->isValid()) {
        ShowError(m_parent, STR_ErrorCreateDC);
        return false;
    }

    const ParentDisabler disabled(m_parent);
    CPrintAbortDlg abortDialog;
    if (!abortDialog.Create(m_parent)) {
        return false;
    }
    const std::wstring outputFile =
        printer->outputFormat() == QPrinter::PdfFormat ? printer->outputFileName().toStdWString() : std::wstring();
    PagedDeviceTarget target(
        *printer, [printer] { return printer->abort() && printer->printerState() == QPrinter::Aborted; }, outputFile);
    const bool done = RunJob(target, &abortDialog);
    abortDialog.DestroyWindow();
    return done;
}

bool SmpPrinter::RunJob(PrintTarget& target, CPrintAbortDlg* abortDialog)
{
    std::function<bool()> atBoundary;
    if (abortDialog) {
        // The window messages run here, and only here, while a job prints.
        atBoundary = [abortDialog] {
            QCoreApplication::processEvents();
            return !abortDialog->IsAborted();
        };
    }
    const PrintJobEnd end = RunPrintJob(target, m_renderer.get(), {m_copies, m_firstPage, m_lastPage}, atBoundary);
    switch (end) {
    case PrintJobEnd::Done:
        return true;
    case PrintJobEnd::PageFailed:
        if (abortDialog && !abortDialog->IsAborted()) {
            abortDialog->DestroyWindow();
        }
        LangMessageBoxEx(QApplication::activeWindow(), GetLngText(STR_CancelPrinting), GetLngText(STR_Venmora),
                         MB_ICONWARNING);
        return false;
    case PrintJobEnd::StartDocFailed:
        WriteLog(L"The print job could not start (no page, or a page without size).");
        return false;
    case PrintJobEnd::NoRenderer:
        WriteLog(L"The print job has nothing to render.");
        return false;
    case PrintJobEnd::EndDocFailed:
        WriteLog(L"The print job could not be completed.");
        return false;
    }
    return false;
}

bool SmpPrinter::PrintPageFiles(const std::wstring& base, int kind, int dpi, std::vector<std::wstring>& files,
                                bool compress, const wchar_t* what)
{
    const std::unique_ptr<PrintTarget> target = CreateFileTarget(base, kind, dpi, files);
    if (!target) {
        return false;
    }
    if (!RunJob(*target, nullptr)) {
        WriteLog(std::wstring(L"The ") + what + L" report pages of " + m_outputPath + L" were not written.");
        return false;
    }
    const bool allThere = !files.empty() && std::all_of(files.begin(), files.end(), [](const std::wstring& file) {
        std::error_code error;
        return std::filesystem::is_regular_file(Paths::Resolve(file), error);
    });
    if (!allThere) {
        WriteLog(std::wstring(L"The ") + what + L" report pages of " + m_outputPath + L" are missing.");
        return false;
    }
    if (m_bundler && !m_bundler(files, compress)) {
        WriteLog(std::wstring(L"The ") + what + L" report pages of " + m_outputPath + L" were not bundled.");
        return false;
    }
    return true;
}

bool SmpPrinter::PrintToFiles()
{
    const std::wstring base = ReportOutputBase(m_outputPath);
    ReadReportTypeFile(base);
    // One copy of every page.
    m_copies = 1;
    m_firstPage = 1;
    m_lastPage = m_pageCount;
    if (GetPortableReportFlag() && !PrintPageFiles(base, 5, 300, GetReportPageFiles(), true, L"portable")) {
        return false;
    }
    if (IsPngReportOn() && !PrintPageFiles(base, 5, 150, GetReportPageFiles2(), false, L"PNG")) {
        return false;
    }
    std::vector<std::wstring> none;
    const std::unique_ptr<PrintTarget> pdf = CreateFileTarget(base, 0, 0, none);
    return pdf && RunJob(*pdf, nullptr);
}
