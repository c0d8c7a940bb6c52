// An hour of live data per protocol through the live view's whole receive path on one core:
// the receiver stores each chunk in the ring and posts, the view drains the ring, frames and
// decodes the packets, restarts its data wait, offers each packet to the pending reply checker
// and dispatches it. Chunks are one packet each, as a serial link delivers a slow stream. The
// demo replays its table as its timer does. Each needs to run at least 1000 times faster than
// real time; the counter "x_realtime" is that factor.
//
// Then the same hours from a link thread of their own, as a connection's worker delivers a
// stream faster than the view takes it, while the view runs its event loop: the receiver
// announces what waits with one message until the view takes it. "posting_%" is the share of
// the session's CPU time (both threads) that its posted messages cost, each at the price of a
// post and its delivery measured first (BM_PostAndDelivery); target under 10 %.
#include "bench/BenchLinks.h"
#include "bench/LiveSamples.h"
#include "spo2/links/Receiver.h"
#include "spo2/live/DemoReplay.h"
#include "spo2/live/DlgManager.h"
#include "spo2/device/DeviceFlags.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/OldPacketBuilder.h"

#include "bench/ThreadCpu.h"
#include "platform/WindowMessage.h"
#include "spo2/device/ByteRing.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int HourSeconds = 3600;
constexpr int WaveRate = 60;   // wave samples a second, one packet each

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "LiveSessionBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = new QCoreApplication(argc, argv);
    return *app;
}

// One hour of a protocol's live stream, and the size of each packet in it.
struct Recording {
    Bytes bytes;
    std::vector<uint16_t> packetSizes;

    void Add(const Bytes& packet)
    {
        bytes.insert(bytes.end(), packet.begin(), packet.end());
        packetSizes.push_back(static_cast<uint16_t>(packet.size()));
    }
};

const Recording& OldHour()
{
    static const Recording hour = [] {
        Recording r;
        for (int s = 0; s < HourSeconds * WaveRate; ++s) {
            r.Add(OldPackets::LiveData(LiveAt(s)));
        }
        return r;
    }();
    return hour;
}

const Recording& NewHour()
{
    static const Recording hour = [] {
        Recording r;
        for (int s = 0; s < HourSeconds * WaveRate; ++s) {
            const OldPackets::Live live = LiveAt(s);
            r.Add(NewPackets::RealTimeStatus(5, false, live.beat, live.wave, live.bar, false, false));
            if (s % WaveRate == 0) {
                r.Add(NewPackets::RealTimeValues(false, live.pulse, live.spo2, live.pi / 10));
            }
        }
        return r;
    }();
    return hour;
}

const Recording& StreamHour()
{
    static const Recording hour = [] {
        Recording r;
        for (int s = 0; s < HourSeconds * WaveRate; ++s) {
            r.Add(OldPackets::StreamLive(LiveAt(s)));
        }
        return r;
    }();
    return hour;
}

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Counts the window messages a view is handed.
class MessageCounter : public QObject {
public:
    explicit MessageCounter(QObject* window) : m_window(window) { window->installEventFilter(this); }
    ~MessageCounter() override { m_window->removeEventFilter(this); }
    long messages = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        messages += WindowMessage::From(event) ? 1 : 0;
        return false;
    }

private:
    QObject* m_window;
};

// The CPU time of one posted message and its delivery, in milliseconds.
double& PostCostMs()
{
    static double cost = 0;
    return cost;
}

// The posted messages' share of a session's CPU time, in per cent.
void CountPosting(benchmark::State& state, long messages, double cpuMs, size_t chunks)
{
    if (state.iterations() == 0 || cpuMs <= 0) {
        return;
    }
    state.counters["messages_per_chunk"] = static_cast<double>(messages) / static_cast<double>(chunks * state.iterations());
    state.counters["posting_%"] = PostCostMs() > 0 ? 100.0 * static_cast<double>(messages) * PostCostMs() / cpuMs : 0;
}

void Deliver()
{
    QCoreApplication::sendPostedEvents();   // the receiver's data message
    QCoreApplication::sendPostedEvents();   // the view's parse request
}

void RunHour(benchmark::State& state, const Recording& hour, bool newProtocol, bool stream)
{
    App();
    ResetDeviceStateFlags();
    *GetNewProtocolFlag() = newProtocol ? 1 : 0;
    *IsOldProtocolDevice() = stream ? 1 : 0;
    BenchLinks links;
    CDlgManager view(nullptr, WM_LIVE_NOTIFY, nullptr, &links);
    if (stream) {
        view.ConnectStreamDevice(3, 19200);
    } else {
        view.Connect(3);
        view.OnTimer(LiveTimer::CommandQueue);   // the first start command waits for its reply
    }
    Receiver& receiver = *links.last->receiver;
    MessageCounter counter(&view);
    const double cpu = ProcessCpuMs();
    for (auto _ : state) {
        const uint8_t* at = hour.bytes.data();
        for (const uint16_t size : hour.packetSizes) {
            receiver.onData(at, size);
            at += size;
            Deliver();
        }
    }
    CountPosting(state, counter.messages, ProcessCpuMs() - cpu, hour.packetSizes.size());
    benchmark::DoNotOptimize(view.GetPackInfo().GetLiveValues());
    state.counters["x_realtime"] = benchmark::Counter(HourSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_per_hour"] = static_cast<double>(hour.bytes.size());
    state.counters["reply_pending"] = view.IsReplyPending() ? 1 : 0;
    view.Disconnect();
    ResetDeviceStateFlags();
    *IsOldProtocolDevice() = 0;
}

// The hour from a link thread: it hands the view each packet as soon as it may, holding back
// only while a backlog waits in the ring (as a device cannot run ahead of a busy view for
// ever), while the view runs its event loop until every byte is decoded.
void RunHourFromALinkThread(benchmark::State& state, const Recording& hour, bool newProtocol, bool stream)
{
    App();
    ResetDeviceStateFlags();
    *GetNewProtocolFlag() = newProtocol ? 1 : 0;
    *IsOldProtocolDevice() = stream ? 1 : 0;
    BenchLinks links;
    CDlgManager view(nullptr, WM_LIVE_NOTIFY, nullptr, &links);
    if (stream) {
        view.ConnectStreamDevice(3, 19200);
    } else {
        view.Connect(3);
        view.OnTimer(LiveTimer::CommandQueue);
    }
    Deliver();
    Receiver& receiver = *links.last->receiver;
    const std::shared_ptr<LockedByteRing> ring = view.GetReceiveRing();
    constexpr int Backlog = 16 * 1024;
    QObject waker;
    MessageCounter counter(&view);
    const double cpu = ProcessCpuMs();
    for (auto _ : state) {
        std::atomic<bool> sent{false};
        std::thread link([&] {
            const uint8_t* at = hour.bytes.data();
            for (const uint16_t size : hour.packetSizes) {
                while (ring->Size() > Backlog) {
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
                receiver.onData(at, size);
                at += size;
            }
            sent = true;
            // Wakes the view's loop should nothing else be on its way.
            QMetaObject::invokeMethod(&waker, [] {}, Qt::QueuedConnection);
        });
        while (!sent || ring->Size() > 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        link.join();
        Deliver();
    }
    CountPosting(state, counter.messages, ProcessCpuMs() - cpu, hour.packetSizes.size());
    benchmark::DoNotOptimize(view.GetPackInfo().GetLiveValues());
    state.counters["x_realtime"] = benchmark::Counter(HourSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ring_bytes_left"] = ring->Size();
    view.Disconnect();
    ResetDeviceStateFlags();
    *IsOldProtocolDevice() = 0;
}

// A message posted to a window and delivered to it, on one thread: the price of one.
void BM_PostAndDelivery(benchmark::State& state)
{
    App();
    QObject window;
    const std::shared_ptr<WindowToken> token = WindowToken::For(&window);
    const double cpu = ThreadCpuMs();
    for (auto _ : state) {
        token->Post(WM_RECEIVER_DATA, 0, 5);
        QCoreApplication::sendPostedEvents();
    }
    PostCostMs() = (ThreadCpuMs() - cpu) / static_cast<double>(state.iterations());
    state.counters["cpu_us"] = PostCostMs() * 1000;
}

void BM_OldProtocolHour(benchmark::State& state)
{
    RunHour(state, OldHour(), false, false);
}

void BM_NewProtocolHour(benchmark::State& state)
{
    RunHour(state, NewHour(), true, false);
}

void BM_StreamDeviceHour(benchmark::State& state)
{
    RunHour(state, StreamHour(), false, true);
}

// The demo's hour: a 15 ms tick hands the next packet to the view one byte at a time.
void BM_DemoHour(benchmark::State& state)
{
    App();
    CDlgManager view(nullptr, WM_LIVE_NOTIFY, nullptr, nullptr);
    view.Connect(ConnectCode::Demo);
    Deliver();
    constexpr int Ticks = HourSeconds * 1000 / 15;
    for (auto _ : state) {
        for (int tick = 0; tick < Ticks; ++tick) {
            view.OnTimer(LiveTimer::DemoReplay);
            Deliver();
        }
    }
    benchmark::DoNotOptimize(view.GetPackInfo().GetLiveValues());
    state.counters["x_realtime"] = benchmark::Counter(HourSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_per_hour"] = Ticks * 9.0;
    view.StopReplayAndDisconnect();
    ResetDeviceStateFlags();
}

void BM_OldProtocolHourFromALinkThread(benchmark::State& state)
{
    RunHourFromALinkThread(state, OldHour(), false, false);
}

void BM_NewProtocolHourFromALinkThread(benchmark::State& state)
{
    RunHourFromALinkThread(state, NewHour(), true, false);
}

void BM_StreamDeviceHourFromALinkThread(benchmark::State& state)
{
    RunHourFromALinkThread(state, StreamHour(), false, true);
}

} // namespace

BENCHMARK(BM_PostAndDelivery)->MinTime(0.5);
BENCHMARK(BM_OldProtocolHour)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NewProtocolHour)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StreamDeviceHour)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DemoHour)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OldProtocolHourFromALinkThread)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_NewProtocolHourFromALinkThread)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_StreamDeviceHourFromALinkThread)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
