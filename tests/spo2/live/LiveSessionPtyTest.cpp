// The live session end to end over pseudo-terminals: the real serial connection on the
// session's side, a scripted device on the other end. The session's timers run on the manual
// clock; while a reply is on its way the test lets real time pass before the clock moves on.
#include "common/language/LngTable.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "spo2/live/DemoReplay.h"
#include "spo2/device/DeviceFlags.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/OldPacketBuilder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/links/PtyPort.h"
#include "tests/support/live/PtyRun.h"
#include "tests/support/live/RecordingLiveViewHost.h"
#include "tests/support/live/SpyDlgManager.h"
#include "tests/support/live/TracingSessionLinks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using pty_run::WaitReal;

using Bytes = std::vector<uint8_t>;
using Entry = TracingSessionLinks::Entry;

// Builds the framed old-protocol command with the given code, so the scripts and expectations
// below compare whole frames rather than single codes.
Bytes Old(uint8_t code)
{
    return OldPackets::Command(code);
}

Bytes New(uint8_t type, std::initializer_list<int> params = {})
{
    return NewPackets::Command(type, params);
}

// The view's boxes as the program shows them, through the translated message box.
class LangBoxUi : public LiveViewUi {
public:
    // Routes the view's boxes through the translated message box, so the ScopedMsgBoxResponder set
    // up in the fixture catches them the way the program would show them.
    int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned type) override
    {
        return LangMessageBoxEx(nullptr, text, caption, type);
    }
    // Nothing modal is open in these tests, so the close request has nothing to act on.
    void CloseModalWindows(int) override {}
};

struct ShownBox {
    std::wstring text;
    std::wstring caption;
};

// Runs the real serial path against pseudo-terminals, so replies arrive on real time while the
// session's own timers wait for the manual clock.
class LiveSessionPtyTest : public ::testing::Test {
protected:
    LiveSessionPtyTest()
        : m_responder([this](const MsgBoxRequest& request, QMessageBox& box) {
              boxes.push_back({request.text, request.caption});
              if (!shotName.isEmpty()) {
                  box.adjustSize();
                  SaveShot(box, shotName + QString::number(boxes.size()));
              }
              return 1;
          })
    {
        // The language, device flags and options are reset before any view is made, so each test
        // starts from the built-in texts and clean flags.
        TestApp();
        LoadLanguage(L"");
        ResetDeviceStateFlags();
        *IsOldProtocolDevice() = 0;
        GetOptions().Clear();
    }
    ~LiveSessionPtyTest() override
    {
        // The view is destroyed before the flags and options are cleared, so its own teardown runs
        // against the state the test left.
        view.reset();
        ResetDeviceStateFlags();
        GetOptions().Clear();
    }

    SpyDlgManager& View()
    {
        // Made on first use, so a test can set flags and options before the view reads them.
        if (!view) {
            view = std::make_unique<SpyDlgManager>(&host, WM_LIVE_NOTIFY, &ui, &links);
        }
        return *view;
    }

    // Moves the session's clock in 10 ms ticks until done (or manualMs have passed). With a
    // device that answers, each tick with a reply outstanding first waits for that reply.
    bool Run(const std::function<bool()>& done, uint64_t manualMs, bool deviceAnswers = true)
    {
        // With waitForReplies false, a tick never waits on real time for an answer that a dropped
        // command will not bring; the pending check reads the view only once it exists.
        return pty_run::RunTicks(timers, [this] { return view && view->IsReplyPending(); }, done, manualMs,
                                 {.tickRealMs = 0, .waitForReplies = deviceAnswers});
    }

    // Every write the tracing links saw on the given connection, numbered in opening order from 0,
    // with the manual-clock tick it happened on.
    std::vector<Entry> Writes(int connection) const { return links.WritesTo(connection); }

    // The session ended with a box saying why, and the main window heard of the end once.
    void ExpectEndedWithBox(const std::wstring& text)
    {
        // The box comes from the link failing on real I/O, so the test waits up to 5 s of real
        // time rather than moving the manual clock.
        ASSERT_TRUE(WaitReal([&] { return !boxes.empty(); }, 5000));
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_FALSE(View().IsSessionActive());
        // The end notice is posted, not sent, so posted events are delivered before the host's
        // messages are read; exactly one notice with (0, 0) is expected.
        ManualTimerService::DeliverPostedEvents();
        EXPECT_EQ(host.MessagesOf(WM_LIVE_NOTIFY), (std::vector<RecordedMessage>{{WM_LIVE_NOTIFY, 0, 0}}));
        EXPECT_EQ(View().GetEndMark(), 2);
    }

    ManualTimerService timers{1000};
    RecordingLiveViewHost host;
    LangBoxUi ui;
    TracingSessionLinks links;
    std::unique_ptr<SpyDlgManager> view;
    std::vector<ShownBox> boxes;
    QString shotName;

private:
    ScopedMsgBoxResponder m_responder;
};

std::vector<Bytes> Requests(const FakeDevice& device)
{
    return device.MatchedRequests();
}

// The six old start commands in the order the session sends them; the 0xB0 reply reports stored
// data, which the first test checks.
void ScriptOldStart(FakeDevice& device)
{
    device.Expect(Old(0xA7)).Reply(OldPackets::StopAck());
    device.Expect(Old(0xA2)).Reply(OldPackets::StopAck());
    device.Expect(Old(0xA0)).Reply(OldPackets::DeviceKind(0, 7));
    device.Expect(Old(0xB0)).Reply(OldPackets::StoredDataFlag(true));
    device.Expect(Old(0xAC)).Reply(OldPackets::PIMode(1));
    // The unique ID comes back as two packets, the second sent after the first with a short delay,
    // so the session has to join them.
    device.Expect(Old(0xB3)).Reply(OldPackets::UniqueIdPart1("1234567")).Then(OldPackets::UniqueIdPart2("89ABCDE"), 5);
}

} // namespace

TEST_F(LiveSessionPtyTest, AnOldDeviceAnswersTheStartCommandsInOrderThenRealTimeStarts)
{
    FakeSerialDevice device;
    ScriptOldStart(device.Device());
    device.Start();
    View().Connect(device.Number());
    // Stops as soon as the session starts real time, or fails after 3000 ms on the manual clock.
    ASSERT_TRUE(Run([&] { return !View().CallsNamed("StartRealTime").empty(); }, 3000));
    EXPECT_TRUE(device.Device().ScriptDone());
    // Each command is written only after the one before it has been answered, so the device sees
    // exactly the start order.
    EXPECT_EQ(Requests(device.Device()), (std::vector<Bytes>{Old(0xA7), Old(0xA2), Old(0xA0), Old(0xB0), Old(0xAC), Old(0xB3)}));
    EXPECT_TRUE(device.Device().UnmatchedBytes().empty());
    // The two seven-character halves are joined: "1234567" + "89ABCDE" gives "123456789ABCDE".
    EXPECT_EQ(View().GetPackInfo().GetUniqueId(), L"123456789ABCDE");
    EXPECT_TRUE(View().GetPackInfo().GetHasStoredData());
    // Real time starts once, after the last answer.
    EXPECT_EQ(View().CallsNamed("StartRealTime").size(), 1u);
    EXPECT_TRUE(View().GetSendQueue().empty());
}

TEST_F(LiveSessionPtyTest, ANewDeviceAnswersTheStartCommandsInOrderThenRealTimeStarts)
{
    *GetNewProtocolFlag() = 1;
    FakeSerialDevice device;
    FakeDevice& script = device.Device();
    // Each expectation is matched in turn, so a reply only goes out once its command has arrived.
    script.Expect(New(0x80)).Reply(NewPackets::BareReply());
    script.Expect(New(0x81)).Reply(NewPackets::DeviceInfoReply("PC-60F  "));
    script.Expect(New(0x82)).Reply(NewPackets::ReplyF2({1, 2, 3, 4, 5, 6}));
    script.Expect(New(0x9F)).Reply(NewPackets::DeviceStatus(0, 1, {0, 0, 0, 0}));
    script.Expect(New(0x8E, {7})).Reply(NewPackets::DeviceItem(7, 1));
    device.Start();
    View().Connect(device.Number());
    ASSERT_TRUE(Run([&] { return !View().CallsNamed("StartRealTime").empty(); }, 3000));
    EXPECT_TRUE(script.ScriptDone());
    EXPECT_EQ(Requests(script), (std::vector<Bytes>{New(0x80), New(0x81), New(0x82), New(0x9F), New(0x8E, {7})}));
    EXPECT_EQ(View().GetPackInfoNew().GetStorageModel(), 1);
    std::vector<long long> handled;
    for (const auto& call : View().CallsNamed("HandleNewPacket")) {
        handled.push_back(call.a);
    }
    // One decoded packet per reply, in the same order as the five answers.
    EXPECT_EQ(handled, (std::vector<long long>{0xF0, 0xF1, 0xF2, 0xEF, 0xFE}));
}

TEST_F(LiveSessionPtyTest, AnUnansweredCommandIsWrittenReSendNumTimesThenTheSessionEnds)
{
    // With three tries, the unanswered 0xA7 is written three times; then the session gives up.
    GetOptions().Set(L"ReSendNum", L"3");
    shotName = QStringLiteral("live_pty_not_responding_");
    FakeSerialDevice device;
    // The device takes the command and never answers.
    device.Device().On(Old(0xA7)).Drop();
    device.Start();
    View().Connect(device.Number());
    // deviceAnswers is false, so ticks run without real-time waits until the session ends, within
    // 10 000 ms of manual time.
    ASSERT_TRUE(Run([&] { return !View().IsSessionActive(); }, 10000, false));
    ManualTimerService::DeliverPostedEvents();

    const std::vector<Entry> writes = Writes(0);
    ASSERT_EQ(writes.size(), 3u);
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].bytes, Old(0xA7));
        if (i > 0) {
            // The retry comes 2000 ms after the previous write, plus at most one 10 ms queue tick:
            // e.g. writes on ticks 10, 2010 and 4020 pass.
            EXPECT_GE(writes[i].tick - writes[i - 1].tick, 2000u);
            EXPECT_LE(writes[i].tick - writes[i - 1].tick, 2010u);
        }
    }
    // The manual clock runs ahead of the pty, so the test waits in real time until all three
    // copies have reached the device.
    EXPECT_TRUE(WaitReal([&] { return device.Device().MatchCount(Old(0xA7)) == 3; }, 3000));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Device is not responding!");
    // The caption is the translated program name, the same one the in-process tests expect.
    EXPECT_EQ(boxes[0].caption, GetLngText(STR_Venmora));
    EXPECT_EQ(host.MessagesOf(WM_LIVE_NOTIFY), (std::vector<RecordedMessage>{{WM_LIVE_NOTIFY, 0, 0}}));
    EXPECT_EQ(View().GetEndMark(), 2);
}

TEST_F(LiveSessionPtyTest, APortThatCannotBeOpenedIsReportedAndTheViewCloses)
{
    int number = 0;
    {
        // The pty is closed at the end of this scope, so its number names a terminal that no
        // longer exists when the view tries to open it.
        PtyPort gone;
        number = gone.Number();
    }
    shotName = QStringLiteral("live_pty_connection_failed_");
    View().Connect(number);
    ExpectEndedWithBox(L"Device connection failed!");
}

TEST_F(LiveSessionPtyTest, ALostLinkEndsTheSession)
{
    shotName = QStringLiteral("live_pty_link_lost_");
    PtyPort port;
    View().Connect(port.Number());
    // The first start command reaches the device end: the link is up.
    timers.Advance(10);
    // Reads the nine bytes of the first old command from the device end, which proves the link is
    // open before it is cut.
    ASSERT_EQ(ReadFor(port.MasterFd(), 9, 3000), Old(0xA7));
    // Closing the master side makes the session's serial connection fail while it is running.
    port.CloseMaster();
    ExpectEndedWithBox(L"Can't find device!");
}

TEST_F(LiveSessionPtyTest, ConnectingWhileActiveDeliversTheStopCommandsToTheOldDeviceFirst)
{
    FakeSerialDevice first;
    first.Device().Expect(Old(0xA7)).Reply(OldPackets::StopAck());
    // On, not Expect: the stop command is answered whenever it arrives, without being a step in
    // the script.
    first.Device().On(Old(0xA2)).Reply(OldPackets::StopAck());
    first.Start();
    FakeSerialDevice second;
    ScriptOldStart(second.Device());
    second.Start();

    // With stop commands queued, connecting again first sends the stop to the running device
    // before its link is closed.
    View().queueStopCommands = true;
    View().Connect(first.Number());
    // Waits until 0xA7 has been answered and no reply is outstanding, so the remaining start
    // commands are still queued and unsent.
    ASSERT_TRUE(Run([&] { return first.Device().ScriptDone() && !View().IsReplyPending(); }, 3000));
    View().Connect(second.Number());

    // The old device got its stop, and nothing of the commands that were still waiting.
    EXPECT_TRUE(WaitReal([&] { return first.Device().MatchCount(Old(0xA2)) == 1; }, 3000));
    EXPECT_EQ(Requests(first.Device()), (std::vector<Bytes>{Old(0xA7), Old(0xA2)}));
    EXPECT_TRUE(first.Device().UnmatchedBytes().empty());
    // In the session's order: the stop written, the old link closed, then the new one opened.
    std::vector<std::pair<int, int>> order;   // (kind, connection)
    for (const Entry& entry : links.Trace()) {
        // Keeps the opens and releases but only the stop write, so the start command written
        // earlier does not hide the order being checked.
        if (entry.kind != Entry::Write || entry.bytes == Old(0xA2)) {
            order.emplace_back(entry.kind, entry.connection);
        }
    }
    const std::vector<std::pair<int, int>> expected = {
        {Entry::Open, 0}, {Entry::Write, 0}, {Entry::Release, 0}, {Entry::Open, 1}};
    EXPECT_EQ(order, expected);

    ASSERT_TRUE(Run([&] { return second.Device().ScriptDone(); }, 3000));
    // The second device starts over from the first start command.
    EXPECT_EQ(Requests(second.Device()).front(), Old(0xA7));
}

TEST_F(LiveSessionPtyTest, TheDemoWritesNothingAndWrapsAtTheEndOfItsTable)
{
    FakeSerialDevice device;
    // Both commands are dropped so that nothing answers them and no reply reaches the session from
    // the pty.
    device.Device().On(Old(0xA7)).Drop();
    device.Device().On(Old(0xA2)).Drop();
    device.Start();
    View().queueStopCommands = true;
    View().Connect(device.Number());
    // One queue tick writes 0xA7 before the demo takes over.
    timers.Advance(10);
    // Switching to the demo sends 0xA2 to the running device and closes its link; the demo itself
    // opens none.
    View().Connect(ConnectCode::Demo);
    ManualTimerService::DeliverPostedEvents();   // the identity packets
    const size_t traced = links.Trace().size();
    View().ClearCalls();
    // 7988 packets at 15 ms each make one full pass of the demo table, so the position is back at
    // 0.
    timers.Advance(15 * 7988);
    EXPECT_EQ(View().GetDemoPosition(), 0u);
    EXPECT_EQ(View().CallsNamed("HandleOldPacket").size(), 7988u);
    EXPECT_EQ(links.Trace().size(), traced);   // no link opened, nothing written
    EXPECT_TRUE(WaitReal([&] { return device.Device().MatchCount(Old(0xA2)) == 1; }, 3000));
    // Gives any stray bytes time to reach the device before its requests are compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Requests(device.Device()), (std::vector<Bytes>{Old(0xA7), Old(0xA2)}));
}
