// The print dialog of the programs: Qt's print dialog over a printer that lays pages out on
// the whole sheet, offering a page range within 1 .. the page count and a number of copies.
// The caller prints the copies itself, so the printer handed back is set to one copy. Tests
// install a scripted responder in place of a person (to print into a PDF file, say).
#pragma once

#include <QPrinter>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QBuffer;
class QPdfWriter;
class QPrintDialog;
class QWidget;

struct PrintDialogRequest {
    QWidget* owner = nullptr;
    int pageCount = 1;    // the range offered is 1 .. pageCount (at least 1)
    int copies = 1;       // the number shown at first
    // Qt's "Print to File (PDF)" entry among the printers. It stands where a PDF printer
    // stands on other desktops: without it a machine without printers cannot print at all.
    bool printToFile = true;
    QString documentName;  // the job's name, and the file name the dialog offers for a PDF
    QString outputFile;    // when given, the dialog starts on printing into this PDF file
};

struct PrintDialogChoice {
    std::unique_ptr<QPrinter> printer;   // set to one copy, full page
    int copies = 1;
    int fromPage = 1;
    int toPage = 1;
};

// Runs the dialog modally; nothing when it is cancelled.
std::optional<PrintDialogChoice> ShowPrintDialog(const PrintDialogRequest& request);

// The dialog as ShowPrintDialog shows it, over the printer (built, not shown).
std::unique_ptr<QPrintDialog> BuildPrintDialog(const PrintDialogRequest& request, QPrinter& printer);
// A printer as the dialog starts from: high resolution, full page, one copy.
std::unique_ptr<QPrinter> MakeFullPagePrinter();

// Whether the printer writes a file (Qt's "Print to File") rather than to a printer queue.
bool PrintsToFile(const QPrinter& printer);

// Why the print system turned down the job a printer queue was handed last on this thread.
// Qt's printer hands its job to the print system (CUPS) as its painter ends and reports no
// refusal, not even a print service that has gone: ask right after that end, before anything
// else here talks to the print system. Nothing when the system took the job, or when the
// printer writes a file.
struct PrintJobRefusal {
    // The print system's own words ("Destination ... is not accepting jobs."); when its
    // service could not be reached, where it was looked for (a host or a socket).
    QString reason;
    bool serviceGone = false;
};
std::optional<PrintJobRefusal> PrintJobRefused(const QPrinter& printer);

// The PDF a printer that prints to a file would write, made in memory instead: the same page
// layout, resolution, title and creator. Qt's own PDF output reports no failed write, so a
// full disk would leave a cut file that looks printed; the caller writes these bytes whole
// (AtomicFile) and says what failed.
class PdfInMemory {
public:
    explicit PdfInMemory(const QPrinter& printer);
    ~PdfInMemory();
    PdfInMemory(const PdfInMemory&) = delete;
    PdfInMemory& operator=(const PdfInMemory&) = delete;

    // What to paint on.
    QPdfWriter& Device();
    // The document, once the painter on Device() has ended.
    QByteArray Bytes() const;

private:
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
};

// Answers in place of a person: gets the built dialog and its printer (which it may change,
// as a person would through the dialog), returns whether the dialog was accepted.
using PrintDialogResponder = std::function<bool(QPrintDialog&, QPrinter&)>;

// Installs a responder for as long as the object lives; the previous one comes back after.
class ScopedPrintDialogResponder {
public:
    explicit ScopedPrintDialogResponder(PrintDialogResponder responder);
    ~ScopedPrintDialogResponder();
    ScopedPrintDialogResponder(const ScopedPrintDialogResponder&) = delete;
    ScopedPrintDialogResponder& operator=(const ScopedPrintDialogResponder&) = delete;

private:
    PrintDialogResponder m_previous;
};
