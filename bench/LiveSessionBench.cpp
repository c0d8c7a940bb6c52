// An hour of live data per protocol through the live view's whole receive path on one core:
// the receiver stores each chunk in the ring and posts, the view drains the ring, frames and
// decodes the packets, restarts its data wait, offers each packet to the pending reply checker
// and dispatches it. Chunks are one packet each, as a serial link delivers a slow stream. The
// demo replays its table as its timer does. Each needs to run at least 1000 times faster than
// real time; the counter "x_realtime" is that factor.
#include "bench/BenchLinks.h"
#include "bench/LiveSamples.h"
#include "spo2/links/Receiver.h"
#include "spo2/live/DemoReplay.h"
#include "spo2/live/DlgManager.h"
#include "spo2/device/DeviceFlags.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/OldPacketBuilder.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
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
    for (auto _ : state) {
        const uint8_t* at = hour.bytes.data();
        for (const uint16_t size : hour.packetSizes) {
            receiver.onData(at, size);
            at += size;
            Deliver();
        }
    }
    benchmark::DoNotOptimize(view.GetPackInfo().GetLiveValues());
    state.counters["x_realtime"] = benchmark::Counter(HourSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_per_hour"] = static_cast<double>(hour.bytes.size());
    state.counters["reply_pending"] = view.IsReplyPending() ? 1 : 0;
    view.Disconnect();
    ResetDeviceStateFlags();
    *IsOldProtocolDevice() = 0;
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

} // namespace

BENCHMARK(BM_OldProtocolHour)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NewProtocolHour)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StreamDeviceHour)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DemoHour)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
