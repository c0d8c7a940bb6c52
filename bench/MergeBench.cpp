// A night's download of 100 contiguous segments (a 24-hour 4-byte study, 864 samples each)
// merged the way Merlix does it, from the scan of the data folder to the joint recording
// written, next to a plain copy of the same files' bytes into one file. The target: the merge
// within 3 times the plain copy. The side files and the joint list are timed on their own.
#include "merge/SegmentMerge.h"

#include "common/text/CodePage.h"

#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kSegments = 100;
constexpr int kDay = 86400;
constexpr int kPerSegment = kDay / kSegments;

struct Study {
    fs::path root;
    fs::path dataFolder;
    std::vector<fs::path> segments;
};

Study& TheStudy()
{
    static Study study;
    return study;
}

void WriteStudy()
{
    Study& study = TheStudy();
    std::string pattern = (fs::temp_directory_path() / "merge-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    study.root = pattern;
    study.dataFolder = study.root / "Seg";
    fs::create_directories(study.dataFolder);
    SpO2UserInfo user;
    user.SetName(std::wstring(L"Benchmark"));
    SpO2DeviceInfo device;
    device.SetStorageMode(0);
    uint32_t seed = 12345;
    for (int n = 0; n < kSegments; ++n) {
        SpO2DateTime start(2024, 1, 1, 0, 0, 0);
        for (int s = 0; s < n * kPerSegment; ++s)
            start.AddOneSecond();
        std::vector<SpO2Sample4> samples(kPerSegment);
        for (SpO2Sample4& sample : samples) {
            seed = seed * 1103515245u + 12345u;
            sample = {static_cast<int16_t>(300 + (seed >> 16) % 200), static_cast<uint8_t>(90 + (seed >> 8) % 8),
                      static_cast<uint8_t>(60 + (seed >> 4) % 20)};
        }
        char name[96];
        std::snprintf(name, sizeof name, "Benchmark_1_%d_%04d%02d%02d%02d%02d%02d_%d.part", n + 1, start.GetYear(),
                      start.GetMonth(), start.GetDay(), start.GetHour(), start.GetMinute(), start.GetSecond(),
                      kPerSegment);
        const fs::path path = study.dataFolder / name;
        FILE* file = std::fopen(path.c_str(), "wb");
        const int32_t count = kPerSegment;
        std::fwrite(&user, sizeof user, 1, file);
        std::fwrite(&device, sizeof device, 1, file);
        std::fwrite(&start, sizeof start, 1, file);
        std::fwrite(&count, sizeof count, 1, file);
        std::fwrite(samples.data(), sizeof(SpO2Sample4), samples.size(), file);
        std::fclose(file);
        study.segments.push_back(path);
    }
}

fs::path Output(const char* name)
{
    return TheStudy().root / name;
}

// Reads every segment whole and writes all their bytes into one new file.
void PlainCopy(benchmark::State& state)
{
    const fs::path target = Output("copy.bin");
    std::vector<char> buffer;
    for (auto _ : state) {
        FILE* out = std::fopen(target.c_str(), "wbx");
        for (const fs::path& path : TheStudy().segments) {
            FILE* in = std::fopen(path.c_str(), "rb");
            std::fseek(in, 0, SEEK_END);
            buffer.resize(static_cast<size_t>(std::ftell(in)));
            std::fseek(in, 0, SEEK_SET);
            const size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
            std::fclose(in);
            std::fwrite(buffer.data(), 1, got, out);
        }
        if (std::fclose(out) != 0)
            state.SkipWithError("the copy was not written");
        fs::remove(target);
    }
}

// Scan, names, reading and checking every segment, the start-time map, the selection, the
// join and the joint recording created and written.
void ScanToJointRecording(benchmark::State& state)
{
    const fs::path joint = Output("joint.SpO2");
    const std::wstring folder = CodePage::Utf8ToWide(TheStudy().dataFolder.string());
    for (auto _ : state) {
        CSegmentMerge merge(folder);
        merge.ScanPartFiles(merge.DataFolder());
        merge.ParsePartFiles(true, true, true);
        merge.BuildStartTimeMap(1);
        merge.SelectRecords(L"2024-01-01", kDay, true, true);
        const bool written = merge.GatherSamples(merge.Selection().begin()->first, kDay) == kDay
            && merge.WriteJointRecording(joint);
        if (!written || merge.Records().size() != kSegments)
            state.SkipWithError("the merge failed");
        fs::remove(joint);
    }
}

std::unique_ptr<CSegmentMerge> Gathered()
{
    auto merge = std::make_unique<CSegmentMerge>(CodePage::Utf8ToWide(TheStudy().dataFolder.string()));
    merge->ScanPartFiles(merge->DataFolder());
    merge->ParsePartFiles(true, true, true);
    merge->BuildStartTimeMap(1);
    merge->SelectRecords(L"2024-01-01", kDay, true, true);
    merge->GatherSamples(merge->Selection().begin()->first, kDay);
    return merge;
}

// The text file and both CSV files of the joint recording.
void SideFiles(benchmark::State& state)
{
    const auto merge = Gathered();
    const fs::path base = Output("joint");
    for (auto _ : state) {
        if (!merge->WriteTxt(base) || !merge->WriteCsv(base, 60, false) || !merge->WriteCsv(base, 1, false))
            state.SkipWithError("a side file was not written");
        for (const char* tail : {".txt", "_60.csv", ".csv"})
            fs::remove(Output((std::string("joint") + tail).c_str()));
    }
}

// One entry in a new joint list.
void JointList(benchmark::State& state)
{
    const auto merge = Gathered();
    const fs::path list = Output("Seg.ini");
    for (auto _ : state) {
        if (!merge->WriteJointIni(list, Output("joint.SpO2")))
            state.SkipWithError("the joint list was not written");
        fs::remove(list);
    }
}

BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanToJointRecording)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SideFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JointList)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    WriteStudy();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(TheStudy().root, ec);

    const double plain = reporter.Time("PlainCopy");
    const double merge = reporter.Time("ScanToJointRecording");
    if (plain > 0 && merge > 0) {
        std::printf("\nscan to joint recording written: %.3f ms\nplain copy of the same bytes:    %.3f ms (%.2f x)\n"
                    "target: within 3 x the plain copy\n",
                    merge, plain, merge / plain);
        const double side = reporter.Time("SideFiles");
        const double list = reporter.Time("JointList");
        if (side > 0 && list > 0)
            std::printf("on their own: side files %.3f ms, joint list %.3f ms\n", side, list);
    }
    return 0;
}
