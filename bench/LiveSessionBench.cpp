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
// pace) that its messages cost, measured in the session itself on each thread's CPU clock:
// "announcing_%" the link thread's time in the receiver's announcements (every 32nd chunk's
// announcement timed through the receiver's tally, the clock's own part taken off, times 32:
// reading the clock costs more than most announcements, so timing each would slow the link
// behind the view), and "taking_%" the view thread's time beside its work (its decode passes
// and other handlers, timed around each): waking its loop, taking and dispatching each
// message, and the parse request it posts itself on the receiver's. Target under 10 %.
//
// The three post benchmarks first show what one post costs on its own, for reading those
// figures: across threads waking the view's loop, within the view's loop, and one that a
// waiting message stands for.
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

#include <algorithm>
#include <atomic>
#include <chrono>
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

// The view with its own work timed on its thread's CPU clock: every handler but the one of the
// receiver's announcement (which only asks for a parse) is work. What the thread spends beside
// them goes to the messages.
class MeasuredView : public CDlgManager {
public:
    using CDlgManager::CDlgManager;

    double workMs = 0;
    long timed = 0;

protected:
    bool event(QEvent* event) override
    {
        const WindowMessage* message = WindowMessage::From(event);
        if (!message || message->Message() == WM_RECEIVER_DATA) {
            return CDlgManager::event(event);
        }
        const double start = ThreadCpuMs();
        const bool handled = CDlgManager::event(event);
        workMs += ThreadCpuMs() - start;
        ++timed;
        return handled;
    }
};

// The CPU time between two reads of the thread's CPU clock with nothing between them: what a
// span timed by the clock counts of the clock itself, and about what one read costs.
double ClockReadMs(int pairs)
{
    double sum = 0;
    for (int i = 0; i < pairs; ++i) {
        const double start = ThreadCpuMs();
        sum += ThreadCpuMs() - start;
    }
    return sum / pairs;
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
    MeasuredView view(nullptr, WM_LIVE_NOTIFY, nullptr, &links);
    if (stream) {
        view.ConnectStreamDevice(3, 19200);
    } else {
        view.Connect(3);
        view.OnTimer(LiveTimer::CommandQueue);
    }
    Deliver();
    Receiver& receiver = *links.last->receiver;
    auto* const announcer = dynamic_cast<SpO2Receiver*>(&receiver);
    if (!announcer) {
        state.SkipWithError("the view's receiver is not the live receiver");
        return;
    }
    const std::shared_ptr<LockedByteRing> ring = view.GetReceiveRing();
    constexpr int Backlog = 16 * 1024;
    constexpr size_t BacklogCheck = 16; // chunks between looks at the backlog
    constexpr size_t Stride = 32;       // chunks per timed announcement
    QObject waker;
    MessageCount counter(view);
    const double viewClockMs = ClockReadMs(256);
    view.workMs = 0;
    view.timed = 0;
    double linkMs = 0;        // the link thread's CPU time
    double pausesMs = 0;      // its waits for the view: a device's pace, not the session's work
    double emptySpansMs = 0;  // the clock's own part of the timed announcements
    long timedAnnouncements = 0;
    std::chrono::nanoseconds announced{0};
    double viewMs = 0;
    for (auto _ : state) {
        std::atomic<bool> sent{false};
        std::thread link([&] {
            const double start = ThreadCpuMs();
            const uint8_t* at = hour.bytes.data();
            for (size_t n = 0; n < hour.packetSizes.size(); ++n) {
                const uint16_t size = hour.packetSizes[n];
                if (n % BacklogCheck == 0 && ring->Size() > Backlog) {
                    const double pauseStart = ThreadCpuMs();
                    while (ring->Size() > Backlog) {
                        std::this_thread::sleep_for(std::chrono::microseconds(100));
                    }
                    pausesMs += ThreadCpuMs() - pauseStart;
                }
                if (n % Stride == 0) {
                    const double empty = ThreadCpuMs();
                    emptySpansMs += ThreadCpuMs() - empty;
                    announcer->SetAnnouncementCpuTally(&announced);
                    receiver.onData(at, size);
                    announcer->SetAnnouncementCpuTally(nullptr);
                    ++timedAnnouncements;
                } else {
                    receiver.onData(at, size);
                }
                at += size;
            }
            sent = true;
            // Wakes the view's loop should nothing else be on its way.
            QMetaObject::invokeMethod(&waker, [] {}, Qt::QueuedConnection);
            linkMs += ThreadCpuMs() - start;
        });
        const double viewStart = ThreadCpuMs();
        while (!sent || ring->Size() > 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        link.join();
        Deliver();
        viewMs += ThreadCpuMs() - viewStart;
    }
    if (state.iterations() > 0) {
        // Four clock reads a timed announcement, two a timed handler: the measuring, not the
        // session. A handler's span holds about one read, as does the time beside them.
        const double readMs = timedAnnouncements > 0 ? emptySpansMs / static_cast<double>(timedAnnouncements) : 0;
        const double handlerReadsMs = static_cast<double>(view.timed) * viewClockMs;
        const double announcingMs =
            std::max(static_cast<double>(announced.count()) / 1e6 - emptySpansMs, 0.0) * static_cast<double>(Stride);
        const double takingMs = std::max(viewMs - view.workMs - handlerReadsMs, 0.0);
        const double sessionMs = (linkMs - pausesMs - 4 * readMs * static_cast<double>(timedAnnouncements)) +
            (viewMs - 2 * handlerReadsMs);
        const double iterations = static_cast<double>(state.iterations());
        const double chunks = static_cast<double>(hour.packetSizes.size()) * iterations;
        // From the link thread: the announcements. Everything else the view posted itself.
        const double across = static_cast<double>(counter.Of(WM_RECEIVER_DATA));
        const double within = static_cast<double>(counter.Total()) - across;
        state.counters["messages_per_chunk"] = static_cast<double>(counter.Total()) / chunks;
        state.counters["posts_across"] = across / iterations;
        state.counters["posts_within"] = within / iterations;
        if (sessionMs > 0) {
            state.counters["posting_%"] = 100.0 * (announcingMs + takingMs) / sessionMs;
            state.counters["announcing_%"] = 100.0 * announcingMs / sessionMs;
            state.counters["taking_%"] = 100.0 * takingMs / sessionMs;
            state.counters["session_cpu_ms"] = sessionMs / iterations;
        }
    }
    benchmark::DoNotOptimize(view.GetPackInfo().GetLiveValues());
    state.counters["x_realtime"] = benchmark::Counter(HourSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ring_bytes_left"] = ring->Size();
    view.Disconnect();
    ResetDeviceStateFlags();
    *IsOldProtocolDevice() = 0;
}

// The window of the post benchmarks: counts what it is handed, and may post on to itself.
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
        state.counters["cpu_us"] = (posterMs + windowMs) * 1000 / static_cast<double>(posts);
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
        state.counters["cpu_us"] = (ThreadCpuMs() - start) * 1000 / static_cast<double>(posts);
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
        state.counters["cpu_us"] = cpuMs * 1000 / static_cast<double>(posts);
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
