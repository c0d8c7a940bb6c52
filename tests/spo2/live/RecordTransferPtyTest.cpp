// An All Data run of a variant wrist device over a pseudo-terminal: the real serial link on
// the session's side, a scripted device on the other end that answers each transfer command
// with its groups of records. The records land in real spot-check, step and case stores;
// the summary box is shown through the translated message box and shot to PNG.
#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "common/language/LngTable.h"
#include "common/files/Paths.h"
#include "common/files/StepFile.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/Folders.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/live/DlgManager.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/NewPacketProtocol.h"
#include "tests/support/DatabaseRows.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"
#include "tests/support/links/PtyPort.h"
#include "tests/support/live/PtyRun.h"
#include "tests/support/live/RecordDevice.h"
#include "tests/support/live/RecordingLiveViewHost.h"
#include "tests/support/live/TracingSessionLinks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <set>

namespace {

using pty_run::WaitReal;

using Bytes = std::vector<uint8_t>;

// A command as the session frames it.
Bytes Command(uint8_t type, int byte1)
{
    // Bytes past the type and byte1 stay zero. A negative length from BuildNewPacket is clamped to
    // 0 and yields an empty command.
    std::array<uint8_t, NewCommandFrameSize> frame{type, static_cast<uint8_t>(byte1)};
    const int length = BuildNewPacket(frame.data());
    return Bytes(frame.begin(), frame.begin() + std::max(length, 0));
}

// Routes the session's message boxes through LangMessageBoxEx with no parent, where the fixture's
// responder records and answers them. Closing modal windows does nothing here.
class LangBoxUi : public LiveViewUi {
public:
    int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned type) override
    {
        return LangMessageBoxEx(nullptr, text, caption, type);
    }
    void CloseModalWindows(int) override {}
};

class RecordPtyTest : public ::testing::Test {
protected:
    RecordPtyTest()
        : m_responder([this](const MsgBoxRequest& request, QMessageBox& box) {
              boxes.push_back(request.text);
              if (!shotName.isEmpty()) {
                  box.adjustSize();
                  SaveShot(box, shotName);
              }
              return 1;
          })
    {
        TestApp();
        LoadLanguage(L"");
        // Global device flags and options are reset, the data folders are pointed into the
        // temporary program folder, and the case folder is created. Then the new-protocol and
        // variant flags are set for every test.
        ResetDeviceStateFlags();
        GetOptions().Clear();
        SetDataFolders(program.Path());
        std::filesystem::create_directories(Paths::FromWide(GetHX37Folder()));
        *GetNewProtocolFlag() = 1;
        *GetDeviceVariantFlag() = 1;
    }
    ~RecordPtyTest() override
    {
        // The view goes first, while the folders it wrote into are still configured.
        view.reset();
        SetDataFolders({});
        ResetDeviceStateFlags();
    }

    // The device answers the session's start commands whenever they come.
    static void ScriptStart(FakeDevice& device)
    {
        // On rules answer their command at any time, which the start sequence needs. The ordered
        // Expect rules are left for the transfer.
        device.On(Command(0x80, 0)).Reply(NewPackets::BareReply());
        device.On(Command(0x81, 0)).Reply(NewPackets::DeviceInfoReply("PC-68B  "));
        device.On(Command(0x82, 0)).Reply(NewPackets::ReplyF2({1, 2, 3, 4, 5, 6}));
        device.On(Command(0x9F, 0)).Reply(NewPackets::DeviceStatus(0, 1, {0, 0, 0, 0}));
        device.On(Command(0x8E, 7)).Reply(NewPackets::DeviceItem(7, 1));
        // All three sub-commands of 0x9B get the same status reply.
        for (int sub : {0, 1, 127}) {
            device.On(Command(0x9B, sub)).Reply(NewPackets::RealTimeStatus(5, false, false, 64, 3, false, false));
        }
    }

    // The transfer commands of a run of the kinds, in the order the session sends them,
    // each answered as the record model answers it.
    static void ScriptTransfer(FakeDevice& script, RecordDevice& model, std::initializer_list<int> kinds, int stopAfter = -1,
                               const std::set<int>& unacknowledged = {})
    {
        int expected = 0;
        // After stopAfter answered commands, every later command is still expected but dropped.
        // For example, with 2, the 0x90 summary and the first 0x91 group are answered and the next
        // request is swallowed.
        auto expect = [&](uint8_t type, int sub) {
            if (stopAfter >= 0 && expected++ >= stopAfter) {
                script.Expect(Command(type, sub)).Drop();
                return;
            }
            const std::vector<Bytes> replies = model.Answer(Command(type, sub));
            FakeDevice::Rule& rule = script.Expect(Command(type, sub));
            // An empty answer from the model is scripted as a drop. Otherwise the first packet is
            // the reply and the rest are chained after it.
            if (replies.empty()) {
                rule.Drop();
                return;
            }
            rule.Reply(replies[0]);
            for (size_t i = 1; i < replies.size(); ++i) {
                rule.Then(replies[i], 1);
            }
        };
        auto transfer = [&](uint8_t type, int entries, int perPacket) {
            // Groups hold ten packets, rounded up and at least one. For example, 23 spot checks at
            // one per packet make 23 packets and 3 groups (sub 0, then sub 1 twice), and 250 raw
            // samples at six per packet make 42 packets and 5 groups.
            const int packets = (entries + perPacket - 1) / perPacket;
            const int groups = std::max((packets + 9) / 10, 1);
            expect(type, 0);
            for (int g = 1; g < groups; ++g) {
                expect(type, 1);
            }
            // Types listed as unacknowledged get no closing command with sub 127 expected.
            if (unacknowledged.count(type) == 0) {
                expect(type, 127);
            }
        };
        // Kind 0 expects the 0x90 summary and then the 0x91 groups. Kind 1 expects the 0x92 days,
        // then per detail 0x93 and either a lone 0x94/127 or its 0x94 groups. Kind 3 expects per
        // strip 0x95 and then its 0x96 groups; kind 2 scripts nothing.
        for (int kind : kinds) {
            if (kind == 0) {
                expect(0x90, 0);
                transfer(0x91, static_cast<int>(model.spotChecks.size()), 1);
            } else if (kind == 1) {
                transfer(0x92, static_cast<int>(model.stepDays.size()), 1);
                for (const auto& detail : model.stepDetails) {
                    expect(0x93, 1);
                    if (detail.pairs.empty()) {
                        expect(0x94, 127);
                    } else {
                        transfer(0x94, static_cast<int>(detail.pairs.size()), 3);
                    }
                }
            } else if (kind == 3) {
                for (const auto& strip : model.strips) {
                    expect(0x95, 1);
                    transfer(0x96, static_cast<int>(strip.raw.size()), 6);
                }
            }
        }
    }

    CDlgManager& View()
    {
        // Created on first use with the fixture's host, UI and links, after the constructor has
        // set the flags and folders.
        if (!view) {
            view = std::make_unique<CDlgManager>(&host, WM_LIVE_NOTIFY, &ui, &links);
        }
        return *view;
    }

    // Moves the session's clock in 10 ms ticks until done; while a reply is outstanding,
    // real time passes first (up to replyWaitMs) for the device to answer.
    bool Run(const std::function<bool()>& done, uint64_t manualMs, int replyWaitMs = 2000)
    {
        // The predicate tells RunTicks when a reply is outstanding, so real time is given to the
        // device only then.
        return pty_run::RunTicks(timers, [this] { return view && view->IsReplyPending(); }, done, manualMs,
                                 {.replyWaitMs = replyWaitMs, .realLimitMs = 60000});
    }

    // Nothing is queued for the device and nothing awaits its answer.
    bool Idle() { return View().GetSendQueue().empty() && !View().IsPacketInFlight(); }

    // Starts the device and connects to it; the start commands are done and their boxes
    // forgotten.
    void ConnectAndSettle(FakeSerialDevice& device)
    {
        // A failed ASSERT here only returns from this helper. The boxes of the start sequence are
        // dropped, so tests count only the boxes of their run.
        device.Start();
        View().Connect(device.Number());
        ASSERT_TRUE(Run([&] { return Idle(); }, 3000));
        boxes.clear();
    }

    bool RunEnded() const
    {
        // The run has ended once any WM_CMD_DONE with wParam 0xA6 has reached the host.
        for (const RecordedMessage& m : host.MessagesOf(WM_CMD_DONE)) {
            if (m.wParam == 0xA6) {
                return true;
            }
        }
        return false;
    }

    void ChooseKinds(RecordDevice& model, std::initializer_list<int> kinds)
    {
        // Counts for all four kinds come from the model, while only the chosen kinds are queued.
        // RequestNextRecordKind then starts the run with the first of them.
        StoredDataState& stored = View().StoredData();
        for (int kind : {0, 1, 2, 3}) {
            stored.recordCounts[kind] = model.CountOf(kind);
        }
        stored.pendingKinds.assign(kinds.begin(), kinds.end());
        stored.downloadSummary = GetLngText(STR_DeviceStoredDataColon);
        View().RequestNextRecordKind();
    }

    std::filesystem::path StepFolder() const { return Paths::FromWide(GetStepFolder()); }
    std::filesystem::path Hx37() const { return Paths::FromWide(GetHX37Folder()); }

    TempProgramFolder program;
    ManualTimerService timers{1000};
    RecordingLiveViewHost host;
    LangBoxUi ui;
    TracingSessionLinks links;
    std::unique_ptr<CDlgManager> view;
    std::vector<std::wstring> boxes;
    QString shotName;

private:
    // Declared last, so it is built after boxes and shotName, which its callback uses.
    ScopedMsgBoxResponder m_responder;
};

RecordDevice::DateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return {year, month, day, hour, minute, second};
}

RecordDevice WristDevice()
{
    // Spot check i is on day 1+i with SpO2 94+i%5 and pulse 58+i. Over 23 records that sums to
    // 2162+43 = 2205 and 1334+253 = 1587.
    RecordDevice model;
    for (int i = 0; i < 23; ++i) {
        model.spotChecks.push_back({At(2024, 6, 1 + i, 7, 30, i), 94 + i % 5, 58 + i});
    }
    for (int i = 0; i < 12; ++i) {
        // Twelve days with steps 4000+100i and calories 150+i sum to 54600 and 1866.
        model.stepDays.push_back({At(2024, 6, 1 + i), 4000 + 100 * i, 150 + i});
    }
    RecordDevice::StepDetail busy{At(2024, 6, 3, 0, 0), {}};
    for (int i = 0; i < 40; ++i) {
        busy.pairs.push_back({i * 11, i});
    }
    // The first detail has 40 pairs; the second has none, so its file holds only a header.
    model.stepDetails = {busy, {At(2024, 6, 4, 9, 5), {}}};
    RecordDevice::Strip strip{At(2024, 6, 5, 18, 20, 30), 66, {5, 0, 0, 0, 0, 0}, {}};
    for (int i = 0; i < 250; ++i) {
        strip.raw.push_back(0x4000 + static_cast<int>(400 * std::sin(i / 8.0)));
    }
    // The first strip has 250 raw samples swinging around 0x4000, and the second only three.
    RecordDevice::Strip second{At(2024, 6, 5, 19, 0, 0), 81, {0, 0, 0, 0, 0, 0}, {0x4000, 0x4014, 0x3FEC}};
    model.strips = {strip, second};
    return model;
}

std::string ExpectedEcg(const RecordDevice::Strip& strip)
{
    std::string bytes;
    for (int raw : strip.raw) {
        // Each raw value, read as int16, has 16384 taken off, is divided by 20, truncated toward
        // zero, raised by 2048 and written low byte first. For example, 0x4014 gives 1+2048 =
        // 2049, written as 01 08.
        const auto sample = static_cast<int16_t>(std::trunc((static_cast<int16_t>(raw) - 16384) / 20.0 + 2048));
        bytes.push_back(static_cast<char>(sample & 0xFF));
        bytes.push_back(static_cast<char>((sample >> 8) & 0xFF));
    }
    return bytes;
}

std::string ExpectedStepFile(const RecordDevice::StepDetail& detail)
{
    std::vector<int32_t> values;
    for (const auto& pair : detail.pairs) {
        // pair[0] fills the low 16 bits and pair[1] the high 16. The header has the detail's start
        // with seconds 0 and the count of values.
        values.push_back(static_cast<int32_t>(static_cast<uint32_t>(pair[0]) | (static_cast<uint32_t>(pair[1]) << 16)));
    }
    StepFile::Header header{{detail.start.year, detail.start.month, detail.start.day, detail.start.hour, detail.start.minute, 0},
                            static_cast<int32_t>(values.size())};
    return StepFile::Encode(header, values);
}

} // namespace

TEST_F(RecordPtyTest, AllDataOfAVariantDeviceLandsInTheStores)
{
    CreateCaseStoreFile(Hx37() / "CaseManage.mdb");
    RecordDevice model = WristDevice();
    const RecordDevice reference = model;
    FakeSerialDevice device;
    ScriptStart(device.Device());
    ScriptTransfer(device.Device(), model, {0, 1, 3});
    ConnectAndSettle(device);

    shotName = QStringLiteral("record_run_summary");
    ChooseKinds(model, {0, 1, 3});
    // The run counts as done only when it has ended, its summary box has been shown and nothing is
    // queued or awaited.
    ASSERT_TRUE(Run([&] { return RunEnded() && !boxes.empty() && Idle(); }, 60000));
    // The script's tail can still be on its way in real time, so its completion is waited for
    // before it is checked.
    WaitReal([&] { return device.Device().ScriptDone(); }, 3000);
    EXPECT_TRUE(device.Device().ScriptDone());

    EXPECT_EQ(DatabaseRows(StepFolder() / "spo2.db", "select count(*), min(date), max(date), sum(spo2), sum(pulse) from Spo2Info"),
              "23|2024-06-01 07:30:00|2024-06-23 07:30:22|2205|1587\n");
    EXPECT_EQ(DatabaseRows(StepFolder() / "step.db", "select count(*), sum(step), sum(calorie), max(date) from StepInfo"),
              "12|54600|1866|2024-06-12\n");
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(StepFolder() / "Data")) {
        files.push_back(entry.path());
    }
    // Sorted so that the two detail files line up with the details in order.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(ReadFileBytes(files[0]), ExpectedStepFile(reference.stepDetails[0]));
    EXPECT_EQ(ReadFileBytes(files[1]), ExpectedStepFile(reference.stepDetails[1]));
    // The detail with no pairs gives a file of 28 bytes, header only.
    EXPECT_EQ(std::filesystem::file_size(files[1]), 28u);

    // Both strips become cases 1 and 2 with lengths 250 and 3, and each remark joins "HR:" and the
    // rate with the mark.
    EXPECT_EQ(DatabaseRows(Hx37() / "CaseManage.mdb", "select ID, CaseSmpTime, CaseLength, CaseRemark, CaseHR, CaseMark from CaseManage order by ID"),
              "1|2024-06-05 18:20:30|250|HR:66 VPB couple|66|VPB couple\n"
              "2|2024-06-05 19:00:00|3|HR:81 No abnormalities|81|No abnormalities\n");
    EXPECT_EQ(ReadFileBytes(Hx37() / "data/2024-06-05/1/ecg.dat"), ExpectedEcg(reference.strips[0]));
    // 0x4000, 0x4014 and 0x3FEC give 2048, 2049 and 2047 through ExpectedEcg's formula, hence the
    // bytes 00 08, 01 08 and FF 07.
    EXPECT_EQ(ReadFileBytes(Hx37() / "data/2024-06-05/2/ecg.dat"), std::string("\x00\x08\x01\x08\xff\x07", 6));

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"The device stored data:\nSingle spo2 data\nStep data\nECG data\nFinish receiving the data!");
    // After the run the data wait is off, and the session is still active.
    EXPECT_FALSE(View().Timers().IsSet(LiveTimer::DataWait));
    EXPECT_TRUE(View().IsSessionActive());
}

TEST_F(RecordPtyTest, ADeviceFallingSilentFailsItsTransfersWithNothingAcknowledged)
{
    // Two tries per unanswered request.
    GetOptions().Set(L"ReSendNum", L"2");
    RecordDevice model = WristDevice();
    FakeSerialDevice device;
    ScriptStart(device.Device());
    // The summary and the first group of spot checks come; the second group never does.
    ScriptTransfer(device.Device(), model, {0}, 2);
    // Counted, never answered.
    device.Device().On(Command(0x92, 2)).Drop();
    // In stored-data-only mode the run is the whole session.
    View().SetStoredDataOnly(true);
    ConnectAndSettle(device);

    shotName = QStringLiteral("record_run_device_silent");
    ChooseKinds(model, {0, 1});
    // Runs with the usual real-time waits until the dropped request for the second spot-check
    // group has been seen.
    ASSERT_TRUE(Run([&] { return device.Device().MatchCount(Command(0x91, 1)) > 0; }, 5000));
    // From here on the device says nothing more: the clock runs on without waiting for it.
    const uint64_t silentFrom = timers.Now();
    // A reply wait of 0 lets the manual clock run without giving the device real time.
    ASSERT_TRUE(Run([&] { return View().GetRecords().command == 0x92; }, 30000, 0));
    // Whether the unanswered request for the next group reached the device is unknown, so
    // the group cannot be asked for again: the spot checks fail after its reply time-out.
    EXPECT_GE(timers.Now() - silentFrom, 2000u);
    EXPECT_LE(timers.Now() - silentFrom, 2100u);
    // The spot checks were never asked for again with sub 2.
    EXPECT_EQ(device.Device().MatchCount(Command(0x91, 2)), 0);
    // The steps are asked for again after each stall of ten seconds, twice, then fail too.
    ASSERT_TRUE(Run([&] { return RunEnded(); }, 60000, 0));
    // The step kind ends between 32000 and 32200 manual ms after the silence began, and its 0x92/2
    // request has been seen exactly twice.
    EXPECT_GE(timers.Now() - silentFrom, 32000u);
    EXPECT_LE(timers.Now() - silentFrom, 32200u);
    WaitReal([&] { return device.Device().MatchCount(Command(0x92, 2)) >= 2; }, 3000);
    EXPECT_EQ(device.Device().MatchCount(Command(0x92, 2)), 2);
    // The summary box may still be a posted event, so posted events are delivered before the boxes
    // are read.
    ManualTimerService::DeliverPostedEvents();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), L"The device stored data:\nSingle spo2 data: Error\nStep data: Error\nFinish receiving the data!");
    // Both kinds fail in the summary, but the session never shows the general not-responding box.
    for (const std::wstring& box : boxes) {
        EXPECT_NE(box, L"Device is not responding!");
    }
    // Neither kind is acknowledged with sub 127, and neither store file is created.
    EXPECT_EQ(device.Device().MatchCount(Command(0x91, 127)), 0);
    EXPECT_EQ(device.Device().MatchCount(Command(0x92, 127)), 0);
    EXPECT_FALSE(std::filesystem::exists(StepFolder() / "spo2.db"));
    EXPECT_FALSE(std::filesystem::exists(StepFolder() / "step.db"));
}

TEST_F(RecordPtyTest, AGroupThatNeverComesWholeIsAskedForAgainThenItsKindFails)
{
    GetOptions().Set(L"ReSendNum", L"3");
    RecordDevice model = WristDevice();
    // The third spot check of the second group is lost every time the group is sent.
    model.lostEveryTime = {12};
    FakeSerialDevice device;
    FakeDevice& script = device.Device();
    ScriptStart(script);
    // Scripts packets the way ScriptTransfer's expect does: the first as the reply, the rest
    // chained.
    auto reply = [](FakeDevice::Rule& rule, const std::vector<Bytes>& packets) {
        rule.Reply(packets[0]);
        for (size_t i = 1; i < packets.size(); ++i) {
            rule.Then(packets[i], 1);
        }
    };
    // The summary and the first two spot-check groups are expected once each, in order. The
    // request with sub 2 is an On rule, so every repeat of it gets the same incomplete group.
    reply(script.Expect(Command(0x90, 0)), model.Answer(Command(0x90, 0)));
    reply(script.Expect(Command(0x91, 0)), model.Answer(Command(0x91, 0)));
    reply(script.Expect(Command(0x91, 1)), model.Answer(Command(0x91, 1)));
    reply(script.On(Command(0x91, 2)), model.Answer(Command(0x91, 2)));
    // The steps come whole.
    model.lostEveryTime.clear();
    ScriptTransfer(script, model, {1});
    ConnectAndSettle(device);

    shotName = QStringLiteral("record_run_group_never_whole");
    ChooseKinds(model, {0, 1});
    ASSERT_TRUE(Run([&] { return RunEnded() && !boxes.empty() && Idle(); }, 60000));
    WaitReal([&] { return script.ScriptDone(); }, 3000);
    EXPECT_TRUE(script.ScriptDone());
    // Three tries for the incomplete group match ReSendNum 3. The spot checks are never
    // acknowledged, while the steps are acknowledged once.
    EXPECT_EQ(script.MatchCount(Command(0x91, 2)), 3);
    EXPECT_EQ(script.MatchCount(Command(0x91, 127)), 0);
    EXPECT_EQ(script.MatchCount(Command(0x92, 127)), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"The device stored data:\nSingle spo2 data: Error\nStep data\nFinish receiving the data!");
    // None of the spot checks is stored, while all 12 step days are.
    EXPECT_FALSE(std::filesystem::exists(StepFolder() / "spo2.db"));
    EXPECT_EQ(DatabaseRows(StepFolder() / "step.db", "select count(*) from StepInfo"), "12\n");
    EXPECT_TRUE(View().IsSessionActive());
}

TEST_F(RecordPtyTest, KindsThatCannotBeStoredAreNamedAndLeftOnTheDevice)
{
    // The spot-check store refuses every row; there is no case store for the strips.
    std::filesystem::create_directories(StepFolder());
    {
        CppSQLite3DB db;
        db.Open((StepFolder() / "spo2.db").string().c_str());
        // CHECK (0) fails for every row, so each spot-check insert is refused.
        db.ExecuteUpdate("create table Spo2Info (id integer primary key, patientId integer, date text check (0), spo2 integer, pulse integer)");
    }
    RecordDevice model = WristDevice();
    // A kind stops at its first record that cannot be stored.
    model.strips.resize(1);
    FakeSerialDevice device;
    ScriptStart(device.Device());
    // The kinds that cannot be stored, 0x91 and 0x96, get no closing command with sub 127
    // scripted.
    ScriptTransfer(device.Device(), model, {0, 1, 3}, -1, {0x91, 0x96});
    ConnectAndSettle(device);

    shotName = QStringLiteral("record_run_failed_summary");
    ChooseKinds(model, {0, 1, 3});
    ASSERT_TRUE(Run([&] { return RunEnded() && !boxes.empty() && Idle(); }, 60000));
    EXPECT_TRUE(WaitReal([&] { return device.Device().ScriptDone(); }, 3000));
    EXPECT_EQ(device.Device().MatchCount(Command(0x91, 127)), 0);
    EXPECT_EQ(device.Device().MatchCount(Command(0x96, 127)), 0);
    // Only the step kind, which was stored, is acknowledged.
    EXPECT_EQ(device.Device().MatchCount(Command(0x92, 127)), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"The device stored data:\nSingle spo2 data: Error\nStep data\nECG data: Error\nFinish receiving the data!");
    const std::vector<RecordedMessage> done = host.MessagesOf(WM_CMD_DONE);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].lParam, 4);
    EXPECT_EQ(DatabaseRows(StepFolder() / "step.db", "select count(*) from StepInfo"), "12\n");
}

namespace {

// Like Command, but with any number of leading bytes; the rest of the frame stays zero.
Bytes Frame(std::initializer_list<int> bytes)
{
    std::array<uint8_t, NewCommandFrameSize> frame{};
    std::copy(bytes.begin(), bytes.end(), frame.begin());
    const int length = BuildNewPacket(frame.data());
    return Bytes(frame.begin(), frame.begin() + std::max(length, 0));
}

} // namespace

TEST_F(RecordPtyTest, ASegmentedRecordIsDeletedSeriesBySeriesAndSummarised)
{
    *GetDeviceVariantFlag() = 0;
    FakeSerialDevice device;
    FakeDevice& script = device.Device();
    script.On(Command(0x80, 0)).Reply(NewPackets::BareReply());
    script.On(Command(0x81, 0)).Reply(NewPackets::DeviceInfoReply("PC-60F  "));
    script.On(Command(0x82, 0)).Reply(NewPackets::ReplyF2({1, 2, 3, 4, 5, 6}));
    script.On(Command(0x9F, 0)).Reply(NewPackets::DeviceStatus(0, 1, {0x40, 0, 0, 0}));
    script.On(Command(0x8E, 6)).Reply(NewPackets::DeviceItem(6, 1));
    script.On(Command(0x8E, 7)).Reply(NewPackets::DeviceItem(7, 1));
    script.On(Command(0x8E, 3)).Reply(NewPackets::DeviceItemId("1234567"));
    for (int sub : {0, 1, 127}) {
        script.On(Command(0x9B, sub)).Reply(NewPackets::RealTimeStatus(5, false, false, 64, 3, false, false));
    }
    // Two delete frames are expected in this order, differing only in their third byte, 2 then 1.
    // Each is answered with a TransferEnd carrying the same values.
    script.Expect(Frame({0x9D, 127, 2, 1, 2})).Reply(NewPackets::TransferEnd(2, 1, 2, 0));
    script.Expect(Frame({0x9D, 127, 1, 1, 2})).Reply(NewPackets::TransferEnd(1, 1, 2, 0));
    device.Start();
    View().Connect(device.Number());
    // The start sequence here ends only when the view also knows of stored data on the device.
    const bool up = Run([&] { return Idle() && View().HasStoredData(); }, 6000);
    ASSERT_TRUE(up);
    boxes.clear();

    shotName = QStringLiteral("delete_summary");
    StoredDataState& stored = View().StoredData();
    // One checked record, user 1 and data 2, from catalogue source 6, marked for deletion.
    stored.catalogueSource = 6;
    stored.checkedRecords = {{1, 2}};
    stored.pendingAction = PendingAction::Delete;
    View().DeleteSelectedRecord();
    ASSERT_TRUE(Run([&] { return !boxes.empty(); }, 5000));
    EXPECT_TRUE(script.ScriptDone());
    // A single success box follows the two frames. The delete flag is cleared, and the data wait
    // is left off.
    EXPECT_EQ(boxes[0], L"Delete device stored data:User Index: 1, Data Index: 2 succeed!\r\n");
    EXPECT_FALSE(View().GetLiveData().deletePending);
    EXPECT_FALSE(View().Timers().IsSet(LiveTimer::DataWait));
}
