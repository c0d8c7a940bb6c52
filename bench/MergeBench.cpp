// A night's download of 100 contiguous segments (a 24-hour 4-byte study, 864 samples each)
// merged the way Merlix does it: the scan of the data folder, then what its Merge button
// does, the joint recording, its text file and both CSV files and the entry in the joint list
// (which is replaced safely, with its syncs). The reference is a plain copy: every segment
// read whole and the same output bytes written into the same five files with the same file
// and folder syncs (12). The target: the whole merge within 3 times the plain copy. The joint
// recording alone, the side files and the joint list are timed on their own, to show where
// the time goes.
#include "merge/SegmentMerge.h"

#include "common/text/CodePage.h"

#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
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
    // What one whole merge writes: each output's path and bytes, the joint list last.
    std::vector<std::pair<fs::path, std::string>> outputs;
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

// The joint list, kept in the data folder.
fs::path JointList()
{
    return TheStudy().dataFolder / (TheStudy().dataFolder.filename().string() + ".ini");
}

// Everything the merge leaves: the joint recording and its side files in the parent folder,
// and the joint list.
std::vector<fs::path> MergeOutputs()
{
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(TheStudy().root)) {
        if (entry.is_regular_file())
            found.push_back(entry.path());
    }
    if (fs::exists(JointList()))
        found.push_back(JointList());
    return found;
}

void RemoveMergeOutputs()
{
    for (const fs::path& path : MergeOutputs())
        fs::remove(path);
}

// Scan and merge as Merlix does from its start to the end of the Merge button.
bool MergeOnce()
{
    CSegmentMerge merge(CodePage::Utf8ToWide(TheStudy().dataFolder.string()));
    if (merge.ScanPartFiles(merge.DataFolder()) != kSegments)
        return false;
    merge.ParsePartFiles(true, true, true);
    fs::path joint;
    return merge.Merge(1, L"2024-01-01", 1, &joint) == MergeOutcome::Succeeded && merge.Records().size() == kSegments
        && merge.JointListPath() == JointList();
}

// One merge ahead of the runs, to learn the bytes the plain copy writes.
void KeepOutputs()
{
    Study& study = TheStudy();
    if (!MergeOnce()) {
        std::fprintf(stderr, "the merge failed\n");
        std::exit(1);
    }
    for (const fs::path& path : MergeOutputs()) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        study.outputs.emplace_back(path, std::move(bytes));
    }
    if (study.outputs.empty() || study.outputs.back().first != JointList()) {
        std::fprintf(stderr, "the merge wrote no joint list\n");
        std::exit(1);
    }
    RemoveMergeOutputs();
}

bool SyncFolder(const fs::path& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0)
        ::close(dir);
    return ok;
}

// A new file written, synced, and its folder synced: the two syncs the merge makes for each
// new file it places.
bool WriteFileSynced(const fs::path& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return SyncFolder(path.parent_path()) && ok;
}

// A file replaced safely: written beside, synced, renamed over and its folder synced.
bool ReplaceSynced(const fs::path& path, const std::string& bytes)
{
    fs::path temp = path;
    temp += ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    return SyncFolder(path.parent_path()) && ok;
}

// Every segment read whole, and the merge's output bytes written into the same files with the
// same syncs: each new file and then its folder, and the joint list replaced safely twice as
// the merge does (its count, then its new section). What any merge has to do at the least.
void PlainCopy(benchmark::State& state)
{
    std::vector<char> buffer;
    size_t read = 0;
    for (auto _ : state) {
        for (const fs::path& path : TheStudy().segments) {
            FILE* in = std::fopen(path.c_str(), "rb");
            std::fseek(in, 0, SEEK_END);
            buffer.resize(static_cast<size_t>(std::ftell(in)));
            std::fseek(in, 0, SEEK_SET);
            read = std::fread(buffer.data(), 1, buffer.size(), in);
            std::fclose(in);
            benchmark::DoNotOptimize(buffer.data());
        }
        bool ok = read > 0;
        for (const auto& [path, bytes] : TheStudy().outputs) {
            if (path == JointList())
                ok = ReplaceSynced(path, bytes) && ReplaceSynced(path, bytes) && ok;
            else
                ok = WriteFileSynced(path, bytes) && ok;
        }
        if (!ok)
            state.SkipWithError("the copy was not written");
        RemoveMergeOutputs();
    }
    size_t bytes = 0;
    for (const auto& output : TheStudy().outputs)
        bytes += output.second.size();
    state.counters["bytes_written"] = static_cast<double>(bytes);
}

// The scan and the whole Merge button: joint recording, side files, joint list.
void WholeMerge(benchmark::State& state)
{
    for (auto _ : state) {
        if (!MergeOnce())
            state.SkipWithError("the merge failed");
        RemoveMergeOutputs();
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
        if (!merge->WriteTxt(base) || !merge->WriteCsv(base, 60) || !merge->WriteCsv(base, 1))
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
BENCHMARK(WholeMerge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanToJointRecording)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SideFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JointList)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    WriteStudy();
    KeepOutputs();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(TheStudy().root, ec);

    const double plain = reporter.Time("PlainCopy");
    const double merge = reporter.Time("WholeMerge");
    const double plainCpu = reporter.CpuTime("PlainCopy");
    const double mergeCpu = reporter.CpuTime("WholeMerge");
    if (plain > 0 && merge > 0) {
        std::printf("\nwhole merge (scan, joint recording, side files, joint list): %.3f ms\n"
                    "plain copy of the same bytes with the same syncs:            %.3f ms (%.2f x)\n"
                    "target: within 3 x the plain copy (CPU time %.2f x)\n",
                    merge, plain, merge / plain, plainCpu > 0 ? mergeCpu / plainCpu : 0.0);
        std::printf("on their own: scan to joint recording %.3f ms, side files %.3f ms, joint list %.3f ms\n",
                    reporter.Time("ScanToJointRecording"), reporter.Time("SideFiles"), reporter.Time("JointList"));
    }
    return 0;
}
