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
// pace) that handing the chunks over costs: the receiver's announcements, waking the view's
// loop, taking and dispatching each message, and the parse request the view posts itself. It
// is the session as built against the same chunks on the view's thread with the hand-over
// done inline (each chunk stored in the ring as the receiver stores it, the parse pass run
// directly as often as the session ran it), each timed whole on its threads' CPU clocks: no
// clock is read around a post, so the figure cannot be the clock's own cost. The two run in
// turns of five minutes of data, so that both meet the same load. "session_cpu_ms" and
// "inline_cpu_ms" are the two per hour, "link_cpu_ms" and "view_cpu_ms" the session's threads;
// the time is the session's. Target under 10 %.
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
#include <condition_variable>
#include <memory>
#include <mutex>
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

// The view with its window messages counted by kind: a look at each event's type, no more.
class CountingView : public CDlgManager {
public:
    using CDlgManager::CDlgManager;

    long messages = 0;      // every window message
    long announcements = 0; // the receiver's data messages
    long parseRequests = 0; // the parse passes it asked itself for

    // A parse pass run at once instead of asked for, and what the pass posted to the view
    // itself (the trend refresh) delivered at once too: the hand-over done inline.
    void ParseInline()
    {
        WindowMessage parse(WM_PARSE_INPUT, 0, 0);
        QCoreApplication::sendEvent(this, &parse);
        QCoreApplication::sendPostedEvents(this);
    }

protected:
    bool event(QEvent* event) override
    {
        const auto type = static_cast<unsigned>(event->type());
        if (WindowMessage::IsMessageId(type)) {
            ++messages;
            announcements += type == WM_RECEIVER_DATA ? 1 : 0;
            parseRequests += type == WM_PARSE_INPUT ? 1 : 0;
        }
        return CDlgManager::event(event);
    }
};

// The hour from a link thread: it hands the view each packet as soon as it may, holding back
// only while a backlog waits in the ring (as a device cannot run ahead of a busy view for
// ever), while the view runs its event loop until every byte is decoded. Against it, the same
// chunks on the view's thread with the hand-over done inline: each stored in the ring as the
// receiver stores it, and the view's parse pass run directly, as often as the session ran it.
// The hour goes in segments of five minutes, each run both ways in turn (which goes first
// alternates), so that both meet the same load; each way is timed on its threads' CPU clocks
// from a segment's start to its end (the link's pauses timed apart, to be left out).
void RunHourFromALinkThread(benchmark::State& state, const Recording& hour, bool newProtocol, bool stream)
{
    App();
    ResetDeviceStateFlags();
    *GetNewProtocolFlag() = newProtocol ? 1 : 0;
    *IsOldProtocolDevice() = stream ? 1 : 0;
    BenchLinks links;
    CountingView view(nullptr, WM_LIVE_NOTIFY, nullptr, &links);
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
    constexpr size_t BacklogCheck = 16; // chunks between looks at the backlog
    constexpr size_t Segments = 12;
    const size_t chunks = hour.packetSizes.size();
    std::vector<const uint8_t*> starts; // where each chunk begins
    starts.reserve(chunks);
    for (const uint8_t* at = hour.bytes.data(); const uint16_t size : hour.packetSizes) {
        starts.push_back(at);
        at += size;
    }
    QObject waker;
    double sessionMs = 0; // both threads, as built, without the link's pauses
    double linkTotalMs = 0;
    double viewTotalMs = 0;
    double inlineMs = 0;  // the same work with the hand-over done inline
    double wallSeconds = 0;
    long messages = 0;
    long announcements = 0;
    long passes = 0;     // the session's parse passes in the segment last run as built
    bool dropped = false;

    // The link's thread for the whole run, handed one segment at a time: between them it waits,
    // untimed, as a connection's worker waits for its device.
    std::mutex jobMutex;
    std::condition_variable jobGiven;
    size_t jobFrom = 0;
    size_t jobTo = 0;
    long jobs = 0;
    bool quit = false;
    std::atomic<bool> sent{false};
    double linkMs = 0;
    double pausesMs = 0; // the link's waits for the view: a device's pace, not the session's work
    std::thread link([&] {
        for (long done = 0;;) {
            size_t from = 0;
            size_t to = 0;
            {
                std::unique_lock lock(jobMutex);
                jobGiven.wait(lock, [&] { return quit || jobs != done; });
                if (quit) {
                    return;
                }
                done = jobs;
                from = jobFrom;
                to = jobTo;
            }
            const double start = ThreadCpuMs();
            double pauses = 0;
            for (size_t n = from; n < to; ++n) {
                if (n % BacklogCheck == 0 && ring->Size() > Backlog) {
                    const double pauseStart = ThreadCpuMs();
                    while (ring->Size() > Backlog) {
                        std::this_thread::sleep_for(std::chrono::microseconds(100));
                    }
                    pauses += ThreadCpuMs() - pauseStart;
                }
                receiver.onData(starts[n], hour.packetSizes[n]);
            }
            linkMs = ThreadCpuMs() - start;
            pausesMs = pauses;
            sent.store(true, std::memory_order_release);
            // Wakes the view's loop should nothing else be on its way.
            QMetaObject::invokeMethod(&waker, [] {}, Qt::QueuedConnection);
        }
    });

    // The chunks [from, to) as built.
    const auto asBuilt = [&](size_t from, size_t to) {
        const long messagesBefore = view.messages;
        const long announcementsBefore = view.announcements;
        const long passesBefore = view.parseRequests;
        const auto wallStart = std::chrono::steady_clock::now();
        sent.store(false);
        {
            std::lock_guard lock(jobMutex);
            jobFrom = from;
            jobTo = to;
            ++jobs;
        }
        jobGiven.notify_one();
        const double viewStart = ThreadCpuMs();
        while (!sent.load(std::memory_order_acquire) || ring->Size() > 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        Deliver();
        const double viewMs = ThreadCpuMs() - viewStart;
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        sessionMs += linkMs - pausesMs + viewMs;
        linkTotalMs += linkMs - pausesMs;
        viewTotalMs += viewMs;
        messages += view.messages - messagesBefore;
        announcements += view.announcements - announcementsBefore;
        passes = view.parseRequests - passesBefore;
    };
    // The same chunks and as many parse passes, each taking its share of them.
    const auto inlined = [&](size_t from, size_t to) {
        const auto count = to - from;
        const auto each = static_cast<size_t>(std::max(passes, 1L));
        const double start = ThreadCpuMs();
        for (size_t n = from; n < to; ++n) {
            if (n % BacklogCheck == 0) {
                benchmark::DoNotOptimize(ring->Size() > Backlog);
            }
            const int size = hour.packetSizes[n];
            if (ring->Write(starts[n], size) < size) {
                dropped = true;
            }
            if ((n - from + 1) * each / count != (n - from) * each / count) {
                view.ParseInline();
            }
        }
        inlineMs += ThreadCpuMs() - start;
    };

    for (auto _ : state) {
        const double before = wallSeconds;
        for (size_t segment = 0; segment < Segments; ++segment) {
            const size_t from = chunks * segment / Segments;
            const size_t to = chunks * (segment + 1) / Segments;
            if (segment % 2 == 0) {
                asBuilt(from, to);
                inlined(from, to);
            } else {
                // The passes of this segment as built are not known yet: the last segment's
                // stand for them, as the segments are alike.
                inlined(from, to);
                asBuilt(from, to);
            }
        }
        state.SetIterationTime(wallSeconds - before);
    }
    {
        std::lock_guard lock(jobMutex);
        quit = true;
    }
    jobGiven.notify_one();
    link.join();
    if (dropped) {
        state.SkipWithError("the ring could not take a chunk done inline");
    }
    if (state.iterations() > 0 && sessionMs > 0) {
        const double iterations = static_cast<double>(state.iterations());
        state.counters["posting_%"] = 100.0 * (sessionMs - inlineMs) / sessionMs;
        state.counters["session_cpu_ms"] = sessionMs / iterations;
        state.counters["inline_cpu_ms"] = inlineMs / iterations;
        state.counters["link_cpu_ms"] = linkTotalMs / iterations;
        state.counters["view_cpu_ms"] = viewTotalMs / iterations;
        // From the link thread: the announcements. Everything else the view posted itself.
        state.counters["messages_per_chunk"] = static_cast<double>(messages) / (static_cast<double>(chunks) * iterations);
        state.counters["posts_across"] = static_cast<double>(announcements) / iterations;
        state.counters["posts_within"] = static_cast<double>(messages - announcements) / iterations;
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
BENCHMARK(BM_OldProtocolHourFromALinkThread)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();
BENCHMARK(BM_NewProtocolHourFromALinkThread)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();
BENCHMARK(BM_StreamDeviceHourFromALinkThread)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();

BENCHMARK_MAIN();
