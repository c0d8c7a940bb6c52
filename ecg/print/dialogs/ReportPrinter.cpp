#include "ecg/print/dialogs/ReportPrinter.h"

#include "common/files/AtomicFile.h"
#include "common/files/Log.h"
#include "ecg/print/draw/ReportDraw.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/dialogs/ShellMessageBox.h"
#include "platform/dialogs/PrintDialog.h"
#include "platform/painting/Dc.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QCoreApplication>
#include <QPainter>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QToolBar>

namespace {

std::function<bool()>& PrinterCheck()
{
    static std::function<bool()> check = [] { return !QPrinterInfo::availablePrinterNames().isEmpty(); };
    return check;
}

ReportRect DrawingRect(const QPaintDevice& device)
{
    return {0, 0, device.width(), device.height()};
}

// The job's name: the report's title, fit for a file name.
QString ReportDocumentName()
{
    QString name = QString::fromStdWString(GetLanguageText(L"ECG Report")).trimmed();
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name.isEmpty() ? QStringLiteral("ECG Report") : name;
}

// Where the report goes when no printer queue exists: a PDF file in the user's documents.
QString DefaultPdfFile()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    return QDir(folder).filePath(ReportDocumentName() + QStringLiteral(".pdf"));
}

// A PDF file that could not be written, said with the file and the cause.
void SayFileFailed(QWidget* owner, const QString& file, const std::wstring& cause)
{
    ShellMessageBox(owner, FormatText(GetLanguageText(L"PrintFileFailed"), {file.toStdWString(), cause}),
                    MsgBoxIcon::Exclamation);
}

} // namespace

bool CReportPrinter::DiagnosisFits(QPrinter& printer) const
{
    // Measured before the job starts, so that a No leaves no job behind: the fonts are made
    // in device pixels, so an image of the printer's resolution measures as the printer does.
    QImage probe(1, 1, QImage::Format_RGB32);
    const int dotsPerMeter = qRound(printer.resolution() / 0.0254);
    probe.setDotsPerMeterX(dotsPerMeter);
    probe.setDotsPerMeterY(dotsPerMeter);
    QPainter painter(&probe);
    CDC dc(painter);
    return ::DiagnosisFits(dc, DrawingRect(printer), m_dPrintScale, m_data.diagnosis);
}

std::wstring PrinterFailureText(const std::wstring& printer, bool printerKnown, bool started)
{
    if (printer.empty()) {
        return GetLanguageText(L"IDC_TXT_0007");
    }
    const wchar_t* cause = started || printerKnown ? L"PrinterRefused" : L"PrinterUnavailable";
    return FormatText(GetLanguageText(L"PrintFailed"), {printer, GetLanguageText(cause)});
}

std::wstring PrintRefusalText(const std::wstring& printer, const PrintJobRefusal& refusal)
{
    const std::wstring reason = refusal.reason.toStdWString();
    const std::wstring cause = refusal.serviceGone ? FormatText(GetLanguageText(L"PrintServiceGone"), {reason}) : reason;
    return FormatText(GetLanguageText(L"PrintFailed"), {printer, cause});
}

bool CanPrint()
{
    return PrinterCheck()();
}

ScopedPrintersPresent::ScopedPrintersPresent(bool present) : m_previous(PrinterCheck())
{
    PrinterCheck() = [present] { return present; };
}

ScopedPrintersPresent::~ScopedPrintersPresent()
{
    PrinterCheck() = m_previous;
}

double PrepareReport(QPrinter& printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setResolution(600);
    const int quality = printer.resolution();
    return quality > 0 ? quality / 600.0 : 1.0;
}

CReportPrinter::CReportPrinter(QWidget* owner, ReportPageData data) : QObject(owner), m_owner(owner), m_data(std::move(data))
{
}

CReportPrinter::~CReportPrinter() = default;

void CReportPrinter::PaintReport(QPrinter* printer)
{
    QPainter painter(printer);
    DrawPage(painter, *printer, printer == m_previewPrinter.get() ? ReportGridStyle::Lines : ReportGridStyle::Dots);
}

void CReportPrinter::DrawPage(QPainter& painter, const QPaintDevice& device, ReportGridStyle style) const
{
    CDC dc(painter);
    DrawReportPage(dc, DrawingRect(device), m_dPrintScale, m_data, style);
}

QPrintPreviewDialog* CReportPrinter::BuildPreview()
{
    // Without a printer queue this printer writes PDF, which previews all the same.
    m_previewPrinter = MakeFullPagePrinter();
    m_previewPrinter->setDocName(ReportDocumentName());
    m_dPrintScale = PrepareReport(*m_previewPrinter);
    m_preview = new QPrintPreviewDialog(m_previewPrinter.get(), m_owner ? m_owner->window() : nullptr);
    m_preview->setAttribute(Qt::WA_DeleteOnClose, false);
    m_preview->setWindowTitle(QString::fromStdWString(GetLanguageText(L"Print Preview")));
    connect(m_preview, &QPrintPreviewDialog::paintRequested, this, &CReportPrinter::PaintReport);
    // The toolbar's Print goes through the programs' print dialog, not Qt's own.
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QToolBar* bar : m_preview->findChildren<QToolBar*>()) {
        for (QAction* action : bar->actions()) {
            if (action->text() == printText) {
                action->disconnect(m_preview);
                connect(action, &QAction::triggered, this, &CReportPrinter::PrintFromPreview);
            }
        }
    }
    return m_preview;
}

void CReportPrinter::OnPrintPreview()
{
    QWidget* window = m_owner ? m_owner->window() : nullptr;
    std::unique_ptr<QPrintPreviewDialog> preview(BuildPreview());
    if (window) {
        window->hide();
    }
    preview->showMaximized();
    preview->exec();
    m_preview = nullptr;
    if (window) {
        window->show();
    }
}

void CReportPrinter::PrintFromPreview()
{
    OnPrintReport();
    if (m_preview) {
        m_preview->close();
    }
}

bool CReportPrinter::OnPrintReport()
{
    PrintDialogRequest request;
    request.owner = m_preview ? static_cast<QWidget*>(m_preview) : m_owner;
    // A PDF file is always a printer: offered beside the queues, and chosen at first when
    // there is no queue.
    request.printToFile = true;
    request.documentName = ReportDocumentName();
    if (!CanPrint()) {
        request.outputFile = DefaultPdfFile();
    }
    std::optional<PrintDialogChoice> choice = ShowPrintDialog(request);
    if (!choice || !choice->printer) {
        return false;
    }
    QPrinter& printer = *choice->printer;
    m_dPrintScale = PrepareReport(printer);
    if (!DiagnosisFits(printer)) {
        if (!ShellQuestionBox(request.owner, GetLanguageText(L"reporttip"), GetLanguageText(L"AppName"),
                              MsgBoxIcon::Question)) {
            return false;
        }
    }
    if (PrintsToFile(printer)) {
        return PrintIntoFile(printer, request.owner);
    }
    const QString name = printer.printerName();
    const auto failed = [&](bool started) {
        const bool known = !name.isEmpty() && QPrinterInfo::availablePrinterNames().contains(name);
        ShellMessageBox(request.owner, PrinterFailureText(name.toStdWString(), known, started), MsgBoxIcon::Exclamation);
        return false;
    };
    QPainter painter;
    if (!painter.begin(&printer)) {
        return failed(false);
    }
    DrawPage(painter, printer, ReportGridStyle::Dots);
    if (!painter.end() || printer.printerState() == QPrinter::Error) {
        return failed(true);
    }
    // The job went to the print system as the painter ended: what it said is told.
    if (const std::optional<PrintJobRefusal> refused = PrintJobRefused(printer)) {
        WriteLog(L"The report was not printed on " + name.toStdWString() + L": " + refused->reason.toStdWString());
        ShellMessageBox(request.owner, PrintRefusalText(name.toStdWString(), *refused), MsgBoxIcon::Exclamation);
        return false;
    }
    return true;
}

bool CReportPrinter::PrintIntoFile(QPrinter& printer, QWidget* owner)
{
    // Made whole in memory and then written in one step: a full disk or a folder that cannot
    // be written leaves no cut file, and an older report of that name stays as it was.
    const QString file = printer.outputFileName();
    PdfInMemory pdf(printer);
    QPainter painter;
    if (!painter.begin(&pdf.Device())) {
        SayFileFailed(owner, file, GetLanguageText(L"IDC_TXT_FAIL"));
        return false;
    }
    DrawPage(painter, pdf.Device(), ReportGridStyle::Dots);
    painter.end();
    const QByteArray bytes = pdf.Bytes();
    if (!AtomicFile::Replace(std::filesystem::path(QFile::encodeName(file).toStdString()),
                             std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))) {
        const int error = errno;
        SayFileFailed(owner, file, SystemErrorText(error));
        return false;
    }
    return true;
}
