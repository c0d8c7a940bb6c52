// The printer of the reports. Print runs one job: with no output path through the print
// dialog onto the chosen printer, copies x the chosen pages, with a modeless box whose
// Cancel stops the job at the next page boundary (the window messages run at each
// boundary, the parent stays disabled); with an output path into files beside it: the
// portable pages (PNG at 300 dpi, bundled and compressed) when the ".bas" file asks for
// them, the PNG pages (150 dpi, bundled) when the shared settings ask for them, and always
// the report as a PDF. One job runs at a time in the process (IsPrintJobRunning).
#pragma once

#include "spo2/report/PrintJob.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPrintAbortDlg;
class PrintTarget;
class PrintWorker;
class QPrinter;
class QWidget;

// Joins the page files of one output into their bundle (compressed or not); false when it
// could not.
using PageBundler = std::function<bool(const std::vector<std::wstring>& pages, bool compress)>;

class SmpPrinter : public Printer_base {
public:
    // A page count below 0 or above 65535 is told ("Too many pages!") and becomes 0.
    SmpPrinter(QWidget* parent, int pageCount, std::shared_ptr<PrintWorker> renderer, std::wstring outputPath);
    ~SmpPrinter() override;

    bool Print() override;

    // The output-path mode bundles the portable and PNG pages through this; without one the
    // page files stay as they are.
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
    // One file output: the target of (kind, dpi), the job, the page files checked and
    // bundled. False, with a log line, when anything of it failed.
    bool PrintPageFiles(const std::wstring& base, int kind, int dpi, std::vector<std::wstring>& files,
                        bool compress, const wchar_t* what);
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
