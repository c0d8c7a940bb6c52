// Where a print job's pages go, and the job itself. A target starts a document, gives a
// painting surface per page and ends or abandons the document: any paged paint device (a
// printer, a preview's printer, a PDF writer), one PNG file per page, or one PDF file. The
// job sizes the renderer to the target's whole page and runs copies x pages through it,
// giving the caller each page boundary to stop at.
#pragma once

#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDC;
class PrintWorker;
class QBuffer;
class QPagedPaintDevice;
class QPdfWriter;

// The whole sheet: in device pixels and in whole millimetres.
struct PrintPageMetrics {
    int widthPixels = 0;
    int heightPixels = 0;
    int widthMm = 0;
    int heightMm = 0;
};

class PrintTarget {
public:
    virtual ~PrintTarget() = default;
    // Begins the document; false when the device cannot be painted on.
    virtual bool StartDoc() = 0;
    virtual PrintPageMetrics Metrics() const = 0;
    // Begins the next page; its painting surface is Dc() until EndPage.
    virtual bool StartPage() = 0;
    virtual CDC& Dc() = 0;
    // Ends page number page (the renderer's number).
    virtual bool EndPage(int page) = 0;
    // Completes the document.
    virtual bool EndDoc() = 0;
    // Abandons the document: nothing partial is printed or left behind.
    virtual void Abort() = 0;
};

// Any paged paint device, painted on the whole sheet. abortDevice, when given, asks the
// device to abandon its job (a printer's abort) and says whether it did; when it did not, the
// painter is let go without ending the device's job, so nothing partial goes to a printer.
// outputFile, when not empty, is the file the device writes; an abandoned job removes it.
class PagedDeviceTarget : public PrintTarget {
public:
    PagedDeviceTarget(QPagedPaintDevice& device, std::function<bool()> abortDevice = {}, std::wstring outputFile = {});
    ~PagedDeviceTarget() override;

    bool StartDoc() override;
    PrintPageMetrics Metrics() const override;
    bool StartPage() override;
    CDC& Dc() override;
    bool EndPage(int page) override;
    bool EndDoc() override;
    void Abort() override;

private:
    QPagedPaintDevice& m_device;
    std::function<bool()> m_abortDevice;
    std::wstring m_outputFile;
    QPainter m_painter;
    std::unique_ptr<CDC> m_dc;
    bool m_pageOpen = false;
    int m_pagesStarted = 0;
};

// One PNG file per page, base + "-" + page + ".png", each an A4 sheet at the resolution,
// written whole (atomically) before the next page starts; the files are appended to the list,
// which the document's start empties. An abandoned job removes the files it wrote.
class PageImageTarget : public PrintTarget {
public:
    PageImageTarget(std::wstring base, int dpi, std::vector<std::wstring>& files);
    ~PageImageTarget() override;

    bool StartDoc() override;
    PrintPageMetrics Metrics() const override;
    bool StartPage() override;
    CDC& Dc() override;
    bool EndPage(int page) override;
    bool EndDoc() override;
    void Abort() override;

private:
    std::wstring m_base;
    int m_dpi;
    std::vector<std::wstring>& m_files;
    QImage m_image;
    QPainter m_painter;
    std::unique_ptr<CDC> m_dc;
};

// One PDF file on A4, base + ".pdf", built in memory and written whole (atomically, over an
// older one) when the document ends; an abandoned job writes nothing.
class PdfFileTarget : public PrintTarget {
public:
    explicit PdfFileTarget(std::wstring base);
    ~PdfFileTarget() override;

    bool StartDoc() override;
    PrintPageMetrics Metrics() const override;
    bool StartPage() override;
    CDC& Dc() override;
    bool EndPage(int page) override;
    bool EndDoc() override;
    void Abort() override;

    // The PDF's resolution: device pixels per inch.
    static constexpr int Resolution = 600;

private:
    std::wstring m_path;
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<PagedDeviceTarget> m_pages;
};

// The file targets of the output-path mode, by the two numbers the printer asks for: (5, 300)
// and (5, 150) PNG pages at that resolution into the list, (0, 0) the PDF file. Null for any
// other pair.
std::unique_ptr<PrintTarget> CreateFileTarget(const std::wstring& base, int kind, int dpi,
                                              std::vector<std::wstring>& files);

enum class PrintJobEnd {
    Done,
    StartDocFailed,   // the document could not begin, or its page has no size
    NoRenderer,
    PageFailed,       // a page could not begin or end, or the job was stopped
    EndDocFailed,
};

struct PrintJobPages {
    int copies = 1;
    int firstPage = 1;
    int lastPage = 1;
};

// Starts the document, sizes the renderer to the whole sheet (its resolution a multiple of
// 6), and renders every page from first to last, copy after copy; atBoundary runs before each
// page and after the last, and returning false stops the job there. Anything but Done has
// abandoned the document (Abort); Done has completed it.
PrintJobEnd RunPrintJob(PrintTarget& target, PrintWorker* renderer, const PrintJobPages& pages,
                        const std::function<bool()>& atBoundary = {});
