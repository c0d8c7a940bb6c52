// The device scan under load. 16 serial candidates and the BLE dongle's port, each a
// pseudo-terminal fed at the byte rate of 115200 baud (11520 bytes a second): the candidates
// send maker packets, which restart their time-outs and keep them probing; the dongle sends an
// endless scan report, which is searched again on every byte. Every byte reaches the scan as
// one window message. Measured: the CPU time of the user-interface thread over the wall time
// of the feed. Target: below 10 %.
#include "bench/ThreadCpu.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/links/ScanEngine.h"
#include "tests/spo2/links/ScanFixture.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/OldPacketBuilder.h"
#include "tests/support/RunUntil.h"
#include "tests/support/TempFolder.h"
#include "tests/support/links/FakeScan.h"
#include "tests/support/links/PtyPort.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Candidates = 16;
constexpr int BytesPerSecond = 11520;   // 115200 baud, 8N1
constexpr int FeedMs = 3000;

// Writes each source's bytes to its descriptor at the given rate, in 10 ms slices, from
// Start until destroyed. The dongle answers "AT" and "AT+DISC?" before its report begins.
class Feeder {
public:
    struct Source {
        int fd;
        std::vector<uint8_t> pattern;   // repeated
        size_t at = 0;
    };

    explicit Feeder(std::vector<Source> sources) : m_sources(std::move(sources)) {}
    ~Feeder()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    void Start()
    {
        m_thread = std::thread([this] { Loop(); });
    }
    long long Written() const { return m_written.load(); }

private:
    void Loop()
    {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        long long slices = 0;
        while (!m_stop) {
            ++slices;
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * slices));
            // Bytes due by the end of this slice, rounded per source.
            const long long due = BytesPerSecond * slices / 100 - BytesPerSecond * (slices - 1) / 100;
            for (Source& source : m_sources) {
                std::vector<uint8_t> chunk;
                for (long long k = 0; k < due; ++k) {
                    chunk.push_back(source.pattern[source.at]);
                    source.at = (source.at + 1) % source.pattern.size();
                }
                const ssize_t put = ::write(source.fd, chunk.data(), chunk.size());
                if (put > 0) {
                    m_written += put;
                }
            }
        }
    }

    std::vector<Source> m_sources;
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_written{0};
    std::thread m_thread;
};

// Answers the dongle's first two commands, then leaves the port to the feeder.
void AnswerDongle(int fd, std::atomic<bool>& stop)
{
    std::string input;
    bool discovering = false;
    while (!stop && !discovering) {
        pollfd descriptor{fd, POLLIN, 0};
        if (::poll(&descriptor, 1, 5) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            continue;
        }
        input.append(buffer, static_cast<size_t>(got));
        if (input.find("AT+DISC?") != std::string::npos) {
            const std::string start = "OK+DISCS";
            [[maybe_unused]] const ssize_t put = ::write(fd, start.data(), start.size());
            discovering = true;
        } else if (input == "AT") {
            [[maybe_unused]] const ssize_t put = ::write(fd, "OK", 2);
            input.clear();
        }
    }
}

void BM_ScanUnderLoad(benchmark::State& state)
{
    CoreTestApp();
    TempProgramFolder folder;
    LoadLanguage(L"");
    SerialOnlyScanSettings();

    std::vector<std::unique_ptr<PtyPort>> ports;
    FakeScanMachine machine;
    machine.realLinks = true;
    machine.realProbePorts = false;
    for (int i = 0; i < Candidates; ++i) {
        ports.push_back(std::make_unique<PtyPort>());
        machine.adapterPorts.push_back(ports.back()->Number());
        machine.presentPorts.push_back(ports.back()->Number());
    }
    PtyPort dongle;
    machine.donglePorts = {dongle.Number()};
    machine.presentPorts.push_back(dongle.Number());
    FakeScanOwner owner;
    ScanMemory memory;
    ScanEngine engine(owner, machine, memory);

    std::atomic<bool> stopAnswering{false};
    std::thread answering([&] { AnswerDongle(dongle.MasterFd(), stopAnswering); });
    engine.Refresh(false);
    const bool ready = RunUntil(
        [&] { return engine.AtStep() == DongleAt::Discover && engine.ProbeLink(Candidates - 1) != nullptr; }, 15000);
    stopAnswering = true;
    answering.join();
    if (!ready) {
        state.SkipWithError("the scan did not reach its probing");
        return;
    }

    std::vector<Feeder::Source> sources;
    const std::vector<uint8_t> maker = OldPackets::Company("Tolvek1");
    for (const auto& port : ports) {
        sources.push_back({port->MasterFd(), maker});
    }
    const std::string entry = "OK+DIS0:001A7DDA7113\r\nOK+NAME:Watch 1234\r\n";
    sources.push_back({dongle.MasterFd(), std::vector<uint8_t>(entry.begin(), entry.end())});

    for (auto _ : state) {
        Feeder feeder(sources);
        const double cpuBefore = ThreadCpuMs() / 1e3;
        QElapsedTimer wall;
        wall.start();
        feeder.Start();
        // A real event loop: the thread sleeps in its wait whenever nothing is posted.
        QEventLoop loop;
        QTimer::singleShot(FeedMs, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = ThreadCpuMs() / 1e3 - cpuBefore;
        const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
        state.SetIterationTime(seconds);
        state.counters["ui_busy_percent"] = 100.0 * cpu / seconds;
        state.counters["bytes_per_second"] = static_cast<double>(feeder.Written()) / seconds;
    }
    int probing = 0;
    for (int i = 0; i < Candidates; ++i) {
        probing += engine.ProbeState(i) == 0 ? 1 : 0;
    }
    state.counters["candidates_still_probing"] = probing;
    engine.StopAndClear();
    // Into this run's folder, before it goes.
    GetSpO2Ini().Save();
    GetCustomIni().Save();
}

BENCHMARK(BM_ScanUnderLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
