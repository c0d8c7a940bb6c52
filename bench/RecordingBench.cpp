// Opening a seven-day 4-byte recording (604,800 samples) the way the review view does (read,
// validate, analyse, compute the report statistics), next to a plain read of the same file's
// bytes: a guard that shows what the whole path costs against the read alone.
#include "spo2/recording/ReadFile.h"
#include "spo2/recording/ReportStatistics.h"
#include "spo2/recording/Spo2Data.h"

#include "bench/MedianReporter.h"
#include "tests/support/LongRecording.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One sample a second for seven days: 604,800.
constexpr int WeekSamples = 7 * 24 * 3600;

// Set once in main, before any benchmark runs.
std::string& RecordingPath()
{
    static std::string path;
    return path;
}

void PlainRead(benchmark::State& state)
{
    // The buffer is sized for the header plus every 4-byte sample and made once, so after the
    // first pass its pages are already touched.
    std::vector<char> buffer(static_cast<size_t>(SamplesOffset) + WeekSamples * sizeof(SpO2Sample4));
    for (auto _ : state) {
        FILE* file = std::fopen(RecordingPath().c_str(), "rb");
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        std::fclose(file);
        // A file shorter than header plus samples is reported as an error.
        if (got != buffer.size())
            state.SkipWithError("short read");
        // These keep the read bytes counted as used, so the read is not optimised away.
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}

// The same read into memory taken fresh each time, as any load of a file's bytes does: the
// first touch of new pages is part of reading a file once.
void PlainReadFreshBuffer(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(SamplesOffset) + WeekSamples * sizeof(SpO2Sample4);
    for (auto _ : state) {
        FILE* file = std::fopen(RecordingPath().c_str(), "rb");
        // The allocation sits inside the timed loop, so the allocation and first touch of the new
        // pages are measured along with the read.
        const std::unique_ptr<char[]> buffer(new char[size]);
        const size_t got = std::fread(buffer.get(), 1, size, file);
        std::fclose(file);
        if (got != size)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// Each pass reads, validates and loads the file, checks its sample count and computes the report
// statistics into one reused object.
void OpenValidateAnalyseStatistics(benchmark::State& state)
{
    ReportStatistics statistics;
    for (auto _ : state) {
        FILE* file = std::fopen(RecordingPath().c_str(), "rb");
        CReadFile reader;
        const bool read = ReadRecording(reader, file);
        std::fclose(file);
        const std::shared_ptr<SpO2Data> data = reader.GetData();
        // Any failing step ends the benchmark rather than timing a partial load.
        if (!read || !data || data->GetSampleCount() != WeekSamples || !ComputeReportStatistics(statistics, *data)) {
            state.SkipWithError("the recording did not load");
            break;
        }
        benchmark::DoNotOptimize(statistics.GetEventCount(0));
    }
    // Counters come from the last pass's statistics.
    state.counters["SpO2 events"] = statistics.GetEventCount(0);
    state.counters["pulse events"] = statistics.GetEventCount(1);
}

// The parts of the whole path that follow the load, on the loaded recording: the analysis
// (histograms and both event runs, as after every edit) and the report statistics.
std::shared_ptr<SpO2Data> LoadOnce()
{
    FILE* file = std::fopen(RecordingPath().c_str(), "rb");
    CReadFile reader;
    ReadRecording(reader, file);
    std::fclose(file);
    return reader.GetData();
}

// The same loaded recording is analysed again on each pass, as after an edit; loading stays
// outside the loop.
void Analyse(benchmark::State& state)
{
    const std::shared_ptr<SpO2Data> data = LoadOnce();
    if (!data || data->GetSampleCount() != WeekSamples) {
        state.SkipWithError("the recording did not load");
        return;
    }
    for (auto _ : state) {
        data->Analyze();
        benchmark::DoNotOptimize(data->GetSpO2Events().size());
    }
}

void Statistics(benchmark::State& state)
{
    const std::shared_ptr<SpO2Data> data = LoadOnce();
    ReportStatistics statistics;
    for (auto _ : state) {
        // A recording that failed to load is reported on the first pass.
        if (!data || !ComputeReportStatistics(statistics, *data)) {
            state.SkipWithError("the recording did not load");
            break;
        }
        benchmark::DoNotOptimize(statistics.GetBasalSpO2());
    }
}

// Wall time is used, so time spent waiting for the file counts.
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainReadFreshBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenValidateAnalyseStatistics)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Analyse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Statistics)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::string pattern = (std::filesystem::temp_directory_path() / "recording-bench-XXXXXX").string();
    // mkstemp fills in the XXXXXX part of the name in place, so pattern then names the file it
    // created; the descriptor is closed because the recording is written by path.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        std::perror("mkstemp");
        return 1;
    }
    ::close(fd);
    RecordingPath() = pattern;
    if (!WriteLongRecording(pattern, LongRecordingOptions{})) {
        std::perror(pattern.c_str());
        return 1;
    }

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The temporary recording is removed once every benchmark has run.
    std::filesystem::remove(pattern);

    const double plain = reporter.Time("PlainRead");
    const double fresh = reporter.Time("PlainReadFreshBuffer");
    const double whole = reporter.Time("OpenValidateAnalyseStatistics");
    // A time of zero or less from the reporter skips the summary, so no division by zero happens.
    if (plain > 0 && fresh > 0 && whole > 0) {
        std::printf("\nopen + validate + analyse + statistics: %.3f ms\n"
                    "plain read into a reused buffer: %.3f ms (%.1f x)\n"
                    "plain read into fresh memory:    %.3f ms (%.1f x)\n",
                    whole, plain, whole / plain, fresh, whole / fresh);
        const double analyse = reporter.Time("Analyse");
        const double statistics = reporter.Time("Statistics");
        if (analyse > 0 && statistics > 0) {
            // The rest is whole minus analysis minus statistics; for example, 120 ms whole, 50 ms
            // analysis and 20 ms statistics leave 50 ms.
            std::printf("of which: analysis %.3f ms, statistics %.3f ms, the rest (open, read, validate, split, "
                        "free) %.3f ms\n",
                        analyse, statistics, whole - analyse - statistics);
        }
    }
    return 0;
}
