// Stored-data downloads over pseudo-terminals: the real serial link on the session's side, a
// scripted device of each family on the other end. The session's timers run on the manual
// clock; each tick lets real time pass for the bytes on their way.
#include "tests/spo2/live/DownloadFixture.h"

#include "common/files/FileHandle.h"
#include "common/files/Paths.h"
#include "spo2/live/DownloadState.h"
#include "spo2/recording/ReadFile.h"
#include "spo2/recording/Spo2Data.h"
#include "tests/support/FullDisk.h"
#include "tests/support/live/PtyRun.h"

#include <filesystem>

using namespace download_test;

namespace {

using pty_run::WaitReal;

// Runs whole stored-data downloads through DownloadView against a FakeSerialDevice reached over a
// pseudo-terminal, with each device family's replies scripted by the download_test helpers. A test
// first scripts serial.Device(). ConnectAndChoose then starts the device, connects, opens the
// menu, waits for the catalogue and hands the chooser its records. Run then advances the manual
// timers until a predicate holds. Results are read afterwards from the host's recorded messages,
// the writes traced on link 0, the ui's boxes and progress windows, and what the view saved. The
// view is built lazily on first use, and a test can drop it to start a fresh session.
class DownloadPtyTest : public ::testing::Test, protected DownloadGlobals {
protected:
    // The view is released here, before any member is destroyed. programFolder is declared after
    // it, so without this reset the folder would be destroyed while the view still exists.
    ~DownloadPtyTest() override { view.reset(); }

    // Built on the first call with the fixture's host, ui and links. After view.reset() the next
    // call builds a new view, which the stream test relies on between its passes.
    DownloadView& View()
    {
        if (!view) {
            view = std::make_unique<DownloadView>(&host, WM_LIVE_NOTIFY, &ui, &links);
        }
        return *view;
    }

    // 10 ms ticks of the session's clock; while a reply is awaited the device gets real time
    // to answer, and every tick leaves a little for the data that follows.
    bool Run(const std::function<bool()>& done, uint64_t manualMs)
    {
        // The pending check tests view first, so before a view exists no tick waits for a reply.
        // realLimitMs bounds the real time this call may take.
        return pty_run::RunTicks(timers, [this] { return view && view->IsReplyPending(); }, done, manualMs,
                                 {.realLimitMs = 30000});
    }

    // True once any WM_STORED_INFO_DONE has reached the host.
    bool CatalogueDone() const { return !host.MessagesOf(WM_STORED_INFO_DONE).empty(); }
    std::vector<RecordedMessage> CmdDone() const { return host.MessagesOf(WM_CMD_DONE); }
    // Gathers only the writes on link index 0, in the order they went out.
    std::vector<Bytes> Written() const
    {
        std::vector<Bytes> out;
        for (const auto& entry : links.WritesTo(0)) {
            out.push_back(entry.bytes);
        }
        return out;
    }

    // An ASSERT here only leaves this helper, so the caller goes on even if the catalogue never
    // came. The choice is put in ui before ReceiveStoredData so it is in place when that call
    // shows the chooser.
    void Choose(std::deque<std::pair<int, int>> choice)
    {
        ASSERT_TRUE(Run([this] { return CatalogueDone(); }, 5000));
        ui.choice = std::move(choice);
        View().ReceiveStoredData();
    }

    // Starts the device, connects to it, opens the stored-data menu and chooses the records.
    void ConnectAndChoose(std::deque<std::pair<int, int>> choice)
    {
        // Start must come after serial.Device() is scripted. The 300 ms of ticks use a predicate
        // that is never true, so they always run in full and give the connection's exchange time
        // before the menu is asked for.
        serial.Start();
        View().Connect(serial.Number());
        Run([] { return false; }, 300);
        View().ReceiveStoredDataMenu();
        Choose(std::move(choice));
    }

    // A device with segments offers the records, and the chosen ones are saved into files.
    void SaveSegmented(const std::vector<StoredRecording>& recs, std::deque<std::pair<int, int>> choice)
    {
        // Status {0x40, 0, 0, 0} with mask 1 makes a segmented new-protocol device. The Data
        // folder is made first because realSave writes real files into it. The protocol flag must
        // be set before ConnectAndChoose connects.
        FakeDevice& d = serial.Device();
        ScriptNewStart(d, {0x40, 0, 0, 0}, 1);
        ScriptSegmentedCatalogue(d, recs, true);
        ScriptAllSegmentedSeries(d, recs);
        std::filesystem::create_directories(programFolder / "Data");
        *GetNewProtocolFlag() = 1;
        View().realSave = true;
        ConnectAndChoose(std::move(choice));
    }

    // Every series of every record, as a device with segments sends them.
    static void ScriptAllSegmentedSeries(FakeDevice& d, const std::vector<StoredRecording>& recs)
    {
        // Three series per record (s = 0, 1, 2), since every record passed here is made with PI.
        for (const StoredRecording& r : recs) {
            for (int s = 0; s < 3; ++s) {
                ScriptSegmentedSeries(d, r, s);
            }
        }
    }

    ManualTimerService timers{1000};
    RecordingLiveViewHost host;
    DownloadUi ui;
    TracingSessionLinks links;
    FakeSerialDevice serial;
    std::unique_ptr<DownloadView> view;
    TempProgramFolder programFolder;
};

} // namespace

TEST_F(DownloadPtyTest, ASegmentedDeviceGivesTwoRecordsWithPIOneAfterALostBlock)
{
    const std::vector<StoredRecording> recs = {MakeRecording(1, 1, 90, true), MakeRecording(1, 2, 70, true, 4)};
    FakeDevice& d = serial.Device();
    ScriptNewStart(d, {0x40, 0, 0, 0}, 1);
    ScriptSegmentedCatalogue(d, recs, true);
    // The second record's pulse series loses block 1 on its way.
    const std::vector<Bytes> pulse = DeltaBlocks(recs[1], 1, true);
    // Join(pulse, 1) leaves block 1 out, so the view sees a gap; the next rule answers its request
    // from block 1 with the blocks from 1 on.
    d.On(TransferRequest(1, 1, recs[1], 0)).Reply(Join(pulse, 1));
    // This 0x9D command is dropped, up to ten times; it is never answered.
    d.On(New(0x9D, {2, 2, 1, 2, 0, 0})).Drop().Times(10);
    d.On(TransferRequest(1, 1, recs[1], 1)).Reply(Join(DeltaBlocks(recs[1], 1, true, 1)));
    ScriptAllSegmentedSeries(d, recs);
    *GetNewProtocolFlag() = 1;
    ConnectAndChoose({{1, 1}, {1, 2}});
    ASSERT_TRUE(Run([this] { return !CmdDone().empty(); }, 20000));
    ASSERT_EQ(View().saved.size(), 2u);
    EXPECT_EQ(View().saved[0].samples4, Expected4(recs[0]));
    EXPECT_EQ(View().saved[1].samples4, Expected4(recs[1]));
    EXPECT_EQ(CmdDone(), (std::vector<RecordedMessage>{{WM_CMD_DONE, 0xA6, 0}}));
    // The gap is asked for exactly once, and no delete command went to the device.
    EXPECT_EQ(d.MatchCount(TransferRequest(1, 1, recs[1], 1)), 1);
    const std::vector<Bytes> written = Written();
    EXPECT_FALSE(std::any_of(written.begin(), written.end(), IsDeleteCommand));
}

TEST_F(DownloadPtyTest, DownloadedRecordsAreWrittenWholeAndReadBackAsReceived)
{
    const std::vector<StoredRecording> recs = {MakeRecording(1, 1, 90, true), MakeRecording(1, 2, 70, true, 4)};
    SaveSegmented(recs, {{1, 1}, {1, 2}});
    ASSERT_TRUE(Run([this] { return !CmdDone().empty(); }, 20000));
    EXPECT_EQ(CmdDone(), (std::vector<RecordedMessage>{{WM_CMD_DONE, 0xA6, 0}}));
    const std::vector<std::wstring>& files = View().GetStoredData().downloadedFiles;
    // One file per chosen record, in the order chosen. Each is read back with CReadFile and
    // compared sample by sample, SpO2 and PI, against what the device sent.
    ASSERT_EQ(files.size(), recs.size());
    for (size_t i = 0; i < recs.size(); ++i) {
        SCOPED_TRACE(i);
        const FileHandle file = OpenFileHandle(Paths::Resolve(files[i]).wstring(), L"rb");
        ASSERT_TRUE(file);
        CReadFile reader;
        ASSERT_TRUE(ReadRecording(reader, file.get()));
        const std::vector<SpO2Sample4> expected = Expected4(recs[i]);
        ASSERT_EQ(reader.GetSampleCount(), static_cast<int32_t>(expected.size()));
        const std::vector<uint8_t>& spo2 = reader.GetData()->GetSpO2Series(false);
        const std::vector<int16_t>& pi = reader.GetData()->GetPISeries(false);
        for (size_t k = 0; k < expected.size(); ++k) {
            ASSERT_EQ(spo2[k], expected[k].spo2) << k;
            ASSERT_EQ(pi[k], expected[k].pi) << k;
        }
    }
    // The two segments of one user went into the run's dated folder, to be joined.
    EXPECT_NE(files[0].find(L".part"), std::wstring::npos);
}

TEST_F(DownloadPtyTest, AFullDiskFailsTheRunLeavesTheSavedRecordWholeAndDeletesNothing)
{
    // The first record fits on the disk, the second does not.
    const std::vector<StoredRecording> recs = {MakeRecording(1, 1, 90, true), MakeRecording(1, 2, 2000, true, 4)};
    SaveSegmented(recs, {{1, 1}, {1, 2}});
    {
        // The disk is full only while this scope lasts, so the run must end inside it.
        FullDisk disk(4096);
        ASSERT_TRUE(Run([this] { return !CmdDone().empty(); }, 30000));
    }
    // After the disk is freed, 500 ms more lets late messages arrive, so the checks below see the
    // final state.
    Run([] { return false; }, 500);
    // Result 4 in WM_CMD_DONE marks the failed run. No delete went out, so the device keeps both
    // records.
    EXPECT_EQ(CmdDone(), (std::vector<RecordedMessage>{{WM_CMD_DONE, 0xA6, 4}}));
    const std::vector<Bytes> written = Written();
    EXPECT_FALSE(std::any_of(written.begin(), written.end(), IsDeleteCommand));
    const StoredDataState& stored = View().GetStoredData();
    ASSERT_FALSE(ui.Boxes().empty());
    EXPECT_NE(ui.Boxes().back().text.find(L"User Index: 1, Data Index: 2 failed!"), std::wstring::npos);
    ASSERT_EQ(stored.downloadedFiles.size(), 1u);
    const FileHandle file = OpenFileHandle(Paths::Resolve(stored.downloadedFiles[0]).wstring(), L"rb");
    ASSERT_TRUE(file);
    CReadFile reader;
    ASSERT_TRUE(ReadRecording(reader, file.get()));
    EXPECT_EQ(reader.GetSampleCount(), 90);
    // Nothing of the record that did not fit is left behind, not even a temporary file.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(programFolder / "Data")) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find("_1_2_"), std::string::npos) << name;
    }
}

TEST_F(DownloadPtyTest, ADeviceWithoutSegmentsFetchesAMismatchedSeriesAgain)
{
    const StoredRecording r = MakeRecording(1, 1, 80, false);
    FakeDevice& d = serial.Device();
    // Status {0, 0, 0x03, 0} with mask 0 makes a device without segments. Its lists for kinds 0, 1
    // and 4 answer with the record's start and sample count; kind 4 gives 0.
    ScriptNewStart(d, {0, 0, 0x03, 0}, 0);
    const int n = static_cast<int>(r.spo2.size());
    for (const int kind : {0, 1, 4}) {
        d.On(New(0xA0, {kind})).Reply(NewPackets::StoredList(kind, r.start, kind == 4 ? 0 : n)).Times(10);
    }
    d.On(SeriesRequest(0, 0)).Reply(Join(DeltaBlocks(r, 0, false))).Times(10);
    // The first reply to series 1 comes from a different recording, and the first verify of series
    // 1 fails. The later rules give the right data, so series 1 must be requested exactly twice.
    d.On(SeriesRequest(1, 0)).Reply(Join(DeltaBlocks(MakeRecording(1, 1, 80, false, 2), 1, false))).Times(1);
    d.On(SeriesRequest(1, 0)).Reply(Join(DeltaBlocks(r, 1, false))).Times(10);
    d.On(VerifyRequest(0)).Reply(VerifyReply(0, true)).Times(10);
    d.On(VerifyRequest(1)).Reply(VerifyReply(1, false)).Times(1);
    d.On(VerifyRequest(1)).Reply(VerifyReply(1, true)).Times(10);
    *GetNewProtocolFlag() = 1;
    ConnectAndChoose({{1, 1}});
    ASSERT_TRUE(Run([this] { return !CmdDone().empty(); }, 20000));
    ASSERT_EQ(View().saved.size(), 1u);
    EXPECT_EQ(View().saved[0].samples2, Expected2(r));
    EXPECT_EQ(d.MatchCount(SeriesRequest(1, 0)), 2);
}

TEST_F(DownloadPtyTest, AnOldDeviceGivesTwoRecords)
{
    const StoredRecording a = MakeRecording(1, 1, 45, true);
    const StoredRecording b = MakeRecording(1, 2, 33, true, 1);
    FakeDevice& d = serial.Device();
    ScriptOldDevice(d, {{a, b}}, true);
    // These two old 0xA6 requests are answered with records a and b respectively.
    d.On(Old(0xA6, {0, 0})).Reply(OldSamples(a, true));
    d.On(Old(0xA6, {0, 1})).Reply(OldSamples(b, true));
    // Stored-data-only mode is set before connecting.
    View().SetStoredDataOnly(true);
    ConnectAndChoose({{1, 1}, {1, 2}});
    ASSERT_TRUE(Run([this] { return !CmdDone().empty(); }, 20000));
    ASSERT_EQ(View().saved.size(), 2u);
    EXPECT_EQ(View().saved[0].samples4, Expected4(a));
    EXPECT_EQ(View().saved[1].samples4, Expected4(b));
}

TEST_F(DownloadPtyTest, AStreamDeviceSendsItsRecordingAndCancelEndsTheStream)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        // Each pass gets its own device. The resets below also give it a fresh host log, ui and
        // view.
        FakeSerialDevice device;
        const StoredRecording r = MakeRecording(1, 1, 60, false);
        // Three time marks and a count of 60 * 3 + 12 = 192 for this 60-sample record, followed by
        // the samples as SpO2/pulse pairs.
        Bytes stream = OldPackets::Join({OldPackets::StreamTimeMark(3, 4), OldPackets::StreamTimeMark(3, 4),
                                         OldPackets::StreamTimeMark(3, 4),
                                         OldPackets::StreamCount(static_cast<uint32_t>(r.spo2.size() * 3 + 12))});
        // With cancel set, only 20 of the 60 samples are sent, so the stream never completes by
        // itself and Cancel must end it.
        for (size_t i = 0; i < (cancel ? 20 : r.spo2.size()); ++i) {
            OldPackets::Append(stream, OldPackets::StreamSample(static_cast<uint8_t>(r.spo2[i]), static_cast<uint8_t>(r.pulse[i])));
        }
        // StreamStart is never answered; it is only counted.
        device.Device().On({StreamStart}).Drop().Times(100);
        device.Device().On({StreamStoredData}).Reply(stream);
        device.Start();
        host.Clear();
        ui = DownloadUi{};
        view.reset();
        *IsOldProtocolDevice() = 1;
        View().SetStoredDataOnly(true);
        View().ConnectStreamDevice(device.Number(), 4800);
        if (cancel) {
            ASSERT_TRUE(Run([this] { return !ui.progress.empty(); }, 3000));
            ui.CancelProgress();
        }
        ASSERT_TRUE(Run([this] { return !host.MessagesOf(WM_STORED_INFO_DONE).empty(); }, 5000));
        // In each pass StreamStart has gone out twice; this is awaited in real time, not on the
        // manual clock.
        EXPECT_TRUE(WaitReal([&] { return device.Device().MatchCount({StreamStart}) == 2; }, 3000));
        EXPECT_EQ(View().saved.size(), cancel ? 0u : 1u);
        if (!cancel) {
            EXPECT_EQ(View().saved[0].samples2, Expected2(r));
        }
        view.reset();
    }
}

TEST_F(DownloadPtyTest, ALinkDroppedDuringASeriesEndsTheSessionWithoutAnEnd)
{
    const std::vector<StoredRecording> recs = {MakeRecording(1, 1, 270, false)};
    FakeDevice& d = serial.Device();
    ScriptNewStart(d, {0x40, 0, 0, 0}, 1);
    ScriptSegmentedCatalogue(d, recs, false);
    const std::vector<Bytes> spo2 = DeltaBlocks(recs[0], 0, true);
    // Two blocks come at once and the rest 5000 ms later, so the transfer is still under way when
    // the device is unplugged.
    d.On(TransferRequest(1, 0, recs[0], 0)).Reply(Join({spo2[0], spo2[1]})).Then(Join(std::vector<Bytes>(spo2.begin() + 2, spo2.end())), 5000);
    *GetNewProtocolFlag() = 1;
    ConnectAndChoose({{1, 1}});
    // 54 samples are the two early blocks, 27 samples each.
    ASSERT_TRUE(Run([this] { return View().GetStoredData().spo2Series.size() == 54; }, 5000));
    serial.Unplug();
    // The session's end is awaited in real time, because the manual clock does not move here.
    ASSERT_TRUE(WaitReal([this] { return !View().IsSessionActive(); }, 5000));
    Run([] { return false; }, 500);
    EXPECT_TRUE(View().saved.empty());
    EXPECT_TRUE(CmdDone().empty());
    ASSERT_EQ(ui.progress.size(), 1u);
    EXPECT_FALSE(ui.progress[0]->open);
    EXPECT_EQ(ui.Boxes().back().text, L"Can't find device!");
}

TEST_F(DownloadPtyTest, CancelStopsAnOldDevicesTransferAndSavesNothing)
{
    const StoredRecording a = MakeRecording(1, 1, 60, true);
    const StoredRecording b = MakeRecording(1, 2, 30, true, 1);
    FakeDevice& d = serial.Device();
    ScriptOldDevice(d, {{a, b}}, true);
    // head is record a cut to its first 20 SpO2 samples. The full record follows only 5000 ms
    // later, well after Cancel.
    StoredRecording head = a;
    head.spo2.resize(20);
    d.On(Old(0xA6, {0, 0})).Reply(OldSamples(head, true)).Then(OldSamples(a, true), 5000);
    View().SetStoredDataOnly(true);
    ConnectAndChoose({{1, 1}, {1, 2}});
    ASSERT_TRUE(Run([this] { return !ui.progress.empty(); }, 5000));
    // The 0xA7 stops are counted before Cancel so that the check below can see a new one.
    const int stops = d.MatchCount(Old(0xA7));
    ui.CancelProgress();
    Run([] { return false; }, 1000);
    EXPECT_TRUE(WaitReal([&] { return d.MatchCount(Old(0xA7)) > stops; }, 3000));
    EXPECT_TRUE(View().saved.empty());
    EXPECT_TRUE(CmdDone().empty());
    // The second record is never asked for, and the view is closed exactly once.
    EXPECT_EQ(d.MatchCount(Old(0xA6, {0, 1})), 0);
    EXPECT_EQ(host.MessagesOf(WM_CLOSE_VIEW).size(), 1u);
    const std::vector<Bytes> written = Written();
    EXPECT_FALSE(std::any_of(written.begin(), written.end(), IsDeleteCommand));
}
