// The drawing of the live view and of the review at their sizes (the counter "frame%" is the
// share of a 60 Hz frame, 16.7 ms, that one iteration takes):
// - one live sweep sample (AddSample and the blit into the 700 x 450 panel): target under
//   1 % of a 60 Hz frame (167 us); a full Redraw under 10 % (1.67 ms);
// - the live view's two one-hour trend graphs (550 x 144) sized, rebuilt and drawn: under
//   25 % of a frame (4.17 ms);
// - a seven-day graph (604,800 samples shaped like a real recording, with missing runs,
//   events and excluded ranges) at 2,000 x 400, anti-aliased and not: RebuildCurve plus
//   Draw within 3 times a bare QPainter stroke of the same point runs, a repeated Draw
//   within 1.5 times. The counter "kept" is the share of samples ReduceCollinear keeps.
#include "spo2/graphs/TrendGraph.h"
#include "spo2/graphs/draw/SweepWaveGraph.h"

#include "bench/RunBenchmarks.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int WeekSamples = 7 * 24 * 3600;

bool IsSpO2(int value)
{
    return value >= 0 && value <= 100;
}

bool IsPulse(int value)
{
    return value >= 0 && value <= 254;
}

struct Recording {
    std::vector<int> spo2;
    std::vector<int> pulse;
    std::map<int, int> events;
    std::map<int, int> excluded;
};

// A plausible week of 1 Hz oximeter output: SpO2 drifts by 1 about every fifth second around
// 95, a 30-second desaturation every 7 minutes (each one an event), a missing minute every
// 3 hours and a few seconds of dropout every 20 minutes; an excluded half hour every night.
const Recording& Week()
{
    static const Recording week = [] {
        Recording r;
        r.spo2.resize(WeekSamples);
        r.pulse.resize(WeekSamples);
        uint32_t seed = 12345;
        auto random = [&seed](uint32_t range) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % range;
        };
        int drift = 0;
        int pulse = 70;
        for (int i = 0; i < WeekSamples; ++i) {
            if (random(5) == 0) {
                drift += drift > 0 ? -1 : drift < 0 ? 1 : static_cast<int>(random(3)) - 1;
            }
            if (random(3) == 0) {
                pulse += pulse > 75 ? -1 : pulse < 65 ? 1 : static_cast<int>(random(3)) - 1;
            }
            int spo2 = 95 + drift;
            const int inDip = i % 420;
            if (inDip < 30) {
                spo2 -= inDip / 3;
            }
            if (inDip == 0) {
                r.events[i] = 30;
            }
            int beat = pulse;
            if (i % 10800 < 60 || i % 1200 < 3) {
                spo2 = 127;
                beat = 255;
            }
            r.spo2[static_cast<size_t>(i)] = spo2;
            r.pulse[static_cast<size_t>(i)] = beat;
        }
        for (int day = 0; day < 7; ++day) {
            r.excluded[day * 86400 + 3 * 3600] = 1800;
        }
        return r;
    }();
    return week;
}

std::unique_ptr<CTrendGraph> WeekGraph(bool antiAlias)
{
    const Recording& week = Week();
    auto graph = std::make_unique<CTrendGraph>(SIZE{1, 1}, 0, 3600, 300, 100, 70, 10, IsSpO2);
    graph->SetTimeWindow(0, WeekSamples, 86400);
    graph->ClearData();
    for (const int v : week.spo2) {
        graph->PushSample(v);
    }
    graph->SetEvents(week.events);
    graph->SetExcludedRanges(week.excluded);
    graph->SetAntiAlias(antiAlias);
    graph->SetAxisCaption(L"SpO2", L"%", false);
    graph->SetSize(2000, 400, false);
    return graph;
}

QImage& Target(int width, int height)
{
    static QImage image;
    if (image.width() != width || image.height() != height) {
        image = QImage(width, height, QImage::Format_RGB32);
    }
    image.fill(Qt::white);
    return image;
}

void BM_SweepSample(benchmark::State& state)
{
    QImage& panel = Target(700, 450);
    QPainter painter(&panel);
    CDC dc(painter);
    CSweepWaveGraph sweep(465, 125, 300, -2, 130, &dc, 1);
    sweep.SetChannelColor(RGB(255, 255, 0), 0);
    int i = 0;
    for (auto _ : state) {
        sweep.AddSample(64 + static_cast<int>(50 * std::sin(i++ / 9.0)), 0);
        sweep.Blit(&dc, 5, 313);
    }
    state.counters["frame%"] = benchmark::Counter(static_cast<double>(state.iterations()) / 6000.0,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SweepSample);

void BM_SweepRedraw(benchmark::State& state)
{
    QImage& panel = Target(700, 450);
    QPainter painter(&panel);
    CDC dc(painter);
    CSweepWaveGraph sweep(465, 125, 300, -2, 130, &dc, 1);
    for (int i = 0; i < 450; ++i) {
        sweep.AddSample(64 + static_cast<int>(50 * std::sin(i / 9.0)), 0);
    }
    for (auto _ : state) {
        sweep.Redraw();
        sweep.Blit(&dc, 5, 313);
    }
    state.counters["frame%"] = benchmark::Counter(static_cast<double>(state.iterations()) / 6000.0,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SweepRedraw);

// What the live view does on each refresh: both hour windows set, filled from the trend
// rings, sized and drawn into the panel.
void BM_LiveTrendPair(benchmark::State& state)
{
    const Recording& week = Week();
    QImage& panel = Target(700, 450);
    QPainter painter(&panel);
    CDC dc(painter);
    CTrendGraph spo2(SIZE{1, 1}, 0, 3600, 300, 100, 70, 10, IsSpO2);
    CTrendGraph pr(SIZE{1, 1}, 0, 3600, 300, 120, 30, 20, IsPulse);
    for (CTrendGraph* graph : {&spo2, &pr}) {
        graph->SetColors(RGB(128, 128, 128), RGB(0, 225, 255), RGB(0, 0, 0), RGB(80, 80, 80));
        graph->SetAntiAlias(state.range(0) != 0);
    }
    spo2.SetAxisCaption(L"SpO2", L"%", false);
    pr.SetAxisCaption(L"PR", L"bpm", false);
    for (auto _ : state) {
        spo2.SetTimeWindow(0, 3600, 300);
        pr.SetTimeWindow(0, 3600, 300);
        spo2.ClearData();
        pr.ClearData();
        for (int i = 0; i < 3600; ++i) {
            spo2.PushSample(week.spo2[static_cast<size_t>(i)]);
            pr.PushSample(week.pulse[static_cast<size_t>(i)]);
        }
        spo2.SetSize(550, 144, false);
        spo2.Draw(&dc, RECT{0, 5, 550, 149}, false, false, false);
        pr.SetSize(550, 144, false);
        pr.Draw(&dc, RECT{0, 159, 550, 303}, false, false, false);
    }
    state.counters["frame%"] = benchmark::Counter(static_cast<double>(state.iterations()) / 6000.0,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LiveTrendPair)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WeekRebuildAndDraw(benchmark::State& state)
{
    const auto graph = WeekGraph(state.range(0) != 0);
    QImage& image = Target(2000, 400);
    QPainter painter(&image);
    CDC dc(painter);
    for (auto _ : state) {
        graph->RebuildCurve();
        graph->Draw(&dc, RECT{0, 0, 2000, 400}, true, true, false);
    }
    size_t kept = 0;
    for (const auto& run : graph->GetCurveRuns()) {
        kept += run.size();
    }
    state.counters["kept"] = static_cast<double>(kept) / WeekSamples;
    state.counters["runs"] = static_cast<double>(graph->GetCurveRuns().size());
}
BENCHMARK(BM_WeekRebuildAndDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WeekDraw(benchmark::State& state)
{
    const auto graph = WeekGraph(state.range(0) != 0);
    QImage& image = Target(2000, 400);
    QPainter painter(&image);
    CDC dc(painter);
    for (auto _ : state) {
        graph->Draw(&dc, RECT{0, 0, 2000, 400}, true, true, false);
    }
}
BENCHMARK(BM_WeekDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference: the same point runs stroked straight with QPainter into an image of the
// same size, one-pixel pen, the same anti-aliasing, clipped to the same plot rectangle (a
// clip sends Qt's stroker down another path, so leaving it out flatters the graph).
void BM_WeekBareStroke(benchmark::State& state)
{
    const auto graph = WeekGraph(state.range(0) != 0);
    std::vector<std::vector<QPointF>> runs;
    for (const auto& run : graph->GetCurveRuns()) {
        std::vector<QPointF>& points = runs.emplace_back();
        for (const PointF& p : run) {
            points.emplace_back(p.X, p.Y);
        }
    }
    const QRect plot(graph->GetLeftMargin(), graph->GetTopMargin(), graph->GetRightEdge() - graph->GetLeftMargin(),
                     graph->GetBottomEdge() - graph->GetTopMargin());
    QImage& image = Target(2000, 400);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setClipRect(plot);
        painter.setRenderHint(QPainter::Antialiasing, state.range(0) != 0);
        QPen pen(Qt::black, 1);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        for (const auto& points : runs) {
            painter.drawPolyline(points.data(), static_cast<int>(points.size()));
        }
    }
}
BENCHMARK(BM_WeekBareStroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
