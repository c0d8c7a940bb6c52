// Printing and previewing the ECG report: the print dialog of the programs picks the
// printer, Qt's print preview shows the page, and one paint slot draws the page into
// whichever printer asks, preview or paper. The owner's window is hidden while the preview
// shows and comes back when it closes.
#pragma once

#include "ecg/print/ReportLayout.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QPaintDevice;
class QPainter;
class QPrinter;
class QPrintPreviewDialog;
class QWidget;
enum class ReportGridStyle;
struct PrintJobRefusal;

// Whether a printer queue is installed. Without one the report still prints, into a PDF file.
bool CanPrint();
// Tests stand in for the installed printers for as long as the object lives.
class ScopedPrintersPresent {
public:
    explicit ScopedPrintersPresent(bool present);
    ~ScopedPrintersPresent();
    ScopedPrintersPresent(const ScopedPrintersPresent&) = delete;
    ScopedPrintersPresent& operator=(const ScopedPrintersPresent&) = delete;

private:
    std::function<bool()> m_previous;
};

// What is said when a job on a printer queue fails, at its start or at its end: the printer
// and the cause (it is not known to the system, or it did not take the job); "no printer"
// for a job that had no printer at all.
std::wstring PrinterFailureText(const std::wstring& printer, bool printerKnown, bool started);
// What is said when the print system turned the job down: the printer and the system's own
// reason, or where its service was looked for when it did not answer.
std::wstring PrintRefusalText(const std::wstring& printer, const PrintJobRefusal& refusal);

// A4, portrait and 600 dpi on this job's printer; the print scale (resolution / 600, 1.0
// when that is not positive).
double PrepareReport(QPrinter& printer);

class CReportPrinter : public QObject {
    Q_OBJECT

public:
    // The report of the page's data, owned by the page's window.
    CReportPrinter(QWidget* owner, ReportPageData data);
    ~CReportPrinter() override;

    // Button 1548: the preview, run modally while the owner's window is hidden.
    void OnPrintPreview();
    // Button 1549: the print dialog (with a PDF file among its printers), the "reporttip"
    // question when the diagnosis does not fit, then the page. False when nothing was printed;
    // a printer or file that failed is said, with the cause.
    bool OnPrintReport();

    // The preview as OnPrintPreview runs it, built and not run (for tests).
    QPrintPreviewDialog* BuildPreview();
    // Print from the preview's toolbar: printed through the print dialog, then the preview
    // closes.
    void PrintFromPreview();

public slots:
    void PaintReport(QPrinter* printer);

private:
    bool DiagnosisFits(QPrinter& printer) const;
    // The report page through the painter, which paints on the device.
    void DrawPage(QPainter& painter, const QPaintDevice& device, ReportGridStyle style) const;
    // The page as a PDF file, written whole or not at all.
    bool PrintIntoFile(QPrinter& printer, QWidget* owner);

    QWidget* m_owner;
    ReportPageData m_data;
    std::unique_ptr<QPrinter> m_previewPrinter;
    QPrintPreviewDialog* m_preview = nullptr;
    double m_dPrintScale = 1.0;
};
