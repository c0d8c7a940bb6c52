// An All Data run of a full wrist device (1,000 spot checks, a year of daily steps, 30 step
// detail records of a day each, 50 ECG strips of 10,000 samples) through the session: each
// packet as the link delivers it, decoded, collected, stored into real files in a temporary
// folder and acknowledged. The device's link carries 11,520 bytes a second; the counter
// "share_of_link_time" is the session's own time (decoding and storing, on the one thread
// that runs it) over the time the bytes take on that link, and should stay below 0.05.
#include "common/store/CaseStore.h"
#include "common/base/Clock.h"
#include "common/files/Paths.h"
#include "spo2/app/Folders.h"
#include "spo2/links/Connection.h"
#include "spo2/links/Receiver.h"
#include "spo2/live/DlgManager.h"
#include "spo2/device/DeviceFlags.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/live/HeldLinks.h"
#include "tests/support/live/RecordDevice.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Turns byte counts into the seconds those bytes take on the device's link; for example, 115,200
// reply bytes are 10 seconds of link time.
constexpr double LinkBytesPerSecond = 11520.0;

// Creates one QCoreApplication on the first call and keeps it for the whole process; argc and argv
// are static because Qt requires them to stay valid while the application object lives.
QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "RecordRunBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = new QCoreApplication(argc, argv);
    return *app;
}

// A connection that always reports itself connected with nothing queued and reads nothing; replies
// reach the session through the receiver instead, and each write is kept as its own command for
// the loop to answer.
class CapturingConnection : public MyConnection::Connection {
public:
    explicit CapturingConnection(std::shared_ptr<Receiver> receiver) : receiver(std::move(receiver)) {}
    bool isConnected() override { return true; }
    int queuedBytes() override { return 0; }
    int read(uint8_t*, int, bool) override { return 0; }
    int write(const uint8_t* data, int length, bool) override
    {
        writes.emplace_back(data, data + length);
        return length;
    }
    std::shared_ptr<Receiver> receiver;
    std::vector<Bytes> writes;
};

using Links = HeldLinks<CapturingConnection>;

// The device's contents, with every date field cycling by modulo so it stays in range (months 1 to
// 12, days 1 to 28); step day 40 falls in month 1 + 40 / 31 = 2.
RecordDevice FullDevice()
{
    RecordDevice device;
    for (int i = 0; i < 1000; ++i) {
        device.spotChecks.push_back({{2024, 1 + i % 12, 1 + i % 28, 8 + i % 12, i % 60, i % 60}, 90 + i % 10, 55 + i % 60});
    }
    for (int day = 0; day < 365; ++day) {
        device.stepDays.push_back({{2024, 1 + day / 31 % 12, 1 + day % 28}, 3000 + day * 13 % 9000, 100 + day % 300});
    }
    for (int d = 0; d < 30; ++d) {
        RecordDevice::StepDetail detail{{2024, 6, 1 + d, 0, 0}, {}};
        for (int i = 0; i < 288; ++i) {
            detail.pairs.push_back({(i * 37 + d) % 500, i % 40});
        }
        device.stepDetails.push_back(detail);
    }
    for (int s = 0; s < 50; ++s) {
        RecordDevice::Strip strip{{2024, 7, 1 + s % 28, 10, s, 0}, 60 + s, {static_cast<int>(s % 14), 0, 0, 0, 0, 0}, {}};
        strip.raw.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            // Samples lie around 0x4000: the offset (i * 97 + s) % 800 - 400 runs from -400 to
            // 399.
            strip.raw.push_back(0x4000 + (i * 97 + s) % 800 - 400);
        }
        device.strips.push_back(std::move(strip));
    }
    return device;
}

void AllDataRun(benchmark::State& state)
{
    App();
    ManualTimerService timers{1000};
    double sessionSeconds = 0;
    double linkBytes = 0;
    for (auto _ : state) {
        // Building folders, the case store file, flags, the device and the view is left out of the
        // benchmark's timing, so each iteration starts from empty files and reset flags.
        state.PauseTiming();
        TempProgramFolder program;
        SetDataFolders(program.Path());
        std::filesystem::create_directories(Paths::FromWide(GetHX37Folder()));
        CreateCaseStoreFile(Paths::FromWide(GetHX37Folder()) / "CaseManage.mdb");
        ResetDeviceStateFlags();
        *GetNewProtocolFlag() = 1;
        *GetDeviceVariantFlag() = 1;
        RecordDevice device = FullDevice();
        Links links;
        auto view = std::make_unique<CDlgManager>(nullptr, WM_LIVE_NOTIFY, nullptr, &links);
        view->Connect(3);
        StoredDataState& stored = view->StoredData();
        // The view learns how many records of each kind the device holds, and kinds 0, 1 and 3 are
        // queued for the run.
        for (int kind : {0, 1, 2, 3}) {
            stored.recordCounts[kind] = device.CountOf(kind);
        }
        stored.pendingKinds = {0, 1, 3};
        state.ResumeTiming();

        using SteadyClock = std::chrono::steady_clock;
        // Only work done inside this wrapper counts as session time; the device's answering and
        // the loop's own bookkeeping stay outside it.
        auto timed = [&](auto&& work) {
            const auto start = SteadyClock::now();
            work();
            sessionSeconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
        };
        timed([&] { view->RequestNextRecordKind(); });
        // The run ends once nothing is pending, queued or in flight after at least one tick. The
        // cap of 2,000,000 ticks of 10 bounds a run that never settles.
        for (int tick = 0; tick < 2000000 && !(stored.pendingKinds.empty() && view->GetRecords().command == 0 &&
                                                 view->GetSendQueue().empty() && !view->IsPacketInFlight() && tick > 0);
             ++tick) {
            timed([&] { timers.Advance(10); });
            std::vector<Bytes> writes;
            // Swapping takes the commands written so far and leaves an empty list. Commands the
            // session writes while handling these replies are picked up on the next tick.
            writes.swap(links.last->writes);
            for (const Bytes& command : writes) {
                state.PauseTiming();
                std::vector<Bytes> replies = device.Answer(command);
                // A bare reply is sent when the device model has no answer but the view still
                // waits for one.
                if (replies.empty() && view->IsReplyPending()) {
                    replies.push_back(NewPackets::BareReply());
                }
                state.ResumeTiming();
                for (const Bytes& packet : replies) {
                    // Only bytes from device to session are counted as link time.
                    linkBytes += static_cast<double>(packet.size());
                    timed([&] {
                        // Each packet is delivered whole and on its own, and the events it posts
                        // are run inside the timed part, since storing may happen there.
                        links.last->receiver->onData(packet.data(), static_cast<unsigned>(packet.size()));
                        ManualTimerService::DeliverPostedEvents();
                    });
                }
            }
        }
        // One acknowledgement for the spot checks, one for the step days, one per step detail (30)
        // and one per strip (50): 82 in all.
        if (device.Acknowledged().size() != 1 + 1 + 30 + 50) {
            state.SkipWithError("the run did not store and acknowledge every record");
        }
        state.PauseTiming();
        view.reset();
        SetDataFolders({});
        state.ResumeTiming();
    }
    // The link time per iteration, e.g. 1,152,000 bytes over two runs gives 50 seconds.
    state.counters["link_seconds"] = linkBytes / LinkBytesPerSecond / static_cast<double>(state.iterations());
    state.counters["session_seconds"] = sessionSeconds / static_cast<double>(state.iterations());
    // Both totals span all iterations, so their ratio is the share for an average run.
    state.counters["share_of_link_time"] = sessionSeconds / (linkBytes / LinkBytesPerSecond);
}
// Two fixed iterations, since each run builds and stores a whole device.
BENCHMARK(AllDataRun)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
