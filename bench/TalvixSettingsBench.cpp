// Talvix's settings in a Settings.ini of 3.6 MB, the most the settings reader accepts being 4:
// - FirstWindowReads: the values read before the first window shows (LoadSettings, the case
//   store's password, ReadStartupValues), each run in another of 16 program folders, so
//   that its file is read and parsed anew as at a start (the reader keeps a few files);
// - ThousandReads: one value read a thousand times from the unchanged file.
// Three shapes of file: ManyLines (the two sections after 3.6 MB of other sections and keys),
// LongValue (one value of 3.6 MB in [PAMA] that nothing reads) and LongReadValue (the CSV
// folder, which the start reads, of 3.6 MB).
// Target: the first window's reads well under a tenth of a second. "page_faults" counts the
// pages of memory new to the process that a repetition's reads wrote, per iteration: on a busy
// machine each costs more than parsing its 4 KB, and their number must not depend on what the
// process did before.
#include "common/files/IniFile.h"
#include "ecg/shell/Settings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

constexpr size_t kFileBytes = 3600 * 1024;

const char* const kSettings = "[PAMA]\r\nLANGUAGE=English\r\nDefChkType=1\r\nDefWaveLines=2\r\nListSortType=1\r\n"
                              "CSVPATH=/home/user/ecg\r\nAnalyze=0\r\n[SYSTEM]\r\nUSERTYPE=0\r\nKEEPCASE=1\r\n";

std::string ManyLines()
{
    std::string text;
    for (int section = 0; text.size() < kFileBytes; ++section) {
        text += "[Other" + std::to_string(section) + "]\r\n";
        for (int key = 0; key < 20; ++key) {
            text += "Key" + std::to_string(key) + "=some value of an ordinary length\r\n";
        }
    }
    return text + kSettings;
}

std::string LongValue()
{
    return std::string(kSettings) + "[NOTES]\r\nText=" + std::string(kFileBytes, 'x') + "\r\n";
}

std::string LongReadValue()
{
    std::string text = kSettings;
    text.replace(text.find("/home/user/ecg"), 14, std::string(kFileBytes, 'x'));
    return text;
}

struct Folder {
    explicit Folder(const std::string& bytes)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "talvix-settings-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        std::ofstream(path / "Settings.ini", std::ios::binary) << bytes;
        exeDir = path.wstring() + L"/";
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
    std::wstring exeDir;
};

// The pages this thread has been given so far: each page of memory it writes first.
double PagesFaulted()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_minflt);
}

// Files changed just before they are read are read again at their next use; a program's
// settings were written long before it starts.
void LetSettle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
}

void FirstWindowReads(benchmark::State& state, const std::string& bytes)
{
    std::vector<std::unique_ptr<Folder>> folders;
    for (int i = 0; i < 16; ++i) {
        folders.push_back(std::make_unique<Folder>(bytes));
    }
    LetSettle();
    size_t next = 0;
    const double faultsBefore = PagesFaulted();
    for (auto _ : state) {
        const Folder& folder = *folders[next++ % folders.size()];
        const std::wstring settings = SettingsFilePath(folder.exeDir);
        LoadSettings(folder.exeDir);
        const CIniFile ini(settings.c_str());
        benchmark::DoNotOptimize(ini.GetString(SettingsKey::System, SettingsKey::CaseStorePassword, L""));
        benchmark::DoNotOptimize(ReadStartupValues(settings));
    }
    state.counters["page_faults"] = benchmark::Counter(PagesFaulted() - faultsBefore, benchmark::Counter::kAvgIterations);
    if (g_strLanguage != L"English" || g_nDefWaveLines != 2) {
        state.SkipWithError("the settings were not read");
    }
}

void ThousandReads(benchmark::State& state, const std::string& bytes)
{
    Folder folder(bytes);
    LetSettle();
    const CIniFile ini(SettingsFilePath(folder.exeDir).c_str());
    // Parsed before the timing: these are the reads of a file kept (the parse is the first
    // window's). One parse within the loop, spread over however many iterations the library
    // chose, made the figure depend on that count.
    benchmark::DoNotOptimize(ini.GetUInt(SettingsKey::Pama, SettingsKey::DefWaveLines, 0, 10));
    const double faultsBefore = PagesFaulted();
    for (auto _ : state) {
        unsigned sum = 0;
        for (int i = 0; i < 1000; ++i) {
            sum += ini.GetUInt(SettingsKey::Pama, SettingsKey::DefWaveLines, 0, 10);
        }
        if (sum != 2000) {
            state.SkipWithError("the value was not read");
        }
    }
    state.counters["page_faults"] = benchmark::Counter(PagesFaulted() - faultsBefore, benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(FirstWindowReads, ManyLines, ManyLines())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstWindowReads, LongValue, LongValue())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstWindowReads, LongReadValue, LongReadValue())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThousandReads, ManyLines, ManyLines())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThousandReads, LongValue, LongValue())->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
