#include "platform/dialogs/PrintDialog.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QPrintDialog>

#include <cups/cups.h>

#include <algorithm>

namespace {

PrintDialogResponder& Responder()
{
    static PrintDialogResponder responder;
    return responder;
}

// Whether the print service answers a new connection now. It is asked only after a failure,
// so the wait on a server that does not answer is bounded.
bool PrintServiceAnswers()
{
    constexpr int kConnectMs = 5000;
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr);
    if (!http) {
        return false;
    }
    httpClose(http);
    return true;
}

} // namespace

std::unique_ptr<QPrinter> MakeFullPagePrinter()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setFullPage(true);
    printer->setCopyCount(1);
    return printer;
}

std::unique_ptr<QPrintDialog> BuildPrintDialog(const PrintDialogRequest& request, QPrinter& printer)
{
    const int pages = std::max(request.pageCount, 1);
    printer.setCopyCount(std::max(request.copies, 1));
    printer.setFromTo(1, pages);
    printer.setPrintRange(QPrinter::AllPages);
    auto dialog = std::make_unique<QPrintDialog>(&printer, request.owner);
    dialog->setMinMax(1, pages);
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintPageRange;
    if (request.printToFile) {
        options |= QAbstractPrintDialog::PrintToFile;
    }
    dialog->setOptions(options);
    return dialog;
}

std::optional<PrintDialogChoice> ShowPrintDialog(const PrintDialogRequest& request)
{
    std::unique_ptr<QPrinter> printer = MakeFullPagePrinter();
    if (!request.documentName.isEmpty()) {
        printer->setDocName(request.documentName);
    }
    if (!request.outputFile.isEmpty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(request.outputFile);
    }
    std::unique_ptr<QPrintDialog> dialog = BuildPrintDialog(request, *printer);
    const bool accepted = Responder() ? Responder()(*dialog, *printer) : dialog->exec() == QDialog::Accepted;
    dialog.reset();
    if (!accepted) {
        return std::nullopt;
    }
    const int pages = std::max(request.pageCount, 1);
    PrintDialogChoice choice;
    choice.copies = std::max(printer->copyCount(), 1);
    // Whichever range the printer holds, only pages 1 .. pageCount exist.
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        choice.fromPage = std::clamp(printer->fromPage(), 1, pages);
        choice.toPage = std::clamp(printer->toPage() > 0 ? printer->toPage() : pages, choice.fromPage, pages);
    } else {
        choice.fromPage = 1;
        choice.toPage = pages;
    }
    // The caller prints every copy; the printer's own count would multiply them.
    printer->setCopyCount(1);
    choice.printer = std::move(printer);
    return choice;
}

bool PrintsToFile(const QPrinter& printer)
{
    // A native printer given a file name writes its PDF there too.
    return !printer.outputFileName().isEmpty();
}

std::optional<PrintJobRefusal> PrintJobRefused(const QPrinter& printer)
{
    if (printer.outputFormat() != QPrinter::NativeFormat || PrintsToFile(printer)) {
        return std::nullopt;
    }
    // libcups keeps the outcome of its last request per thread: here the job's submission.
    const ipp_status_t status = cupsLastError();
    if (status < IPP_STATUS_ERROR_BAD_REQUEST) {
        return std::nullopt;
    }
    PrintJobRefusal refusal;
    refusal.reason = QString::fromUtf8(cupsLastErrorString());
    // A service that has gone leaves words about a lost connection, or none that help
    // (an errno of whatever ran last): where it was looked for says more.
    if (status >= IPP_STATUS_ERROR_INTERNAL && !PrintServiceAnswers()) {
        refusal.serviceGone = true;
        refusal.reason = QString::fromUtf8(cupsServer());
    }
    if (refusal.reason.isEmpty()) {
        refusal.reason = QString::fromUtf8(ippErrorString(status));
    }
    return refusal;
}

PdfInMemory::PdfInMemory(const QPrinter& printer) : m_buffer(std::make_unique<QBuffer>())
{
    m_buffer->open(QIODevice::WriteOnly);
    m_writer = std::make_unique<QPdfWriter>(m_buffer.get());
    m_writer->setResolution(printer.resolution());
    m_writer->setPageLayout(printer.pageLayout());
    m_writer->setPdfVersion(printer.pdfVersion());
    m_writer->setTitle(printer.docName());
    m_writer->setCreator(printer.creator());
}

PdfInMemory::~PdfInMemory() = default;

QPdfWriter& PdfInMemory::Device()
{
    return *m_writer;
}

QByteArray PdfInMemory::Bytes() const
{
    return m_buffer->data();
}

ScopedPrintDialogResponder::ScopedPrintDialogResponder(PrintDialogResponder responder)
    : m_previous(std::exchange(Responder(), std::move(responder)))
{
}

ScopedPrintDialogResponder::~ScopedPrintDialogResponder()
{
    Responder() = std::move(m_previous);
}
