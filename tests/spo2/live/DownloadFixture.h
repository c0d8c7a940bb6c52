// Stored-data downloads end to end on the session core: a scripted device (FakeDevice) that
// serves a catalogue and recordings the way each device family does, a chooser and progress
// window answered by the test, and a save that keeps what it was handed (or fails when told).
// The device is reached either directly on the manual clock or over a pseudo-terminal.
#pragma once

#include "common/language/LngTable.h"
#include "spo2/app/Options.h"
#include "spo2/live/DlgManager.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"
#include "tests/support/BlockBuilder.h"
#include "tests/support/FakeDevice.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/OldPacketBuilder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"
#include "tests/support/links/PtyPort.h"
#include "tests/support/live/FakeSessionLinks.h"
#include "tests/support/live/RecordingLiveViewHost.h"
#include "tests/support/live/RecordingLiveViewUi.h"
#include "tests/support/live/TracingSessionLinks.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

inline bool operator==(const SpO2Sample4& a, const SpO2Sample4& b)
{
    return a.pi == b.pi && a.spo2 == b.spo2 && a.pulse == b.pulse;
}
inline bool operator==(const SpO2Sample2& a, const SpO2Sample2& b)
{
    return a.spo2 == b.spo2 && a.pulse == b.pulse;
}
inline std::ostream& operator<<(std::ostream& out, const SpO2Sample4& s)
{
    return out << "{" << s.pi << "," << int(s.spo2) << "," << int(s.pulse) << "}";
}
inline std::ostream& operator<<(std::ostream& out, const SpO2Sample2& s)
{
    return out << "{" << int(s.spo2) << "," << int(s.pulse) << "}";
}

namespace download_test {

using Bytes = std::vector<uint8_t>;

inline Bytes New(uint8_t type, std::initializer_list<int> params = {})
{
    return NewPackets::Command(type, params);
}
inline Bytes Old(uint8_t code, const Bytes& data = {})
{
    return OldPackets::Command(code, data);
}

// One recording in the device: values as the device keeps them (PI in tenths).
struct StoredRecording {
    int user = 1;
    int segment = 1;
    std::string name = "ANNA";
    NewPackets::DateTime start{2024, 3, 5, 22, 10, 0};
    std::vector<int> spo2;
    std::vector<int> pulse;
    std::vector<int> pi;
};

inline StoredRecording MakeRecording(int user, int segment, int count, bool withPI, int seed = 0)
{
    StoredRecording r;
    r.user = user;
    r.segment = segment;
    r.start.minute = 10 + segment;
    for (int i = 0; i < count; ++i) {
        r.spo2.push_back(90 + (i + seed) % 7);
        r.pulse.push_back(60 + (i + 2 * seed) % 5);
        if (withPI) {
            r.pi.push_back(20 + (i + seed) % 4);
        }
    }
    return r;
}

// The samples the session should end with for a recording.
inline std::vector<SpO2Sample4> Expected4(const StoredRecording& r)
{
    std::vector<SpO2Sample4> out;
    for (size_t i = 0; i < r.spo2.size(); ++i) {
        out.push_back({static_cast<int16_t>(r.pi[i] * 10), static_cast<uint8_t>(r.spo2[i]), static_cast<uint8_t>(r.pulse[i])});
    }
    return out;
}
inline std::vector<SpO2Sample2> Expected2(const StoredRecording& r)
{
    std::vector<SpO2Sample2> out;
    for (size_t i = 0; i < r.spo2.size(); ++i) {
        out.push_back({static_cast<uint8_t>(r.spo2[i]), static_cast<uint8_t>(r.pulse[i])});
    }
    return out;
}

inline std::vector<int> Slice(const std::vector<int>& values, size_t from, size_t count)
{
    from = std::min(from, values.size());
    return std::vector<int>(values.begin() + static_cast<std::ptrdiff_t>(from),
                            values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), from + count)));
}

inline std::array<int, 13> DeltasOf(const Bytes& block)
{
    std::array<int, 13> deltas{};
    for (size_t i = 0; i < deltas.size(); ++i) {
        deltas[i] = block[5 + i];
    }
    return deltas;
}

// The 27-sample delta blocks of a series from block `first` on, numbered from `number`.
// `series` 0 SpO2, 1 pulse, 2 PI; `segmented` wraps them in 0xED, else in 0xD3/0xD2/0xD7.
inline std::vector<Bytes> DeltaBlocks(const StoredRecording& r, int series, bool segmented, size_t first = 0,
                                      int number = -1)
{
    const std::vector<int>& values = series == 0 ? r.spo2 : series == 1 ? r.pulse : r.pi;
    std::vector<Bytes> out;
    int n = number < 0 ? static_cast<int>(first) : number;
    for (size_t b = first; b * 27 < values.size(); ++b, ++n) {
        const int wire = n % 16384;
        const Bytes block = StoredBlocks::DeltaFromSamples(wire, Slice(values, b * 27, 27));
        if (segmented) {
            out.push_back(NewPackets::StoredDeltaBlock(series + 1, r.user, r.segment, wire, block[4], DeltasOf(block)));
        } else {
            const uint8_t type = series == 0 ? 0xD3 : series == 1 ? 0xD2 : 0xD7;
            out.push_back(NewPackets::DeltaBlock(type, wire, block[4], DeltasOf(block)));
        }
    }
    return out;
}

// Raw (coding 3) or nibble (coding 4) blocks of 21 samples from sample `offset`, numbered
// from 0.
inline std::vector<Bytes> CodedBlocks(const StoredRecording& r, int series, int coding, size_t offset = 0)
{
    const std::vector<int>& values = series == 0 ? r.spo2 : r.pulse;
    std::vector<Bytes> out;
    int n = 0;
    for (size_t at = offset; at < values.size(); at += 21, ++n) {
        const std::vector<int> part = Slice(values, at, 21);
        Bytes block;
        if (coding == 3) {
            block = StoredBlocks::Raw(n, Bytes(part.begin(), part.end()));
        } else {
            std::vector<uint8_t> samples(part.begin(), part.end());
            const uint8_t top = *std::max_element(samples.begin(), samples.end());
            block = StoredBlocks::NibbleFromSamples(n, top, samples);
        }
        std::array<int, 21> data{};
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = block[5 + i];
        }
        out.push_back(NewPackets::StoredCodedBlock(coding, series + 1, n, data));
    }
    return out;
}

inline Bytes Join(const std::vector<Bytes>& packets, size_t skip = static_cast<size_t>(-1))
{
    Bytes out;
    for (size_t i = 0; i < packets.size(); ++i) {
        if (i != skip) {
            out.insert(out.end(), packets[i].begin(), packets[i].end());
        }
    }
    return out;
}

// ---- Device scripts ----

// The start of a new-protocol session and its live commands. `status` is the 0xEF flag
// bytes; `mask` the fragment methods offered (item 6).
inline void ScriptNewStart(FakeDevice& d, std::array<int, 4> status, int mask = 0)
{
    d.On(New(0x80)).Reply(NewPackets::BareReply()).Times(100000);
    d.On(New(0x81)).Reply(NewPackets::DeviceInfoReply("PC-68B  ")).Times(100);
    d.On(New(0x82)).Reply(NewPackets::ReplyF2({1, 2, 3, 4, 5, 6})).Times(100);
    d.On(New(0x9F)).Reply(NewPackets::DeviceStatus(0, 1, status)).Times(100);
    d.On(New(0x8E, {7})).Reply(NewPackets::DeviceItem(7, 1)).Times(100);
    d.On(New(0x8E, {6})).Reply(NewPackets::DeviceItem(6, mask)).Times(100);
    d.On(New(0x8E, {3})).Reply(NewPackets::DeviceItemId("1234567")).Times(100);
    d.On(New(0x8F, {4, 0})).Reply(NewPackets::ItemSetResult(0)).Times(100);
    for (const int sub : {0, 1, 127}) {
        d.On(New(0x9B, {sub})).Reply(NewPackets::RealTimeStopped()).Times(100000);
    }
    d.On(New(0x9A)).Drop().Times(100000);
    // Stops of a transfer and of the series: no answer.
    d.On(New(0x9D, {2, 127, 127, 127, 0, 0})).Drop().Times(100000);
    for (const uint8_t command : {0xA3, 0xA2, 0xA6}) {
        d.On(New(command, {127, 0, 0})).Drop().Times(100000);
    }
}

// A segmented device with these recordings (one header each, in order).
inline void ScriptSegmentedCatalogue(FakeDevice& d, const std::vector<StoredRecording>& recs, bool withPI)
{
    d.On(New(0x90, {6})).Reply(NewPackets::StoredSummary(6, static_cast<int>(recs.size()), static_cast<int>(recs.size())));
    for (size_t i = 0; i < recs.size(); ++i) {
        const StoredRecording& r = recs[i];
        d.On(New(0x9C, {1}))
            .Reply(NewPackets::ReplyEC(withPI ? 1 : 0, i + 1 == recs.size(), r.user, r.segment, r.start,
                                       static_cast<int>(r.spo2.size()), r.name))
            .Times(1);
    }
}

// The transfer request of a series of a segmented device by fragment sub-type.
inline Bytes TransferRequest(int subType, int series, const StoredRecording& r, int start)
{
    if (subType == 3 || subType == 4) {
        return New(0x9D, {subType, series + 1, r.user, r.segment, start & 0x7F, (start >> 7) & 0x7F, (start >> 14) & 0x7F});
    }
    return New(0x9D, {subType, series + 1, r.user, r.segment, start & 0x7F, (start >> 7) & 0x7F});
}

// The series of segmented recordings by fragment method 1 (delta blocks).
inline void ScriptSegmentedSeries(FakeDevice& d, const StoredRecording& r, int series)
{
    d.On(TransferRequest(1, series, r, 0)).Reply(Join(DeltaBlocks(r, series, true))).Times(100);
}

// The series without segments: 0xA3/0xA2/0xA6 from block 0, and 0xA7 answered by 0xD8.
inline Bytes SeriesRequest(int series, int block)
{
    const uint8_t command = series == 0 ? 0xA3 : series == 1 ? 0xA2 : 0xA6;
    return New(command, {0, block & 0x7F, (block >> 7) & 0x7F});
}
inline Bytes VerifyRequest(int series)
{
    return New(0xA7, {series == 0 ? 1 : series == 1 ? 0 : 4});
}
inline Bytes VerifyReply(int series, bool match)
{
    return NewPackets::ListReply(0xD8, series == 0 ? 1 : series == 1 ? 0 : 4, match ? 0 : 1);
}

// An old-protocol device: start, catalogue of users with their segments, the samples.
inline void ScriptOldDevice(FakeDevice& d, const std::vector<std::vector<StoredRecording>>& users, bool fourByte)
{
    d.On(Old(0xA7)).Reply(OldPackets::StopAck()).Times(100000);
    d.On(Old(0xA2)).Reply(OldPackets::StopAck()).Times(100000);
    d.On(Old(0xA0)).Reply(OldPackets::DeviceKind(0, 7));
    d.On(Old(0xB0)).Reply(OldPackets::StoredDataFlag(true));
    d.On(Old(0xAC)).Reply(OldPackets::PIMode(fourByte ? 0 : 1));
    d.On(Old(0xB3)).Reply(OldPackets::UniqueIdPart1("1234567")).Then(OldPackets::UniqueIdPart2("89ABCDE"));
    d.On(Old(0xAF)).Drop().Times(100000);
    d.On(Old(0xAD)).Reply(OldPackets::UserCount(static_cast<uint8_t>(users.size()))).Times(100);
    for (size_t u = 0; u < users.size(); ++u) {
        const auto user = static_cast<uint8_t>(u);
        d.On(Old(0xA3, {user})).Reply(OldPackets::UserSegmentCount(user, static_cast<uint8_t>(users[u].size()))).Times(100);
        d.On(Old(0xAB, {user})).Reply(OldPackets::UserName(user, users[u].empty() ? "" : users[u][0].name)).Times(100);
        for (size_t s = 0; s < users[u].size(); ++s) {
            const StoredRecording& r = users[u][s];
            const auto seg = static_cast<uint8_t>(s);
            const auto bytes = static_cast<uint32_t>(r.spo2.size() * (fourByte ? 4 : 2));
            d.On(Old(0xA4, {user, seg})).Reply(OldPackets::SegmentLength(user, seg, bytes)).Times(100);
            d.On(Old(0xA5, {user, seg}))
                .Reply(OldPackets::Join({OldPackets::SegmentDate(user, seg, r.start.year, static_cast<uint8_t>(r.start.month),
                                                                 static_cast<uint8_t>(r.start.day)),
                                         OldPackets::SegmentTime(user, seg, static_cast<uint8_t>(r.start.hour),
                                                                 static_cast<uint8_t>(r.start.minute), 0)}))
                .Times(100);
        }
    }
}

// The samples of an old-protocol recording, `drop` of them at the end left out.
inline Bytes OldSamples(const StoredRecording& r, bool fourByte, size_t drop = 0)
{
    Bytes out;
    const size_t n = r.spo2.size() - std::min(drop, r.spo2.size());
    if (fourByte) {
        for (size_t i = 0; i < n; ++i) {
            OldPackets::Append(out, OldPackets::StoredSample(static_cast<uint8_t>(r.spo2[i]), static_cast<uint8_t>(r.pulse[i]),
                                                             static_cast<uint16_t>(r.pi.empty() ? 500 : r.pi[i] * 10)));
        }
        return out;
    }
    for (size_t i = 0; i < n; i += 3) {
        auto at = [&](size_t k) {
            const size_t j = std::min(i + k, n - 1);
            return std::pair<uint8_t, uint8_t>(static_cast<uint8_t>(r.spo2[j]), static_cast<uint8_t>(r.pulse[j]));
        };
        OldPackets::Append(out, OldPackets::StoredSampleTriple(at(0), at(1), at(2)));
    }
    return out;
}

// ---- The session's widgets and save ----

// What one progress window was shown and told.
struct ProgressLog {
    std::wstring caption;
    std::wstring text;
    std::vector<int> positions;
    bool open = true;
    int endsPosted = 0;
};

// A progress window as the dialog behaves: (100, 100) once on reaching 100 %, (-1, 0) on
// Cancel.
class FakeProgress : public ProgressView {
public:
    FakeProgress(std::shared_ptr<WindowToken> owner, unsigned message, std::shared_ptr<ProgressLog> log)
        : m_owner(std::move(owner)), m_message(message), m_log(std::move(log))
    {
    }
    ~FakeProgress() override { m_log->open = false; }
    void SetCaption(const std::wstring& caption) override { m_log->caption = caption; }
    void SetText(const std::wstring& text) override { m_log->text = text; }
    int SetPos(int pos) override
    {
        const int previous = m_log->positions.empty() ? 0 : m_log->positions.back();
        m_log->positions.push_back(pos);
        if (pos >= 100 && m_log->endsPosted == 0) {
            ++m_log->endsPosted;
            m_owner->Post(m_message, 100, 100);
        }
        return previous;
    }
    void Cancel() { m_owner->Post(m_message, static_cast<WPARAM>(-1), 0); }

private:
    std::shared_ptr<WindowToken> m_owner;
    unsigned m_message;
    std::shared_ptr<ProgressLog> m_log;
};

class DownloadUi : public RecordingLiveViewUi {
public:
    int RunStoredDataChooser(StoredDataState& state, bool, std::deque<std::pair<int, int>>& checked) override
    {
        ++choosersShown;
        shownUsers = state.users;
        checked = choice;
        return chooserResult;
    }
    int RunKindChooser(const std::map<int, int>& counts, int mode) override
    {
        ++choosersShown;
        shownCounts = counts;
        shownMode = mode;
        return kindResult;
    }
    std::unique_ptr<ProgressView> CreateProgress(const std::shared_ptr<WindowToken>& owner, unsigned message) override
    {
        if (!withProgress) {
            return nullptr;
        }
        progress.push_back(std::make_shared<ProgressLog>());
        auto view = std::make_unique<FakeProgress>(owner, message, progress.back());
        current = view.get();
        return view;
    }
    // The user presses Cancel in the open progress window.
    void CancelProgress()
    {
        if (current && !progress.empty() && progress.back()->open) {
            current->Cancel();
        }
    }

    int chooserResult = 1122;
    std::deque<std::pair<int, int>> choice;
    int kindResult = IDCANCEL;
    bool withProgress = true;
    int choosersShown = 0;
    std::vector<StoredUser> shownUsers;
    std::map<int, int> shownCounts;
    int shownMode = -1;
    std::vector<std::shared_ptr<ProgressLog>> progress;
    FakeProgress* current = nullptr;
};

// What the save was handed for one record.
struct SavedRecord {
    int user = -1;
    int segment = -1;
    std::vector<SpO2Sample4> samples4;
    std::vector<SpO2Sample2> samples2;
    std::wstring folder;
};

// The session core with the save standing in: it keeps what it is handed and returns a path,
// or fails for the records counted in `failAt` (0 = the first save).
class DownloadView : public CDlgManager {
public:
    using CDlgManager::CDlgManager;

    std::wstring SaveRecording(bool downloaded) override
    {
        // Keeps the saving code's side of the run: a saved file is listed, a failed record is
        // named in the summary, and the run ends with its last record.
        if (realSave) {
            ++saveCalls;
            return CDlgManager::SaveRecording(downloaded);
        }
        StoredDataState& s = StoredData();
        const int index = saveCalls++;
        std::wstring path;
        if (!downloaded || std::find(failAt.begin(), failAt.end(), index) != failAt.end()) {
            s.runFailed = true;
            s.downloadSummary += L"\nUser Index: " + std::to_wstring(s.currentUser + 1) + L", Data Index: " +
                                 std::to_wstring(s.currentSegment + 1) + L" failed!";
        } else {
            saved.push_back({s.currentUser, s.currentSegment, s.samples4, s.samples2, s.segmentFolder});
            path = L"/data/rec" + std::to_wstring(index) + L".SpO2";
            s.downloadedFiles.push_back(path);
        }
        const bool last = *GetDeviceVariantFlag() != 0 ? s.pendingKinds.empty() : s.checkedRecords.empty();
        if (last) {
            PostToSelf(WM_CMD_DONE, 0xA6, s.runFailed ? 4 : 0);
        }
        return path;
    }
    void RequestNextRecordKind() override
    {
        // Kind 6 as the record transfers start it: the list, then SpO2 from block 0.
        StoredDataState& s = StoredData();
        if (s.pendingKinds.empty()) {
            s.currentUser = s.currentSegment = -1;
            return;
        }
        const int kind = s.pendingKinds.front();
        s.pendingKinds.pop_front();
        kindsRequested.push_back(kind);
        if (kind == StoredDataKind::Recording) {
            SendNewCommand(NewCmdGetStoredList, 1);
            SendNewCommand(NewCmdStoredSpO2, 0, 0, 0);
        }
    }
    void DeleteSelectedRecord() override { deleteCalls.push_back("record"); }
    void DeleteSelectedUser() override { deleteCalls.push_back("user"); }
    void DeleteAllStoredData() override { deleteCalls.push_back("all"); }

    int saveCalls = 0;
    std::vector<int> failAt;
    std::vector<SavedRecord> saved;
    // Saves through the real recording files instead.
    bool realSave = false;
    std::vector<int> kindsRequested;
    std::vector<std::string> deleteCalls;
};

// Is this what a session writes to delete stored data?
inline bool IsDeleteCommand(const Bytes& packet)
{
    if (packet.size() >= 3 && packet[0] == OldCommandFrame) {
        Bytes restored = packet;
        RestoreOldPacket(restored.data(), restored.size());
        return restored[2] == OldCommand::DeleteStoredData;
    }
    return !packet.empty() && (packet[0] == NewCmdA1 || (packet[0] == NewCmdStoredTransfer && packet.size() > 1 && packet[1] == 127) ||
                               packet[0] == 0xAE);
}

// ---- Fixtures ----

// The application, and the program's globals a download changes: at their defaults for the
// test and again after it (after the test's own members are gone).
class DownloadGlobals {
public:
    DownloadGlobals()
    {
        TestApp();
        LoadLanguage(L"");
        Reset();
    }
    ~DownloadGlobals() { Reset(); }
    DownloadGlobals(const DownloadGlobals&) = delete;
    DownloadGlobals& operator=(const DownloadGlobals&) = delete;

private:
    static void Reset()
    {
        ResetDeviceStateFlags();
        *IsOldProtocolDevice() = 0;
        GetOptions().Clear();
    }
};

// The device on the manual clock: what the session writes reaches it at once, what it sends
// arrives within the same 10 ms tick.
class DownloadTest : public ::testing::Test, protected DownloadGlobals {
protected:
    ~DownloadTest() override { m_view.reset(); }

public:
    DownloadView& View()
    {
        if (!m_view) {
            m_view = std::make_unique<DownloadView>(&host, WM_LIVE_NOTIFY, &ui, &links);
        }
        return *m_view;
    }
    void DropView() { m_view.reset(); }

protected:
    // A fresh device, links and widgets for the next case of a table.
    void Reset()
    {
        m_view.reset();
        host.Clear();
        ui = DownloadUi{};
        links = FakeSessionLinks{};
        device = std::make_unique<FakeDevice>();
        written.clear();
        m_seen = 0;
    }

    void ConnectNew(bool variant = false, bool storedDataOnly = false)
    {
        *GetNewProtocolFlag() = 1;
        *GetDeviceVariantFlag() = variant ? 1 : 0;
        View().SetStoredDataOnly(storedDataOnly);
        View().Connect(5);
        Run([] { return false; }, 300);
    }
    void ConnectOld()
    {
        *GetNewProtocolFlag() = 0;
        View().SetStoredDataOnly(true);
        View().Connect(5);
        Run([] { return false; }, 300);
    }
    void ConnectStream()
    {
        *IsOldProtocolDevice() = 1;
        View().SetStoredDataOnly(true);
        View().ConnectStreamDevice(5, 4800);
        Run([] { return false; }, 50);
    }

    // Ticks of 10 ms until done (or ms have passed); the device hears every write at once.
    bool Run(const std::function<bool()>& done, uint64_t ms)
    {
        const uint64_t end = timers.Now() + ms;
        while (timers.Now() < end) {
            timers.Advance(10);
            Exchange();
            if (done()) {
                return true;
            }
        }
        return done();
    }
    void Exchange()
    {
        if (links.Opens().empty()) {
            return;
        }
        FakeConnection& link = links.Last();
        const auto& writes = link.Writes();
        for (; m_seen < writes.size(); ++m_seen) {
            written.push_back(writes[m_seen]);
            device->Receive(writes[m_seen], static_cast<int>(timers.Now()));
        }
        const Bytes out = device->Transmit(static_cast<int>(timers.Now()));
        // In pieces, as a link's reader hands them on.
        for (size_t at = 0; at < out.size() && View().IsSessionActive(); at += 4096) {
            link.Deliver(Bytes(out.begin() + static_cast<std::ptrdiff_t>(at),
                               out.begin() + static_cast<std::ptrdiff_t>(std::min(out.size(), at + 4096))));
            ManualTimerService::DeliverPostedEvents();
        }
        ManualTimerService::DeliverPostedEvents();
    }

    bool CatalogueDone() const { return !host.MessagesOf(WM_STORED_INFO_DONE).empty(); }
    std::vector<RecordedMessage> CmdDone() const { return host.MessagesOf(WM_CMD_DONE); }
    bool RunEnded() const { return !CmdDone().empty(); }
    int Count(const Bytes& packet) const { return static_cast<int>(std::count(written.begin(), written.end(), packet)); }
    bool AnyDelete() const { return std::any_of(written.begin(), written.end(), IsDeleteCommand); }

    ManualTimerService timers{1000};
    RecordingLiveViewHost host;
    DownloadUi ui;
    FakeSessionLinks links;
    std::unique_ptr<FakeDevice> device = std::make_unique<FakeDevice>();
    std::vector<Bytes> written;

private:
    std::unique_ptr<DownloadView> m_view;
    size_t m_seen = 0;
};

} // namespace download_test
