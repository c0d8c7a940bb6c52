// The trace panel's repaint as the view does it: the grid buffer copied to the work buffer,
// 4 rows of 600 columns read from ecg1k.dat, reduced, drawn through the anti-aliased canvas,
// composed with the DIB draw and SRCAND, the texts, and the copy to the screen. A 60 Hz frame
// is 16.7 ms; the target is a tenth. Then the anti-aliased drawer alone against QPainter's
// anti-aliased polyline of the same 2400 points, each side clearing its work buffer first as
// a trace drawing does (target: within 3x, CPU time).
#include "common/store/CaseStore.h"
#include "ecg/review/AntiAliasLine.h"
#include "ecg/review/EcgFiles.h"
#include "ecg/review/draw/TraceDraw.h"
#include "ecg/shell/draw/BufferDC.h"
#include "tests/ecg/review/EcgStrip.h"

#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "TalvixTraceBench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* const app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

constexpr RECT kTrace{10, 8, 611, 448};

struct CaseFile {
    CaseFile()
    {
        folder = std::filesystem::temp_directory_path() / ("talvix-trace-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        path = folder / "ecg1k.dat";
        WriteEcgSamples(path, DeriveEcg1k(EcgStrip(30)));
    }
    ~CaseFile() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
    std::filesystem::path path;
};

CaseFile& Case()
{
    static CaseFile file;
    return file;
}

// The points the view hands the drawer for 4 rows at 25 mm/s and 10 mm/mV.
std::vector<std::vector<POINT>> RowPoints()
{
    const std::vector<int16_t> k = DeriveEcg1k(EcgStrip(30));
    std::vector<std::vector<POINT>> rows;
    for (int r = 0; r < 4; ++r) {
        std::vector<POINT> row;
        const int y0 = kTrace.top + 10 + (2 * r + 1) * (440 / 4 / 2);
        for (int i = 0; i < 601; ++i) {
            const short v = PickPixelValue(k.data(), r * 6000 + i * 10, 10);
            row.push_back(POINT{kTrace.left + i, y0 - SampleOffset(v, 1.0f)});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void BM_TraceRepaint(benchmark::State& state)
{
    App();
    const HeldFile path = HeldFile::OpenRegular(Case().path);
    CCompatibleDC window;
    CBufferDC grid(&window, &kTrace);
    DrawGrid(&grid, kTrace, CPen(PS_SOLID, 1, kGridMinorColor), CPen(PS_SOLID, 1, kGridMajorColor));
    CBufferDC work(&window, &kTrace);
    auto layer = std::make_unique<CAntiAliasLine>();
    HDRAWDIB dib = DrawDibOpen();
    TracePatient patient{L"Li Wei", L"Male", L"52"};
    const TraceDrawTarget target{kTrace, &patient, layer.get(), &window, dib};
    QImage screen(700, 500, QImage::Format_RGB32);
    for (auto _ : state) {
        work.BitBlt(kTrace.left, kTrace.top, 601, 440, &grid, kTrace.left, kTrace.top, SRCCOPY);
        DrawTrace(&work, target, path, 6000, 1, 1, 4);
        QPainter painter(&screen);
        CDC dc(painter);
        dc.BitBlt(kTrace.left, kTrace.top, 601, 440, &work, kTrace.left, kTrace.top, SRCCOPY);
    }
    DrawDibClose(dib);
}
BENCHMARK(BM_TraceRepaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_AntiAliasLinePolyline(benchmark::State& state)
{
    const auto rows = RowPoints();
    auto layer = std::make_unique<CAntiAliasLine>();
    layer->SetColor(RGB(0, 0, 0));
    for (auto _ : state) {
        layer->Clear();
        for (const auto& row : rows) {
            layer->MoveTo(row[0].x, row[0].y);
            for (const POINT& p : row) {
                layer->LineTo(p.x, p.y);
            }
        }
        benchmark::DoNotOptimize(layer->GetBits());
    }
}
BENCHMARK(BM_AntiAliasLinePolyline)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_QPainterAntiAliasedPolyline(benchmark::State& state)
{
    App();
    const auto rows = RowPoints();
    QImage canvas(1920, 1080, QImage::Format_RGB32);
    std::vector<QPolygon> polygons;
    for (const auto& row : rows) {
        QPolygon polygon;
        for (const POINT& p : row) {
            polygon << QPoint(p.x, p.y);
        }
        polygons.push_back(polygon);
    }
    for (auto _ : state) {
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(Qt::black, 1));
        for (const QPolygon& polygon : polygons) {
            painter.drawPolyline(polygon);
        }
    }
}
BENCHMARK(BM_QPainterAntiAliasedPolyline)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The canvas clear every trace drawing starts with (6.2 MB).
void BM_AntiAliasClear(benchmark::State& state)
{
    auto layer = std::make_unique<CAntiAliasLine>();
    for (auto _ : state) {
        layer->Clear();
        benchmark::DoNotOptimize(layer->GetBits());
    }
}
BENCHMARK(BM_AntiAliasClear)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double repaint = reporter.CpuTime("BM_TraceRepaint");
    const double drawer = reporter.CpuTime("BM_AntiAliasLinePolyline");
    const double qt = reporter.CpuTime("BM_QPainterAntiAliasedPolyline");
    if (repaint > 0 && drawer > 0 && qt > 0) {
        // The repaint is reported in milliseconds, the polylines in microseconds.
        std::printf("\nCPU time; trace repaint: %.3f ms, %.1f %% of a 60 Hz frame (target under 10 %%)\n"
                    "anti-aliased drawer / QPainter, each with its buffer's clear: %.2f x (target within 3 x)\n",
                    repaint, 100 * repaint / (1000.0 / 60.0), drawer / qt);
    }
    return 0;
}
