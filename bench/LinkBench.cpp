// What the serial connection's worker costs between the device and the receiver: the time from
// a byte written at the device end of a pseudo-terminal to its arrival in the receiver, and the
// rate it sustains, each beside a plain poll/read loop reading a pseudo-terminal of its own in
// the same run. The worker should add under 1 ms to the median latency and carry at least 100
// times what a 115200-baud link can (11520 bytes/s), losing nothing.
#include "spo2/links/ThrdComCon.h"
#include "tests/support/links/PtyPort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The byte rate of a 115200-baud 8N1 link: ten bit times per byte.
constexpr double kLinkBytesPerSecond = 115200.0 / 10.0;
constexpr size_t kThroughputBytes = 8 << 20;

// Counts what arrives, notes when it last did, and checks that the bytes follow the sender's
// counting pattern.
class Arrivals {
public:
    void Take(const uint8_t* bytes, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            if (bytes[i] != static_cast<uint8_t>(m_expected++)) {
                m_out_of_order.fetch_add(1, std::memory_order_relaxed);
            }
        }
        m_last = Clock::now().time_since_epoch().count();
        m_count.fetch_add(count, std::memory_order_release);
    }
    size_t Count() const { return m_count.load(std::memory_order_acquire); }
    Clock::time_point Last() const { return Clock::time_point(Clock::duration(m_last.load())); }
    size_t OutOfOrder() const { return m_out_of_order.load(); }

private:
    uint64_t m_expected = 0;
    std::atomic<size_t> m_count{0};
    std::atomic<Clock::rep> m_last{0};
    std::atomic<size_t> m_out_of_order{0};
};

class ArrivalReceiver : public Receiver {
public:
    void onData(const uint8_t* bytes, unsigned count) override { arrivals.Take(bytes, count); }
    void onStatus(int code, const std::wstring&) override { status = code; }
    Arrivals arrivals;
    std::atomic<int> status{1};
};

// The reference: a thread in poll on the slave end, reading what comes.
class PlainLoop {
public:
    explicit PlainLoop(int fd) : m_fd(fd), m_thread([this] { Run(); }) {}
    ~PlainLoop()
    {
        m_stop = true;
        m_thread.join();
    }
    Arrivals arrivals;

private:
    void Run()
    {
        std::vector<uint8_t> buffer(1024);
        while (!m_stop) {
            pollfd wait{m_fd, POLLIN, 0};
            if (::poll(&wait, 1, 20) > 0 && (wait.revents & POLLIN)) {
                const ssize_t got = ::read(m_fd, buffer.data(), buffer.size());
                if (got > 0) {
                    arrivals.Take(buffer.data(), static_cast<size_t>(got));
                }
            }
        }
    }

    int m_fd;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void WaitFor(const Arrivals& arrivals, size_t count)
{
    while (arrivals.Count() < count) {
        std::this_thread::yield();
    }
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

// One byte at a time: write at the device end, wait until it has arrived.
void MeasureLatency(benchmark::State& state, int masterFd, const Arrivals& arrivals)
{
    std::vector<double> microseconds;
    uint8_t next = 0;
    for (auto _ : state) {
        const size_t before = arrivals.Count();
        const Clock::time_point sent = Clock::now();
        if (::write(masterFd, &next, 1) != 1) {
            state.SkipWithError("write to the device end failed");
            return;
        }
        ++next;
        WaitFor(arrivals, before + 1);
        const double us = std::chrono::duration<double, std::micro>(arrivals.Last() - sent).count();
        microseconds.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    state.counters["median_us"] = Percentile(microseconds, 0.5);
    state.counters["p99_us"] = Percentile(microseconds, 0.99);
    state.counters["out_of_order"] = static_cast<double>(arrivals.OutOfOrder());
}

// As fast as the device end takes it: 8 MiB of a counting pattern.
void MeasureThroughput(benchmark::State& state, int masterFd, const Arrivals& arrivals)
{
    std::vector<uint8_t> pattern(kThroughputBytes);
    double seconds = 0;
    for (auto _ : state) {
        const size_t before = arrivals.Count();
        for (size_t i = 0; i < pattern.size(); ++i) {
            pattern[i] = static_cast<uint8_t>(before + i);
        }
        const Clock::time_point start = Clock::now();
        size_t written = 0;
        while (written < pattern.size()) {
            const ssize_t put = ::write(masterFd, pattern.data() + written, pattern.size() - written);
            if (put > 0) {
                written += static_cast<size_t>(put);
            } else if (put < 0 && errno != EINTR && errno != EAGAIN) {
                state.SkipWithError("write to the device end failed");
                return;
            }
        }
        WaitFor(arrivals, before + pattern.size());
        const double iteration = std::chrono::duration<double>(arrivals.Last() - start).count();
        seconds += iteration;
        state.SetIterationTime(iteration);
    }
    const double bytes = static_cast<double>(state.iterations() * kThroughputBytes);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // How many 115200-baud links' worth the loop carried.
    state.counters["x_link_rate"] = seconds > 0 ? bytes / seconds / kLinkBytesPerSecond : 0;
    state.counters["out_of_order"] = static_cast<double>(arrivals.OutOfOrder());
}

using Measure = void (*)(benchmark::State&, int, const Arrivals&);

// The measure over a plain read loop on a pseudo-terminal: what the terminal itself costs.
void OverPlainLoop(benchmark::State& state, Measure measure)
{
    PtyPair pty;
    PlainLoop loop(pty.SlaveFd());
    measure(state, pty.MasterFd(), loop.arrivals);
}

// The measure over the program's serial connection and its worker thread.
void OverWorker(benchmark::State& state, Measure measure)
{
    PtyPort port;
    auto receiver = std::make_shared<ArrivalReceiver>();
    ThrdComCon connection(port.Number(), 115200, receiver, 1024);
    while (receiver->status == 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (receiver->status != LinkStatus::Up) {
        state.SkipWithError("the port did not open");
        return;
    }
    measure(state, port.MasterFd(), receiver->arrivals);
}

void PlainLatency(benchmark::State& state)
{
    OverPlainLoop(state, MeasureLatency);
}

void WorkerLatency(benchmark::State& state)
{
    OverWorker(state, MeasureLatency);
}

void PlainThroughput(benchmark::State& state)
{
    OverPlainLoop(state, MeasureThroughput);
}

void WorkerThroughput(benchmark::State& state)
{
    OverWorker(state, MeasureThroughput);
}

} // namespace

BENCHMARK(PlainLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5000);
BENCHMARK(WorkerLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5000);
BENCHMARK(PlainThroughput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(WorkerThroughput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
