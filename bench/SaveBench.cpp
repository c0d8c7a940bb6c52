// A 7-day recording with PI (604 800 four-byte samples) downloaded and saved the way the live
// view saves it: the recording, its text file and both CSV exports written under temporary
// names, synced, renamed into place, and the recording read back. Next to it a plain write of
// the same files' bytes with the same syncs (each file, then the folder once). The headline is
// the first save of the process, cold as after a download, against the first plain write:
// target within 4 times. The warm runs follow. The folder is made in the working directory, so
// run it from a disk-backed folder (build/bench/ is one).
#include "common/files/Paths.h"
#include "spo2/live/DlgManager.h"

#include "bench/MedianReporter.h"
#include "bench/ThreadCpu.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kWeek = 7 * 86400;

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "SaveBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = new QCoreApplication(argc, argv);
    return *app;
}

fs::path& Root()
{
    static fs::path root;
    return root;
}

const std::vector<SpO2Sample4>& Week()
{
    static const std::vector<SpO2Sample4> samples = [] {
        std::vector<SpO2Sample4> s(kWeek);
        uint32_t seed = 2024;
        for (SpO2Sample4& sample : s) {
            seed = seed * 1103515245u + 12345u;
            sample = {static_cast<int16_t>(100 + (seed >> 16) % 900), static_cast<uint8_t>(88 + (seed >> 8) % 12),
                      static_cast<uint8_t>(50 + (seed >> 4) % 60)};
        }
        return s;
    }();
    return samples;
}

void Prepare(CDlgManager& view)
{
    StoredDataState& stored = view.StoredData();
    SpO2UserInfo person;
    person.SetName(std::wstring_view(L"Benchmark"));
    stored.users = {StoredUser{"dev", {StoredSegment{SpO2DateTime(2024, 1, 1, 22, 0, 0), kWeek, person}}}};
    stored.currentUser = 0;
    stored.currentSegment = 0;
    stored.samples4 = Week();
}

void Clean()
{
    QCoreApplication::removePostedEvents(nullptr);
    for (const auto& entry : fs::directory_iterator(Root() / "Data")) {
        fs::remove(entry.path());
    }
}

void SaveDownloadedWeek(benchmark::State& state)
{
    App();
    CDlgManager view(nullptr, WM_LIVE_NOTIFY, nullptr, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        Clean();
        Prepare(view);
        state.ResumeTiming();
        if (view.SaveRecording(true).empty()) {
            state.SkipWithError("the save failed");
            return;
        }
    }
    Clean();
}

// The bytes of the files one save writes.
std::vector<std::pair<fs::path, std::string>>& SavedFiles()
{
    static std::vector<std::pair<fs::path, std::string>> files;
    return files;
}

// The first save of the process, as after a download; its files are kept for the plain write.
Pass ColdSaveAndCaptureFiles()
{
    App();
    CDlgManager view(nullptr, WM_LIVE_NOTIFY, nullptr, nullptr);
    Prepare(view);
    bool saved = false;
    const Pass pass = TimePass([&] { saved = !view.SaveRecording(true).empty(); });
    if (!saved) {
        std::fprintf(stderr, "the save failed\n");
        std::exit(1);
    }
    for (const auto& entry : fs::directory_iterator(Root() / "Data")) {
        FILE* f = std::fopen(entry.path().c_str(), "rb");
        std::string bytes(fs::file_size(entry.path()), '\0');
        if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            std::exit(1);
        }
        std::fclose(f);
        SavedFiles().emplace_back(Root() / "Plain" / entry.path().filename(), std::move(bytes));
    }
    Clean();
    return pass;
}

// Each file written and synced, then the folder synced once.
void WritePlainFiles()
{
    for (const auto& [path, bytes] : SavedFiles()) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fflush(f);
        ::fsync(::fileno(f));
        std::fclose(f);
    }
    const int dir = ::open((Root() / "Plain").c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(dir);
    ::close(dir);
}

void RemovePlainFiles()
{
    for (const auto& file : SavedFiles()) {
        fs::remove(file.first);
    }
}

void PlainWrite(benchmark::State& state)
{
    for (auto _ : state) {
        WritePlainFiles();
        state.PauseTiming();
        RemovePlainFiles();
        state.ResumeTiming();
    }
}

BENCHMARK(PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveDownloadedWeek)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::string pattern = (fs::current_path() / "save-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    Root() = pattern;
    fs::create_directories(Root() / "Data");
    fs::create_directories(Root() / "Plain");
    Paths::SetProgramFolder(Root());
    const Pass coldSave = ColdSaveAndCaptureFiles();
    const Pass coldPlain = TimePass(WritePlainFiles);
    RemovePlainFiles();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Root(), ec);

    size_t bytes = 0;
    for (const auto& file : SavedFiles()) {
        bytes += file.second.size();
    }
    std::printf("\nthe first save of the process, a week with PI (%zu bytes in %zu files, read back): %.3f ms (CPU %.3f ms)\n"
                "the first plain write of the same bytes, same syncs:                          %.3f ms (CPU %.3f ms)\n"
                "cold save / cold plain write: %.2f x (CPU %.2f x); target within 4 x\n",
                bytes, SavedFiles().size(), coldSave.ms, coldSave.cpuMs, coldPlain.ms, coldPlain.cpuMs, coldSave.ms / coldPlain.ms,
                coldSave.cpuMs / coldPlain.cpuMs);
    const double plain = reporter.Time("PlainWrite");
    const double save = reporter.Time("SaveDownloadedWeek");
    if (plain > 0 && save > 0) {
        std::printf("warm: save %.3f ms, plain write %.3f ms (%.2f x; CPU %.2f x)\n", save, plain, save / plain,
                    reporter.CpuTime("SaveDownloadedWeek") / reporter.CpuTime("PlainWrite"));
    }
    return 0;
}
