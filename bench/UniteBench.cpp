// Joining the page images of a generated report into the bundle: the 12 full-study pages of a
// 24-hour night rendered into A4 images at 150 and 300 dpi and saved as PNG, as the report
// files are written; each run copies them into a folder and unites them, with and without
// compression. Throughput is the bundle's bytes per second. Beside it the whole making of the
// bundle a user waits for: the pages rendered, saved and united, with and without compression.
// Target: the compressed bundle within 3 times the plain one as the user waits for it (the
// bare uniting is a file copy against compressing every byte, shown beside for reference).
#include "common/files/Paths.h"
#include "platform/painting/Dc.h"
#include "spo2/graphs/PrintScale.h"
#include "spo2/graphs/TimeLabels.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/FullStudyDisplay.h"
#include "spo2/report/PngHandle.h"
#include "spo2/report/ReportState.h"
#include "tests/support/LongRecording.h"
#include "tests/support/TempFolder.h"

#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int NightSeconds = 24 * 3600;
constexpr int SliceSeconds = 3600;

std::unique_ptr<SpO2Data> NightRecording()
{
    LongRecordingOptions options;
    options.seconds = NightSeconds;
    options.pulseRiseEvery = 1800;
    options.start = SpO2DateTime{2024, 1, 1, 22, 30, 0};
    const std::vector<SpO2Sample4> samples = GenerateLongSamples(options);
    auto data = std::make_unique<SpO2Data>(samples.data(), static_cast<int>(samples.size()));
    data->AddExcludedRange(5000, 600);
    return data;
}

// The full-study pages of the night as PNG files' bytes, A4 at the given resolution.
std::vector<std::string> RenderPages(const SpO2Data& night, int dpi)
{
    const int width = static_cast<int>(210 / 25.4 * dpi + 0.5);
    const int height = static_cast<int>(297 / 25.4 * dpi + 0.5);
    GetPrintScale() = std::min(width / 1024.0, height / 768.0);
    CFullStudyDisplay page;
    page.SetStartTime(22 * 3600 + 30 * 60);
    const RECT area{width / 15, height / 20 + (height - height / 10) / 8, width, height - height / 20};
    page.Layout(area, true);
    page.SetDataWindow(&night, SliceSeconds, GetTimeTickStep(SliceSeconds), 0, false);
    page.ComputePageCount(night.GetSampleCount());
    page.BuildPageOffsets();
    std::vector<std::string> pages;
    for (int number = 1; number <= page.GetPageCount(); ++number) {
        QImage image(width, height, QImage::Format_RGB32);
        image.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
        image.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            CDC dc(painter);
            page.SetCurrentPage(number);
            page.Draw(dc, night, true);
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        pages.push_back(buffer.data().toStdString());
    }
    return pages;
}

std::unique_ptr<SpO2Data>& Night()
{
    static std::unique_ptr<SpO2Data> night;
    return night;
}

std::map<int, std::vector<std::string>>& Pages()
{
    static std::map<int, std::vector<std::string>> pages;
    return pages;
}

// Unites the pages (timed), then takes the packed file away again (untimed), keeping its size.
bool UniteTimed(benchmark::State& state, const std::vector<std::wstring>& paths, const std::filesystem::path& folder,
                bool compress, size_t& packedBytes)
{
    if (!CPngHandle::Unite(paths, static_cast<int>(paths.size()), compress)) {
        state.SkipWithError("Unite failed");
        return false;
    }
    state.PauseTiming();
    const auto packed = folder / (compress ? "night.pngunite.lzma" : "night.pngunite");
    packedBytes = std::filesystem::file_size(packed);
    std::filesystem::remove(packed);
    state.ResumeTiming();
    return true;
}

void Unite(benchmark::State& state, int dpi, bool compress)
{
    const std::vector<std::string>& pages = Pages()[dpi];
    TempFolder folder;
    std::vector<std::wstring> paths;
    size_t bundleBytes = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        paths.push_back(Paths::ToWide(folder / ("night-" + std::to_string(i + 1) + ".png")));
        bundleBytes += 4 + pages[i].size();
    }
    size_t packedBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < pages.size(); ++i)
            WriteFileBytes(Paths::FromWide(paths[i]), pages[i]);
        state.ResumeTiming();
        if (!UniteTimed(state, paths, folder.Path(), compress, packedBytes)) {
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bundleBytes));
    state.counters["pages"] = static_cast<double>(pages.size());
    state.counters["bundle MB"] = static_cast<double>(bundleBytes) / 1e6;
    state.counters["file MB"] = static_cast<double>(packedBytes) / 1e6;
}

// What the user waits for: the night's pages rendered, saved as PNG files and united, with
// and without compression (the same pages in the same run).
void MakeBundle(benchmark::State& state, int dpi, bool compress)
{
    TempFolder folder;
    std::vector<std::wstring> paths;
    size_t packedBytes = 0;
    for (auto _ : state) {
        const std::vector<std::string> pages = RenderPages(*Night(), dpi);
        paths.clear();
        for (size_t i = 0; i < pages.size(); ++i) {
            paths.push_back(Paths::ToWide(folder / ("night-" + std::to_string(i + 1) + ".png")));
            WriteFileBytes(Paths::FromWide(paths.back()), pages[i]);
        }
        if (!UniteTimed(state, paths, folder.Path(), compress, packedBytes)) {
            break;
        }
    }
    state.counters["pages"] = static_cast<double>(paths.size());
    state.counters["file MB"] = static_cast<double>(packedBytes) / 1e6;
}

BENCHMARK_CAPTURE(MakeBundle, Plain150, 150, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(MakeBundle, Compressed150, 150, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Unite, Plain150, 150, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Unite, Compressed150, 150, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Unite, Plain300, 300, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Unite, Compressed300, 300, true)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ResetReportState();
    SetShowSpO2Trend(true);
    SetShowPulseTrend(true);
    SetShowPITrend(true);
    Night() = NightRecording();
    for (const int dpi : {150, 300})
        Pages()[dpi] = RenderPages(*Night(), dpi);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    if (reporter.CpuTime("MakeBundle/Plain150") > 0 && reporter.CpuTime("MakeBundle/Compressed150") > 0) {
        std::printf("the bundle as the user waits for it (12 pages rendered at 150 dpi, saved, united): compressed "
                    "%.1f ms / plain %.1f ms = %.2f x (CPU time); target within 3 x\n",
                    reporter.CpuTime("MakeBundle/Compressed150"), reporter.CpuTime("MakeBundle/Plain150"),
                    reporter.CpuTime("MakeBundle/Compressed150") / reporter.CpuTime("MakeBundle/Plain150"));
    }
    for (const int dpi : {150, 300}) {
        const std::string plain = "Unite/Plain" + std::to_string(dpi);
        const std::string compressed = "Unite/Compressed" + std::to_string(dpi);
        if (reporter.Time(plain) > 0 && reporter.Time(compressed) > 0) {
            std::printf("%d dpi, the uniting alone: compressed / plain bundle %.2f x (CPU time %.2f x); for reference: a "
                        "file copy against compressing every byte\n",
                        dpi, reporter.Time(compressed) / reporter.Time(plain), reporter.CpuTime(compressed) / reporter.CpuTime(plain));
        }
    }
    return 0;
}
