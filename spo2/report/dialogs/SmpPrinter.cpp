#include "spo2/report/dialogs/SmpPrinter.h"

#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "platform/dialogs/ParentDisabler.h"
#include "platform/dialogs/PrintDialog.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/report/PrintWorker.h"
#include "spo2/report/dialogs/DlgWaitReport.h"
#include "spo2/report/dialogs/PrintAbortDlg.h"
#include "spo2/recording/SaveFileSet.h"
#include "spo2/report/draw/PrintTarget.h"

#include <QApplication>
#include <QMetaObject>
#include <QPrinter>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace {

void ShowError(QWidget* owner, int textKey)
{
    LangMessageBoxEx(owner, GetLngText(textKey), GetLngText(STR_Error), 0);
}

// A file the job could not write: its name and the system's reason, for the log and the user.
void TellWriteFailure(QWidget* owner, const FileFailure& failure)
{
    WriteLog(L"Report file " + failure.file + L" not written: " + failure.reason + L".");
    LangMessageBoxEx(owner, GetLngText(STR_ReportNotWrittenTo) + L"\n" + failure.file + L"\n\n" + failure.reason,
                     GetLngText(STR_Error), MB_ICONERROR);
}

// The chosen printer queue. Its job goes to the print system as the document ends, and the
// painter's end does not say whether the system took it: what the system said is kept, and a
// job it turned down does not end as printed.
class PrinterQueueTarget : public PagedDeviceTarget {
public:
    explicit PrinterQueueTarget(QPrinter& printer)
        : PagedDeviceTarget(printer, [&printer] { return printer.abort() && printer.printerState() == QPrinter::Aborted; }),
          m_printer(printer)
    {
    }

    bool EndDoc() override
    {
        if (!PagedDeviceTarget::EndDoc()) {
            return false;
        }
        m_refusal = PrintJobRefused(m_printer);
        return !m_refusal;
    }

    const std::optional<PrintJobRefusal>& Refusal() const { return m_refusal; }

private:
    QPrinter& m_printer;
    std::optional<PrintJobRefusal> m_refusal;
};

// A job the print system turned down: the printer and the system's reason.
void TellRefusal(QWidget* owner, const QString& printer, const PrintJobRefusal& refusal)
{
    const std::wstring name = printer.toStdWString();
    const std::wstring reason = refusal.reason.toStdWString();
    WriteLog(L"The report was not printed on " + name + L": " + reason);
    const std::wstring cause = refusal.serviceGone ? FormatLngText(GetLngText(STR_PrintServiceGone), {reason}) : reason;
    LangMessageBoxEx(owner, FormatLngText(GetLngText(STR_PrintRefused), {name, cause}), GetLngText(STR_Error),
                     MB_ICONERROR);
}

// Runs the work on a thread of its own while the wait box shows over the owner, and returns
// its result once it is done. Paints and timers go on meanwhile; the user's input waits, as
// the box is modal. Without an application object (a tool) the work simply runs here.
bool RunWhileTheWaitBoxShows(QWidget* owner, const std::function<bool()>& work)
{
    if (!QCoreApplication::instance()) {
        return work();
    }
    CDlgWaitReport wait(owner);
    bool result = false;
    std::thread job([&] {
        result = work();
        QMetaObject::invokeMethod(&wait, [&wait] { wait.Finish(); }, Qt::QueuedConnection);
    });
    wait.DoModal();
    job.join();
    return result;
}

// How a printer printing into a PDF file lays its pages out.
PdfFileLayout PdfLayoutOf(const QPrinter& printer)
{
    PdfFileLayout layout;
    layout.page = printer.pageLayout();
    layout.resolution = printer.resolution();
    layout.title = printer.docName();
    layout.creator = printer.creator();
    return layout;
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
    std::unique_ptr<PrintTarget> target;
    PrinterQueueTarget* queue = nullptr;
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        // Into a file: made in memory and written whole, so that a full disk or a folder that
        // refuses it is told and an older file of that name stays as it was.
        target = std::make_unique<PdfFileTarget>(printer->outputFileName().toStdWString(), PdfLayoutOf(*printer));
    } else {
        target = std::make_unique<PrinterQueueTarget>(*printer);
        queue = static_cast<PrinterQueueTarget*>(target.get());
    }
    const bool done = RunJob(*target, &abortDialog);
    abortDialog.DestroyWindow();
    if (queue && queue->Refusal()) {
        TellRefusal(QApplication::activeWindow(), printer->printerName(), *queue->Refusal());
    }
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
    if (end != PrintJobEnd::Done && abortDialog && !abortDialog->IsAborted()) {
        abortDialog->DestroyWindow();
    }
    switch (end) {
    case PrintJobEnd::Done:
        return true;
    case PrintJobEnd::WriteFailed:
        if (const std::optional<FileFailure> failure = target.WriteFailure()) {
            TellWriteFailure(QApplication::activeWindow(), *failure);
        }
        return false;
    case PrintJobEnd::PageFailed:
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

bool SmpPrinter::RunFileJob(PrintTarget& target, const wchar_t* what, std::optional<FileFailure>& failure)
{
    const PrintJobEnd end = RunPrintJob(target, m_renderer.get(), {m_copies, m_firstPage, m_lastPage});
    if (end == PrintJobEnd::Done) {
        return true;
    }
    if (end == PrintJobEnd::WriteFailed) {
        failure = target.WriteFailure();
        return false;
    }
    WriteLog(std::wstring(L"The ") + what + L" report of " + m_outputPath + L" was not made" +
             (end == PrintJobEnd::NoRenderer ? L": nothing to render." : L"."));
    return false;
}

bool SmpPrinter::WritePageFiles(PageImageTarget& target, const std::vector<std::wstring>& files, const wchar_t* what,
                                std::optional<FileFailure>& failure)
{
    if (!RunFileJob(target, what, failure)) {
        return false;
    }
    if (files.empty()) {
        WriteLog(std::wstring(L"The ") + what + L" report of " + m_outputPath + L" has no pages.");
        return false;
    }
    if (std::optional<FileFailure> missing = target.MissingFile()) {
        failure = std::move(missing);
        target.Abort();
        return false;
    }
    return true;
}

bool SmpPrinter::Bundle(const std::vector<std::wstring>& files, bool compress, CPngHandle::Prepared prepared,
                        CPngHandle::BundleFile& bundle, const wchar_t* what, std::optional<FileFailure>& failure)
{
    FileFailure bundleFailure;
    if (!m_bundler || m_bundler(files, compress, std::move(prepared), bundle, bundleFailure)) {
        return true;
    }
    if (!bundleFailure.file.empty()) {
        failure = bundleFailure;
    } else {
        WriteLog(std::wstring(L"The ") + what + L" report pages of " + m_outputPath + L" were not bundled.");
    }
    return false;
}

namespace {

// A report file made in memory: its path as the job names it and its bytes.
struct ReportFile {
    std::wstring path;
    std::string_view bytes;
};

// Writes the report's files into their folder (held, no link of another user's on the way
// below the program folder) together: each whole under a temporary name first, then all moved
// into place at once, so that a report that cannot be written whole leaves none of them and
// the older files of their names stay as they were. A link, folder or anything but a file
// under a name is refused and stays. False with the file and why.
bool WriteTogether(const std::vector<ReportFile>& files, std::optional<FileFailure>& failure)
{
    if (files.empty()) {
        return true;
    }
    const std::filesystem::path first = Paths::Resolve(files.front().path);
    const Below::Place place = Below::Locate(first);
    if (!place) {
        const int error = errno;
        failure = FileFailure{Paths::ToWide(place.refused), SystemErrorText(error)};
        return false;
    }
    SaveFileSet set(place.folder);
    for (const ReportFile& file : files) {
        const std::filesystem::path name = Paths::Resolve(file.path).filename();
        if (const std::optional<struct stat> old = Below::StatOf(place.folder, name); old && !S_ISREG(old->st_mode)) {
            const int error = S_ISLNK(old->st_mode) ? ELOOP : S_ISDIR(old->st_mode) ? EISDIR : EINVAL;
            failure = FileFailure{Paths::ToWide(place.folder.Path() / name), SystemErrorText(error)};
            return false;
        }
        set.Add(name, std::vector<std::string_view>{file.bytes});
    }
    if (!set.Commit(SaveFileSet::Existing::Replace)) {
        const int error = errno;
        failure = FileFailure{set.FailedFile(), SystemErrorText(error)};
        return false;
    }
    set.Keep();
    return true;
}

} // namespace

bool SmpPrinter::WriteReportFiles(const std::wstring& base, bool portable, bool png,
                                  std::optional<FileFailure>& failure)
{
    // The portable pages, the PDF, the PNG pages. Compressing the portable bundle takes long:
    // it is fed page by page while the portable pages are drawn, and finished on a thread of
    // its own while the PDF and the PNG pages are drawn and encoded; the PNG pages (named as
    // the portable ones were) are written once the portable pages are bundled and gone. The
    // report's files (the portable bundle, the PNG bundle, the PDF) are written last, together.
    std::promise<void> portableDone;
    const std::shared_future<void> pagesFree = portableDone.get_future().share();
    std::optional<PageImageTarget> portablePages;
    std::optional<CPngBundleStream> portableStream;
    CPngHandle::BundleFile portableFile;
    std::optional<FileFailure> portableFailure;
    std::future<bool> portableBundle;
    if (portable) {
        portablePages.emplace(base, 300, GetReportPageFiles());
        portableStream.emplace();
        portablePages->SetPageSink([&](std::string page) { portableStream->Add(std::move(page)); });
        if (!WritePageFiles(*portablePages, GetReportPageFiles(), L"portable", failure)) {
            return false;
        }
        portableBundle = std::async(std::launch::async, [&] {
            struct Done {
                std::promise<void>& done;
                ~Done() { done.set_value(); }
            } done{portableDone};
            const bool made = Bundle(GetReportPageFiles(), true, portableStream->Finish(), portableFile, L"portable",
                                     portableFailure);
            // The bundle holds the pages' bytes now (or the report has failed): their names
            // are free for the PNG pages.
            if (m_bundler) {
                portablePages->RemoveFiles();
            }
            return made;
        });
    } else {
        portableDone.set_value();
    }
    // Waits for the portable bundle; false when it was not made.
    std::optional<bool> bundled;
    const auto portableBundled = [&] {
        if (!bundled) {
            bundled = !portableBundle.valid() || portableBundle.get();
            // Its files came first: what kept them from being made is told.
            if (!*bundled && portableFailure) {
                failure = portableFailure;
            }
        }
        return *bundled;
    };

    const std::unique_ptr<PdfFileTarget> pdf = CreateReportPdfTarget(base);
    pdf->WriteLater();
    bool done = RunFileJob(*pdf, L"PDF", failure);
    std::optional<PageImageTarget> pngPages;
    CPngHandle::BundleFile pngFile;
    if (done && png) {
        pngPages.emplace(base, 150, GetReportPageFiles2());
        pngPages->WriteAfter(pagesFree);
        // The bundle is made of the pages' bytes as they were written, never of the files
        // read again: in a folder other users write, another file may stand under a page's name.
        CPngHandle::Prepared pngBundle;
        pngPages->SetPageSink([&pngBundle](std::string page) { CPngHandle::AppendPage(pngBundle.plain, page); });
        done = WritePageFiles(*pngPages, GetReportPageFiles2(), L"PNG", failure);
        done = portableBundled() && done &&
               Bundle(GetReportPageFiles2(), false, std::move(pngBundle), pngFile, L"PNG", failure);
        // In the bundle now: their room is free for the report's files.
        if (m_bundler) {
            pngPages->RemoveFiles();
        }
    }
    done = portableBundled() && done;
    if (done) {
        std::vector<ReportFile> files;
        for (const CPngHandle::BundleFile* bundle : {&portableFile, &pngFile}) {
            if (!bundle->path.empty()) {
                files.push_back({bundle->path, bundle->bytes});
            }
        }
        files.push_back({base + L".pdf", pdf->Document()});
        done = WriteTogether(files, failure);
    }
    // Bundled pages went once their bundle was made; a report that failed leaves none either.
    if (!done) {
        for (std::optional<PageImageTarget>* pages : {&portablePages, &pngPages}) {
            if (*pages) {
                (*pages)->RemoveFiles();
            }
        }
    }
    return done;
}

bool SmpPrinter::PrintToFiles()
{
    const std::wstring base = ReportOutputBase(m_outputPath);
    ReadReportTypeFile(base);
    // One copy of every page.
    m_copies = 1;
    m_firstPage = 1;
    m_lastPage = m_pageCount;
    const bool portable = GetPortableReportFlag();
    const bool png = IsPngReportOn();
    std::optional<FileFailure> failure;
    const bool done =
        RunWhileTheWaitBoxShows(m_parent, [&] { return WriteReportFiles(base, portable, png, failure); });
    if (!done && failure) {
        TellWriteFailure(m_parent ? m_parent->window() : QApplication::activeWindow(), *failure);
    }
    return done;
}
