// Where a print job's pages go, and the job itself. A target starts a document, gives a
// painting surface per page and ends or abandons the document: any paged paint device (a
// printer, a preview's printer), one PNG file per page, or one PDF file. The job sizes the
// renderer to the target's whole page and runs copies x pages through it, giving the caller
// each page boundary to stop at. A target that writes files says which file it could not
// write and why.
#pragma once

#include "common/files/FolderHandle.h"
#include "spo2/report/PrintJob.h"

#include <QByteArray>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QString>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    // When StartPage, EndPage or EndDoc failed because a file could not be written: which
    // file and why. Nothing for any other failure.
    virtual std::optional<FileFailure> WriteFailure() const { return std::nullopt; }
};

// Any paged paint device, painted on the whole sheet. abortDevice, when given, asks the
// device to abandon its job (a printer's abort) and says whether it did; when it did not, the
// painter is let go without ending the device's job, so nothing partial goes to a printer.
class PagedDeviceTarget : public PrintTarget {
public:
    explicit PagedDeviceTarget(QPagedPaintDevice& device, std::function<bool()> abortDevice = {});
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
    QPainter m_painter;
    std::unique_ptr<CDC> m_dc;
    bool m_pageOpen = false;
    int m_pagesStarted = 0;
};

// A page image of that size at the resolution, not yet filled. Its memory is asked for in
// huge pages where the system offers them: an image of an A4 page is tens of megabytes, and
// handed out in small pages new memory costs the system more than drawing a page on it.
QImage NewPageImage(QSize size, int dpi);

// One PNG file per page, base + "-" + page + ".png", each an A4 sheet at the resolution. The
// pages' folder is held from the document's start (no link of another user's on the way below
// the program folder), and every page is written and removed in it. A page drawn is handed to a thread of
// its own that encodes it and writes it whole as a new file of the user's alone, while the
// next page is drawn into an image whose page is encoded already; at most MostPagesWaiting
// are being encoded at once. The pages are only the parts of a bundle and go once it is made:
// they are not synced, and a file of the user's own under a page's name (one left by an
// earlier run) gives way to the page; another user's file there is replaced in one rename. The document's end waits for every file and lists them
// in page order in the list, which the document's start empties. A file that cannot be
// written fails a later page's end (or the document's end); an abandoned job removes every
// file it wrote, and RemoveFiles does once they are bundled: only the very files written,
// never another that took a page's name since.
class PageImageTarget : public PrintTarget {
public:
    PageImageTarget(std::wstring base, int dpi, std::vector<std::wstring>& files);
    ~PageImageTarget() override;

    // The files are written only once allowed is ready (the pages are drawn and encoded
    // meanwhile): for files whose names another part of the job still reads.
    void WriteAfter(std::shared_future<void> allowed);
    // Each page's encoded bytes, once its file is written, in page order, on the thread that
    // draws the pages: for a bundle made while the pages come.
    void SetPageSink(std::function<void(std::string page)> sink) { m_sink = std::move(sink); }

    bool StartDoc() override;
    PrintPageMetrics Metrics() const override;
    bool StartPage() override;
    CDC& Dc() override;
    bool EndPage(int page) override;
    bool EndDoc() override;
    void Abort() override;
    std::optional<FileFailure> WriteFailure() const override { return m_failure; }

    // The first page file of the document that is gone or holds another file now, and why;
    // nothing while every one is there.
    std::optional<FileFailure> MissingFile() const;
    // Removes the page files written.
    void RemoveFiles();

    static constexpr size_t MostPagesWaiting = 3;

private:
    struct PageWritten {
        std::optional<FileFailure> failure;
        std::optional<FileIdentity> identity; // the file written
        QByteArray png;
    };
    struct WrittenFile {
        std::wstring path;
        FileIdentity identity;
    };
    struct PageFile {
        std::wstring path;
        std::future<QImage> drawn;                        // the image back once encoded
        std::future<PageWritten> written;
    };
    // Takes back the images of the pages encoded, waiting for the oldest until no more than
    // encoding are left, and the files written so far (with no page left to encode: every
    // file); false once one could not be written.
    bool Collect(size_t encoding);

    std::wstring m_base;
    int m_dpi;
    FolderHandle m_folder; // the pages' folder, held from the document's start
    std::vector<std::wstring>& m_files;
    std::shared_future<void> m_writeAfter;
    QSize m_size;
    QImage m_image;
    std::vector<QImage> m_spare;
    QPainter m_painter;
    std::unique_ptr<CDC> m_dc;
    std::deque<PageFile> m_encoding;
    std::deque<PageFile> m_writing;
    std::vector<WrittenFile> m_written;
    std::optional<FileFailure> m_failure;
    std::function<void(std::string page)> m_sink;
};

// How a PDF file's pages are laid out: the sheet (painted whole: its margins are not used),
// the resolution in device pixels per inch, and the document's title and creator.
struct PdfFileLayout {
    QPageLayout page;
    int resolution = 600;
    QString title;
    QString creator;
};

// One PDF file, built in memory and written whole (atomically, over an older one) when the
// document ends; an abandoned or failed job writes nothing, and an older file stays as it was.
class PdfFileTarget : public PrintTarget {
public:
    // path: a native path, or one in the Windows form the settings use.
    PdfFileTarget(std::wstring path, PdfFileLayout layout);
    ~PdfFileTarget() override;

    // The document's end keeps the file in memory, for the caller to write with other files.
    void WriteLater() { m_writeLater = true; }
    // The completed document's bytes; empty before it is complete.
    std::string_view Document() const;

    bool StartDoc() override;
    PrintPageMetrics Metrics() const override;
    bool StartPage() override;
    CDC& Dc() override;
    bool EndPage(int page) override;
    bool EndDoc() override;
    void Abort() override;
    std::optional<FileFailure> WriteFailure() const override { return m_failure; }

    // The report's PDF: A4 at this resolution.
    static constexpr int Resolution = 600;

private:
    std::wstring m_path;
    PdfFileLayout m_layout;
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<PagedDeviceTarget> m_pages;
    bool m_writeLater = false;
    bool m_complete = false;
    std::optional<FileFailure> m_failure;
};

// The file targets of the output-path mode, by the two numbers the printer asks for: (5, 300)
// and (5, 150) PNG pages at that resolution into the list, (0, 0) the report's PDF file,
// base + ".pdf" on A4. Null for any other pair.
std::unique_ptr<PrintTarget> CreateFileTarget(const std::wstring& base, int kind, int dpi,
                                              std::vector<std::wstring>& files);
// The report's PDF file, base + ".pdf" on A4 at PdfFileTarget::Resolution.
std::unique_ptr<PdfFileTarget> CreateReportPdfTarget(const std::wstring& base);

enum class PrintJobEnd {
    Done,
    StartDocFailed,   // the document could not begin, or its page has no size
    NoRenderer,
    PageFailed,       // a page could not begin or end, or the job was stopped
    EndDocFailed,
    WriteFailed,      // a file of the job could not be written (the target's WriteFailure)
};

struct PrintJobPages {
    int copies = 1;
    int firstPage = 1;
    int lastPage = 1;
};

// Starts the document, sizes the renderer to the whole sheet (its resolution a multiple of
// 6), and renders every page from first to last, copy after copy; atBoundary runs before each
// page and after the last, and returning false stops the job there. Anything but Done has
// abandoned the document (Abort); Done has completed it. A page or document end that failed
// for a file the target could not write gives WriteFailed.
PrintJobEnd RunPrintJob(PrintTarget& target, PrintWorker* renderer, const PrintJobPages& pages,
                        const std::function<bool()>& atBoundary = {});
