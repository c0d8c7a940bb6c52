// An hour of live data per protocol through the live view's whole receive path on one core:
// the receiver stores each chunk in the ring and posts, the view drains the ring, frames and
// decodes the packets, restarts its data wait, offers each packet to the pending reply checker
// and dispatches it. Chunks are one packet each, as a serial link delivers a slow stream. The
// demo replays its table as its timer does. Each needs to run at least 1000 times faster than
// real time; the counter "x_realtime" is that factor. These runs hand every chunk over by
// delivering the posted events at once, on the one thread: they measure the decoding, and
// "messages_per_chunk" what the view is sent.
//
// Then the same hours from a link thread of their own, as a connection's worker delivers a
// stream faster than the view takes it, while the view runs its event loop: the receiver
// announces what waits with one message until the view takes it. "posting_%" is the share of
// the session's CPU time (both threads, without the link's pauses that stand in for a device's
// pace) that its messages cost where they are paid: each announcement from the link thread at
// the price of a post that crosses threads and wakes the view's loop (both threads' CPU,
// BM_PostAcrossThreads), each message the view posts to itself at the price of a post taken by
// the next turn of its own loop (BM_PostWithinTheLoop), and each announcement that a waiting
// one stands for at the price of that call (BM_PostStoodFor). Target under 10 %. Reading a
// thread's CPU clock costs microseconds here, so the prices are measured on their own, over
// many posts, rather than around each message of the session.
#include "bench/BenchLinks.h"
#include "bench/LiveSamples.h"
#include "spo2/links/Receiver.h"
#include "spo2/live/DemoReplay.h"
#include "spo2/live/DlgManager.h"
#include "spo2/device/DeviceFlags.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/MessageCount.h"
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

// The CPU time, in milliseconds, of one message handed over each way: measured first by the
// price benchmarks, then used by the sessions from a link thread.
struct PostPrices {
    double acrossThreads = 0; // a post from another thread that wakes the window's loop
    double withinTheLoop = 0; // a post to the window from its own thread, taken by its loop
    double stoodFor = 0;      // a coalesced post that one waiting stands for
};

PostPrices& Prices()
{
    static PostPrices prices;
    return prices;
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
    MessageCount counter(view);
    for (auto _ : state) {
        const uint8_t* at = hour.bytes.data();
        for (const uint16_t size : hour.packetSizes) {
            receiver.onData(at, size);
            at += size;
            Deliver();
        }
    }
    if (state.iterations() > 0) {
        state.counters["messages_per_chunk"] =
            static_cast<double>(counter.Total()) / static_cast<double>(hour.packetSizes.size() * state.iterations());
    }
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
    MessageCount counter(view);
    double pausesMs = 0; // the link's waits for the view: a device's pace, not the session's work
    const double cpu = ProcessCpuMs();
    for (auto _ : state) {
        std::atomic<bool> sent{false};
        std::thread link([&] {
            const uint8_t* at = hour.bytes.data();
            for (const uint16_t size : hour.packetSizes) {
                if (ring->Size() > Backlog) {
                    const double pauseStart = ThreadCpuMs();
                    while (ring->Size() > Backlog) {
                        std::this_thread::sleep_for(std::chrono::microseconds(100));
                    }
                    pausesMs += ThreadCpuMs() - pauseStart;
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
    const double sessionMs = ProcessCpuMs() - cpu - pausesMs;
    if (state.iterations() > 0 && sessionMs > 0) {
        const double iterations = static_cast<double>(state.iterations());
        const double chunks = static_cast<double>(hour.packetSizes.size()) * iterations;
        // From the link thread: the announcements. Everything else the view posted itself.
        const double across = static_cast<double>(counter.Of(WM_RECEIVER_DATA));
        const double within = static_cast<double>(counter.Total()) - across;
        const double stoodFor = std::max(chunks - across, 0.0);
        const PostPrices& price = Prices();
        const double postingMs = across * price.acrossThreads + within * price.withinTheLoop + stoodFor * price.stoodFor;
        state.counters["messages_per_chunk"] = static_cast<double>(counter.Total()) / chunks;
        state.counters["posts_across"] = across / iterations;
        state.counters["posts_within"] = within / iterations;
        state.counters["posting_%"] = 100.0 * postingMs / sessionMs;
    }
    benchmark::DoNotOptimize(view.GetPackInfo().GetLiveValues());
    state.counters["x_realtime"] = benchmark::Counter(HourSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ring_bytes_left"] = ring->Size();
    view.Disconnect();
    ResetDeviceStateFlags();
    *IsOldProtocolDevice() = 0;
}

// The window of the price benchmarks: counts what it is handed, and may post on to itself.
class PricedWindow : public QObject {
public:
    std::atomic<long> taken{0};
    long postOnUntil = 0;
    std::shared_ptr<WindowToken> token = WindowToken::For(this);

protected:
    void customEvent(QEvent* event) override
    {
        if (!WindowMessage::From(event)) {
            return;
        }
        if (++taken < postOnUntil) {
            token->Post(WM_PARSE_INPUT, 0, 0);
        }
    }
};

// A message posted from another thread while the window's loop waits, as the receiver
// announces a chunk to an idle view: the poster's CPU for the post, and the window thread's
// CPU for waking, taking it and going back to wait.
void BM_PostAcrossThreads(benchmark::State& state)
{
    App();
    PricedWindow window;
    long posts = 0;
    double posterMs = 0;
    const double windowStart = ThreadCpuMs();
    for (auto _ : state) {
        constexpr long Batch = 2000;
        const long until = posts + Batch;
        std::thread poster([&] {
            // Reading the clock twice, taken off each post's figure.
            double clockMs = 0;
            for (int i = 0; i < 16; ++i) {
                const double a = ThreadCpuMs();
                clockMs += ThreadCpuMs() - a;
            }
            clockMs /= 16;
            for (long n = posts; n < until; ++n) {
                // Only once the window has taken the last one: each post wakes its loop.
                while (window.taken.load() < n) {
                    std::this_thread::yield();
                }
                const double start = ThreadCpuMs();
                window.token->PostCoalesced(WM_RECEIVER_DATA, 0, 5);
                posterMs += ThreadCpuMs() - start - clockMs;
            }
        });
        while (window.taken.load() < until) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        poster.join();
        posts = until;
    }
    const double windowMs = ThreadCpuMs() - windowStart;
    if (posts > 0) {
        Prices().acrossThreads = (posterMs + windowMs) / static_cast<double>(posts);
        state.counters["cpu_us"] = Prices().acrossThreads * 1000;
        state.counters["poster_cpu_us"] = posterMs * 1000 / static_cast<double>(posts);
    }
}

// A message the window posts to itself, taken by the next turn of its own loop, as the view
// asks itself to parse or to refresh its trends.
void BM_PostWithinTheLoop(benchmark::State& state)
{
    App();
    PricedWindow window;
    long posts = 0;
    const double start = ThreadCpuMs();
    for (auto _ : state) {
        constexpr long Batch = 2000;
        window.postOnUntil = posts + Batch;
        window.token->Post(WM_PARSE_INPUT, 0, 0);
        while (window.taken.load() < posts + Batch) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        posts += Batch;
    }
    if (posts > 0) {
        Prices().withinTheLoop = (ThreadCpuMs() - start) / static_cast<double>(posts);
        state.counters["cpu_us"] = Prices().withinTheLoop * 1000;
    }
}

// A coalesced post while one of its id still waits: the call the link thread makes for every
// chunk the view has not been woken for yet.
void BM_PostStoodFor(benchmark::State& state)
{
    App();
    QObject window;
    const std::shared_ptr<WindowToken> token = WindowToken::For(&window);
    token->PostCoalesced(WM_RECEIVER_DATA, 0, 5);
    constexpr long Batch = 100000;
    long posts = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        std::thread poster([&] {
            const double start = ThreadCpuMs();
            for (long i = 0; i < Batch; ++i) {
                token->PostCoalesced(WM_RECEIVER_DATA, 0, 5);
            }
            cpuMs += ThreadCpuMs() - start;
        });
        poster.join();
        posts += Batch;
    }
    QCoreApplication::sendPostedEvents();
    if (posts > 0) {
        Prices().stoodFor = cpuMs / static_cast<double>(posts);
        state.counters["cpu_us"] = Prices().stoodFor * 1000;
    }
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

BENCHMARK(BM_PostAcrossThreads)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_PostWithinTheLoop)->MinTime(0.5);
BENCHMARK(BM_PostStoodFor)->MinTime(0.2)->UseRealTime();
BENCHMARK(BM_OldProtocolHour)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NewProtocolHour)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StreamDeviceHour)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DemoHour)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OldProtocolHourFromALinkThread)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_NewProtocolHourFromALinkThread)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_StreamDeviceHourFromALinkThread)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
