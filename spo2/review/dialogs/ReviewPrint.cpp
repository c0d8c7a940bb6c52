/*
 * Print and Generate Report run the same job. Renderer and printer arguments are taken from the
 * review, then the current ReportJobFactory makes a ReportWorker renderer and an SmpPrinter that
 * prints it. The current factory is a function-local pointer that starts at a built-in standard
 * factory. ScopedReportJobFactory swaps in another and puts back the previous one on destruction.
 * Print passes no output path and an empty bundler; Generate Report passes the recording's path
 * and the caller's bundler.
 */
#include "spo2/review/dialogs/ReviewPrint.h"

#include "spo2/recording/Spo2Data.h"
#include "spo2/report/ReportFrame.h"
#include "spo2/report/draw/ReportWorker.h"
#include "spo2/review/ReviewCore.h"

#include <utility>

namespace {

// Returns a reference to the pointer itself, so ScopedReportJobFactory can replace it; both
// statics are made on the first call.
ReportJobFactory*& CurrentFactory()
{
    static ReportJobFactory standard;
    static ReportJobFactory* current = &standard;
    return current;
}

bool RunReportJob(const ReviewCore& review, ReviewPages& pages, QWidget* mainWindow, std::wstring outputPath,
                  const PageBundler& bundler)
{
    ReportJobFactory& factory = *CurrentFactory();
    const ReportPrinterArgs printerArgs = MakeReportPrinterArgs(review, pages, mainWindow, std::move(outputPath));
    std::shared_ptr<PrintWorker> renderer = factory.MakeRenderer(MakeReportRendererArgs(review));
    // The renderer is moved into the printer, which holds it from here on.
    const std::unique_ptr<Printer_base> printer = factory.MakePrinter(printerArgs, std::move(renderer), bundler);
    // False when the factory makes no printer; otherwise Print's own result.
    return printer && printer->Print();
}

} // namespace

ReportRendererArgs MakeReportRendererArgs(const ReviewCore& review)
{
    ReportRendererArgs args;
    args.kind = review.GetReportKind();
    args.recording = review.GetRecording();
    args.user = review.UserBlock();
    args.start = review.StartTimeBlock();
    args.span = review.GetTimeWindow();
    args.reference = review.ContentRect();
    args.startSecondOfDay = review.GetStartTimeOfDay();
    // The renderer starts from the horizontal scroll bar's current position.
    args.scrollPosition = review.HorzBar().pos;
    return args;
}

ReportPrinterArgs MakeReportPrinterArgs(const ReviewCore& review, ReviewPages& pages, QWidget* mainWindow,
                                        std::wstring outputPath)
{
    ReportPrinterArgs args;
    args.mainWindow = mainWindow;
    args.pageCount = 1;
    // Only the full study computes a page count, from the recording's sample count; every other
    // kind prints one page.
    if (review.GetReportKind() == ReportFullStudy) {
        args.pageCount = pages.ComputePageCount(static_cast<unsigned>(review.GetSampleCount()));
    }
    args.outputPath = std::move(outputPath);
    return args;
}

std::shared_ptr<PrintWorker> ReportJobFactory::MakeRenderer(const ReportRendererArgs& a)
{
    return std::make_shared<ReportWorker>(a.kind, a.recording, a.user, a.start, a.span, a.reference,
                                          a.startSecondOfDay, a.scrollPosition);
}

std::unique_ptr<Printer_base> ReportJobFactory::MakePrinter(const ReportPrinterArgs& args,
                                                            std::shared_ptr<PrintWorker> renderer,
                                                            const PageBundler& bundler)
{
    auto printer = std::make_unique<SmpPrinter>(args.mainWindow, args.pageCount, std::move(renderer), args.outputPath);
    // The bundler is set even when it is empty, as Print passes it.
    printer->SetPageBundler(bundler);
    return printer;
}

// std::exchange installs the new factory and keeps the old pointer in one step. Only the address
// is kept, so the factory must outlive this object.
ScopedReportJobFactory::ScopedReportJobFactory(ReportJobFactory& factory)
    : m_previous(std::exchange(CurrentFactory(), &factory))
{
}

ScopedReportJobFactory::~ScopedReportJobFactory()
{
    // Restores whichever factory was current at construction, so nested scopes must end in reverse
    // order.
    CurrentFactory() = m_previous;
}

void PrintReview(const ReviewCore& review, ReviewPages& pages, QWidget* mainWindow)
{
    // An empty output path and an empty bundler; the job's result is dropped.
    RunReportJob(review, pages, mainWindow, std::wstring(), {});
}

bool GenerateReviewReport(const ReviewCore& review, ReviewPages& pages, QWidget* mainWindow,
                          const PageBundler& bundler)
{
    // The output path is the loaded recording's path.
    return RunReportJob(review, pages, mainWindow, review.GetPath(), bundler);
}
