#include "spo2/report/draw/PrintTarget.h"

#include "platform/cpu/VectorState.h"
#include "common/files/AtomicFile.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "platform/painting/Dc.h"
#include "spo2/report/PrintJob.h"
#include "spo2/report/PrintWorker.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPdfWriter>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

constexpr int A4WidthMm = 210;
constexpr int A4HeightMm = 297;

int MmToPixels(int mm, int dpi)
{
    return static_cast<int>(std::lround(mm * dpi / 25.4));
}

void RemoveFile(const std::wstring& path)
{
    std::error_code error;
    std::filesystem::remove(Paths::Resolve(path), error);
}

} // namespace

// ---- PagedDeviceTarget

PagedDeviceTarget::PagedDeviceTarget(QPagedPaintDevice& device, std::function<bool()> abortDevice,
                                     std::wstring outputFile)
    : m_device(device), m_abortDevice(std::move(abortDevice)), m_outputFile(std::move(outputFile))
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
        if (!aborted && m_abortDevice && m_outputFile.empty() && m_painter.paintEngine()) {
            // The device could not abandon its job: ending it would send the pages so far
            // to the printer, so the engine is let go without ending.
            m_painter.paintEngine()->setActive(false);
        }
        m_painter.end();
    }
    if (!m_outputFile.empty()) {
        RemoveFile(m_outputFile);
    }
}

// ---- PageImageTarget

PageImageTarget::PageImageTarget(std::wstring base, int dpi, std::vector<std::wstring>& files)
    : m_base(std::move(base)), m_dpi(dpi), m_files(files)
{
}

PageImageTarget::~PageImageTarget() = default;

bool PageImageTarget::StartDoc()
{
    m_files.clear();
    m_image = QImage(MmToPixels(A4WidthMm, m_dpi), MmToPixels(A4HeightMm, m_dpi), QImage::Format_RGB32);
    if (m_image.isNull()) {
        return false;
    }
    const int dotsPerMetre = static_cast<int>(std::lround(m_dpi / 0.0254));
    m_image.setDotsPerMeterX(dotsPerMetre);
    m_image.setDotsPerMeterY(dotsPerMetre);
    return true;
}

PrintPageMetrics PageImageTarget::Metrics() const
{
    return {m_image.width(), m_image.height(), A4WidthMm, A4HeightMm};
}

bool PageImageTarget::StartPage()
{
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
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!m_image.save(&buffer, "PNG")) {
        return false;
    }
    const std::wstring path = m_base + L"-" + std::to_wstring(page) + L".png";
    if (!AtomicFile::Replace(Paths::Resolve(path), std::string_view(png.constData(), png.size()))) {
        WriteLog(L"Report page " + path + L" not written: " + SystemErrorText(errno));
        return false;
    }
    m_files.push_back(path);
    return true;
}

bool PageImageTarget::EndDoc()
{
    return true;
}

void PageImageTarget::Abort()
{
    m_dc.reset();
    if (m_painter.isActive()) {
        m_painter.end();
    }
    for (const std::wstring& file : m_files) {
        RemoveFile(file);
    }
    m_files.clear();
}

// ---- PdfFileTarget

PdfFileTarget::PdfFileTarget(std::wstring base) : m_path(std::move(base) + L".pdf") {}

PdfFileTarget::~PdfFileTarget()
{
    m_pages.reset();
}

bool PdfFileTarget::StartDoc()
{
    m_buffer = std::make_unique<QBuffer>();
    m_buffer->open(QIODevice::WriteOnly);
    m_writer = std::make_unique<QPdfWriter>(m_buffer.get());
    m_writer->setResolution(Resolution);
    m_writer->setPageSize(QPageSize(QPageSize::A4));
    m_writer->setPageMargins(QMarginsF(0, 0, 0, 0));
    m_writer->setCreator(QStringLiteral("SpO2"));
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
    const QByteArray& pdf = m_buffer->data();
    if (!AtomicFile::Replace(Paths::Resolve(m_path), std::string_view(pdf.constData(), pdf.size()))) {
        WriteLog(L"Report " + m_path + L" not written: " + SystemErrorText(errno));
        return false;
    }
    return true;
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
        return std::make_unique<PdfFileTarget>(base);
    }
    return nullptr;
}

// ---- The job

PrintJobEnd RunPrintJob(PrintTarget& target, PrintWorker* renderer, const PrintJobPages& pages,
                        const std::function<bool()>& atBoundary)
{
    auto abandon = [&](PrintJobEnd end) {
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
