// A seven-day recording with PI (604,800 samples a series) downloaded from a segmented device
// over a pseudo-terminal: the real serial link, the session's own timers and event loop, the
// device on the master end writing its blocks at a fixed pace. The download should take at
// most 1.2 times the bytes sent divided by the pace; the counter "ratio" is the time taken
// over that ideal time. The pace is the benchmark's argument (bytes a second): a higher pace
// shortens the run, the ratio is what counts. Run with --benchmark_filter=/115200 for the
// short one.
#include "spo2/live/DlgManager.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/NewPacketProtocol.h"
#include "tests/support/BlockBuilder.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/links/PtyPort.h"
#include "tests/support/live/RecordingLiveViewHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One sample a second for seven days, 604,800. This is the size of each series and also the count
// the save must report.
constexpr int Samples = 7 * 24 * 3600;

// The single application object is created on the first call and never destroyed; argc and argv
// are static because QCoreApplication keeps a reference to argc.
QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "StoredDownloadBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = new QCoreApplication(argc, argv);
    return *app;
}

// Copies bytes 5 through 17 of a built block, so the block must have at least 18 bytes.
std::array<int, 13> DeltasOf(const Bytes& block)
{
    std::array<int, 13> deltas{};
    for (size_t i = 0; i < deltas.size(); ++i) {
        deltas[i] = block[5 + i];
    }
    return deltas;
}

// The three series of the recording as the device sends them (0xED delta blocks).
const std::array<Bytes, 3>& Series()
{
    // Built once on first use by an immediately called lambda; the benchmark calls it before
    // timing so neither the run nor the device thread pays for building it.
    static const std::array<Bytes, 3> series = [] {
        std::array<Bytes, 3> out;
        for (int s = 0; s < 3; ++s) {
            // 604,800 samples make exactly 22,400 blocks of 27; the block number wraps at 16384,
            // so block 16,384 is numbered 0.
            for (int b = 0; b * 27 < Samples; ++b) {
                std::vector<int> values;
                for (int i = 0; i < 27; ++i) {
                    const int k = b * 27 + i;
                    // The three series cycle through 90 to 96, 60 to 64 and 20 to 23.
                    values.push_back(s == 0 ? 90 + k % 7 : s == 1 ? 60 + k % 5 : 20 + k % 4);
                }
                const Bytes block = StoredBlocks::DeltaFromSamples(b % 16384, values);
                // The packet reuses byte 4 of the built block and its thirteen deltas.
                const Bytes packet = NewPackets::StoredDeltaBlock(s + 1, 1, 1, b % 16384, block[4], DeltasOf(block));
                out[static_cast<size_t>(s)].insert(out[static_cast<size_t>(s)].end(), packet.begin(), packet.end());
            }
        }
        return out;
    }();
    return series;
}

// The device on the master end: answers the session's commands at once and sends each
// requested series at the pace.
class PacedDevice {
public:
    // Replies are matched on the exact command bytes. The thread starts last, so Loop never sees a
    // partly filled table.
    PacedDevice(int fd, double bytesPerSecond) : m_fd(fd), m_pace(bytesPerSecond)
    {
        const NewPackets::DateTime start{2024, 3, 1, 22, 0, 0};
        m_replies[NewPackets::Command(0x80)] = NewPackets::BareReply();
        m_replies[NewPackets::Command(0x81)] = NewPackets::DeviceInfoReply("PC-68B  ");
        m_replies[NewPackets::Command(0x82)] = NewPackets::ReplyF2({1, 2, 3, 4, 5, 6});
        m_replies[NewPackets::Command(0x9F)] = NewPackets::DeviceStatus(0, 1, {0x40, 0, 0, 0});
        m_replies[NewPackets::Command(0x8E, {7})] = NewPackets::DeviceItem(7, 1);
        m_replies[NewPackets::Command(0x8E, {6})] = NewPackets::DeviceItem(6, 1);
        m_replies[NewPackets::Command(0x8E, {3})] = NewPackets::DeviceItemId("1234567");
        m_replies[NewPackets::Command(0x8F, {4, 0})] = NewPackets::ItemSetResult(0);
        m_replies[NewPackets::Command(0x90, {6})] = NewPackets::StoredSummary(6, 1, 1);
        m_replies[NewPackets::Command(0x9C, {1})] = NewPackets::ReplyEC(1, true, 1, 1, start, Samples, "ANNA  ");
        // All three variants of this command get the same reply.
        for (const int sub : {0, 1, 127}) {
            m_replies[NewPackets::Command(0x9B, {sub})] = NewPackets::RealTimeStopped();
        }
        m_thread = std::thread([this] { Loop(); });
    }
    // The 1 ms poll timeout bounds how long Loop takes to notice the stop before the join returns.
    ~PacedDevice()
    {
        m_stop = true;
        m_thread.join();
    }
    // Read from the benchmark thread while Loop may still be adding to it, which is why the
    // counter is atomic.
    size_t SeriesBytesSent() const { return m_seriesSent; }

private:
    void Loop()
    {
        Bytes input;
        const Bytes* sending = nullptr;
        size_t at = 0;
        double allowance = 0;
        auto last = std::chrono::steady_clock::now();
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The 1 ms timeout keeps each pass short, so pacing and the stop flag are checked
            // about every millisecond even when nothing arrives.
            if (::poll(&p, 1, 1) > 0 && (p.revents & POLLIN)) {
                uint8_t buffer[512];
                const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
                if (n > 0) {
                    input.insert(input.end(), buffer, buffer + n);
                }
            }
            while (!input.empty()) {
                // A length of 0 or less means no packet starts here, and one byte is dropped to
                // find the next start; a length past the buffer waits for more input.
                const int length = NewPacketLength(input.data(), static_cast<int>(input.size()));
                if (length <= 0) {
                    input.erase(input.begin());
                    continue;
                }
                if (static_cast<size_t>(length) > input.size()) {
                    break;
                }
                const Bytes command(input.begin(), input.begin() + length);
                input.erase(input.begin(), input.begin() + length);
                // A series request selects one of the three series, chosen by the third byte, and
                // restarts it from the beginning instead of sending a reply.
                if (command[0] == 0x9D && command[1] == 1 && command[2] >= 1 && command[2] <= 3) {
                    sending = &Series()[static_cast<size_t>(command[2] - 1)];
                    at = 0;
                    continue;
                }
                // Commands that are not in the table get no answer.
                const auto reply = m_replies.find(command);
                if (reply != m_replies.end()) {
                    ::write(m_fd, reply->second.data(), reply->second.size());
                }
            }
            const auto now = std::chrono::steady_clock::now();
            // Credit grows with elapsed time times the pace: 1 ms at 11,520 bytes a second adds
            // 11.52 bytes.
            allowance += std::chrono::duration<double>(now - last).count() * m_pace;
            last = now;
            if (!sending) {
                // While idle, the credit is capped at 512 bytes, so a new series cannot start with
                // a large burst built up while waiting.
                allowance = std::min(allowance, 512.0);
                continue;
            }
            while (sending && allowance >= 1 && at < sending->size()) {
                // Writes whole bytes of credit, at most 4096: with 11.52 bytes of credit it writes
                // 11 and carries 0.52 forward.
                const size_t chunk = std::min({sending->size() - at, static_cast<size_t>(allowance), size_t{4096}});
                const ssize_t n = ::write(m_fd, sending->data() + at, chunk);
                // A failed or empty write ends this pass; the rest is retried on the next one.
                if (n <= 0) {
                    break;
                }
                at += static_cast<size_t>(n);
                m_seriesSent += static_cast<size_t>(n);
                allowance -= static_cast<double>(n);
            }
            if (sending && at >= sending->size()) {
                sending = nullptr;
            }
        }
    }

    int m_fd;
    double m_pace;
    std::map<Bytes, Bytes> m_replies;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_seriesSent{0};
    std::thread m_thread;
};

// The save stands in: it counts what it was handed and, as the saving code does for the
// run's last record, ends the run.
class BenchView : public CDlgManager {
public:
    using CDlgManager::CDlgManager;
    std::wstring SaveRecording(bool) override
    {
        // Called for each saved record; the count taken at the last call is the one the run
        // checks.
        savedSamples = GetStoredData().samples4.size();
        if (GetStoredData().checkedRecords.empty()) {
            // The run loop waits for a WM_CMD_DONE to reach the host, so this ends the run once no
            // records are left to save.
            PostToSelf(WM_CMD_DONE, 0xA6, 0);
        }
        return L"saved";
    }
    size_t savedSamples = 0;
};

void BM_SegmentedSevenDayDownload(benchmark::State& state)
{
    App();
    const double pace = static_cast<double>(state.range(0));
    Series();
    for (auto _ : state) {
        // Device flags are global and reset for each run, and the new-protocol flag is set before
        // the session connects.
        ResetDeviceStateFlags();
        *GetNewProtocolFlag() = 1;
        PtyPort port;
        // Declared after the port, so it is destroyed first and its thread stops before the port's
        // descriptors close.
        PacedDevice device(port.MasterFd(), pace);
        RecordingLiveViewHost host;
        BenchView view(&host, WM_LIVE_NOTIFY);
        view.Connect(port.Number());
        auto pump = [](int ms) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < ms) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        };
        // Gives the session half a second of events to finish connecting before the stored-data
        // menu is opened.
        pump(500);
        view.ReceiveStoredDataMenu();
        QElapsedTimer wait;
        wait.start();
        while (host.MessagesOf(WM_STORED_INFO_DONE).empty() && wait.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        StoredDataState& stored = view.StoredData();
        stored.checkedRecords = {{1, 1}};
        stored.pendingAction = PendingAction::Receive;
        QElapsedTimer run;
        run.start();
        view.StartSegmentDownload();
        // At 11,520 bytes a second: 5.1e9 / 11,520 ≈ 442,708 ms plus 20,000, about 7.7 minutes; at
        // 115,200 it is about 64 seconds.
        const qint64 limit = static_cast<qint64>(3 * 1000.0 * 1.7e6 / pace) + 20000;
        // Waits for events rather than spinning, so the CPU time is the session's own.
        while (host.MessagesOf(WM_CMD_DONE).empty() && run.elapsed() < limit && view.IsSessionActive()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        const double seconds = static_cast<double>(run.elapsed()) / 1000.0;
        // Only series bytes count toward the ideal, not the command replies; 1,000,000 bytes at
        // 115,200 bytes a second give an ideal of about 8.7 s.
        const double ideal = static_cast<double>(device.SeriesBytesSent()) / pace;
        state.SetIterationTime(seconds);
        state.counters["bytes"] = static_cast<double>(device.SeriesBytesSent());
        state.counters["ideal_s"] = ideal;
        state.counters["ratio"] = seconds / ideal;
        state.counters["samples"] = static_cast<double>(view.savedSamples);
        // The counters are set before this check, so a short download still shows how far it got.
        if (view.savedSamples != static_cast<size_t>(Samples)) {
            state.SkipWithError("the recording did not complete");
        }
        view.StopSession();
    }
}

} // namespace

// One run at each pace, timed by the manual iteration time in seconds.
BENCHMARK(BM_SegmentedSevenDayDownload)->Arg(11520)->Arg(11520 * 10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
