// The review's hot paths on a week of samples with PI (desaturations, pulse rises, stretches
// without values), in a 1920 x 1000 window:
// - opening the file to the first strip chart on screen (load, statistics, layout, the strip
//   chart rendered and copied) in a new view, as the main window makes one for every file it
//   opens, drawing into the page buffer the window keeps: target within 2 x reading it with
//   the recording reader (which validates and analyses it once); also in a view that stays,
//   and in the window's first view, whose first draw makes the page buffer;
// - a page-kind scroll step: the page copied from the buffer at the new position; target
//   under 5 % of a 60 Hz frame;
// - a strip-chart scroll step: the one-hour window moved and redrawn at 1920 pixels; target
//   under 50 % of a 60 Hz frame;
// - the longest recording the programs keep (four weeks with PI, kMostRecordingSamples) opened
//   in a new view to the first strip chart, with "peak_MB", the peak memory of the open above
//   what was in use before.
// Ratios are of CPU time: the machine may be shared.
#include "MedianReporter.h"
#include "PeakMemory.h"

#include "common/files/FileHandle.h"
#include "common/files/Paths.h"
#include "common/files/RecordFile.h"
#include "spo2/recording/ReadFile.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/ReportState.h"
#include "spo2/review/ReviewCore.h"
#include "spo2/review/ReviewPageSet.h"
#include "tests/spo2/review/FakeReviewHost.h"
#include "tests/spo2/review/ReviewTestFiles.h"
#include "tests/spo2/review/draw/ImageCanvas.h"
#include "tests/support/GuiTestApp.h"
#include "tests/support/LongRecording.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int WeekHours = 7 * 24;
constexpr int WindowWidth = 1920;
constexpr int WindowHeight = 1000;
constexpr double FrameMs = 1000.0 / 60.0;

std::wstring& RecordingPath()
{
    static std::wstring path;
    return path;
}

std::wstring& LongestPath()
{
    static std::wstring path;
    return path;
}

void ReadAndAnalyse(benchmark::State& state)
{
    for (auto _ : state) {
        const FileHandle file = OpenFileHandle(RecordingPath(), L"rb");
        CReadFile reader;
        const bool read = ReadRecording(reader, file.get());
        const std::shared_ptr<SpO2Data> data = reader.GetData();
        if (!read || !data || data->GetSampleCount() != WeekHours * 3600u || data->GetSpO2Events().empty()) {
            state.SkipWithError("the recording did not load");
            break;
        }
        benchmark::DoNotOptimize(data->GetSpO2Events().size());
    }
}

// The view stands in the main window already (its window, pages and core are there); the
// file is opened in it and the strip chart shown.
void OpenToFirstStripChart(benchmark::State& state)
{
    FakeReviewHost user;
    ReviewPageSet pages;
    ImageCanvas canvas(pages, WindowWidth, WindowHeight);
    ReviewCore review(pages, canvas, &user);
    canvas.Bind(review);
    for (auto _ : state) {
        if (!review.LoadRecording(RecordingPath())) {
            state.SkipWithError("the recording did not load");
            break;
        }
        review.SetReportKind(ReportStripChart);
        review.RefreshReport();
        benchmark::DoNotOptimize(canvas.Window().constBits());
    }
}

// A view made just before: with the page buffer the window keeps (an earlier view drew into
// it), or (the window's first view) with none yet, so that its first draw makes it.
void OpenInNewView(benchmark::State& state, bool keptBuffer)
{
    static const std::shared_ptr<ReviewPageBuffer> kept = std::make_shared<ReviewPageBuffer>();
    struct View {
        explicit View(std::shared_ptr<ReviewPageBuffer> buffer)
            : canvas(pages, WindowWidth, WindowHeight, 1920, std::move(buffer)), review(pages, canvas, &user)
        {
            canvas.Bind(review);
        }
        bool Open()
        {
            if (!review.LoadRecording(RecordingPath()))
                return false;
            review.SetReportKind(ReportStripChart);
            review.RefreshReport();
            benchmark::DoNotOptimize(canvas.Window().constBits());
            return true;
        }
        FakeReviewHost user;
        ReviewPageSet pages;
        ImageCanvas canvas;
        ReviewCore review;
    };
    if (keptBuffer && !kept->Buffer())
        View(kept).Open();
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<View>(keptBuffer ? kept : std::make_shared<ReviewPageBuffer>());
        state.ResumeTiming();
        if (!view->Open()) {
            state.SkipWithError("the recording did not load");
            break;
        }
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}

void OpenInANewView(benchmark::State& state)
{
    OpenInNewView(state, true);
}

void OpenInTheWindowsFirstView(benchmark::State& state)
{
    OpenInNewView(state, false);
}

void OpenTheLongestRecording(benchmark::State& state)
{
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto user = std::make_unique<FakeReviewHost>();
        auto pages = std::make_unique<ReviewPageSet>();
        auto canvas = std::make_unique<ImageCanvas>(*pages, WindowWidth, WindowHeight);
        auto review = std::make_unique<ReviewCore>(*pages, *canvas, user.get());
        canvas->Bind(*review);
        const double before = PeakMemory::CurrentMb();
        PeakMemory::Reset();
        state.ResumeTiming();
        if (!review->LoadRecording(LongestPath())) {
            state.SkipWithError("the recording did not load");
            break;
        }
        review->SetReportKind(ReportStripChart);
        review->RefreshReport();
        benchmark::DoNotOptimize(canvas->Window().constBits());
        state.PauseTiming();
        peak = std::max(peak, PeakMemory::PeakMb() - before);
        review.reset();
        canvas.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
}

// A review open on a kind, in its window.
struct OpenReview {
    explicit OpenReview(int kind)
    {
        canvas.Bind(review);
        review.LoadRecording(RecordingPath());
        review.SetReportKind(kind);
        review.RefreshReport();
        review.OnSize(WindowWidth, WindowHeight);
    }
    FakeReviewHost user;
    ReviewPageSet pages;
    ImageCanvas canvas{pages, WindowWidth, WindowHeight};
    ReviewCore review{pages, canvas, &user};
};

void PageKindScrollStep(benchmark::State& state)
{
    OpenReview open(ReportOximetry);
    bool down = true;
    for (auto _ : state) {
        open.review.OnVScroll(down ? SB_LINEDOWN : SB_LINEUP, 0);
        down = !down;
        benchmark::DoNotOptimize(open.canvas.Window().constBits());
    }
    if (open.canvas.redraws != 1)
        state.SkipWithError("a scroll step rendered the page again");
}

void StripChartScrollStep(benchmark::State& state)
{
    OpenReview open(ReportStripChart);
    open.review.OnHScroll(SB_THUMBTRACK, 3 * 86400);
    bool right = true;
    for (auto _ : state) {
        open.review.OnHScroll(right ? SB_LINEDOWN : SB_LINEUP, 0);
        right = !right;
        benchmark::DoNotOptimize(open.canvas.Window().constBits());
    }
    state.counters["window s"] = open.review.GetTimeWindow();
}

BENCHMARK(ReadAndAnalyse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenToFirstStripChart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenInANewView)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenInTheWindowsFirstView)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenTheLongestRecording)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PageKindScrollStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StripChartScrollStep)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    GuiTestApp();
    ResetReportState();
    ReviewProgramFolder folder(L"[Display Setting]\r\nHour=1\r\nMinute=0\r\n");
    {
        LongRecordingOptions week;
        week.seconds = WeekHours * 3600;
        week.withPI = true;
        week.pulseRiseEvery = 1800;
        week.start = SpO2DateTime(2024, 1, 1, 21, 0, 0);
        RecordingPath() = folder.Write("week.SpO2", LongRecordingBytes(week));
        LongRecordingOptions longest = week;
        longest.seconds = kMostRecordingSamples;
        LongestPath() = folder.Write("longest.SpO2", LongRecordingBytes(longest));
    }

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double baseline = reporter.CpuTime("ReadAndAnalyse");
    const double fresh = reporter.CpuTime("OpenInANewView");
    const double open = reporter.CpuTime("OpenToFirstStripChart");
    const double first = reporter.CpuTime("OpenInTheWindowsFirstView");
    const double blit = reporter.Time("PageKindScrollStep");
    const double strip = reporter.Time("StripChartScrollStep");
    if (baseline > 0 && fresh > 0 && open > 0 && first > 0 && blit > 0 && strip > 0) {
        std::printf("\nCPU time; reading and analysing the week once: %.3f ms\n"
                    "open to the first strip chart in a new view (the window's page buffer): %.3f ms, %.2f x; target 2 x\n"
                    "the same in a view that stays: %.3f ms, %.2f x\n"
                    "the same in the window's first view (its first draw makes the buffer): %.3f ms, %.2f x\n"
                    "page-kind scroll step (copy): %.3f ms, %.1f %% of a 60 Hz frame; target under 5 %%\n"
                    "strip-chart scroll step (one hour at 1920 px redrawn): %.3f ms, %.1f %% of a frame; target under 50 %%\n",
                    baseline, fresh, fresh / baseline, open, open / baseline, first, first / baseline, blit, 100 * blit / FrameMs,
                    strip, 100 * strip / FrameMs);
    }
    return 0;
}
