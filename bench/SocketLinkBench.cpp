// The bridge's TCP link over loopback. Latency: one byte sent by the client until the
// connection's receiver has it, against a thread in a plain blocking recv on an accepted
// socket, in the same run. Idle cost: the process's CPU time while an established Bluetooth
// and a TCP link wait for traffic. Targets: a median within 1 ms of the plain read, an idle
// link under 1 % of one core.
#include "spo2/links/ThrdBthCon.h"
#include "spo2/links/ThrdSocketCon.h"

#include "spo2/links/Receiver.h"
#include "tests/support/links/Loopback.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Both threads read the same steady clock, so a time taken on the receiving thread minus one taken
// on the sending thread is a valid latency, though the absolute value means nothing.
std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Remembers when the last byte arrived and how many came.
class TimingReceiver : public Receiver {
public:
    // The arrival time is stored before the count is raised, so once the main thread sees the
    // count pass its target, the time it loads belongs to that arrival or a later one.
    void onData(const uint8_t*, unsigned count) override
    {
        m_arrivedNs.store(NowNs());
        m_bytes.fetch_add(count);
    }
    // Only the last status code is kept; the waiting loops below take 0 to mean the link is up.
    void onStatus(int code, const std::wstring&) override { m_status.store(code); }

    std::atomic<std::int64_t> m_arrivedNs{0};
    std::atomic<std::uint64_t> m_bytes{0};
    // Starts at 1 so that a wait for 0 cannot succeed before any status has been reported.
    std::atomic<int> m_status{1};
};

// Median and 90th percentile in microseconds, kept as counters of the run.
void Report(benchmark::State& state, std::vector<double>& latencies)
{
    // Empty when the run was skipped before its first iteration; no counters are set then, and
    // main finds none and prints no comparison.
    if (latencies.empty()) {
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    // With 3000 sorted samples the median is element 1500, the upper of the two middle ones, and
    // the 90th percentile is element 2700.
    state.counters["median_us"] = latencies[latencies.size() / 2];
    state.counters["p90_us"] = latencies[latencies.size() * 9 / 10];
}

// Waits (spinning: this is the latency being measured) until the counter passes `count`.
bool SpinUntil(const std::atomic<std::uint64_t>& counter, std::uint64_t count)
{
    // A lost byte ends the wait after two seconds instead of hanging the benchmark; the caller
    // turns false into a skipped run.
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (counter.load() < count) {
        if (Clock::now() > deadline) {
            return false;
        }
    }
    return true;
}

void PlainBlockingRead(benchmark::State& state)
{
    LoopbackListener listener;
    ScopedFd client = ConnectLoopback(listener.Port());
    ScopedFd server = listener.Accept();
    std::atomic<std::int64_t> arrivedNs{0};
    std::atomic<std::uint64_t> bytes{0};
    // Stores the arrival time before the count, in the same order as TimingReceiver, so both
    // readings are taken the same way. The thread ends when recv returns 0 or an error.
    std::thread reader([&] {
        uint8_t buffer[1024];
        for (;;) {
            const ssize_t got = ::recv(server.Get(), buffer, sizeof buffer, 0);
            if (got <= 0) {
                return;
            }
            arrivedNs.store(NowNs());
            bytes.fetch_add(static_cast<std::uint64_t>(got));
        }
    });
    std::vector<double> latencies;
    const uint8_t byte = 0x80;
    for (auto _ : state) {
        // Taken before the send, so the target is exactly one byte more than had already arrived.
        const std::uint64_t before = bytes.load();
        const std::int64_t sentNs = NowNs();
        ::send(client.Get(), &byte, 1, 0);
        if (!SpinUntil(bytes, before + 1)) {
            state.SkipWithError("the byte did not arrive");
            break;
        }
        // Nanoseconds to seconds for SetIterationTime, then to microseconds for the report: 25,000
        // ns gives 2.5e-5 s and 25 us.
        const double latency = static_cast<double>(arrivedNs.load() - sentNs) / 1e9;
        state.SetIterationTime(latency);
        latencies.push_back(latency * 1e6);
    }
    ::shutdown(server.Get(), SHUT_RDWR);
    // The shutdown just before this makes the blocked recv return, which lets the join finish.
    reader.join();
    Report(state, latencies);
}

void ThrdSocketConRead(benchmark::State& state)
{
    auto receiver = std::make_shared<TimingReceiver>();
    // The listener address is not available at once, so it is polled every millisecond, up to
    // about five seconds.
    ThrdSocketCon connection(0, 5000, receiver, 10240);
    std::optional<sockaddr_in> address;
    for (int i = 0; i < 5000 && !(address = connection.ListenerAddress()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Without an address the client stays empty, no connection is accepted, the status never
    // reaches 0 and the run is skipped below.
    ScopedFd client = address ? ConnectLoopback(ntohs(address->sin_port)) : ScopedFd();
    for (int i = 0; i < 5000 && receiver->m_status.load() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (receiver->m_status.load() != 0) {
        state.SkipWithError("the bridge client was not accepted");
        return;
    }
    std::vector<double> latencies;
    const uint8_t byte = 0x80;
    for (auto _ : state) {
        const std::uint64_t before = receiver->m_bytes.load();
        const std::int64_t sentNs = NowNs();
        ::send(client.Get(), &byte, 1, 0);
        if (!SpinUntil(receiver->m_bytes, before + 1)) {
            state.SkipWithError("the byte did not reach the receiver");
            break;
        }
        const double latency = static_cast<double>(receiver->m_arrivedNs.load() - sentNs) / 1e9;
        state.SetIterationTime(latency);
        latencies.push_back(latency * 1e6);
    }
    Report(state, latencies);
}

// Counts the CPU time of every thread in the process, so the link threads' work shows up here
// while the main thread sleeps.
double ProcessCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Both links up and idle; the main thread sleeps, so the process's CPU time is theirs.
void IdleLinks(benchmark::State& state)
{
    auto tcpReceiver = std::make_shared<TimingReceiver>();
    ThrdSocketCon tcp(0, 5000, tcpReceiver, 10240);
    std::optional<sockaddr_in> address;
    for (int i = 0; i < 5000 && !(address = tcp.ListenerAddress()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ScopedFd client = address ? ConnectLoopback(ntohs(address->sin_port)) : ScopedFd();

    LoopbackListener device;
    auto bthReceiver = std::make_shared<TimingReceiver>();
    const std::uint64_t deviceAddress = 0x001A7DDA7113ULL;
    // The Bluetooth link's socket goes to the loopback listener, and the Accept on the next line
    // blocks until the link has connected to it.
    ThrdBthCon bth(&deviceAddress, bthReceiver, 10240, std::make_shared<LoopbackRfcommFactory>(device.Port()));
    ScopedFd devicePeer = device.Accept();
    // Both links must report status 0 before the idle measurement starts, or the CPU time would
    // include connecting.
    for (int i = 0; i < 5000 && (tcpReceiver->m_status.load() != 0 || bthReceiver->m_status.load() != 0); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (tcpReceiver->m_status.load() != 0 || bthReceiver->m_status.load() != 0) {
        state.SkipWithError("the links did not come up");
        return;
    }
    // Accumulated over all three iterations, so the share is total CPU over total wall time: 0.006
    // s over 3.0 s gives 0.2 %.
    double busy = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        const auto wallBefore = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        busy += ProcessCpuSeconds() - cpuBefore;
        wall += std::chrono::duration<double>(Clock::now() - wallBefore).count();
    }
    // Wall stays 0 only when no iteration ran, and the guard keeps that case from dividing by
    // zero.
    state.counters["cpu_percent_of_a_core"] = wall > 0 ? 100.0 * busy / wall : 0;
}

// Manual time makes the reported time per iteration the measured latency rather than the loop's
// own duration.
BENCHMARK(PlainBlockingRead)->Iterations(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ThrdSocketConRead)->Iterations(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(IdleLinks)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Prints as usual and keeps the counters for the closing comparison.
class LinkReporter : public benchmark::ConsoleReporter {
public:
    // Runs that ended in an error are left out, so a failed run cannot feed the comparison; keys
    // look like "PlainBlockingRead/median_us".
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            for (const auto& [name, counter] : run.counters) {
                m_counters[run.run_name.function_name + "/" + name] = counter.value;
            }
        }
    }
    // Every counter kept here is zero or more, so -1 tells main that a counter is missing.
    double Counter(const std::string& name) const
    {
        const auto it = m_counters.find(name);
        return it == m_counters.end() ? -1 : it->second;
    }

private:
    std::map<std::string, double> m_counters;
};

} // namespace

// The custom reporter collects the counters during the runs, and the comparison is printed after
// all of them have finished.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    LinkReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double plain = reporter.Counter("PlainBlockingRead/median_us");
    const double link = reporter.Counter("ThrdSocketConRead/median_us");
    // The latency comparison needs both runs to have succeeded.
    if (plain >= 0 && link >= 0) {
        std::printf("\nbyte to receiver, median: ThrdSocketCon %.1f us, plain blocking read %.1f us, "
                    "difference %.1f us (target: under 1000 us)\n",
                    link, plain, link - plain);
        std::printf("90th percentile: ThrdSocketCon %.1f us, plain blocking read %.1f us\n",
                    reporter.Counter("ThrdSocketConRead/p90_us"), reporter.Counter("PlainBlockingRead/p90_us"));
    }
    const double idle = reporter.Counter("IdleLinks/cpu_percent_of_a_core");
    if (idle >= 0) {
        std::printf("idle TCP and Bluetooth links together: %.3f %% of one core (target: under 1 %%)\n", idle);
    }
    // Exits with 0 whether or not a target is met: the figures are for reading, not a pass or
    // fail.
    return 0;
}
