// The printer of the reports. Print runs one job: with no output path through the print
// dialog onto the chosen printer (or into a PDF file, made in memory and written whole),
// copies x the chosen pages, with a modeless box whose Cancel stops the job at the next page
// boundary (the window messages run at each boundary, the parent stays disabled); with an
// output path into files beside it: the portable pages (PNG at 300 dpi, bundled and
// compressed) when the ".bas" file asks for them, the PNG pages (150 dpi, bundled) when the
// shared settings ask for them, and always the report as a PDF. The files are made on a
// thread of the job's own while the wait box shows over the parent, which goes on painting;
// the bundles and the PDF are written together at the end, so that a report that fails
// leaves none of its files and the older ones of their names stay whole.
// A file that cannot be written is told with its name and the system's reason; "Printing is
// canceled!" only after a cancel (or a page the printer refused). One job runs at a time in
// the process (IsPrintJobRunning).
#pragma once

#include "spo2/report/PngHandle.h"
#include "spo2/report/PrintJob.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CPrintAbortDlg;
class PageImageTarget;
class PrintTarget;
class PrintWorker;
class QPrinter;
class QWidget;

// Makes the bundle file of one output's pages (compressed or not) from the bundle made of
// their bytes while they were written (the pages need not be read again); false when it could
// not, with the file it could not make and why in failure. Called on the job's thread while
// the pages are still there; the printer writes the bundle with the report's other files and
// removes the pages itself.
using PageBundler = std::function<bool(const std::vector<std::wstring>& pages, bool compress,
                                       CPngHandle::Prepared prepared, CPngHandle::BundleFile& bundle,
                                       FileFailure& failure)>;

class SmpPrinter : public Printer_base {
public:
    // A page count below 0 or above 65535 is told ("Too many pages!") and becomes 0.
    SmpPrinter(QWidget* parent, int pageCount, std::shared_ptr<PrintWorker> renderer, std::wstring outputPath);
    ~SmpPrinter() override;

    bool Print() override;

    // The output-path mode bundles the portable and PNG pages through this
    // (CPngHandle::MakeBundleFile); without one the page files of a report made stay.
    void SetPageBundler(PageBundler bundler) { m_bundler = std::move(bundler); }

    int GetPageCount() const { return m_pageCount; }
    int GetCopies() const { return m_copies; }
    int GetFirstPage() const { return m_firstPage; }
    int GetLastPage() const { return m_lastPage; }
    const std::wstring& GetOutputPath() const { return m_outputPath; }
    const std::shared_ptr<PrintWorker>& GetRenderer() const { return m_renderer; }

    static constexpr int MostPages = 65535;

private:
    bool PrintWithDialog();
    bool PrintToFiles();
    // The three outputs, on the job's thread; false at the first that failed, with the file
    // in failure when a file was why.
    bool WriteReportFiles(const std::wstring& base, bool portable, bool png, std::optional<FileFailure>& failure);
    // One page-image output's pages, drawn into the target and checked.
    bool WritePageFiles(PageImageTarget& target, const std::vector<std::wstring>& files, const wchar_t* what,
                        std::optional<FileFailure>& failure);
    // One page-image output's bundle file, made in memory; an empty path without a bundler.
    bool Bundle(const std::vector<std::wstring>& files, bool compress, CPngHandle::Prepared prepared,
                CPngHandle::BundleFile& bundle, const wchar_t* what, std::optional<FileFailure>& failure);
    // The job onto a file target, without a word to the user (it runs off the window's
    // thread); the log tells any failure but a file's, which comes back in failure.
    bool RunFileJob(PrintTarget& target, const wchar_t* what, std::optional<FileFailure>& failure);
    // The job onto the target, with its messages; the box, when there is one, is watched at
    // every page boundary.
    bool RunJob(PrintTarget& target, CPrintAbortDlg* abortDialog);

    QWidget* m_parent;
    int m_copies = 1;
    int m_firstPage = 1;
    int m_lastPage = 1;
    int m_pageCount;
    std::shared_ptr<PrintWorker> m_renderer;
    std::wstring m_outputPath;
    PageBundler m_bundler;
};
