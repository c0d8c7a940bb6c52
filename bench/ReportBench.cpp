// Printing a 24-hour night (with PI, missing runs, events and excluded ranges) as the full
// study report: three bands, one-hour slices, 12 pages into a 600-dpi PDF. Beside it, in the
// same run, 12 blank pages (the PDF writer's own cost) and the same sample runs as bare
// QPainter polylines under the same clip rectangles (an unclipped stroke takes a different
// path in Qt). Target: the pages within 2 times the bare polylines (CPU time).
#include "spo2/graphs/PrintScale.h"
#include "spo2/graphs/TimeLabels.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/report/FullStudyDisplay.h"
#include "spo2/report/ReportState.h"
#include "spo2/recording/Spo2Data.h"
#include "platform/painting/Dc.h"
#include "tests/support/LongRecording.h"

#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPolygonF>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int NightSeconds = 24 * 3600;
constexpr int SliceSeconds = 3600;
constexpr int Pages = 12;

// The night: dips with SpO2 events every seven minutes, pulse rises every half hour, a
// missing minute every three hours, and two excluded stretches.
std::unique_ptr<SpO2Data> NightRecording()
{
    LongRecordingOptions options;
    options.seconds = NightSeconds;
    options.pulseRiseEvery = 1800;
    options.start = SpO2DateTime{2024, 1, 1, 22, 30, 0};
    const std::vector<SpO2Sample4> samples = GenerateLongSamples(options);
    auto data = std::make_unique<SpO2Data>(samples.data(), static_cast<int>(samples.size()));
    data->AddExcludedRange(5000, 600);
    data->AddExcludedRange(40000, 1200);
    return data;
}

std::unique_ptr<SpO2Data>& Night()
{
    static std::unique_ptr<SpO2Data> data;
    return data;
}

// A 600-dpi A4 page without margins, written into memory.
struct PdfPages {
    explicit PdfPages(QBuffer& buffer) : writer(&buffer)
    {
        writer.setResolution(600);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    }
    QPdfWriter writer;
};

// Where the printer puts the full-study page on a page of W x H device units: below margins
// of W / 15 and H / 20 and the room of the title and user blocks, with the print scale of a
// 1024 x 768 reference page.
RECT PageArea(int width, int height)
{
    const RECT area{width / 15, height / 20, width, height - height / 20};
    const int blocks = (area.bottom - area.top) / 8;
    return RECT{area.left, area.top + blocks, area.right, area.bottom};
}

double PrintScaleFor(int width, int height)
{
    return std::min(width / 1024.0, height / 768.0);
}

// The page set up as the printer sets it up for every page.
void Prepare(CFullStudyDisplay& page, int width, int height)
{
    GetPrintScale() = PrintScaleFor(width, height);
    page.SetStartTime(22 * 3600 + 30 * 60);
    page.Layout(PageArea(width, height), true);
    page.SetDataWindow(Night().get(), SliceSeconds, GetTimeTickStep(SliceSeconds), 0, false);
    page.ComputePageCount(Night()->GetSampleCount());
    page.BuildPageOffsets();
}

void FullStudyPages(benchmark::State& state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            PdfPages pdf(buffer);
            QPainter painter(&pdf.writer);
            CDC dc(painter);
            CFullStudyDisplay page;
            Prepare(page, pdf.writer.width(), pdf.writer.height());
            if (page.GetPageCount() != Pages) {
                state.SkipWithError("the night is not 12 pages");
                break;
            }
            for (int number = 1; number <= Pages; ++number) {
                if (number > 1) {
                    pdf.writer.newPage();
                }
                page.SetCurrentPage(number);
                page.Draw(dc, *Night(), true);
            }
        }
        bytes = buffer.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["PDF bytes"] = static_cast<double>(bytes);
    state.counters["SpO2 events"] = static_cast<double>(Night()->GetSpO2Events().size());
    state.counters["pulse events"] = static_cast<double>(Night()->GetPulseEvents().size());
}

void BlankPages(benchmark::State& state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            PdfPages pdf(buffer);
            QPainter painter(&pdf.writer);
            for (int number = 2; number <= Pages; ++number) {
                pdf.writer.newPage();
            }
        }
        bytes = buffer.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["PDF bytes"] = static_cast<double>(bytes);
}

// One graph of one slice: its plot's clip rectangle on the page, its curve colour and runs.
struct Stroke {
    QRect clip;
    QColor color;
    std::vector<QPolygonF> runs;
};

// The curves the full-study pages draw, taken from the same graphs, in page coordinates.
std::vector<std::vector<Stroke>> CollectStrokes(int width, int height)
{
    CFullStudyDisplay page;
    Prepare(page, width, height);
    std::vector<std::vector<Stroke>> pages(Pages);
    const RECT rects[3] = {page.GetSpO2Rect(), page.GetPulseRect(), page.GetPIRect()};
    const CTrendGraph* graphs[3] = {&page.GetSpO2Graph(), &page.GetPulseGraph(), &page.GetPIGraph()};
    const QColor colors[3] = {QColor(0, 0, 255), QColor(0, 128, 0), QColor(200, 0, 128)};
    const int slices = page.GetSlicesPerPage();
    for (int p = 0; p < Pages; ++p) {
        for (int s = 0; s < slices; ++s) {
            const int start = page.GetPageStarts()[static_cast<size_t>(p)] + s * SliceSeconds;
            if (start >= static_cast<int>(Night()->GetSampleCount())) {
                break;
            }
            page.SetDataWindow(Night().get(), SliceSeconds, GetTimeTickStep(SliceSeconds), start, true);
            for (int band = 0; band < 3; ++band) {
                const CTrendGraph& graph = *graphs[band];
                const int left = rects[band].left;
                const int top = rects[band].top + s * page.GetSliceHeight();
                Stroke stroke;
                stroke.clip = QRect(left + graph.GetLeftMargin(), top + graph.GetTopMargin(),
                                    graph.GetRightEdge() - graph.GetLeftMargin(),
                                    graph.GetBottomEdge() - graph.GetTopMargin());
                stroke.color = colors[band];
                for (const std::vector<PointF>& run : graph.GetCurveRuns()) {
                    QPolygonF polygon;
                    polygon.reserve(static_cast<qsizetype>(run.size()));
                    for (const PointF& point : run) {
                        polygon.append(QPointF(point.X + left, point.Y + top));
                    }
                    stroke.runs.push_back(std::move(polygon));
                }
                pages[static_cast<size_t>(p)].push_back(std::move(stroke));
            }
        }
    }
    return pages;
}

void BarePolylines(benchmark::State& state)
{
    std::vector<std::vector<Stroke>> pages;
    {
        QBuffer probe;
        probe.open(QIODevice::WriteOnly);
        PdfPages pdf(probe);
        pages = CollectStrokes(pdf.writer.width(), pdf.writer.height());
    }
    const int width = static_cast<int>(GetPrintScale());
    qint64 bytes = 0;
    size_t points = 0;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        points = 0;
        {
            PdfPages pdf(buffer);
            QPainter painter(&pdf.writer);
            for (size_t p = 0; p < pages.size(); ++p) {
                if (p > 0) {
                    pdf.writer.newPage();
                }
                for (const Stroke& stroke : pages[p]) {
                    QPen pen(stroke.color, width);
                    pen.setCapStyle(Qt::FlatCap);
                    painter.setPen(pen);
                    painter.setClipRect(stroke.clip);
                    for (const QPolygonF& run : stroke.runs) {
                        painter.drawPolyline(run);
                        points += static_cast<size_t>(run.size());
                    }
                }
                painter.setClipping(false);
            }
        }
        bytes = buffer.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["PDF bytes"] = static_cast<double>(bytes);
    state.counters["points"] = static_cast<double>(points);
}

BENCHMARK(FullStudyPages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BlankPages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BarePolylines)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ResetReportState();
    Night() = NightRecording();
    SetShowSpO2Trend(true);
    SetShowPulseTrend(true);
    SetShowPITrend(true);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double pages = reporter.CpuTime("FullStudyPages");
    const double blank = reporter.CpuTime("BlankPages");
    const double bare = reporter.CpuTime("BarePolylines");
    if (pages > 0 && blank > 0 && bare > 0) {
        std::printf("\nCPU time; full study / blank pages:     %.2f\n", pages / blank);
        std::printf("full study / bare polylines:  %.2f (target at most 2.00; real time %.2f)\n", pages / bare,
                    reporter.Time("FullStudyPages") / reporter.Time("BarePolylines"));
    }
    return 0;
}
