// Printing the generated 24-hour full study (with PI, events, missing runs) into a PDF
// through the printer: the print dialog answered as a person printing every page into a
// file, the abort box, the job's page loop with the window messages at each boundary. Beside
// it, in the same run, the renderer drawing the same pages on a bare QPdfWriter of the same
// page and resolution. Target: the printer within 1.2 times the bare writer.
#include "spo2/report/dialogs/SmpPrinter.h"

#include "platform/dialogs/PrintDialog.h"
#include "platform/painting/Dc.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/ReportFrame.h"
#include "spo2/report/draw/ReportWorker.h"

#include "bench/MedianReporter.h"
#include "bench/ReportNight.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

std::shared_ptr<const SpO2Data>& Night()
{
    static std::shared_ptr<const SpO2Data> data;
    return data;
}

std::filesystem::path& Folder()
{
    static std::filesystem::path folder;
    return folder;
}

int& PageCount()
{
    static int pages = 0;
    return pages;
}

std::shared_ptr<ReportWorker> Renderer()
{
    SpO2UserInfo user;
    user.SetName(std::wstring(L"Benchmark"));
    return std::make_shared<ReportWorker>(ReportFullStudy, Night(), user, SpO2DateTime{2024, 1, 1, 0, 0, 0}, 3600,
                                          RECT{40, 20, 768, 1086}, 0, 0);
}

void PrinterPdf(benchmark::State& state)
{
    const std::filesystem::path pdf = Folder() / "printer.pdf";
    const ScopedPrintDialogResponder responder([&](QPrintDialog&, QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        return true;
    });
    for (auto _ : state) {
        SmpPrinter printer(nullptr, PageCount(), Renderer(), L"");
        if (!printer.Print()) {
            state.SkipWithError("the printer failed");
            break;
        }
    }
    state.counters["pages"] = PageCount();
    state.counters["PDF bytes"] = static_cast<double>(std::filesystem::file_size(pdf));
}

void BarePdfWriter(benchmark::State& state)
{
    const std::filesystem::path pdf = Folder() / "bare.pdf";
    // The printer's PDF: high resolution, A4, the whole sheet.
    const int resolution = QPrinter(QPrinter::HighResolution).resolution();
    for (auto _ : state) {
        QPdfWriter writer(QString::fromStdString(pdf.string()));
        writer.setResolution(resolution);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        CDC dc(painter);
        const std::shared_ptr<ReportWorker> renderer = Renderer();
        renderer->SetPageMetrics(writer.width(), writer.height(), resolution, resolution);
        for (int page = 1; page <= PageCount(); ++page) {
            if (page > 1) {
                writer.newPage();
            }
            renderer->RenderPage(dc, page);
        }
    }
    state.counters["resolution"] = resolution;
}

BENCHMARK(PrinterPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BarePdfWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Night() = MakeReportNight();
    Folder() = std::filesystem::temp_directory_path() / "PrintBench";
    std::filesystem::create_directories(Folder());
    PageCount() = FullStudyPageCount(*Renderer(), 9921, 14031, 1200); // the printer's page

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double printer = reporter.Time("PrinterPdf");
    const double bare = reporter.Time("BarePdfWriter");
    if (printer > 0 && bare > 0) {
        std::printf("\n%d pages; printer / bare PDF writer: %.3f (target at most 1.20)\n", PageCount(),
                    printer / bare);
    }
    std::filesystem::remove_all(Folder());
    return 0;
}
