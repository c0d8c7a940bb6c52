// Talvix's settings in a Settings.ini of 3.6 MB, the most the settings reader accepts being 4:
// - FirstWindowReads: the values read before the first window shows (LoadSettings, the case
//   store's password, ReadStartupValues), each run in another of 16 program folders, so
//   that its file is read and parsed anew as at a start (the reader keeps a few files), in a
//   process that has read such files before and whose memory is reused;
// - FreshFirstWindowReads: the same reads as the first thing a new process does, which is what
//   a user waits for: each repetition starts this program again (the child times its reads and
//   tells the time and its page faults), a process that has touched no settings file before;
// - ThousandReads: one value read a thousand times from the unchanged file.
// Three shapes of file: ManyLines (the two sections after 3.6 MB of other sections and keys),
// LongValue (one value of 3.6 MB in [PAMA] that nothing reads) and LongReadValue (the CSV
// folder, which the start reads, of 3.6 MB); and Ordinary, the two sections alone, to compare.
// Target: the first window's reads well under a tenth of a second, in a fresh process too, on a
// busy machine. "page_faults" counts the pages of memory new to the process that a repetition's
// reads wrote, per iteration: on a busy machine each costs more than parsing its 4 KB. Run with
// --benchmark_repetitions=9 for the warm ones' minimum, median and maximum (the fresh ones
// repeat by themselves).
#include "common/files/IniFile.h"
#include "ecg/shell/Settings.h"

#include "bench/RunBenchmarks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kFileBytes = 3600 * 1024;

// No value here is the one the reads fall back to without it: reads that did not read the file
// (none there, or one the reader refuses) give other values, which the checks see.
const char* const kSettings = "[PAMA]\r\nLANGUAGE=German\r\nDefChkType=0\r\nDefWaveLines=1\r\nListSortType=0\r\n"
                              "CSVPATH=/home/user/ecg\r\nAnalyze=1\r\n[SYSTEM]\r\nUSERTYPE=0\r\nKEEPCASE=1\r\n";
constexpr const wchar_t* kCsvPath = L"/home/user/ecg";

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

std::string Ordinary()
{
    return kSettings;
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

// A shape of file by its name: its bytes, and the CSV folder it holds.
struct Shape {
    std::string bytes;
    std::wstring csvPath;
};

std::optional<Shape> ShapeNamed(std::string_view name)
{
    if (name == "Ordinary") {
        return Shape{Ordinary(), kCsvPath};
    }
    if (name == "ManyLines") {
        return Shape{ManyLines(), kCsvPath};
    }
    if (name == "LongValue") {
        return Shape{LongValue(), kCsvPath};
    }
    if (name == "LongReadValue") {
        return Shape{LongReadValue(), std::wstring(kFileBytes, L'x')};
    }
    return std::nullopt;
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

// The reads a start makes before its first window; what ReadStartupValues gave.
StartupValues ReadAsAtAStart(const std::wstring& exeDir)
{
    const std::wstring settings = SettingsFilePath(exeDir);
    LoadSettings(exeDir);
    const CIniFile ini(settings.c_str());
    benchmark::DoNotOptimize(ini.GetString(SettingsKey::System, SettingsKey::CaseStorePassword, L""));
    return ReadStartupValues(settings);
}

// Whether the reads gave the file's own values, its CSV folder whole.
bool SettingsWereRead(const StartupValues& values, const std::wstring& csvPath)
{
    return g_strLanguage == L"German" && g_nDefChkType == 0 && g_nDefWaveLines == 1 && g_nListSortType == 0 &&
        g_strCsvPath == csvPath && values.analyze == 1;
}

// Files changed just before they are read are read again at their next use; a program's
// settings were written long before it starts.
void LetSettle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
}

void FirstWindowReads(benchmark::State& state, const Shape& shape)
{
    std::vector<std::unique_ptr<Folder>> folders;
    for (int i = 0; i < 16; ++i) {
        folders.push_back(std::make_unique<Folder>(shape.bytes));
    }
    LetSettle();
    size_t next = 0;
    StartupValues values;
    const double faultsBefore = PagesFaulted();
    for (auto _ : state) {
        values = ReadAsAtAStart(folders[next++ % folders.size()]->exeDir);
    }
    state.counters["page_faults"] = benchmark::Counter(PagesFaulted() - faultsBefore, benchmark::Counter::kAvgIterations);
    if (!SettingsWereRead(values, shape.csvPath)) {
        state.SkipWithError("the settings were not read");
    }
}

// What a child started for FreshFirstWindowReads is told to do: this, then the program folder
// and the name of the file's shape.
constexpr const char* kFreshChild = "--first-window-reads-in";

// In the child: the reads of a start, as the first thing the process does; tells their time in
// seconds and the pages they faulted on its output. Fails when they did not give the values of
// a file of that shape.
int FreshChild(const char* programFolder, const char* shapeName)
{
    const std::wstring exeDir = std::filesystem::path(programFolder).wstring() + L"/";
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const StartupValues values = ReadAsAtAStart(exeDir);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    // Made after the reads, so that the shape's bytes are not counted with them.
    const std::optional<Shape> shape = ShapeNamed(shapeName);
    if (!shape || !SettingsWereRead(values, shape->csvPath)) {
        std::fprintf(stderr, "the settings of %s were not read\n", programFolder);
        return 1;
    }
    std::printf("%.9f %ld\n", took.count(), after.ru_minflt - before.ru_minflt);
    return 0;
}

struct FreshFigures {
    double seconds = 0;
    long pages = 0;
};

// Starts this program again to make a start's reads in that folder, of a file of that shape.
std::optional<FreshFigures> ReadInAFreshProcess(const Folder& folder, const std::string& shapeName)
{
    int out[2];
    if (::pipe(out) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string self = "/proc/self/exe";
    std::string flag = kFreshChild;
    std::string where = folder.path.string();
    std::string shape = shapeName;
    char* const argv[] = {self.data(), flag.data(), where.data(), shape.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string told;
    char chunk[256];
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], chunk, sizeof chunk)) > 0;) {
        told.append(chunk, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    FreshFigures figures;
    if (std::sscanf(told.c_str(), "%lf %ld", &figures.seconds, &figures.pages) != 2) {
        return std::nullopt;
    }
    return figures;
}

void FreshFirstWindowReads(benchmark::State& state, const std::string& shapeName)
{
    const Folder folder(ShapeNamed(shapeName)->bytes);
    LetSettle();
    double pages = 0;
    for (auto _ : state) {
        const std::optional<FreshFigures> figures = ReadInAFreshProcess(folder, shapeName);
        if (!figures) {
            state.SkipWithError("the child process did not read the settings");
            break;
        }
        state.SetIterationTime(figures->seconds);
        pages += static_cast<double>(figures->pages);
    }
    state.counters["page_faults"] = benchmark::Counter(pages, benchmark::Counter::kAvgIterations);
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
        if (sum != 1000) {
            state.SkipWithError("the value was not read");
        }
    }
    state.counters["page_faults"] = benchmark::Counter(PagesFaulted() - faultsBefore, benchmark::Counter::kAvgIterations);
}

double Least(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

double Most(const std::vector<double>& v)
{
    return *std::max_element(v.begin(), v.end());
}

void Warm(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least)->ComputeStatistics("max", Most);
}

// One start per repetition: the minimum, median and maximum of fifteen starts.
void Fresh(benchmark::internal::Benchmark* b)
{
    Warm(b);
    b->UseManualTime()->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true);
}

BENCHMARK_CAPTURE(FirstWindowReads, Ordinary, *ShapeNamed("Ordinary"))->Apply(Warm);
BENCHMARK_CAPTURE(FirstWindowReads, ManyLines, *ShapeNamed("ManyLines"))->Apply(Warm);
BENCHMARK_CAPTURE(FirstWindowReads, LongValue, *ShapeNamed("LongValue"))->Apply(Warm);
BENCHMARK_CAPTURE(FirstWindowReads, LongReadValue, *ShapeNamed("LongReadValue"))->Apply(Warm);
BENCHMARK_CAPTURE(FreshFirstWindowReads, Ordinary, std::string("Ordinary"))->Apply(Fresh);
BENCHMARK_CAPTURE(FreshFirstWindowReads, ManyLines, std::string("ManyLines"))->Apply(Fresh);
BENCHMARK_CAPTURE(FreshFirstWindowReads, LongValue, std::string("LongValue"))->Apply(Fresh);
BENCHMARK_CAPTURE(FreshFirstWindowReads, LongReadValue, std::string("LongReadValue"))->Apply(Fresh);
BENCHMARK_CAPTURE(ThousandReads, ManyLines, ManyLines())->Apply(Warm);
BENCHMARK_CAPTURE(ThousandReads, LongValue, LongValue())->Apply(Warm);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], kFreshChild) == 0) {
        return FreshChild(argv[2], argv[3]);
    }
    return RunBenchmarks(argc, argv);
}
