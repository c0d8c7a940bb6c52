// The live view's cost on one core.
//
// BM_LiveViewMinute: 60 seconds of the clock of a live session drawn at 60 frames a second
// (the 17 ms drawing timer), 60 live packets a second, a limit alarm that blinks its value and
// bell, the trend graphs redrawn once a second, every frame rendered into the offscreen panel
// and copied to a window image as the paint event does. "core_percent" is the processor time
// as a share of the 60 seconds; it must stay under 5.
//
// BM_*HourToScreenState: the hour of live stream per protocol that the receive-path benchmark
// uses, carried on to screen state (sample and wave rings, display records, current values,
// trend windows reloaded every second, a drawing step per wave sample without a window),
// measured in the same run as the same bytes through the receive path with handlers that do
// nothing. "ratio" is full / empty; it must stay within 2.
#include "common/base/Clock.h"
#include "bench/BenchLinks.h"
#include "bench/LiveSamples.h"
#include "spo2/links/Receiver.h"
#include "spo2/live/DlgManager.h"
#include "spo2/live/draw/LivePanel.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/OldPacketProtocol.h"
#include "spo2/graphs/draw/ColorScheme.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/OldPacketBuilder.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int HourSeconds = 3600;
constexpr int WaveRate = 60;

QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "LiveViewBench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* const app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One hour of a protocol's live stream and where each second of it ends.
struct Recording {
    Bytes bytes;
    std::vector<uint16_t> packetSizes;
    std::vector<bool> secondEnds;

    void Add(const Bytes& packet, bool endsSecond)
    {
        bytes.insert(bytes.end(), packet.begin(), packet.end());
        packetSizes.push_back(static_cast<uint16_t>(packet.size()));
        secondEnds.push_back(endsSecond);
    }
};

const Recording& Hour(int protocol)
{
    static const Recording hours[3] = {
        [] {
            Recording r;
            for (int s = 0; s < HourSeconds * WaveRate; ++s) {
                r.Add(OldPackets::LiveData(LiveAt(s)), s % WaveRate == WaveRate - 1);
            }
            return r;
        }(),
        [] {
            Recording r;
            for (int s = 0; s < HourSeconds * WaveRate; ++s) {
                const OldPackets::Live live = LiveAt(s);
                r.Add(NewPackets::RealTimeStatus(5, false, live.beat, live.wave, live.bar, false, false), false);
                if (s % WaveRate == WaveRate - 1) {
                    r.Add(NewPackets::RealTimeValues(false, live.pulse, live.spo2, live.pi / 10), true);
                }
            }
            return r;
        }(),
        [] {
            Recording r;
            for (int s = 0; s < HourSeconds * WaveRate; ++s) {
                r.Add(OldPackets::StreamLive(LiveAt(s)), s % WaveRate == WaveRate - 1);
            }
            return r;
        }(),
    };
    return hours[protocol];
}

// The receive path with handlers that take the packets and do nothing with them.
class EmptyHandlers : public CDlgManager {
public:
    using CDlgManager::CDlgManager;
    void HandleOldPacket(int) override {}
    void HandleNewPacket(int) override {}
    void HandleStreamPacket(int) override {}
};

void Deliver()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
}

// The wall clock of the stream: one second per second of data.
struct StreamClock {
    Clock::TimePoint now = std::chrono::system_clock::from_time_t(1700000000);
    StreamClock()
    {
        Clock::SetNowSource([this] { return now; });
    }
    ~StreamClock() { Clock::SetNowSource({}); }
};

void SetProtocolFlags(bool newProtocol, bool stream)
{
    ResetDeviceStateFlags();
    *GetNewProtocolFlag() = newProtocol ? 1 : 0;
    *IsOldProtocolDevice() = stream ? 1 : 0;
}

// Plays the hour into a view and returns the processor seconds it took.
double PlayHour(CDlgManager& view, BenchLinks& links, const Recording& hour, StreamClock& clock, bool stream)
{
    if (stream) {
        view.ConnectStreamDevice(3, 19200);
    } else {
        view.Connect(3);
        view.OnTimer(LiveTimer::CommandQueue);
    }
    if (!stream && *GetNewProtocolFlag() == 0) {
        // The device said it sends samples with PI.
        const Bytes mode = OldPackets::PIMode(0);
        links.last->receiver->onData(mode.data(), static_cast<unsigned>(mode.size()));
        Deliver();
    }
    Receiver& receiver = *links.last->receiver;
    const double start = ProcessSeconds();
    const uint8_t* at = hour.bytes.data();
    for (size_t i = 0; i < hour.packetSizes.size(); ++i) {
        receiver.onData(at, hour.packetSizes[i]);
        at += hour.packetSizes[i];
        Deliver();
        if (hour.secondEnds[i]) {
            clock.now += std::chrono::seconds(1);
        }
    }
    const double seconds = ProcessSeconds() - start;
    view.Disconnect();
    return seconds;
}

void RunHourToScreen(benchmark::State& state, int protocol)
{
    App();
    const bool newProtocol = protocol == 1;
    const bool stream = protocol == 2;
    const Recording& hour = Hour(protocol);
    double empty = 0;
    double full = 0;
    size_t samples = 0;
    for (auto _ : state) {
        StreamClock clock;
        {
            // A view's end resets the device flags: each view gets them anew.
            SetProtocolFlags(newProtocol, stream);
            BenchLinks links;
            EmptyHandlers view(nullptr, WM_LIVE_NOTIFY, nullptr, &links);
            empty += PlayHour(view, links, hour, clock, stream);
        }
        {
            SetProtocolFlags(newProtocol, stream);
            BenchLinks links;
            CDlgManager view(nullptr, WM_LIVE_NOTIFY, nullptr, &links);
            view.OnInitDialog(nullptr);
            full += PlayHour(view, links, hour, clock, stream);
            samples = static_cast<size_t>(std::max(view.GetLiveData().ring4->Size(), view.GetLiveData().ring2->Size()));
            benchmark::DoNotOptimize(view.GetCurrentSample());
        }
    }
    state.counters["empty_s"] = benchmark::Counter(empty, benchmark::Counter::kAvgIterations);
    state.counters["full_s"] = benchmark::Counter(full, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = full / empty;
    state.counters["samples"] = static_cast<double>(samples);
    ResetDeviceStateFlags();
    *IsOldProtocolDevice() = 0;
}

void BM_OldProtocolHourToScreenState(benchmark::State& state)
{
    RunHourToScreen(state, 0);
}

void BM_NewProtocolHourToScreenState(benchmark::State& state)
{
    RunHourToScreen(state, 1);
}

void BM_StreamDeviceHourToScreenState(benchmark::State& state)
{
    RunHourToScreen(state, 2);
}

// A minute of the live view with a window.
void BM_LiveViewMinute(benchmark::State& state)
{
    App();
    ResetDeviceStateFlags();
    double busy = 0;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ManualTimerService timers(1000);
        const Clock::TimePoint base = std::chrono::system_clock::from_time_t(1700000000);
        Clock::SetNowSource([&] { return base + std::chrono::milliseconds(timers.Now()); });
        ColorSchemeRecord scheme;
        LoadDefaultColorScheme(scheme);
        QImage window(700, 450, QImage::Format_RGB32);
        int presents = 0;
        LivePanel* panelPointer = nullptr;
        LivePanel panel(700, 450, scheme, [&](const RECT* changed) {
            // The paint event: the changed part of the panel to the window.
            QPainter painter(&window);
            const QRect area = changed ? QRect(changed->left, changed->top, changed->Width(), changed->Height())
                                       : QRect(0, 0, 700, 450);
            painter.drawImage(area, panelPointer->Image(), area);
            presents += changed ? 0 : 1;
        });
        panelPointer = &panel;
        BenchLinks links;
        CDlgManager view(nullptr, WM_LIVE_NOTIFY, nullptr, &links);
        view.OnInitDialog(&panel);
        // Limits that the stream's SpO2 (94..98) leaves: the alarm sounds and blinks.
        view.SetAlarmLimits(96, 100, 50, 150);
        // Bluetooth keeps the 17 ms drawing timer.
        view.Connect(ConnectCode::Bluetooth);
        links.last->acknowledge = true;
        Receiver& receiver = *links.last->receiver;
        const Bytes mode = OldPackets::PIMode(0);
        receiver.onData(mode.data(), static_cast<unsigned>(mode.size()));
        Deliver();
        state.ResumeTiming();

        const double start = ProcessSeconds();
        for (int sample = 0; sample < 60 * WaveRate; ++sample) {
            const Bytes packet = OldPackets::LiveData(LiveAt(sample));
            receiver.onData(packet.data(), static_cast<unsigned>(packet.size()));
            timers.Advance(sample % 3 == 0 ? 16 : 17);
        }
        busy += ProcessSeconds() - start;
        frames += presents;
        if (!view.IsSessionActive()) {
            state.SkipWithError("the session ended before the minute was over");
        }

        state.PauseTiming();
        view.Disconnect();
        Clock::SetNowSource({});
        state.ResumeTiming();
    }
    state.counters["core_percent"] =
        benchmark::Counter(busy / 60.0 * 100.0, benchmark::Counter::kAvgIterations);
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_LiveViewMinute)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OldProtocolHourToScreenState)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NewProtocolHourToScreenState)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StreamDeviceHourToScreenState)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
