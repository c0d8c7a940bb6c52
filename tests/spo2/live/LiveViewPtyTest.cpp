// The whole live view end to end over pseudo-terminals: scripted old and new devices answer
// the start commands, stream live data into the rings, values and trends, answer the
// settings commands, and a BLE dongle answers its AT steps before the device behind it.
// The session's timers and wall clock run on the manual clock; while a reply is on its way
// the test lets real time pass.
#include "tests/spo2/live/LiveCoreFixture.h"

#include "tests/support/links/PtyPort.h"
#include "tests/support/live/PtyRun.h"
#include "tests/support/live/TracingSessionLinks.h"


namespace {

using pty_run::WaitReal;

using namespace OldPackets;

// Builds an old-protocol command frame with optional data bytes.
Bytes Old(uint8_t code, const Bytes& data = {})
{
    return OldPackets::Command(code, data);
}

// Builds a new-protocol command frame with optional integer parameters.
Bytes New(uint8_t type, std::initializer_list<int> params = {})
{
    return NewPackets::Command(type, params);
}

Bytes Text(const std::string& text)
{
    // Copies the characters without a terminator, because the dongle's AT texts are matched byte
    // for byte.
    return Bytes(text.begin(), text.end());
}

class LiveViewPtyTest : public ::testing::Test {
protected:
    LiveViewPtyTest()
    {
        TestApp();
        // Tests set global flags such as the new-protocol and dongle flags, so the globals are
        // reset both before and after each test.
        ResetLiveCoreGlobals();
        GetSpO2Ini().AddSection(IniName::General);
    }
    ~LiveViewPtyTest() override
    {
        // The view is destroyed first, while the wall clock, the timers and the recording fakes it
        // points to still exist; left to member order, the wall clock (declared after it) would be
        // destroyed before it.
        view.reset();
        ResetLiveCoreGlobals();
    }

    CDlgManager& View()
    {
        // The view is created lazily, on first use, so a test can set protocol flags and options
        // before the session reads them.
        if (!view) {
            view = std::make_unique<CDlgManager>(&host, WM_LIVE_NOTIFY, &ui, &links);
            // The canvas records every glyph the panel draws, for the checks on the shown digits.
            view->OnInitDialog(&canvas);
        }
        return *view;
    }

    // Moves the manual clock in 10 ms ticks until done; a tick with a reply outstanding first
    // waits (in real time) for that reply, and every tick lets a millisecond of real time
    // pass for data the device streams on its own.
    bool Run(const std::function<bool()>& done, uint64_t manualMs)
    {
        // Before the view exists no reply can be pending. manualMs caps the manual time, and the
        // result tells whether done became true within it.
        return pty_run::RunTicks(timers, [this] { return view && view->IsReplyPending(); }, done, manualMs);
    }

    RecordingSoundOutput sound;
    ManualTimerService timers{1000};
    RecordingLiveViewHost host;
    ScriptedLiveViewUi ui;
    TracingSessionLinks links;
    RecordingPanelCanvas canvas;
    std::unique_ptr<CDlgManager> view;

private:
    // Declared after timers, so it is built on an already constructed timer service.
    WallClockOnTimers m_wallClock{timers, LiveTestBaseTime()};
};

// Counts the live notifications posted to the host with the given lParam.
int NotifyCountOf(const RecordingLiveViewHost& host, LPARAM what)
{
    int count = 0;
    for (const RecordedMessage& message : host.MessagesOf(WM_LIVE_NOTIFY)) {
        count += message.lParam == what ? 1 : 0;
    }
    return count;
}

// PI and bar are fixed so that tests can check them: 345 shows on the panel as " 3.4".
Live LiveOf(uint8_t spo2, uint8_t pulse, uint8_t wave)
{
    Live live;
    live.spo2 = spo2;
    live.pulse = pulse;
    live.wave = wave;
    live.pi = 345;
    live.bar = 6;
    return live;
}

// A burst of live packets, one every millisecond.
void AddBurst(FakeDevice::Rule& rule, int count, uint8_t spo2, bool first)
{
    // The wave byte counts up from 0. Each packet follows the previous one after 1 ms, and when
    // first is set the burst starts the rule's reply.
    for (int i = 0; i < count; ++i) {
        const Bytes packet = LiveData(LiveOf(spo2, 72, static_cast<uint8_t>(i)));
        if (first && i == 0) {
            rule.Reply(packet, 1);
        } else {
            rule.Then(packet, 1);
        }
    }
}

TEST_F(LiveViewPtyTest, AnOldDeviceStartsAndStreamsIntoRingsValuesTrendsAndPanel)
{
    FakeSerialDevice device;
    FakeDevice& script = device.Device();
    // Expect rules must be met in this order for ScriptDone, while On rules answer each time their
    // command arrives.
    script.Expect(Old(0xA7)).Reply(StopAck());
    script.Expect(Old(0xA2)).Reply(StopAck());
    script.Expect(Old(0xA0)).Reply(DeviceKind(0, 7));
    script.Expect(Old(0xB0)).Reply(StoredDataFlag(false));
    script.Expect(Old(0xAC)).Reply(PIMode(0));
    // The unique ID arrives in two packets 2 ms apart. The test expects the twelve characters
    // "123456789ABC" from the fourteen sent.
    script.Expect(Old(0xB3)).Reply(UniqueIdPart1("1234567")).Then(UniqueIdPart2("89ABCDE"), 2);
    script.Expect(Old(0xA8)).Reply(DeviceName("PC-60F", 1));
    script.Expect(Old(0xAA)).Reply(DeviceId("0000042"));
    script.Expect(Old(0xA9)).Reply(Company("ACME"));
    // Real time starts: the device sends its first second of live data.
    AddBurst(script.Expect(Old(0xA1)), 60, 97, true);
    // Each keep-alive brings the next second.
    AddBurst(script.On(Old(0xAF)), 60, 95, true);
    device.Start();

    View().Connect(device.Number());
    // The first burst of 60 packets must reach the wave before five seconds of manual time run
    // out.
    ASSERT_TRUE(Run([&] { return View().GetLiveData().wave.Total() >= 59; }, 5000));
    EXPECT_TRUE(script.ScriptDone());
    EXPECT_TRUE(script.UnmatchedBytes().empty());
    EXPECT_EQ(View().GetLiveData().uniqueId, L"123456789ABC");
    // At least three notifications with lParam 1 come out of the start and the first data.
    EXPECT_GE(NotifyCountOf(host, 1), 3);
    // Three keep-alives, five seconds apart: three more seconds of data and the gaps between.
    for (int k = 1; k <= 3; ++k) {
        // Each keep-alive adds 60 wave samples, so the targets are 119, 179 and 239.
        const uint64_t target = 59 + 60u * static_cast<uint64_t>(k);
        // Each wait gets 6000 ms, which covers the five-second gap between keep-alives.
        ASSERT_TRUE(Run([&] { return View().GetLiveData().wave.Total() >= target; }, 6000)) << k;
    }
    const LiveSessionData& data = View().GetLiveData();
    // An old device fills the four-byte ring, whose first entry is from the 97% burst and whose
    // last is from the 95% bursts.
    EXPECT_EQ(data.sampleFormat, SampleFormat::FourByte);
    ASSERT_GE(data.ring4->Size(), 4);
    EXPECT_EQ(data.ring4->At(0)->spo2, 97);
    EXPECT_EQ(data.ring4->At(0)->pi, 345);
    EXPECT_EQ(data.ring4->At(data.ring4->Size() - 1)->spo2, 95);
    // The trend has drawn every sample the ring holds.
    EXPECT_EQ(View().GetDisplayState().trendShown, data.ring4->Size());
    const CurrentSample current = View().GetCurrentSample();
    EXPECT_EQ(current.spo2, 95);
    EXPECT_EQ(current.pulse, 72);
    EXPECT_EQ(current.pi, 345);
    // LastOf takes the latest text drawn at that panel position, so it shows the newest value.
    EXPECT_EQ(LastOf(canvas.GlyphTexts(PanelGlyphs::SpO2Digits, POINT{560, 90})), L" 95");
    EXPECT_EQ(LastOf(canvas.GlyphTexts(PanelGlyphs::PIDigits, POINT{610, 338})), L" 3.4");
    EXPECT_EQ(LastOf(canvas.GlyphTexts(PanelGlyphs::SaveType, POINT{600, 398})), L"l");
    EXPECT_TRUE(View().IsSessionActive());
}

// The new-protocol start sequence, including its two status queries.
void ScriptNewStart(FakeDevice& script)
{
    script.Expect(New(0x80)).Reply(NewPackets::BareReply());
    script.Expect(New(0x81)).Reply(NewPackets::DeviceInfoReply("PC-60F  "));
    script.Expect(New(0x82)).Reply(NewPackets::ReplyF2({1, 2, 3, 4, 5, 6}));
    script.Expect(New(0x9F)).Reply(NewPackets::DeviceStatus(0, 0, {0x01, 0, 0, 0}));
    script.Expect(New(0x8E, {7})).Reply(NewPackets::DeviceItem(7, 0));
    script.Expect(New(0x8E, {3})).Reply(NewPackets::DeviceItemId("   0042"));
    script.Expect(New(0x9F)).Reply(NewPackets::DeviceStatus(0, 0, {0x01, 0, 0, 0}));
}

void ScriptNewStream(FakeDevice& script)
{
    auto& wave = script.Expect(New(0x9B, {0}));
    for (int i = 0; i < 90; ++i) {
        // The wave value is 20 + i, and every thirtieth packet has its third flag set.
        const Bytes packet = NewPackets::RealTimeStatus(5, false, i % 30 == 0, 20 + i, 4, false, false);
        if (i == 0) {
            wave.Reply(packet, 1);
        } else {
            wave.Then(packet, 1);
        }
    }
    // Three value packets 5 ms apart give the ring three entries, the last with pulse 82.
    script.Expect(New(0x9B, {1}))
        .Reply(NewPackets::RealTimeValues(false, 80, 96, 15), 1)
        .Then(NewPackets::RealTimeValues(false, 81, 95, 16), 5)
        .Then(NewPackets::RealTimeValues(false, 82, 94, 17), 5);
    // Keep-alives are consumed and get no answer, so they never count as unmatched bytes.
    script.On(New(0x9A)).Drop();
}

TEST_F(LiveViewPtyTest, ANewDeviceStartsAndStreamsWaveAndValues)
{
    *GetNewProtocolFlag() = 1;
    FakeSerialDevice device;
    FakeDevice& script = device.Device();
    ScriptNewStart(script);
    ScriptNewStream(script);
    device.Start();

    View().Connect(device.Number());
    ASSERT_TRUE(Run([&] { return View().GetLiveData().ring4->Size() >= 3 && View().GetLiveData().wave.Total() >= 90; },
                    8000));
    EXPECT_TRUE(script.ScriptDone());
    EXPECT_TRUE(script.UnmatchedBytes().empty());
    const LiveSessionData& data = View().GetLiveData();
    EXPECT_EQ(data.ring4->At(2)->pulse, 82);
    // The PI field 17 of the last values packet is held as 170.
    EXPECT_EQ(data.ring4->At(2)->pi, 170);
    // The 90th wave sample is 20 + 89 = 109.
    EXPECT_EQ(data.wave.At(89), 20 + 89);
    EXPECT_EQ(View().GetCurrentSample().spo2, 94);
    // The bar comes from the status packets' first field, 5.
    EXPECT_EQ(View().GetCurrentSample().bar, 5);
    EXPECT_EQ(data.storageModel, 0);
    // After the start, the keep-alive timer runs.
    EXPECT_TRUE(View().Timers().IsSet(LiveTimer::KeepAlive));
}

TEST_F(LiveViewPtyTest, AnOldDeviceTakesItsSettingsAndShowsItsClock)
{
    GetOptions().Set(L"SetDevComyType", L"true");
    FakeSerialDevice device;
    FakeDevice& script = device.Device();
    // The start commands use On rules, so only the settings frames below are checked for order.
    script.On(Old(0xA7)).Reply(StopAck());
    script.On(Old(0xA2)).Reply(StopAck());
    script.On(Old(0xA0)).Reply(DeviceKind(0, 7));
    script.On(Old(0xB0)).Reply(StoredDataFlag(false));
    script.On(Old(0xAC)).Reply(PIMode(1));
    script.On(Old(0xB3)).Reply(UniqueIdPart1("1234567")).Then(UniqueIdPart2("89ABCDE"), 2);
    script.On(Old(0xA8)).Reply(DeviceName("OLDTYPE", 0));
    script.On(Old(0xAA)).Reply(DeviceId("      1"));
    script.On(Old(0xA9)).Reply(Company("OLDCO"));
    script.On(Old(0xA1)).Reply(LiveData());
    script.On(Old(0xAF)).Drop();
    // The settings: ID, company, both name halves, the unique ID halves, the clock.
    const Bytes idFrame = Packet(0x04, {' ', ' ', ' ', ' ', ' ', '4', '2'});
    const Bytes companyFrame = Packet(0x7B, {'N', 'E', 'W', 'C', 'O', 0, 0});
    const Bytes nameFirst = Packet(0x7C, {0, 'N', 'E', 'W', 'T', 'Y', 'P'});
    // The eight-character type is sent in two frames, "NEWTYP" then "E2" padded with zeros; the
    // first frame is marked 0 and the second 0xFF.
    const Bytes nameSecond = Packet(0x7C, {0xFF, 'E', '2', 0, 0, 0, 0});
    script.Expect(idFrame).Reply(DeviceId("     42"));
    script.Expect(companyFrame).Reply(Company("NEWCO"));
    script.Expect(nameFirst).Reply(DeviceNameFirstHalf("NEWTYP"));
    script.Expect(nameSecond).Reply(DeviceNameSecondHalf("E2"));
    script.Expect(Old(0xB4, {'9', '8', '7', '6', '5', '4'})).Reply(CommandAck(0xB4, 0));
    // SetDeviceId("987654321") is sent as six digits, then the remaining three padded with zeros.
    script.Expect(Old(0xB5, {'3', '2', '1', 0, 0, 0})).Reply(CommandAck(0xB5, 0));
    // The clock comes back as a time packet followed 2 ms later by a date packet.
    script.Expect(Old(0xB8)).Reply(ClockTime(8, 30, 0)).Then(ClockDate(2024, 3, 9, 6), 2);
    device.Start();

    View().Connect(device.Number());
    // Settings are sent only after live data runs and the start commands have all gone out, so
    // they cannot mix with the start sequence.
    ASSERT_TRUE(Run([&] { return View().GetLiveData().realTimeOn && View().GetSendQueue().empty(); }, 8000));
    // The dialog first sees the values the device reported, then returns the edited ones with
    // IDOK.
    ui.deviceInfoDialog = [](DeviceInfoDialogValues& values) {
        EXPECT_EQ(values.deviceId, L"1");
        EXPECT_EQ(values.deviceCompany, L"OLDCO");
        values.deviceId = L"42";
        values.deviceCompany = L"NEWCO";
        values.deviceType = L"NEWTYPE2";
        return IDOK;
    };
    View().SetDeviceInfo();
    ASSERT_TRUE(View().SetDeviceId(L"987654321"));
    View().QueryDeviceClock();
    // Once the clock is read, the session posts WM_DEVICE_CLOCK to the host.
    ASSERT_TRUE(Run([&] { return !host.MessagesOf(WM_DEVICE_CLOCK).empty(); }, 8000));
    EXPECT_TRUE(script.ScriptDone());
    EXPECT_TRUE(script.UnmatchedBytes().empty());
    EXPECT_EQ(View().GetPackInfo().GetDeviceInfo().GetDeviceCompanyText(), L"NEWCO");
    // The main window answers WM_DEVICE_CLOCK by showing the clock.
    ui.Clear();
    View().ShowDeviceClock();
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, L"Saturday 2024/03/09  08:30:00");
    const auto done = host.MessagesOf(WM_CMD_DONE);
    ASSERT_FALSE(done.empty());
    // The last reported command is the second unique-ID half, with result 0.
    EXPECT_EQ(done.back().wParam, 0xB5u) << "the unique ID pair reported as done";
    EXPECT_EQ(done.back().lParam, 0);
}

TEST_F(LiveViewPtyTest, ANewDeviceConfirmsItsIdTypeAndStorageModel)
{
    *GetNewProtocolFlag() = 1;
    FakeSerialDevice device;
    FakeDevice& script = device.Device();
    ScriptNewStart(script);
    script.On(New(0x9B, {0})).Reply(NewPackets::RealTimeStatus(5, false, false, 50, 4, false, false));
    script.On(New(0x9B, {1})).Reply(NewPackets::RealTimeValues(false, 80, 96, 15));
    script.On(New(0x9A)).Drop();
    // On a new device the ID is set as item 3, right-aligned in seven characters.
    script.Expect(NewPackets::Packet(0x8F, {3, ' ', ' ', ' ', ' ', ' ', '1', '2'})).Reply(NewPackets::ItemSetResult(0));
    // The type is padded with spaces to eight characters.
    script.Expect(NewPackets::Packet(0xB0, {'A', 'B', ' ', ' ', ' ', ' ', ' ', ' '})).Reply(NewPackets::ReplyC0(1));
    // The storage model is set as item 7 with value 1.
    script.Expect(New(0x8F, {7, 1, 0})).Reply(NewPackets::ItemSetResult(0));
    // The accepted storage model is read back.
    script.Expect(New(0x8E, {7})).Reply(NewPackets::DeviceItem(7, 1));
    script.Expect(New(0x9F)).Reply(NewPackets::DeviceStatus(0, 0, {0x01, 0, 0, 0}));
    device.Start();

    View().Connect(device.Number());
    ASSERT_TRUE(Run([&] { return View().GetLiveData().realTimeOn && View().GetSendQueue().empty(); }, 8000));
    ui.deviceInfoDialog = [](DeviceInfoDialogValues& values) {
        EXPECT_EQ(values.storageModel, 0);
        values.deviceId = L"12";
        values.deviceType = L"AB";
        values.storageModel = 1;
        return IDOK;
    };
    // The single YES answers the question box that SetDeviceInfo raises before it sends the new
    // settings.
    ui.answers = {IDYES};
    View().SetDeviceInfo();
    // Waits for the whole reply chain, including the read-back of the storage model, before
    // checking the stored values.
    ASSERT_TRUE(Run([&] { return script.ScriptDone() && !View().IsReplyPending() && View().GetSendQueue().empty(); }, 8000));
    EXPECT_EQ(View().GetLiveData().storageModel, 1);
    EXPECT_TRUE(script.ScriptDone());
    EXPECT_TRUE(script.UnmatchedBytes().empty());
    const SpO2DeviceInfo& info = View().GetPackInfoNew().GetDeviceInfo();
    // The stored ID keeps its leading spaces.
    EXPECT_EQ(info.GetDeviceIdText(), L"     12");
    EXPECT_EQ(info.GetDeviceTypeText(), L"AB");
}

TEST_F(LiveViewPtyTest, ABleDongleAnswersItsStepsAndThenPassesTheDeviceThrough)
{
    *GetNewProtocolFlag() = 1;
    *GetBleDongleFlag() = 1;
    const std::string target = "0A1B2C3D4E5F6";
    const std::string notify = "0025";
    const std::string prefix = "AT+SEND=";
    // After the AT steps, every packet to the device travels behind the send prefix.
    auto prefixed = [&prefix](const Bytes& packet) {
        Bytes bytes = Text(prefix);
        bytes.insert(bytes.end(), packet.begin(), packet.end());
        return bytes;
    };
    FakeSerialDevice device;
    FakeDevice& script = device.Device();
    // The dongle answers its AT texts byte for byte as they come over the line.
    script.Expect(Text("AT")).Reply(Text("OK"));
    // The connect answer comes in two pieces 3 ms apart, and the session must wait for the second.
    script.Expect(Text("AT+CO" + target)).Reply(Text("OK+CO00A")).Then(Text("OK+CONN"), 3);
    script.Expect(Text("AT+NOTIFY_ON" + notify)).Reply(Text("OK+DATA-OK"));
    script.Expect(prefixed(New(0x80))).Reply(NewPackets::BareReply());
    script.Expect(prefixed(New(0x81))).Reply(NewPackets::DeviceInfoReply("PC-60F  "));
    script.Expect(prefixed(New(0x82))).Reply(NewPackets::ReplyF2({1, 2, 3, 4, 5, 6}));
    script.Expect(prefixed(New(0x9F))).Reply(NewPackets::DeviceStatus(0, 0, {0x01, 0, 0, 0}));
    script.Expect(prefixed(New(0x8E, {7}))).Reply(NewPackets::DeviceItem(7, 0));
    script.Expect(prefixed(New(0x8E, {3}))).Reply(NewPackets::DeviceItemId("   0042"));
    script.Expect(prefixed(New(0x9F))).Reply(NewPackets::DeviceStatus(0, 0, {0x01, 0, 0, 0}));
    script.Expect(prefixed(New(0x9B, {0}))).Reply(NewPackets::RealTimeStatus(5, false, false, 33, 4, false, false));
    script.Expect(prefixed(New(0x9B, {1}))).Reply(NewPackets::RealTimeValues(false, 80, 96, 15));
    script.On(prefixed(New(0x9A))).Drop();
    device.Start();

    // The dongle texts must be set before Connect, which starts the AT steps.
    View().SetDongleTexts(target, notify, prefix);
    View().Connect(device.Number());
    ASSERT_TRUE(Run([&] { return View().GetLiveData().ring4->Size() >= 1; }, 15000));
    EXPECT_TRUE(script.ScriptDone());
    EXPECT_TRUE(script.UnmatchedBytes().empty());
    // A step of -1 means the AT steps are over and packets pass straight through.
    EXPECT_EQ(View().GetAtStep(), -1);
    EXPECT_EQ(View().GetLiveData().wave.At(0), 33);
    // A dongle start that succeeds shows no message box.
    EXPECT_TRUE(ui.Boxes().empty());
}

} // namespace
