// The diagnosis export of a week of samples with PI: the document and the picture (the
// oximetry page drawn at page size, the band cut out, JPEG-encoded, both files written),
// against drawing the oximetry page once into the review's page buffer: target within 3 x.
#include "MedianReporter.h"

#include "common/files/Paths.h"
#include "spo2/report/ReportState.h"
#include "spo2/review/ReviewCore.h"
#include "spo2/review/ReviewPageSet.h"
#include "spo2/review/draw/DiagnosisPicture.h"
#include "tests/spo2/review/FakeReviewHost.h"
#include "tests/spo2/review/ReviewTestFiles.h"
#include "tests/spo2/review/draw/ImageCanvas.h"
#include "tests/support/GuiTestApp.h"
#include "tests/support/LongRecording.h"
#include "tests/support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int WindowWidth = 1920;
constexpr int WindowHeight = 1000;

std::wstring& RecordingPath()
{
    static std::wstring path;
    return path;
}

// The review open on the oximetry page of the week, in its window.
struct OpenReview {
    OpenReview()
    {
        canvas.Bind(review);
        loaded = review.LoadRecording(RecordingPath());
        review.SetReportKind(ReportOximetry);
        review.RefreshReport();
    }
    FakeReviewHost user;
    ReviewPageSet pages;
    ImageCanvas canvas{pages, WindowWidth, WindowHeight};
    ReviewCore review{pages, canvas, &user};
    bool loaded = false;
};

void DrawOximetryPage(benchmark::State& state)
{
    OpenReview open;
    if (!open.loaded) {
        state.SkipWithError("the recording did not load");
        return;
    }
    for (auto _ : state) {
        open.review.Redraw();
        benchmark::DoNotOptimize(open.canvas.Window().constBits());
    }
}

void ExportWeek(benchmark::State& state)
{
    OpenReview open;
    TempFolder out;
    if (!open.loaded) {
        state.SkipWithError("the recording did not load");
        return;
    }
    for (auto _ : state) {
        if (!ExportDiagnosis(open.review, open.pages, out.Path(), {})) {
            state.SkipWithError("the export failed");
            break;
        }
    }
}

BENCHMARK(DrawOximetryPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExportWeek)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    GuiTestApp();
    ResetReportState();
    ReviewProgramFolder folder;
    {
        LongRecordingOptions week; // seven days with PI
        week.userName = L"Export Bench";
        RecordingPath() = folder.Write("week.SpO2", LongRecordingBytes(week));
    }

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double draw = reporter.Time("DrawOximetryPage");
    const double exported = reporter.Time("ExportWeek");
    if (draw > 0 && exported > 0) {
        std::printf("\nexport of the week: %.3f ms, %.2f x drawing its oximetry page once (%.3f ms); target 3 x\n",
                    exported, exported / draw, draw);
    }
    return 0;
}
