// Opening a seven-day 4-byte recording (604,800 samples) the way the review view does (read,
// validate, analyse, compute the report statistics), next to a plain read of the same file's
// bytes. The target: the whole path within 10 times the plain read.
#include "spo2/recording/ReadFile.h"
#include "spo2/recording/ReportStatistics.h"
#include "spo2/recording/Spo2Data.h"

#include "bench/MedianReporter.h"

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

constexpr int WeekSamples = 7 * 24 * 3600;

std::string& RecordingPath()
{
    static std::string path;
    return path;
}

// A plausible week of 1 Hz oximeter output. The devices average over several seconds, so
// values drift rather than jump: SpO2 moves by 1 about every fifth second around 95, pulse
// about every third second around 70, PI slowly. A 30-second desaturation of 10 % every
// 7 minutes, and a missing minute (finger out) every 3 hours.
void WriteWeekRecording(const std::string& path)
{
    std::vector<SpO2Sample4> samples(WeekSamples);
    uint32_t seed = 12345;
    auto random = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    int spo2Drift = 0;
    int pulse = 70;
    for (int i = 0; i < WeekSamples; ++i) {
        if (random(5) == 0)
            spo2Drift += spo2Drift > 0 ? -1 : spo2Drift < 0 ? 1 : static_cast<int>(random(3)) - 1;
        if (random(3) == 0)
            pulse += pulse > 75 ? -1 : pulse < 65 ? 1 : static_cast<int>(random(3)) - 1;
        int spo2 = 95 + spo2Drift;
        const int inDip = i % 420;
        if (inDip < 30)
            spo2 -= inDip / 3;
        int beat = pulse;
        int16_t pi = static_cast<int16_t>(300 + (i / 60) % 200);
        if (i % 10800 < 60) {
            spo2 = MissingSpO2;
            beat = MissingPulse;
            pi = MissingPI;
        }
        samples[i] = {pi, static_cast<uint8_t>(spo2), static_cast<uint8_t>(beat)};
    }
    SpO2UserInfo user;
    user.SetName(std::wstring(L"Benchmark"));
    SpO2DeviceInfo device;
    device.SetStorageMode(2);
    const SpO2DateTime start{2024, 1, 1, 0, 0, 0};
    const int32_t count = WeekSamples;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fwrite(&user, sizeof user, 1, file);
    std::fwrite(&device, sizeof device, 1, file);
    std::fwrite(&start, sizeof start, 1, file);
    std::fwrite(&count, sizeof count, 1, file);
    std::fwrite(samples.data(), sizeof(SpO2Sample4), samples.size(), file);
    std::fclose(file);
}

void PlainRead(benchmark::State& state)
{
    std::vector<char> buffer(static_cast<size_t>(SamplesOffset) + WeekSamples * sizeof(SpO2Sample4));
    for (auto _ : state) {
        FILE* file = std::fopen(RecordingPath().c_str(), "rb");
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        std::fclose(file);
        if (got != buffer.size())
            state.SkipWithError("short read");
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

void OpenValidateAnalyseStatistics(benchmark::State& state)
{
    ReportStatistics statistics;
    for (auto _ : state) {
        FILE* file = std::fopen(RecordingPath().c_str(), "rb");
        CReadFile reader;
        const bool read = ReadRecording(reader, file);
        std::fclose(file);
        const std::shared_ptr<SpO2Data> data = reader.GetData();
        if (!read || !data || data->GetSampleCount() != WeekSamples || !ComputeReportStatistics(statistics, *data)) {
            state.SkipWithError("the recording did not load");
            break;
        }
        benchmark::DoNotOptimize(statistics.GetEventCount(0));
    }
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
        if (!data || !ComputeReportStatistics(statistics, *data)) {
            state.SkipWithError("the recording did not load");
            break;
        }
        benchmark::DoNotOptimize(statistics.GetBasalSpO2());
    }
}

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
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        std::perror("mkstemp");
        return 1;
    }
    ::close(fd);
    RecordingPath() = pattern;
    WriteWeekRecording(pattern);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove(pattern);

    const double plain = reporter.Time("PlainRead");
    const double fresh = reporter.Time("PlainReadFreshBuffer");
    const double whole = reporter.Time("OpenValidateAnalyseStatistics");
    if (plain > 0 && fresh > 0 && whole > 0) {
        std::printf("\nopen + validate + analyse + statistics: %.3f ms\n"
                    "plain read into a reused buffer: %.3f ms (%.1f x)\n"
                    "plain read into fresh memory:    %.3f ms (%.1f x)\n"
                    "target: within 10 x the plain read\n",
                    whole, plain, whole / plain, fresh, whole / fresh);
        const double analyse = reporter.Time("Analyse");
        const double statistics = reporter.Time("Statistics");
        if (analyse > 0 && statistics > 0) {
            std::printf("of which: analysis %.3f ms, statistics %.3f ms, the rest (open, read, validate, split, "
                        "free) %.3f ms\n",
                        analyse, statistics, whole - analyse - statistics);
        }
    }
    return 0;
}
