// What the review hands to the report renderer and the printer for its Print and Generate
// Report commands, and the factory that makes the two (tests install their own to see the
// arguments and answer for the printer).
#pragma once

#include "common/files/RecordFile.h"
#include "platform/painting/GdiTypes.h"
#include "spo2/report/dialogs/SmpPrinter.h"

#include <memory>
#include <string>

class PrintWorker;
class QWidget;
class ReviewCore;
class ReviewPages;
class SpO2Data;

// The renderer's arguments, in the renderer's order.
struct ReportRendererArgs {
    int kind = 0;
    std::shared_ptr<const SpO2Data> recording;
    SpO2UserInfo user;
    SpO2DateTime start;
    int span = 0;
    RECT reference{};
    int startSecondOfDay = 0;
    int scrollPosition = 0;
};

// The printer's arguments besides the renderer, in the printer's order.
struct ReportPrinterArgs {
    QWidget* mainWindow = nullptr;
    int pageCount = 1;
    std::wstring outputPath;
};

// The review's current report: its kind, recording, blocks, time window, content rectangle,
// start second of the day and horizontal scroll position.
ReportRendererArgs MakeReportRendererArgs(const ReviewCore& review);
// One page, or the full study's page count for the recording (computed on the review's
// page); the output path as given.
ReportPrinterArgs MakeReportPrinterArgs(const ReviewCore& review, ReviewPages& pages, QWidget* mainWindow,
                                        std::wstring outputPath);

class ReportJobFactory {
public:
    virtual ~ReportJobFactory() = default;
    virtual std::shared_ptr<PrintWorker> MakeRenderer(const ReportRendererArgs& args);
    virtual std::unique_ptr<Printer_base> MakePrinter(const ReportPrinterArgs& args,
                                                      std::shared_ptr<PrintWorker> renderer,
                                                      const PageBundler& bundler);
};

// Installs a factory for as long as the object lives; the previous one comes back after.
class ScopedReportJobFactory {
public:
    explicit ScopedReportJobFactory(ReportJobFactory& factory);
    ~ScopedReportJobFactory();
    ScopedReportJobFactory(const ScopedReportJobFactory&) = delete;
    ScopedReportJobFactory& operator=(const ScopedReportJobFactory&) = delete;

private:
    ReportJobFactory* m_previous;
};

// Print: the print dialog and the job onto the chosen printer; its result is not used.
void PrintReview(const ReviewCore& review, ReviewPages& pages, QWidget* mainWindow);
// Generate Report: the report's files beside the loaded recording, the page files joined by
// the bundler; true when they were all written.
bool GenerateReviewReport(const ReviewCore& review, ReviewPages& pages, QWidget* mainWindow,
                          const PageBundler& bundler);
