// Opening and ending sessions: the connect table, the demo, stopping and disconnecting,
// removed ports, the end-of-session reports and the view's timers.
#include "tests/spo2/live/LiveSessionFixture.h"

#include "common/language/LngTable.h"
#include "platform/DialogCodes.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/live/DemoReplay.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/OldPacketBuilder.h"

using Kind = FakeSessionLinks::Kind;

namespace {

// Builds the framed old-protocol command with the given code, to compare against what was queued
// or written.
Bytes Old(uint8_t code)
{
    return OldPackets::Command(code);
}

Bytes New(uint8_t type, std::initializer_list<int> params = {})
{
    return NewPackets::Command(type, params);
}

// The start commands of each protocol in queue order; AnswerStartCommands in the fixture answers
// them in this same order.
const std::vector<Bytes> OldStart = {Old(0xA7), Old(0xA2), Old(0xA0), Old(0xB0), Old(0xAC), Old(0xB3)};
const std::vector<Bytes> NewStart = {New(0x80), New(0x81), New(0x82), New(0x9F), New(0x8E, {7})};

// Copies the view's send queue so it can be compared as a whole with an expected list.
std::vector<Bytes> Queued(const CDlgManager& view)
{
    return std::vector<Bytes>(view.GetSendQueue().begin(), view.GetSendQueue().end());
}

// Puts the socket bridge command in front of the normal start commands.
std::vector<Bytes> Join(const std::vector<Bytes>& a, const std::vector<Bytes>& b)
{
    std::vector<Bytes> all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

} // namespace

TEST_F(LiveSessionTest, EachConnectionCodeOpensItsLinkAndQueuesItsStartCommands)
{
    // One row per connection code: the link it should open, its port, speed, send capacity, the
    // drawing mode after connecting and the queue it should build.
    struct Case {
        const char* name;
        int code;
        bool newProtocol;
        Kind kind;
        int port;
        int baud;
        int sendCapacity;
        bool drawingMode;
        std::vector<Bytes> start;
    };
    const Case cases[] = {
        {"HID, old", 0, false, Kind::Hid, 0, 0, 1024, false, OldStart},
        {"COM 5, old", 5, false, Kind::Com, 5, 115200, 1024, false, OldStart},
        {"COM 5, new", 5, true, Kind::Com, 5, 115200, 1024, false, NewStart},
        {"COM 255, old", 255, false, Kind::Com, 255, 115200, 1024, false, OldStart},
        {"Bluetooth 256, new", 256, true, Kind::Bluetooth, 0, 0, 10240, true, NewStart},
        {"TCP 512 + 3, new", 515, true, Kind::Socket, 8888, 0, 10240, false, Join({New(0xBE, {1, 3})}, NewStart)},
        {"TCP 512 + 127, new", 639, true, Kind::Socket, 8888, 0, 10240, false, Join({New(0xBE, {1, 127})}, NewStart)},
        // Device 130 cannot be named in a 7-bit byte: no bridge command rather than device 2.
        {"TCP 512 + 130, new", 642, true, Kind::Socket, 8888, 0, 10240, false, NewStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new view, so flags, queues and timers from the case before do not carry
        // over.
        DropView();
        *GetNewProtocolFlag() = c.newProtocol ? 1 : 0;
        CDlgManager& view = View();
        // Drawing mode is on before any connection; only the Bluetooth case keeps it on
        // afterwards.
        ASSERT_TRUE(view.GetDrawingMode());
        // HID, Bluetooth and socket links are opened through their own connect calls, which pass
        // the path, address or listening port; COM goes through Connect with the code alone.
        if (c.kind == Kind::Hid) {
            EXPECT_EQ(view.ConnectHid(L"/dev/hidraw3"), 1);
        } else if (c.kind == Kind::Bluetooth) {
            EXPECT_EQ(view.ConnectBluetooth({1, 2, 3, 4, 5, 6, 0, 0}), 1);
        } else if (c.kind == Kind::Socket) {
            // Listens on 8888 with a 15 000 ms wait for the device to connect; the code minus 512
            // names the device behind the bridge (515 gives device 3).
            EXPECT_EQ(view.ConnectSocket(8888, c.code, 15000), 1);
        } else {
            EXPECT_EQ(view.Connect(c.code), 1);
        }
        const FakeSessionLinks::Opened& opened = links.Opens().back();
        EXPECT_EQ(opened.kind, c.kind);
        EXPECT_EQ(opened.sendCapacity, c.sendCapacity);
        EXPECT_EQ(opened.port, c.port);
        EXPECT_EQ(opened.baud, c.baud);
        if (c.kind == Kind::Hid) {
            EXPECT_EQ(opened.path, L"/dev/hidraw3");
        }
        if (c.kind == Kind::Bluetooth) {
            EXPECT_EQ(opened.address, (BluetoothAddress{1, 2, 3, 4, 5, 6, 0, 0}));
        }
        if (c.kind == Kind::Socket) {
            EXPECT_EQ(opened.acceptWaitMs, 15000);
        }
        EXPECT_EQ(view.GetDrawingMode(), c.drawingMode);
        EXPECT_EQ(Queued(view), c.start);
        EXPECT_EQ(view.GetConnectCode(), c.code);
        EXPECT_EQ(view.GetSessionState(), SessionState::Live);
        EXPECT_TRUE(view.IsSessionActive());
        // A live session runs the queue every 10 ms, a keep-alive every 5000 ms and the rate
        // measurement every 1000 ms; the demo timer stays off.
        EXPECT_EQ(view.Timers().PeriodOf(LiveTimer::CommandQueue), 10);
        EXPECT_EQ(view.Timers().PeriodOf(LiveTimer::KeepAlive), 5000);
        EXPECT_EQ(view.Timers().PeriodOf(LiveTimer::RateMeasurement), 1000);
        EXPECT_FALSE(view.Timers().IsSet(LiveTimer::DemoReplay));
        // The identity is asked for and real time starts once the start commands are answered.
        EXPECT_EQ(View().CallsNamed("RequestDeviceIdentity").size(), 1u);
        // Exactly one idle step has run so far.
        EXPECT_EQ(view.GetIdleStepCount(), 1u);
    }
}

TEST_F(LiveSessionTest, TheDemoOpensNoLinkAndReplaysItsTable)
{
    *GetNewProtocolFlag() = 1;
    *GetBleDongleFlag() = 1;
    *GetDeviceVariantFlag() = 1;
    *GetSegmentDataFlag() = 0;
    CDlgManager& view = View();
    EXPECT_EQ(view.Connect(ConnectCode::Demo), 1);
    EXPECT_TRUE(links.Opens().empty());
    // Opening the demo resets the new-protocol, dongle and variant flags to 0 and sets the segment
    // flag to 1, whatever they held before.
    EXPECT_EQ(*GetNewProtocolFlag(), 0);
    EXPECT_EQ(*GetBleDongleFlag(), 0);
    EXPECT_EQ(*GetDeviceVariantFlag(), 0);
    EXPECT_EQ(*GetSegmentDataFlag(), 1);
    EXPECT_FALSE(view.GetDrawingMode());
    EXPECT_EQ(view.GetSessionState(), SessionState::Demo);
    EXPECT_EQ(view.GetConnectCode(), ConnectCode::Demo);
    // Demo packets come every 15 ms; the queue runs every 100 ms, with no keep-alive, because
    // nothing goes to a device.
    EXPECT_EQ(view.Timers().PeriodOf(LiveTimer::DemoReplay), 15);
    EXPECT_EQ(view.Timers().PeriodOf(LiveTimer::CommandQueue), 100);
    EXPECT_FALSE(view.Timers().IsSet(LiveTimer::KeepAlive));

    // The identity packets come first: kind, two name halves, storage mode, maker, ID, live.
    Pump();
    const std::vector<SpyDlgManager::Call> identity = View().CallsNamed("HandleOldPacket");
    std::vector<long long> types;
    for (const auto& call : identity) {
        types.push_back(call.a);
    }
    EXPECT_EQ(types, (std::vector<long long>{0x06, 0x02, 0x02, 0x0E, 0x03, 0x04, 0x01, 0x01, 0x01, 0x01}));
    EXPECT_EQ(view.GetPackInfo().GetDeviceName(), L"K7VR");

    // Builders queue nothing in the demo.
    view.SendOldCommand(OldCommand::AskDeviceKind);
    view.SendNewCommand(NewCmd80);
    EXPECT_TRUE(view.GetSendQueue().empty());

    // One packet per 15 ms; the position wraps at 71 892 exactly.
    View().ClearCalls();
    // Each demo packet is 9 bytes, so after 7987 packets the position is 7987 × 9 = 71 883; the
    // next packet ends the 71 892-byte table and the position wraps to 0.
    timers.Advance(15 * 7987);
    EXPECT_EQ(view.GetDemoPosition(), 7987u * 9);
    timers.Advance(15);
    EXPECT_EQ(view.GetDemoPosition(), 0u);
    EXPECT_EQ(View().CallsNamed("HandleOldPacket").size(), 7988u);
    timers.Advance(15);
    // After the wrap, one more packet moves the position on by 9 again.
    EXPECT_EQ(view.GetDemoPosition(), 9u);
    EXPECT_EQ(view.GetPackInfo().GetLiveValues().wave, 0x36);
    // Whole packets leave nothing behind in the parse buffer.
    EXPECT_TRUE(view.GetParseBuffer().empty());
}

TEST_F(LiveSessionTest, ConnectingWhileASessionRunsSendsTheStopCommandsToTheOldDeviceFirst)
{
    // Stop commands are queued on ending a session, so the old device gets them before its link
    // closes.
    View().queueStopCommands = true;
    ConnectDevice(5, false);
    // 0xA7 is written and then waits for an answer that never comes, which keeps the rest of the
    // start queue unsent.
    timers.Advance(10);   // 0xA7 goes out and waits for its answer
    EXPECT_EQ(TakeWrites(), std::vector<Bytes>{Old(0xA7)});

    // A second connection while the first runs first ends the running session.
    ConnectDevice(6, false);
    // Only the stop command StopSession queued went out; the unanswered start commands were
    // dropped, not sent blind.
    EXPECT_EQ(links.Connection(0).Writes(), (std::vector<Bytes>{Old(0xA7), Old(0xA2)}));
    EXPECT_EQ(links.Opens().size(), 2u);
    // previousHeld false means the old link was released before the new one opened.
    EXPECT_FALSE(links.Opens().back().previousHeld);   // released before the new one opened
    EXPECT_EQ(links.Opens().back().port, 6);
    EXPECT_EQ(View().CallsNamed("StopDownload").size(), 1u);
    // Ending the session asks the UI to close its modal windows, passing 10.
    EXPECT_EQ(ui.CloseRequests(), std::vector<int>{10});
    // The new session's queue holds only its own start commands.
    EXPECT_EQ(Queued(View()), OldStart);
}

TEST_F(LiveSessionTest, DisconnectDropsDeletesAndSettingsInsteadOfSendingThemBlind)
{
    View().queueStopCommands = true;
    ConnectDevice(5, false);
    timers.Advance(10);
    TakeWrites();
    // The delete and restore commands are queued behind the pending start commands.
    View().SendOldCommand(OldCommand::DeleteStoredData, 1, 2);
    View().SendOldCommand(OldCommand::RestoreDefaults);
    View().StopSession();
    // Stopping writes the stop command last; the two queued commands are dropped, and neither of
    // their frames is written.
    EXPECT_EQ(links.Last().Writes().back(), Old(0xA2));
    for (const Bytes& written : links.Last().Writes()) {
        EXPECT_NE(written, Old(0xB7));
        EXPECT_NE(written, OldPackets::Command(0xAE, {1, 2}));
    }
    EXPECT_TRUE(links.LastReleased());
    EXPECT_FALSE(View().IsSessionActive());
    EXPECT_TRUE(View().GetSendQueue().empty());
    EXPECT_FALSE(View().IsPacketInFlight());
    // Stopping leaves an empty queue, nothing in flight, a zero idle-step count and none of the
    // session's timers set.
    EXPECT_EQ(View().GetIdleStepCount(), 0u);
    for (const int id : {LiveTimer::CommandQueue, LiveTimer::DataWait, LiveTimer::KeepAlive,
                         LiveTimer::RateMeasurement, LiveTimer::DownloadCheck}) {
        EXPECT_FALSE(View().Timers().IsSet(id)) << "timer " << id;
    }
}

TEST_F(LiveSessionTest, ALinkThroughTheFirstBluetoothStackShutsItDownWhenItEnds)
{
    // Runs once without and once with the IVT stack in use, on the same view; only the second
    // release counts a shutdown.
    for (const bool ivt : {false, true}) {
        SCOPED_TRACE(ivt);
        const int before = links.IvtShutdowns();
        View().SetIvtStackInUse(ivt);
        ConnectDevice(5, false);
        timers.Advance(10);
        EXPECT_EQ(links.IvtShutdowns(), before) << "not while the link runs";
        View().StopSession();
        EXPECT_TRUE(links.LastReleased());
        EXPECT_EQ(links.IvtShutdowns(), before + (ivt ? 1 : 0));
    }
}

TEST_F(LiveSessionTest, ANewProtocolDeviceAfterTheDemoGetsItsOwnTablesAndAFreshBuffer)
{
    View().Connect(ConnectCode::Demo);
    Pump();
    // The demo has replayed a few packets; the next call adds one unfinished byte so the buffer is
    // not empty.
    timers.Advance(20);   // the replay has left half a packet in the parse buffer at some point
    View().OnReceiverData((0x01 << 8) | 1, 0);   // a lone type byte waits for the rest
    Pump();
    ASSERT_FALSE(View().GetParseBuffer().empty());

    ConnectDevice(5, true);
    // A new-protocol connection clears the parse buffer and the old command table, and loads the
    // 28-entry first-byte table for the new protocol.
    EXPECT_TRUE(View().GetParseBuffer().empty());
    EXPECT_TRUE(View().GetOldCommandTable().empty());
    EXPECT_EQ(View().GetFirstByteTable().size(), 28u);
    EXPECT_FALSE(View().Timers().IsSet(LiveTimer::DemoReplay));
    timers.Advance(10);
    // The first queue tick writes only the first start command, and it stays in flight until it is
    // answered.
    EXPECT_EQ(TakeWrites(), std::vector<Bytes>{New(0x80)});
    EXPECT_TRUE(View().IsReplyPending());
    EXPECT_EQ(View().GetCommandInFlight(), New(0x80));
}

TEST_F(LiveSessionTest, NothingIsQueuedWithoutASession)
{
    View().SendOldCommand(OldCommand::AskDeviceKind);
    View().SendNewCommand(NewCmd80);
    const uint8_t frame[9] = {0x04, 0x80, '1', '2', '3', '4', '5', '6', '7'};
    // A raw nine-byte frame is dropped too when no session runs.
    View().QueueOldFrame(frame, 9);
    EXPECT_TRUE(View().GetSendQueue().empty());
}

TEST_F(LiveSessionTest, StoredDataOnlyDisablesTheMainWindowAndOpensTheStoredDataOnceAnswered)
{
    // Stored-data-only mode disables the main window while connected and skips the identity
    // request.
    View().SetStoredDataOnly(true);
    ConnectDevice(5, true);
    EXPECT_EQ(host.Enables(), std::vector<bool>{false});
    EXPECT_TRUE(View().CallsNamed("RequestDeviceIdentity").empty());
    // Each start command is answered; then the idle step posts to the main window.
    for (const Bytes& reply : {NewPackets::Packet(0xF0, {}), NewPackets::Packet(0xF1, {'P', 'C', '-', '6', '0', 'F', 0, 0}),
                               NewPackets::ReplyF2({0, 0, 0, 0, 0, 0}), NewPackets::DeviceStatus(0, 0, {0, 0, 0, 0}),
                               NewPackets::DeviceItem(7, 1)}) {
        timers.Advance(10);
        Receive(reply);
    }
    // After the last answer, the idle step posts the open-stored-data message to the main window
    // exactly once.
    timers.Advance(30);
    EXPECT_EQ(host.MessagesOf(WM_OPEN_STORED_DATA).size(), 1u);
    View().StopSession();
    // Stopping enables the main window again, so the host saw one disable and one enable.
    EXPECT_EQ(host.Enables(), (std::vector<bool>{false, true}));
}

TEST_F(LiveSessionTest, BehindTheDongleOnlyTheFirstDongleStepIsQueuedAndNoKeepAliveRuns)
{
    // With the dongle flag set, the session starts the dongle's AT steps rather than queuing the
    // start commands.
    View().SetDongleTexts("target", "notify", "AT+SEND_DATA=");
    ConnectDevice(5, true, true);
    EXPECT_TRUE(View().GetSendQueue().empty());
    // Only AT step 0 is sent; there is no keep-alive and no idle step.
    EXPECT_EQ(View().CallsNamed("SendAtCommand"), (std::vector<SpyDlgManager::Call>{{"SendAtCommand", 0, 0, {}}}));
    EXPECT_FALSE(View().Timers().IsSet(LiveTimer::KeepAlive));
    EXPECT_EQ(View().GetIdleStepCount(), 0u);
    // Stopping ends the dongle's radio link with step 0 again.
    View().StopSession();
    EXPECT_EQ(View().CallsNamed("SendAtCommand").size(), 2u);
}

TEST_F(LiveSessionTest, AStreamDeviceGetsTheStartByteDirectlyAndNoKeepAlive)
{
    *IsOldProtocolDevice() = 1;
    // A stream device is opened as COM 4 at 19200 baud with the normal 1024-byte send capacity.
    View().ConnectStreamDevice(4, 19200);
    const FakeSessionLinks::Opened& opened = links.Opens().back();
    EXPECT_EQ(opened.kind, Kind::Com);
    EXPECT_EQ(opened.port, 4);
    EXPECT_EQ(opened.baud, 19200);
    EXPECT_EQ(opened.sendCapacity, 1024);
    // The single start byte is written directly, without going through the queue.
    EXPECT_EQ(TakeWrites(), std::vector<Bytes>{{0xF6}});
    EXPECT_TRUE(View().HasStoredData());
    EXPECT_EQ(View().GetConnectCode(), 4);
    EXPECT_FALSE(View().Timers().IsSet(LiveTimer::KeepAlive));
    EXPECT_EQ(View().Timers().PeriodOf(LiveTimer::RateMeasurement), 1000);
    Pump();
    // The session posts one notice with detail 3 to the main window.
    EXPECT_EQ(host.MessagesOf(WM_LIVE_NOTIFY), (std::vector<RecordedMessage>{{WM_LIVE_NOTIFY, 0, 3}}));
}

TEST_F(LiveSessionTest, ARemovedPortEndsOnlyTheSessionOnThatPort)
{
    struct Case {
        const char* name;
        int code;
        unsigned event;
        int deviceType;
        const wchar_t* port;
        bool ends;
    };
    // Only the removal of a port whose name matches the session's COM number ends it; another
    // port, an arrival, another device type, or a HID session all leave it running.
    const Case cases[] = {
        {"the session's port", 5, DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_PORT, L"COM5", true},
        {"another port", 5, DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_PORT, L"COM6", false},
        {"arrival", 5, DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT, L"COM5", false},
        {"not a port", 5, DBT_DEVICEREMOVECOMPLETE, 5, L"COM5", false},
        {"a port without number, HID session", 0, DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_PORT, L"/dev/ttyS0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropView();
        ui.Clear();
        host.Clear();
        ConnectDevice(c.code, false);
        View().OnDeviceChange(c.event, c.deviceType, c.port);
        Pump();
        EXPECT_EQ(View().IsSessionActive(), !c.ends);
        if (c.ends) {
            EXPECT_EQ(ui.Boxes(), (std::vector<RecordingLiveViewUi::Box>{
                                      {GetLngText(STR_NoDevice), GetLngText(STR_Venmora), MB_ICONERROR}}));
            EXPECT_EQ(host.MessagesOf(WM_LIVE_NOTIFY), (std::vector<RecordedMessage>{{WM_LIVE_NOTIFY, 0, 0}}));
            EXPECT_EQ(View().GetEndMark(), 2);
        } else {
            EXPECT_TRUE(ui.Boxes().empty());
        }
    }
    // Without a session nothing happens.
    DropView();
    // The removal names COM0 while no session runs; nothing ends and nothing is shown.
    View().OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_PORT, L"COM0");
    Pump();
    EXPECT_FALSE(View().IsSessionActive());
}

TEST_F(LiveSessionTest, EveryEndOfASessionIsReportedAndClosesTheView)
{
    struct Case {
        WPARAM kind;
        LPARAM detail;
        int textKey;   // 0: no report
        int endMark;
    };
    // Kind and detail choose the text and the end mark: (0, 1) is a close-down, (0, 0) no device,
    // kinds 1 and 2 with detail 2 not responding with end mark 2, and (3, 3) ends silently.
    const Case cases[] = {
        {0, 1, STR_CloseDown, 1},
        {0, 0, STR_NoDevice, 1},
        {1, 2, STR_NoResponding, 2},
        {2, 2, STR_NoResponding, 2},
        {3, 3, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.kind << ", " << c.detail << ")");
        DropView();
        ui.Clear();
        host.Clear();
        View().OnSessionEnded(c.kind, c.detail);
        Pump();
        if (c.textKey == 0) {
            EXPECT_TRUE(ui.Boxes().empty());
            EXPECT_TRUE(host.Messages().empty());
            continue;
        }
        ASSERT_EQ(ui.Boxes().size(), 1u);
        EXPECT_EQ(ui.Boxes()[0].text, GetLngText(c.textKey));
        EXPECT_EQ(ui.Boxes()[0].caption, GetLngText(STR_Venmora));
        EXPECT_EQ(ui.Boxes()[0].type, MB_ICONERROR);
        // Each reported end posts one notice, (0, 0), to the main window.
        EXPECT_EQ(host.Messages(), (std::vector<RecordedMessage>{{WM_LIVE_NOTIFY, 0, 0}}));
        EXPECT_EQ(View().GetEndMark(), c.endMark);
    }
}

TEST_F(LiveSessionTest, ShowErrPackShowsTheUnansweredPacketBeforeAndAfterItsHighBitsAreRestored)
{
    // With one try and ShowErrPack on, the first time-out ends the session and the unanswered
    // packet is shown as well.
    GetOptions().Set(L"ReSendNum", L"1");
    GetOptions().Set(L"ShowErrPack", L"true");
    ConnectDevice(5, false);
    timers.Advance(10);
    // The 10 ms tick writes 0xA7; 2010 ms more covers the 2000 ms wait and the next queue tick.
    timers.Advance(2010);   // unanswered: with one try the session ends at the first time-out
    Pump();
    EXPECT_FALSE(View().IsSessionActive());
    ASSERT_EQ(ui.Boxes().size(), 2u);
    EXPECT_EQ(ui.Boxes()[0].text, GetLngText(STR_NoResponding));
    // The second box lists the unanswered packet's bytes twice: as written, and again with their
    // high bits moved back into place.
    EXPECT_EQ(ui.Boxes()[1].text, L"没有回复的数据包：\n\n高位字节移至原位前：7d 81 a7 80 80 80 80 80 80 \n"
                                  L"高位字节移至原位后：7d 81 a7 00 00 00 00 00 00 ");
    EXPECT_EQ(ui.Boxes()[1].type, MB_ICONINFORMATION);
    EXPECT_EQ(host.MessagesOf(WM_LIVE_NOTIFY), (std::vector<RecordedMessage>{{WM_LIVE_NOTIFY, 0, 0}}));
}

TEST_F(LiveSessionTest, TheViewsTimersDoWhatTheirIdsSay)
{
    ConnectDevice(5, false);
    View().ClearCalls();
    // 4: keep-alive; old protocol 0xAF.
    const size_t before = View().GetSendQueue().size();
    View().OnTimer(LiveTimer::KeepAlive);
    // The keep-alive appends 0xAF to the end of the queue, behind anything still waiting.
    EXPECT_EQ(Queued(View()).back(), Old(0xAF));
    EXPECT_EQ(View().GetSendQueue().size(), before + 1);
    // 5: the end of an alarm sound burst, only while marked running.
    View().SetAlarmTimer(300);
    EXPECT_TRUE(View().IsAlarmTimerRunning());
    EXPECT_EQ(View().Timers().PeriodOf(LiveTimer::AlarmSoundBurst), 300);
    timers.Advance(300);
    EXPECT_FALSE(View().IsAlarmTimerRunning());
    EXPECT_FALSE(View().Timers().IsSet(LiveTimer::AlarmSoundBurst));
    // 7: the data wait ran out: the session ends as not responding.
    View().OnTimer(LiveTimer::DataWait);
    Pump();
    EXPECT_FALSE(View().IsSessionActive());
    EXPECT_EQ(ui.Boxes().back().text, GetLngText(STR_NoResponding));
    EXPECT_EQ(View().GetEndMark(), 2);
}

TEST_F(LiveSessionTest, TheKeepAliveFollowsTheProtocolAndTheVariant)
{
    ConnectDevice(5, true);
    View().OnTimer(LiveTimer::KeepAlive);
    // A new-protocol session's keep-alive queues 0x9A.
    EXPECT_EQ(Queued(View()).back(), New(0x9A));
    const size_t queued = View().GetSendQueue().size();
    *GetDeviceVariantFlag() = 1;
    View().OnTimer(LiveTimer::KeepAlive);
    // With the variant flag set, the keep-alive queues nothing.
    EXPECT_EQ(View().GetSendQueue().size(), queued);
}

TEST_F(LiveSessionTest, TheRateIsMeasuredOverTheFiveNewestSeconds)
{
    ConnectDevice(5, false);
    // 60 is the rate before any measurement, and again after a disconnect.
    EXPECT_DOUBLE_EQ(View().GetRate(), 60.0);
    auto second = [&](int samples) {
        for (int i = 0; i < samples; ++i) {
            View().CountWaveSample();
        }
        timers.Advance(1000);
    };
    // Eight one-second measurements are not enough to fill the rings, so the rate stays at the
    // default 60.
    for (int s = 0; s < 8; ++s) {
        second(50);
    }
    EXPECT_DOUBLE_EQ(View().GetRate(), 60.0);   // the rings are not full yet
    second(50);
    // The ninth second fills the rings and the rate follows the counted samples: 50.
    EXPECT_DOUBLE_EQ(View().GetRate(), 50.0);
    for (int s = 0; s < 5; ++s) {
        second(75);
    }
    // After five seconds of 75 samples, all of the five newest seconds hold 75, so the older 50s
    // no longer count.
    EXPECT_DOUBLE_EQ(View().GetRate(), 75.0);
    View().SetRateMeasurement(false);
    // With measurement switched off, new samples do not move the rate.
    second(10);
    EXPECT_DOUBLE_EQ(View().GetRate(), 75.0);
    View().Disconnect();
    EXPECT_DOUBLE_EQ(View().GetRate(), 60.0);
}

TEST_F(LiveSessionTest, TheDrawingTimerStopsWithTheSessionAndWithTheView)
{
    ConnectDevice(5, false);
    View().StartDrawTimer();
    // A second start while the timer runs adds no second timer, so 3 × 17 ms gives three ticks.
    View().StartDrawTimer();   // already running: still one timer
    timers.Advance(17 * 3);
    EXPECT_EQ(View().CallsNamed("DrawTick").size(), 3u);
    View().Disconnect();
    // Disconnecting stops the draw timer; no more ticks follow.
    EXPECT_FALSE(View().IsDrawTimerRunning());
    timers.Advance(100);
    EXPECT_EQ(View().CallsNamed("DrawTick").size(), 3u);

    View().StartDrawTimer();
    timers.Advance(17);
    EXPECT_EQ(View().CallsNamed("DrawTick").size(), 4u);
    DropView();
    // Destroying the view disarms every timer it had set, so advancing the clock afterwards calls
    // nothing.
    EXPECT_EQ(timers.ArmedCount(), 0);
    timers.Advance(100);   // nothing left to call
}

TEST_F(LiveSessionTest, ClosingTheViewResetsTheDeviceFlags)
{
    ConnectDevice(5, true, true);
    *GetDeviceVariantFlag() = 1;
    *GetSegmentDataFlag() = 0;
    // Destroying the view resets the device flags to the same values a demo connection sets and
    // releases the link.
    DropView();
    EXPECT_EQ(*GetNewProtocolFlag(), 0);
    EXPECT_EQ(*GetBleDongleFlag(), 0);
    EXPECT_EQ(*GetDeviceVariantFlag(), 0);
    EXPECT_EQ(*GetSegmentDataFlag(), 1);
    EXPECT_TRUE(links.LastReleased());
}

TEST_F(LiveSessionTest, ALateMessageForTheHostReachesNoViewThatHasGone)
{
    ConnectDevice(5, false);
    View().ReportCommandResult(0x83, 0);
    // The report goes to the host as a posted message and comes back to the view, where it becomes
    // one OnCommandDone call.
    Pump();   // view -> host -> view
    EXPECT_EQ(View().CallsNamed("OnCommandDone"), (std::vector<SpyDlgManager::Call>{{"OnCommandDone", 0x83, 0, {}}}));
    // A report already on its way to the host when the view goes.
    View().ReportCommandResult(0x83, 1);
    // Delivers only the view's own posted events, which posts the report on to the host without
    // delivering it there yet.
    QCoreApplication::sendPostedEvents(&View());   // on to the host, not yet delivered there
    DropView();
    // Dropping the view clears the host's pointer to it.
    EXPECT_EQ(host.LiveView(), nullptr);
    Pump();
    // The host still receives the second report but has no view to pass it back to.
    EXPECT_EQ(host.MessagesOf(WM_CMD_DONE).size(), 2u);
}

TEST_F(LiveSessionTest, ACodeThatNamesNoLinkIsReportedAsALinkThatCannotOpen)
{
    // -5 is below every connection code and 300 falls between the Bluetooth and socket codes;
    // neither opens a link.
    for (const int code : {-5, 300}) {
        SCOPED_TRACE(code);
        DropView();
        ui.Clear();
        View().Connect(code);
        EXPECT_TRUE(links.Opens().empty());
        Pump();
        EXPECT_FALSE(View().IsSessionActive());
        // Such a code ends the session with the connection-failed box.
        EXPECT_EQ(ui.Boxes().back().text, GetLngText(STR_DeviceConnectFailed));
    }
}
