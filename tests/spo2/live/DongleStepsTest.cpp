// The session's own steps behind the BLE dongle, reply byte by byte: "AT", "AT+CO" and
// "AT+NOTIFY_ON", their failures, a lost link, the start of the device protocol after the
// last step, and the dongle text after link-up.
#include "tests/spo2/live/LiveCoreFixture.h"

#include "spo2/device/NewPacketProtocol.h"

namespace {

// Target is appended to "AT+CO", Notify to "AT+NOTIFY_ON", and Prefix leads every device packet
// sent through the dongle.
inline const std::string Target = "0A1B2C3D4E5F6";
inline const std::string Notify = "0025";
inline const std::string Prefix = "AT+SEND=";

class DongleStepsTest : public LiveCoreTest {
protected:
    void Start(bool storedOnly = false, bool variant = false)
    {
        // The dongle texts must be set before connecting because the session's steps write them.
        View().SetDongleTexts(Target, Notify, Prefix);
        View().SetStoredDataOnly(storedOnly);
        ConnectDevice(ConnectCode::FirstBleDongle, true, true, variant);
        // The bridge connects first; its reply comes as a device packet.
        Wait(10);
        // After 10 ms only the prefixed bridge command has been written. Taking it here leaves
        // Written() with just the AT steps. The BridgeConnected reply then starts the first AT
        // step.
        startWrites = TakeWrites();
        Receive(NewPackets::BridgeConnected(1, 1));
    }
    // Runs the queue until it is empty; the texts and packets written meanwhile.
    std::vector<std::string> Written()
    {
        // Waits in 10 ms steps, at most 30 times (300 ms), and stops early once the queue is
        // empty. Writes come back as strings because the steps are text.
        for (int i = 0; i < 30 && !View().GetSendQueue().empty(); ++i) {
            Wait(10);
        }
        std::vector<std::string> texts;
        for (const Bytes& bytes : TakeWrites()) {
            texts.emplace_back(bytes.begin(), bytes.end());
        }
        return texts;
    }
    void ReceiveText(const std::string& text, bool byteByByte = false)
    {
        // One Receive per character simulates a reply split across reads.
        if (byteByByte) {
            for (const char c : text) {
                Receive(Bytes{static_cast<uint8_t>(c)});
            }
        } else {
            Receive(Bytes(text.begin(), text.end()));
        }
    }
    std::vector<Bytes> startWrites;
    static std::string Prefixed(const Bytes& packet) { return Prefix + std::string(packet.begin(), packet.end()); }
    // Walks the dongle through its three steps.
    void LinkUp()
    {
        // Written() flushes the command each reply triggers before the next reply arrives. "OK"
        // answers AT, the 15-byte connect text answers AT+CO, and "OK+DATA-OK" answers the notify
        // step.
        Written();
        ReceiveText("OK");
        Written();
        ReceiveText("OK+CO00AOK+CONN");
        Written();
        ReceiveText("OK+DATA-OK");
    }
};

TEST_F(DongleStepsTest, TheFirstStepIsAtAfterTheBridgeCommandAndItsReplyIsAwaited)
{
    Start();
    ASSERT_EQ(startWrites.size(), 1u);
    // The bridge command 0xBE with 1 and 0 already carries the send prefix, and AT follows it.
    // Step 0 means the AT reply is awaited.
    EXPECT_EQ(std::string(startWrites[0].begin(), startWrites[0].end()), Prefixed(NewPackets::Command(0xBE, {1, 0})));
    EXPECT_EQ(Written(), (std::vector<std::string>{"AT"}));
    EXPECT_EQ(View().GetAtStep(), 0);
    Wait(20);
    // DataWait (10000 ms) is armed only after the text is written, and no keep-alive timer runs
    // behind the dongle.
    EXPECT_EQ(View().Timers().PeriodOf(LiveTimer::DataWait), 10000) << "armed once the text has left the queue";
    EXPECT_FALSE(View().Timers().IsSet(LiveTimer::KeepAlive)) << "no keep-alive behind the dongle";
}

TEST_F(DongleStepsTest, OkArrivingByteByByteIsRecognisedOnTheSecondByte)
{
    Start();
    Written();
    ReceiveText("O");
    // A lone "O" stays buffered at step 0. The "K" completes the reply, which moves to step 3,
    // empties the buffer and writes the connect text with Target.
    EXPECT_EQ(View().GetAtStep(), 0);
    EXPECT_EQ(View().GetDongleText(), "O");
    ReceiveText("K");
    EXPECT_EQ(View().GetAtStep(), 3);
    EXPECT_EQ(View().GetDongleText(), "");
    EXPECT_EQ(Written(), (std::vector<std::string>{"AT+CO" + Target}));
}

TEST_F(DongleStepsTest, AShortConnectReplyWaitsForMoreBytes)
{
    Start();
    Written();
    ReceiveText("OK");
    Written();
    // The connect reply is examined only at fifteen bytes: "OK+CONN" has seven, and eight more
    // make fifteen. Then the step moves to 6 and the notify text is written.
    ReceiveText("OK+CONN");   // seven bytes: not examined yet
    EXPECT_EQ(View().GetAtStep(), 3);
    ReceiveText("xxxxxxxx");  // fifteen now
    EXPECT_EQ(View().GetAtStep(), 6);
    EXPECT_EQ(Written(), (std::vector<std::string>{"AT+NOTIFY_ON" + Notify}));
}

struct FailureCase {
    const char* name;
    std::vector<std::string> replies;   // after "AT" was sent
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class DongleFailures : public DongleStepsTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DongleFailures, EndTheSessionAsAFailedLink)
{
    Start();
    Written();
    // Replies start after AT has been written, with a flush after each one, so every reply meets
    // the step it targets.
    for (const std::string& reply : GetParam().replies) {
        ReceiveText(reply);
        Written();
    }
    Pump();
    // Every failing reply ends the session with one "Device connection failed!" box and a single
    // notify with code 0.
    EXPECT_FALSE(View().IsSessionActive());
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, L"Device connection failed!");
    EXPECT_EQ(NotifyCount(0), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, DongleFailures,
    // The reply is read byte by byte: a failure is seen when its "F" has come before the text
    // is long enough to be examined.
    ::testing::Values(FailureCase{"ConnectFailedAlthoughItBeginsLikeConnected", {"OK", "OK+CONNF\r\n\r\n\r\n\r\n"}},
                      FailureCase{"NotifyRefused", {"OK", "OK+CO00AOK+CONN", "OK+DATA-ER"}},
                      FailureCase{"SendRefused", {"OK", "OK+CO00AOK+CONN", "OK+SEND-ER"}},
                      FailureCase{"LostWhileConnecting", {"OK", "OK+LOST"}},
                      FailureCase{"LostAfterLinkUp", {"OK", "OK+CO00AOK+CONN", "OK+DATA-OK", "xyzOK+LOST"}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(DongleStepsTest, LostDuringTheFirstStepCountsAsItsReply)
{
    Start();
    Written();
    // At step 0 this reply begins with the "OK" the step waits for, so the session goes on to step
    // 3 instead of failing.
    ReceiveText("OK+LOST");
    EXPECT_TRUE(View().IsSessionActive());
    EXPECT_EQ(View().GetAtStep(), 3);
}

TEST_F(DongleStepsTest, NoReplyWithinTenSecondsEndsTheSession)
{
    Start();
    Written();
    // Waiting 10100 ms with no reply outlasts the 10000 ms DataWait. Pump delivers the posted
    // result, which ends the session with the not-responding box.
    Wait(10100);
    Pump();
    EXPECT_FALSE(View().IsSessionActive());
    ASSERT_FALSE(ui.Boxes().empty());
    EXPECT_EQ(ui.Boxes()[0].text, L"Device is not responding!");
}

TEST_F(DongleStepsTest, AfterTheLastStepTheDeviceProtocolStartsWithThePrefix)
{
    Start();
    LinkUp();
    // Step -1 marks the dongle steps as finished, and DataWait is cleared.
    EXPECT_EQ(View().GetAtStep(), -1);
    EXPECT_FALSE(View().Timers().IsSet(LiveTimer::DataWait));
    const auto& queue = View().GetSendQueue();
    std::vector<std::string> queued;
    for (const Bytes& packet : queue) {
        queued.emplace_back(packet.begin(), packet.end());
    }
    // Seven device commands are queued at once, each with the prefix. The single idle step count
    // shows real-time data waits for their replies.
    const std::vector<std::string> expected = {
        Prefixed(NewPackets::Command(0x80)),        Prefixed(NewPackets::Command(0x81)),
        Prefixed(NewPackets::Command(0x82)),        Prefixed(NewPackets::Command(0x9F)),
        Prefixed(NewPackets::Command(0x8E, {7})),   Prefixed(NewPackets::Command(0x8E, {3})),
        Prefixed(NewPackets::Command(0x9F)),
    };
    EXPECT_EQ(queued, expected);
    EXPECT_EQ(View().GetIdleStepCount(), 1u) << "real time starts once they are answered";
}

TEST_F(DongleStepsTest, DevicePacketsBehindTheLastReplyAreDecodedAsPackets)
{
    Start();
    Written();
    ReceiveText("OK");
    Written();
    ReceiveText("OK+CO00AOK+CONN");
    Written();
    const Bytes wave = NewPackets::RealTimeStatus(5, false, false, 42, 3, false, false);
    Bytes delivery = {'O', 'K', '+', 'D', 'A', 'T', 'A', '-', 'O', 'K'};
    delivery.insert(delivery.end(), wave.begin(), wave.end());
    // Bytes after "OK+DATA-OK" in the same read go to the packet decoder: one wave sample is
    // counted and no dongle text remains.
    Receive(delivery);
    EXPECT_EQ(View().GetLiveData().wave.Total(), 1u);
    EXPECT_EQ(View().GetDongleText(), "");
}

TEST_F(DongleStepsTest, AVariantDeviceGetsItsThreeCommandsWithoutWaitingAndThenTheStoredData)
{
    Start(false, true);
    LinkUp();
    // The variant device gets three commands queued at once. Settle writes all three, and then
    // WM_OPEN_STORED_DATA is posted once.
    EXPECT_EQ(View().GetSendQueue().size(), 3u) << "queued at once: the queue spaces them";
    const auto written = Settle();
    ASSERT_EQ(written.size(), 3u);
    Pump();
    EXPECT_EQ(host.MessagesOf(WM_OPEN_STORED_DATA).size(), 1u);
}

TEST_F(DongleStepsTest, StoredDataOnlyDisablesTheMainWindowAndOpensTheStoredData)
{
    Start(true);
    LinkUp();
    // In stored-data-only mode the main window is disabled exactly once at link-up, and the stored
    // data opens after the queue settles.
    EXPECT_EQ(host.Enables(), (std::vector<bool>{false}));
    Settle();
    Pump();
    EXPECT_EQ(host.MessagesOf(WM_OPEN_STORED_DATA).size(), 1u);
}

TEST_F(DongleStepsTest, AfterLinkUpOnlyTheLastSixBytesOfStrayTextAreKept)
{
    Start();
    LinkUp();
    ReceiveText("some stray text from the dongle");
    // After link-up only the last six bytes of stray text are kept, so the 31-byte text leaves
    // "dongle".
    EXPECT_EQ(View().GetDongleText(), "dongle");
    ReceiveText("OK+LO", true);
    EXPECT_TRUE(View().IsSessionActive());
    ReceiveText("ST", true);
    Pump();
    // The loss text arrives split across single-byte reads and the kept bytes, yet the session
    // still ends.
    EXPECT_FALSE(View().IsSessionActive()) << "a loss across the kept bytes is still seen";
}

TEST_F(DongleStepsTest, StoppingTheSessionSendsAtToEndTheRadioLink)
{
    Start();
    LinkUp();
    // Earlier writes are dropped so the scan below sees only what StopSession wrote on connection
    // 0, where an "AT" text must appear.
    TakeWrites();
    View().StopSession();
    bool atSent = false;
    for (const Bytes& bytes : links.Connection(0).Writes()) {
        atSent |= std::string(bytes.begin(), bytes.end()) == "AT";
    }
    EXPECT_TRUE(atSent);
}

} // namespace
