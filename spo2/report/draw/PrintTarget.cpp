#include "spo2/report/draw/PrintTarget.h"

#include "platform/cpu/VectorState.h"
#include "common/files/AtomicFile.h"
#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "platform/painting/Dc.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/report/PrintWorker.h"
#include "spo2/report/draw/PagePng.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPdfWriter>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int A4WidthMm = 210;
constexpr int A4HeightMm = 297;

int MmToPixels(int mm, int dpi)
{
    return static_cast<int>(std::lround(mm * dpi / 25.4));
}

// Writes the bytes over the file; when that failed, the file as the user knows it (or the
// folder on the way to it that was refused) and the system's reason.
std::optional<FileFailure> ReplaceFile(const std::wstring& path, std::string_view bytes)
{
    std::filesystem::path refused;
    if (!AtomicFile::Replace(Paths::Resolve(path), bytes, refused)) {
        const int error = errno;
        return FileFailure{Paths::ToWide(refused), SystemErrorText(error)};
    }
    return std::nullopt;
}

// Writes the bytes whole through the descriptor and closes it; false with errno set.
bool WriteAndClose(int fd, std::string_view bytes)
{
    bool whole = AtomicFile::WriteAll(fd, bytes);
    int error = errno;
    if (::close(fd) != 0 && whole) {
        whole = false;
        error = errno;
    }
    errno = error;
    return whole;
}

// Writes a page whole as a new file of the user's alone in its held folder, not synced: a page
// lives only until its bundle is made. A file of the user's own under the name (as a page an
// earlier run left) goes first, so that it costs no room beside the page; another user's file
// there is replaced in one rename, as a replaced file is, never removed here; a link, folder or
// anything else there is refused and stays. The file written, or the page as the user knows
// it and why.
std::optional<FileFailure> WritePage(const FolderHandle& folder, const std::wstring& path, std::string_view bytes,
                                     std::optional<FileIdentity>& written)
{
    const std::filesystem::path file = Paths::Resolve(path);
    const std::filesystem::path name = file.filename();
    const auto failed = [&file](int error) {
        return std::optional<FileFailure>(FileFailure{Paths::ToWide(file), SystemErrorText(error)});
    };
    int fd = Below::CreateNew(folder, name);
    if (fd < 0 && errno == EEXIST) {
        if (const std::optional<struct stat> old = Below::StatOf(folder, name)) {
            if (!S_ISREG(old->st_mode)) {
                return failed(S_ISLNK(old->st_mode) ? ELOOP : S_ISDIR(old->st_mode) ? EISDIR : EINVAL);
            }
            if (old->st_uid != ::geteuid()) {
                written = Below::WriteThenMove(folder, name, std::span<const std::string_view>(&bytes, 1),
                                               AtomicFile::kNewFileMode, Below::Move::Over, Below::Durable::No);
                return written ? std::nullopt : failed(errno);
            }
            // Only the file looked at: whatever took the name since stays, and the page fails.
            if (!Below::Remove(folder, name, FileIdentity{old->st_dev, old->st_ino}) && errno != ENOENT) {
                return failed(errno);
            }
        }
        fd = Below::CreateNew(folder, name);
    }
    if (fd < 0) {
        return failed(errno);
    }
    written = IdentityOf(fd);
    if (!written) {
        const int error = errno;
        ::close(fd);
        return failed(error);
    }
    if (!WriteAndClose(fd, bytes)) {
        const int error = errno;
        Below::Remove(folder, name, written);
        written.reset();
        return failed(error);
    }
    return std::nullopt;
}

} // namespace

QImage NewPageImage(QSize size, int dpi)
{
    if (size.isEmpty()) {
        return {};
    }
    const qsizetype stride = static_cast<qsizetype>(size.width()) * 4;
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(size.height());
    constexpr size_t kHugePage = 2 * 1024 * 1024;
    void* memory = nullptr;
    if (::posix_memalign(&memory, kHugePage, bytes) != 0) {
        return {};
    }
    // Only a wish: where huge pages are not to be had, small ones serve.
    ::madvise(memory, bytes, MADV_HUGEPAGE);
    QImage image(static_cast<uchar*>(memory), size.width(), size.height(), stride, QImage::Format_RGB32,
                 [](void* image) { std::free(image); }, memory);
    const int dotsPerMetre = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    return image;
}

// ---- PagedDeviceTarget

PagedDeviceTarget::PagedDeviceTarget(QPagedPaintDevice& device, std::function<bool()> abortDevice)
    : m_device(device), m_abortDevice(std::move(abortDevice))
{
}

PagedDeviceTarget::~PagedDeviceTarget()
{
    if (m_painter.isActive()) {
        Abort();
    }
}

bool PagedDeviceTarget::StartDoc()
{
    if (!m_painter.begin(&m_device)) {
        return false;
    }
    m_dc = std::make_unique<CDC>(m_painter);
    m_pagesStarted = 0;
    return true;
}

PrintPageMetrics PagedDeviceTarget::Metrics() const
{
    const QPageLayout layout = m_device.pageLayout();
    const QRectF mm = layout.fullRect(QPageLayout::Millimeter);
    PrintPageMetrics metrics;
    metrics.widthPixels = layout.fullRectPixels(m_device.logicalDpiX()).width();
    metrics.heightPixels = layout.fullRectPixels(m_device.logicalDpiY()).height();
    metrics.widthMm = static_cast<int>(std::lround(mm.width()));
    metrics.heightMm = static_cast<int>(std::lround(mm.height()));
    return metrics;
}

bool PagedDeviceTarget::StartPage()
{
    if (!m_painter.isActive()) {
        return false;
    }
    // The document's start opened its first page; every later page is a new one.
    if (m_pagesStarted > 0 && !m_device.newPage()) {
        return false;
    }
    ++m_pagesStarted;
    m_pageOpen = true;
    return true;
}

CDC& PagedDeviceTarget::Dc()
{
    return *m_dc;
}

bool PagedDeviceTarget::EndPage(int)
{
    const bool open = m_pageOpen;
    m_pageOpen = false;
    return open && m_painter.isActive();
}

bool PagedDeviceTarget::EndDoc()
{
    m_dc.reset();
    return m_painter.end();
}

void PagedDeviceTarget::Abort()
{
    m_dc.reset();
    const bool aborted = m_abortDevice && m_abortDevice();
    if (m_painter.isActive()) {
        if (!aborted && m_abortDevice && m_painter.paintEngine()) {
            // The device could not abandon its job: ending it would send the pages so far
            // to the printer, so the engine is let go without ending.
            m_painter.paintEngine()->setActive(false);
        }
        m_painter.end();
    }
}

// ---- PageImageTarget

PageImageTarget::PageImageTarget(std::wstring base, int dpi, std::vector<std::wstring>& files)
    : m_base(std::move(base)), m_dpi(dpi), m_files(files)
{
}

PageImageTarget::~PageImageTarget()
{
    if (m_painter.isActive() || !m_encoding.empty() || !m_writing.empty()) {
        Abort();
    }
}

void PageImageTarget::WriteAfter(std::shared_future<void> allowed)
{
    m_writeAfter = std::move(allowed);
}

bool PageImageTarget::StartDoc()
{
    m_files.clear();
    m_written.clear();
    m_failure.reset();
    // Every page lies in one folder, held here for all of them.
    Below::Place first = Below::Locate(Paths::Resolve(m_base + L"-1.png"));
    if (!first) {
        const int error = errno;
        m_failure = FileFailure{Paths::ToWide(first.refused), SystemErrorText(error)};
        return false;
    }
    m_folder = std::move(first.folder);
    m_size = QSize(MmToPixels(A4WidthMm, m_dpi), MmToPixels(A4HeightMm, m_dpi));
    return !m_size.isEmpty();
}

PrintPageMetrics PageImageTarget::Metrics() const
{
    return {m_size.width(), m_size.height(), A4WidthMm, A4HeightMm};
}

bool PageImageTarget::StartPage()
{
    // The image of a page encoded already, else a new one (the page before may still be
    // encoded). New memory of a page's size costs the system more to hand out than the page
    // costs to draw.
    if (!m_spare.empty()) {
        m_image = std::move(m_spare.back());
        m_spare.pop_back();
    } else {
        m_image = NewPageImage(m_size, m_dpi);
        if (m_image.isNull()) {
            return false;
        }
    }
    m_image.fill(Qt::white);
    ClearUpperVectorState();
    if (!m_painter.begin(&m_image)) {
        return false;
    }
    m_dc = std::make_unique<CDC>(m_painter);
    return true;
}

CDC& PageImageTarget::Dc()
{
    return *m_dc;
}

bool PageImageTarget::EndPage(int page)
{
    m_dc.reset();
    if (!m_painter.end()) {
        return false;
    }
    std::wstring path = m_base + L"-" + std::to_wstring(page) + L".png";
    std::promise<QImage> encoded;
    std::future<QImage> drawn = encoded.get_future();
    // The page encoded, its image handed back for a page to come, then its file written (once
    // writing is allowed).
    auto job = std::make_shared<std::packaged_task<PageWritten()>>(
        [image = std::move(m_image), path, encoded = std::move(encoded), allowed = m_writeAfter,
         keep = static_cast<bool>(m_sink), folder = m_folder]() mutable {
            QByteArray png = EncodePagePng(image);
            encoded.set_value(std::move(image));
            if (allowed.valid()) {
                allowed.wait();
            }
            if (png.isEmpty()) {
                return PageWritten{FileFailure{Paths::ToWide(Paths::Resolve(path)), GetLngText(STR_PageNotEncoded)}, {}};
            }
            PageWritten written;
            written.failure = WritePage(folder, path, std::string_view(png.constData(), static_cast<size_t>(png.size())),
                                        written.identity);
            if (keep) {
                written.png = std::move(png);
            }
            return written;
        });
    std::future<PageWritten> written = job->get_future();
    try {
        // Every page handed over is waited for (Collect, Abort) before the target goes.
        std::thread([job] { (*job)(); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: here, now.
        (*job)();
    }
    m_image = QImage();
    m_encoding.push_back({std::move(path), std::move(drawn), std::move(written)});
    return Collect(MostPagesWaiting);
}

bool PageImageTarget::Collect(size_t encoding)
{
    const auto ready = [](const auto& future) {
        return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    // Images back from the pages encoded, waiting for the oldest while too many are encoded.
    while (!m_encoding.empty() && (m_encoding.size() > encoding || ready(m_encoding.front().drawn))) {
        PageFile& oldest = m_encoding.front();
        m_spare.push_back(oldest.drawn.get());
        m_writing.push_back(std::move(oldest));
        m_encoding.pop_front();
    }
    // The files written so far, in page order.
    while (!m_failure && !m_writing.empty() && (encoding == 0 || ready(m_writing.front().written))) {
        PageFile& oldest = m_writing.front();
        PageWritten written = oldest.written.get();
        m_failure = std::move(written.failure);
        if (!m_failure) {
            m_written.push_back({std::move(oldest.path), *written.identity});
            if (m_sink) {
                m_sink(written.png.toStdString());
            }
        }
        m_writing.pop_front();
    }
    return !m_failure;
}

bool PageImageTarget::EndDoc()
{
    const bool written = Collect(0);
    // The page images are tens of megabytes each: they go with the document, not with the
    // target (which may be kept for its files).
    m_spare.clear();
    if (!written) {
        return false;
    }
    m_files.clear();
    for (const WrittenFile& file : m_written) {
        m_files.push_back(file.path);
    }
    return true;
}

std::optional<FileFailure> PageImageTarget::MissingFile() const
{
    for (const WrittenFile& file : m_written) {
        const std::filesystem::path path = Paths::Resolve(file.path);
        const std::optional<struct stat> now = Below::StatOf(m_folder, path.filename());
        if (!now || FileIdentity{now->st_dev, now->st_ino} != file.identity) {
            return FileFailure{Paths::ToWide(path), SystemErrorText(now ? ESTALE : errno)};
        }
    }
    return std::nullopt;
}

void PageImageTarget::RemoveFiles()
{
    for (const WrittenFile& file : m_written) {
        Below::Remove(m_folder, Paths::Resolve(file.path).filename(), file.identity);
    }
    m_written.clear();
}

void PageImageTarget::Abort()
{
    m_dc.reset();
    if (m_painter.isActive()) {
        m_painter.end();
    }
    // Every page handed over is written or given up before its file is removed.
    for (std::deque<PageFile>* pages : {&m_encoding, &m_writing}) {
        for (PageFile& page : *pages) {
            const PageWritten written = page.written.get();
            if (written.identity) {
                m_written.push_back({page.path, *written.identity});
            }
        }
        pages->clear();
    }
    m_spare.clear();
    RemoveFiles();
    m_files.clear();
}

// ---- PdfFileTarget

PdfFileTarget::PdfFileTarget(std::wstring path, PdfFileLayout layout)
    : m_path(std::move(path)), m_layout(std::move(layout))
{
}

PdfFileTarget::~PdfFileTarget()
{
    m_pages.reset();
}

bool PdfFileTarget::StartDoc()
{
    m_failure.reset();
    m_complete = false;
    m_buffer = std::make_unique<QBuffer>();
    m_buffer->open(QIODevice::WriteOnly);
    m_writer = std::make_unique<QPdfWriter>(m_buffer.get());
    m_writer->setResolution(m_layout.resolution);
    // The whole sheet is painted on: no margins.
    m_writer->setPageLayout(QPageLayout(m_layout.page.pageSize(), m_layout.page.orientation(), QMarginsF()));
    m_writer->setTitle(m_layout.title);
    m_writer->setCreator(m_layout.creator);
    m_pages = std::make_unique<PagedDeviceTarget>(*m_writer);
    return m_pages->StartDoc();
}

PrintPageMetrics PdfFileTarget::Metrics() const
{
    return m_pages->Metrics();
}

bool PdfFileTarget::StartPage()
{
    return m_pages->StartPage();
}

CDC& PdfFileTarget::Dc()
{
    return m_pages->Dc();
}

bool PdfFileTarget::EndPage(int page)
{
    return m_pages->EndPage(page);
}

bool PdfFileTarget::EndDoc()
{
    if (!m_pages->EndDoc()) {
        return false;
    }
    m_complete = true;
    if (m_writeLater) {
        return true;
    }
    const QByteArray& pdf = m_buffer->data();
    m_failure = ReplaceFile(m_path, std::string_view(pdf.constData(), static_cast<size_t>(pdf.size())));
    return !m_failure;
}

std::string_view PdfFileTarget::Document() const
{
    if (!m_complete) {
        return {};
    }
    const QByteArray& pdf = m_buffer->data();
    return std::string_view(pdf.constData(), static_cast<size_t>(pdf.size()));
}

void PdfFileTarget::Abort()
{
    if (m_pages) {
        m_pages->Abort();
    }
}

std::unique_ptr<PrintTarget> CreateFileTarget(const std::wstring& base, int kind, int dpi,
                                              std::vector<std::wstring>& files)
{
    if (kind == 5 && (dpi == 300 || dpi == 150)) {
        return std::make_unique<PageImageTarget>(base, dpi, files);
    }
    if (kind == 0 && dpi == 0) {
        return CreateReportPdfTarget(base);
    }
    return nullptr;
}

std::unique_ptr<PdfFileTarget> CreateReportPdfTarget(const std::wstring& base)
{
    PdfFileLayout layout;
    layout.page = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    layout.resolution = PdfFileTarget::Resolution;
    layout.creator = QStringLiteral("SpO2");
    return std::make_unique<PdfFileTarget>(base + L".pdf", std::move(layout));
}

// ---- The job

PrintJobEnd RunPrintJob(PrintTarget& target, PrintWorker* renderer, const PrintJobPages& pages,
                        const std::function<bool()>& atBoundary)
{
    // A failure for a file the target could not write is told as such.
    auto abandon = [&](PrintJobEnd end) {
        if (end != PrintJobEnd::NoRenderer && target.WriteFailure()) {
            end = PrintJobEnd::WriteFailed;
        }
        target.Abort();
        return end;
    };
    if (!target.StartDoc()) {
        return abandon(PrintJobEnd::StartDocFailed);
    }
    const PrintPageMetrics m = target.Metrics();
    const int dpiX = PrintDpi(m.widthPixels, m.widthMm);
    const int dpiY = PrintDpi(m.heightPixels, m.heightMm);
    // A sheet of no size has no resolution to lay a page out by.
    if (dpiX <= 0 || dpiY <= 0 || m.widthPixels <= 0 || m.heightPixels <= 0) {
        return abandon(PrintJobEnd::StartDocFailed);
    }
    if (!renderer) {
        return abandon(PrintJobEnd::NoRenderer);
    }
    renderer->SetPageMetrics(m.widthPixels, m.heightPixels, dpiX, dpiY);
    for (int copy = 0; copy < pages.copies; ++copy) {
        for (int page = pages.firstPage; page <= pages.lastPage; ++page) {
            if (atBoundary && !atBoundary()) {
                return abandon(PrintJobEnd::PageFailed);
            }
            if (!target.StartPage()) {
                return abandon(PrintJobEnd::PageFailed);
            }
            renderer->RenderPage(target.Dc(), page);
            if (!target.EndPage(page)) {
                return abandon(PrintJobEnd::PageFailed);
            }
        }
    }
    if (atBoundary && !atBoundary()) {
        return abandon(PrintJobEnd::PageFailed);
    }
    return target.EndDoc() ? PrintJobEnd::Done : abandon(PrintJobEnd::EndDocFailed);
}
