// Talvix's ECG report: the whole page (texts, the dot grid, six rows of trace of a 60 s case)
// printed into an A4 PDF at 600 dpi, against the same PDF page with only the two boxes and the
// dot grid. Target: the page within 3 times grid and boxes.
#include "ecg/print/draw/ReportDraw.h"

#include "common/files/Paths.h"
#include "platform/painting/Dc.h"
#include "platform/painting/Fonts.h"

#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Shared by ToPdf, which writes page.pdf here, and main, which must set it before the benchmarks
// run and removes it after.
fs::path& Folder()
{
    static fs::path folder;
    return folder;
}

// Filled once by main before RunSpecifiedBenchmarks; only ReportPageBench reads it, so the
// grid-and-boxes run draws no data.
ReportPageData& Data()
{
    static ReportPageData data;
    return data;
}

// Writes count 16-bit little-endian samples, with one period every 1000 samples: a narrow peak at
// t = 0.3 over a sine of amplitude 15, around 2048. For example, at i = 300 the peak term is 100
// and 15·sin(6) is about −4.19, so v = 2048 + 95 = 2143, which is written as bytes 0x5F, 0x08.
void WriteCase(const fs::path& path, int count)
{
    std::ofstream file(path, std::ios::binary);
    for (int i = 0; i < count; ++i) {
        const double t = (i % 1000) / 1000.0;
        const int v = 2048 + static_cast<int>(100 * std::exp(-std::pow((t - 0.3) / 0.01, 2)) +
                                              15 * std::sin(i * 0.02));
        const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
        file.write(bytes, 2);
    }
}

// Each iteration builds its own writer and painter, so the timed span holds opening the PDF,
// drawing, and finishing the page when they are destroyed at the iteration's end. The zero margins
// make writer.width() and height() the whole A4 page in device pixels at 600 dpi.
void ToPdf(benchmark::State& state, const std::function<void(CDC&, const ReportRect&)>& draw)
{
    const QString pdf = QString::fromStdString((Folder() / "page.pdf").string());
    for (auto _ : state) {
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Portrait);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        // Declared after painter, so it is destroyed first and never outlives the painter it draws
        // through.
        CDC dc(painter);
        draw(dc, ReportRect{0, 0, writer.width(), writer.height()});
    }
}

void ReportPageBench(benchmark::State& state)
{
    ToPdf(state, [](CDC& dc, const ReportRect& page) { DrawReportPage(dc, page, 1.0, Data(), ReportGridStyle::Dots); });
}
// A fixed five iterations: each figure is the mean of five whole PDFs.
BENCHMARK(ReportPageBench)->Name("ReportPage")->Unit(benchmark::kMillisecond)->Iterations(5);

void GridAndBoxesBench(benchmark::State& state)
{
    ToPdf(state, [](CDC& dc, const ReportRect& page) {
        // Uses the same scale of 1.0 that ReportPageBench passes, so the boxes and grid are those
        // of the full page.
        const ReportGeometry g = ComputeReportGeometry(page, 1.0);
        dc.Rectangle(g.traceBox.left, g.traceBox.top, g.traceBox.right, g.traceBox.bottom);
        dc.Rectangle(g.bottomBox.left, g.bottomBox.top, g.bottomBox.right, g.bottomBox.bottom);
        DrawReportGrid(dc, g.traceBox, ReportGridStyle::Dots);
    });
}
BENCHMARK(GridAndBoxesBench)->Name("GridAndBoxes")->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Only sets offscreen when the variable is unset, so a platform chosen in the environment is
    // kept.
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Made before the fonts are registered and before any QPdfWriter or QPainter is used.
    QGuiApplication app(argc, argv);
    RegisterDialogFonts();
    benchmark::Initialize(&argc, argv);
    Folder() = fs::temp_directory_path() / "TalvixReportBench";
    fs::create_directories(Folder());
    WriteCase(Folder() / "ecg1k.dat", 60000);
    Data().ecg1k = HeldFile::OpenRegular(Folder() / "ecg1k.dat");
    Data().patientInfo = L"Name:Li Sex:Male Age:45";
    Data().checkTime = L"2013-05-06 10:20:30";
    Data().diagnosis = L"HR:72  Sinus rhythm";
    Data().doctor = L"Wang";

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double page = reporter.Time("ReportPage");
    const double grid = reporter.Time("GridAndBoxes");
    // The ratio is printed only when both benchmarks ran, for example when a filter skipped
    // neither.
    if (page > 0 && grid > 0) {
        std::printf("\nreport page / grid and boxes, PDF at 600 dpi: %.3f (target at most 3.00)\n", page / grid);
    }
    // Removes the case file and the last page.pdf with the folder.
    fs::remove_all(Folder());
    return 0;
}
