// The wired recorder's download as the receive side meets it: every sample report decoded,
// converted and appended to tmp.dat through the descriptor the download holds.
// - WiredReportsIntoTmpDat: 10,000 reports, each through OnUsbData as one announcement;
// - PlainOpenAppendClose, the reference: the same 10,000 pieces of 50 bytes, each appended by
//   opening the file, writing and closing it.
// Target: the receive side within 3 times the reference.
#include "MedianReporter.h"
#include "ecg/device/ReceiveSide.h"
#include "ecg/shell/AppState.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

// Each record is 10,000 × 50 = 500,000 bytes, which is the size the check after the loop requires
// of tmp.dat.
constexpr int kReports = 10000;
constexpr int kBytesPerReport = 50;

// Always reports being open and having sent, and never gets a reply. It counts Wake calls, and the
// check expects exactly one per timed record.
class QuietLink : public IRecorderLink {
public:
    bool IsOpen() const override { return true; }
    bool SendReport(const Report&) override { return true; }
    void ResetReply() override {}
    void Wake() override { ++wakes; }
    bool WaitReply(int) override { return false; }
    int wakes = 0;
};

// Keeps only the last progress position. The texts are dropped so that drawing costs nothing.
class QuietView : public IDevicePageView {
public:
    void ShowProgress(int position, const std::wstring&) override { last = position; }
    void ShowStateText(const std::wstring&) override {}
    void ShowStatusText(const std::wstring&) override {}
    int last = 0;
};

std::filesystem::path& Folder()
{
    static std::filesystem::path folder;
    return folder;
}

// Report r carries data bytes r·7 + i·13 truncated to 8 bits; for example, r = 1 and i = 2 give
// 33. Byte 1 is set to 0xD0 before the data is encoded into the report.
std::vector<Report> SampleReports()
{
    std::vector<Report> reports(kReports);
    for (int r = 0; r < kReports; ++r) {
        std::array<uint8_t, kBytesPerReport> data{};
        for (int i = 0; i < kBytesPerReport; ++i) {
            data[static_cast<size_t>(i)] = static_cast<uint8_t>(r * 7 + i * 13);
        }
        reports[static_cast<size_t>(r)][1] = 0xD0;
        Encode7Bit(data, reports[static_cast<size_t>(r)].data(), 4, 12);
    }
    return reports;
}

// Creates the file or truncates it to zero bytes. An open that fails is ignored here, and the
// appends that follow then report the error.
void Empty(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
}

// Reports, page state, link and view are set up once and kept out of the timing. BeginDownload is
// called only once, before the loop.
void WiredReportsIntoTmpDat(benchmark::State& state)
{
    const std::vector<Report> reports = SampleReports();
    CDevicePageState page;
    std::mutex lock;
    QuietLink link;
    QuietView view;
    DeviceContext context{page, lock, link, view};
    BeginDownload(page, 1);
    const std::filesystem::path file = Folder() / "data" / "tmp.dat";
    for (auto _ : state) {
        // Each iteration starts a fresh record of 500,000 bytes on a new tmp.dat while timing is
        // paused, so creating the file is not measured, only the 10,000 OnUsbData calls.
        state.PauseTiming();
        BeginRecord(page, 0, kReports * kBytesPerReport, CreateTmpDat(Folder().wstring() + L"/data/"));
        state.ResumeTiming();
        for (const Report& report : reports) {
            OnUsbData(context, 0, report);
        }
    }
    // Only the last record's file is left to check. Its size must be exactly 500,000 bytes.
    if (link.wakes != static_cast<int>(state.iterations()) ||
        std::filesystem::file_size(file) != static_cast<uintmax_t>(kReports * kBytesPerReport)) {
        state.SkipWithError("the record did not arrive whole");
    }
}

void PlainOpenAppendClose(benchmark::State& state)
{
    std::array<uint8_t, kBytesPerReport> piece{};
    const std::filesystem::path file = Folder() / "data" / "plain.dat";
    for (auto _ : state) {
        state.PauseTiming();
        Empty(file);
        state.ResumeTiming();
        // Each of the 10,000 appends pays for a full open, write and close. Changing piece[0]
        // makes each piece differ.
        for (int r = 0; r < kReports; ++r) {
            piece[0] = static_cast<uint8_t>(r);
            const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0 || ::write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) {
                state.SkipWithError("cannot append");
            }
            ::close(fd);
        }
    }
}

// Real time is used because file I/O spends time outside the CPU.
BENCHMARK(WiredReportsIntoTmpDat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainOpenAppendClose)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    char pattern[] = "/tmp/talvix-tmpdat-XXXXXX";
    if (!::mkdtemp(pattern)) {
        return 1;
    }
    Folder() = pattern;
    std::filesystem::create_directories(Folder() / "data");
    // Points the program and data folders at the temporary folder. It stays alive until main
    // returns, across the whole run.
    CEcgAppState app;
    app.m_strExeDir = Folder().wstring() + L"/";
    app.m_strDataDir = Folder().wstring() + L"/data/";

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code error;
    // Removed before printing. The error_code overload keeps a failed removal from throwing.
    std::filesystem::remove_all(Folder(), error);

    const double receive = reporter.Time("WiredReportsIntoTmpDat");
    const double plain = reporter.Time("PlainOpenAppendClose");
    // Printed only when both benchmarks produced a time.
    if (receive > 0 && plain > 0) {
        std::printf("\n10,000 wired sample reports into tmp.dat: %.3f ms, %.2f x a plain open-append-close per "
                    "report (%.3f ms); target 3 x\n",
                    receive, receive / plain, plain);
    }
    return 0;
}
