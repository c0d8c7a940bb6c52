// The receive path: what the receiver's messages do, framing per protocol, the data waits,
// and what happens to partial packets and stray bytes.
#include "tests/spo2/live/LiveSessionFixture.h"

#include "common/language/LngTable.h"
#include "platform/DialogCodes.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/links/Connection.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"

namespace {

// Collects the first argument of each recorded call. For the Handle*Packet calls the tests compare
// it against packet types.
std::vector<long long> Types(const std::vector<SpyDlgManager::Call>& calls)
{
    std::vector<long long> types;
    for (const auto& call : calls) {
        types.push_back(call.a);
    }
    return types;
}

// Copies the half-open byte range [from, to).
Bytes Part(const Bytes& bytes, size_t from, size_t to)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

} // namespace

TEST_F(LiveSessionTest, ANewPacketSplitOverTwoDeliveriesIsDecodedOnceWhenComplete)
{
    ConnectDevice(5, true);
    const Bytes packet = NewPackets::RealTimeValues(false, 72, 97, 15);
    // The first five bytes decode nothing and wait in the parse buffer.
    Receive(Part(packet, 0, 5));
    EXPECT_TRUE(View().CallsNamed("HandleNewPacket").empty());
    EXPECT_EQ(View().GetParseBuffer(), Part(packet, 0, 5));
    // The rest completes the packet: it is decoded once as type 0xEB, and the buffer is emptied.
    Receive(Part(packet, 5, packet.size()));
    EXPECT_EQ(Types(View().CallsNamed("HandleNewPacket")), std::vector<long long>{0xEB});
    EXPECT_TRUE(View().GetParseBuffer().empty());
    EXPECT_EQ(View().GetPackInfoNew().GetRealTimeValues().pulse, 72);
}

TEST_F(LiveSessionTest, ThreeOldPacketsInOneDeliveryAreHandledInOrderAndAnswerTheCommand)
{
    ConnectDevice(5, false);
    AnswerStartCommands(false);
    View().ClearCalls();
    // The start command goes out on the next tick, which leaves a reply pending.
    View().SendOldCommand(OldCommand::StartRealTime);
    timers.Advance(10);
    ASSERT_TRUE(View().IsReplyPending());
    OldPackets::Live live;
    live.wave = 10;
    Bytes three = OldPackets::LiveData(live);
    live.wave = 20;
    OldPackets::Append(three, OldPackets::LiveData(live));
    live.wave = 30;
    OldPackets::Append(three, OldPackets::LiveData(live));
    // One delivery holds three packets, giving three type-1 calls. The first one answers the
    // pending command, the last wave value (30) is kept, and the 10 s data wait is restarted.
    Receive(three);
    EXPECT_EQ(Types(View().CallsNamed("HandleOldPacket")), (std::vector<long long>{1, 1, 1}));
    EXPECT_FALSE(View().IsReplyPending());
    EXPECT_EQ(View().GetPackInfo().GetLiveValues().wave, 30);
    EXPECT_EQ(View().Timers().PeriodOf(LiveTimer::DataWait), 10000);
}

TEST_F(LiveSessionTest, AStrayByteIsSkippedAndThePacketAfterItDecodedInTheSamePass)
{
    ConnectDevice(5, false);
    // 0x85 and 0x7F start no packet. They are dropped, and the user-count packet after them is
    // decoded in the same pass, leaving the buffer empty.
    Bytes bytes = {0x85, 0x7F};
    OldPackets::Append(bytes, OldPackets::UserCount(3));
    Receive(bytes);
    EXPECT_EQ(Types(View().CallsNamed("HandleOldPacket")), std::vector<long long>{0x10});
    EXPECT_EQ(View().GetPackInfo().GetUserCount(), 3);
    EXPECT_TRUE(View().GetParseBuffer().empty());
}

TEST_F(LiveSessionTest, BehindTheDongleTextRepliesReachTheAtParserByteByByte)
{
    // The third argument puts a dongle in front of the device. Each byte of the text reply is
    // delivered alone.
    ConnectDevice(5, true, true);
    const std::string reply = "OK+CONN\r\n";
    for (const char c : reply) {
        Receive({static_cast<uint8_t>(c)});
    }
    const auto calls = View().CallsNamed("ParseAtReply");
    // Nine bytes give nine parser calls, each seeing the text collected so far: "O", "OK", and so
    // on up to the whole reply.
    ASSERT_EQ(calls.size(), 9u);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].text, reply.substr(0, i + 1));
        EXPECT_EQ(calls[i].a, -1);   // no dongle step yet
    }
    // Packets among the text are still decoded.
    Receive(NewPackets::BareReply());
    EXPECT_EQ(Types(View().CallsNamed("HandleNewPacket")), std::vector<long long>{0xF0});
    EXPECT_EQ(View().GetDongleText(), reply);
}

TEST_F(LiveSessionTest, LinkStatesEndTheSessionOrDoNothing)
{
    ConnectDevice(5, false);
    // The status travels in lParam with wParam 0; Up neither ends the session nor shows a box.
    View().OnReceiverData(0, LinkStatus::Up);
    Pump();
    EXPECT_TRUE(View().IsSessionActive());
    EXPECT_TRUE(ui.Boxes().empty());

    // Link failed: "Device connection failed!" and the view closes.
    links.Last().Report(LinkStatus::OpenFailed);
    Pump();
    EXPECT_FALSE(View().IsSessionActive());
    EXPECT_EQ(ui.Boxes(), (std::vector<RecordingLiveViewUi::Box>{
                              {GetLngText(STR_DeviceConnectFailed), GetLngText(STR_Venmora), MB_ICONERROR}}));
    EXPECT_EQ(host.MessagesOf(WM_LIVE_NOTIFY), (std::vector<RecordedMessage>{{WM_LIVE_NOTIFY, 0, 0}}));
    // A failed open shows one error box and notifies the host once. It leaves end mark 2 and
    // releases the link.
    EXPECT_EQ(View().GetEndMark(), 2);
    EXPECT_TRUE(links.LastReleased());

    // A link lost after the session ended does nothing.
    ui.Clear();
    // With no session left, a late Lost shows nothing.
    View().OnReceiverData(0, LinkStatus::Lost);
    Pump();
    EXPECT_TRUE(ui.Boxes().empty());

    // Link lost: "Can't find device!".
    ConnectDevice(5, false);
    host.Clear();
    links.Last().Report(LinkStatus::Lost);
    Pump();
    EXPECT_FALSE(View().IsSessionActive());
    EXPECT_EQ(ui.Boxes().back().text, GetLngText(STR_NoDevice));
    EXPECT_EQ(host.MessagesOf(WM_LIVE_NOTIFY), (std::vector<RecordedMessage>{{WM_LIVE_NOTIFY, 0, 0}}));
}

// Lost and a data packet of the first link are posted before reconnecting with code 6. When they
// are pumped, neither ends the new session nor reaches the packet handler.
TEST_F(LiveSessionTest, ALinkLostOfTheOldSessionDoesNotEndTheNewOne)
{
    ConnectDevice(5, false);
    links.Last().Report(LinkStatus::Lost);   // posted, not yet handled
    links.Last().Deliver(OldPackets::LiveData());
    ConnectDevice(6, false);
    Pump();
    EXPECT_TRUE(View().IsSessionActive());
    EXPECT_EQ(View().GetConnectCode(), 6);
    EXPECT_TRUE(View().CallsNamed("HandleOldPacket").empty());
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(LiveSessionTest, APackedMessageCarriesAtMostSevenBytes)
{
    ConnectDevice(5, false);
    // Count 9: bytes 0-2 in wParam, 3-6 in lParam; a user-count packet and the start of another.
    const Bytes packet = OldPackets::UserCount(4);   // 3 bytes
    // The low byte of wParam is the count, here 9, above the seven bytes that the two parameters
    // can hold. The seven bytes are taken: two 3-byte user-count packets decode, and the seventh
    // byte, 0x10, is left in the parse buffer.
    const WPARAM w = 9 | (WPARAM{packet[0]} << 8) | (WPARAM{packet[1]} << 16) | (WPARAM{packet[2]} << 24);
    const LPARAM l = 0x10 | (0x80 << 8) | (0x85 << 16) | (0x10 << 24);
    View().OnReceiverData(w, l);
    Pump();
    EXPECT_EQ(Types(View().CallsNamed("HandleOldPacket")), (std::vector<long long>{0x10, 0x10}));
    EXPECT_EQ(View().GetParseBuffer(), Bytes{0x10});
}

TEST_F(LiveSessionTest, StreamDevicesAreFramedByTheirMode)
{
    *IsOldProtocolDevice() = 1;
    View().ConnectStreamDevice(4, 19200);
    OldPackets::Live live;
    live.pulse = 200;
    Bytes bytes = {0x12};   // no frame starts here
    OldPackets::Append(bytes, OldPackets::StreamLive(live));
    OldPackets::Append(bytes, OldPackets::StreamLive());
    Receive(bytes);
    EXPECT_EQ(Types(View().CallsNamed("HandleStreamPacket")), (std::vector<long long>{1, 1}));
    EXPECT_EQ(View().Timers().PeriodOf(LiveTimer::DataWait), 10000);
    EXPECT_TRUE(View().GetCommandInFlight().empty());

    View().ClearCalls();
    // In stored mode the time mark, count and sample frames are decoded as types 3, 4 and 2 in the
    // order received. The test expects hour 1 in the segment date.
    View().SetStreamStoredMode(true);
    Bytes stored = OldPackets::StreamTimeMark(0x99, 30);
    OldPackets::Append(stored, OldPackets::StreamCount(1000));
    OldPackets::Append(stored, OldPackets::StreamSample(97, 150));
    Receive(stored);
    EXPECT_EQ(Types(View().CallsNamed("HandleStreamPacket")), (std::vector<long long>{3, 4, 2}));
    EXPECT_EQ(View().GetPackInfo().GetSegmentDateTime().GetHour(), 1);

    // Live frames while stored data are awaited: the wait grows to a minute.
    View().ClearCalls();
    // In stored mode live frames are not passed to the stream decoder, but they stretch the data
    // wait to 60000 ms.
    Receive(OldPackets::StreamLive());
    EXPECT_TRUE(View().CallsNamed("HandleStreamPacket").empty());
    EXPECT_EQ(View().Timers().PeriodOf(LiveTimer::DataWait), 60000);
}

TEST_F(LiveSessionTest, TheDemoNeverUsesTheStreamDecoder)
{
    *IsOldProtocolDevice() = 1;
    // Even with the old-protocol flag set, the demo's ten packets all go through the old packet
    // handler.
    View().Connect(ConnectCode::Demo);
    Pump();
    EXPECT_TRUE(View().CallsNamed("HandleStreamPacket").empty());
    EXPECT_EQ(View().CallsNamed("HandleOldPacket").size(), 10u);
}

TEST_F(LiveSessionTest, EachPacketKindRestartsItsWaits)
{
    struct Case {
        const char* name;
        bool newProtocol;
        Bytes packet;
        int dataWait;        // 0: not set
        int downloadCheck;   // 0: not set
    };
    // Zero-filled contents for the block packets; only the packet kinds matter here.
    const std::array<int, 13> deltas{};
    const std::array<int, 21> data{};
    const Case cases[] = {
        {"old live data", false, OldPackets::LiveData(), 10000, 0},
        {"old stored sample", false, OldPackets::StoredSample(97, 60, 100), 10000, 2000},
        {"old stored samples", false, OldPackets::StoredSampleTriple({97, 60}, {96, 61}, {95, 62}), 10000, 2000},
        {"old acknowledgement", false, OldPackets::CommandAck(0xB1, 0), 0, 0},
        {"new real-time values", true, NewPackets::RealTimeValues(false, 70, 98, 10), 10000, 0},
        {"new SpO2 block", true, NewPackets::DeltaBlock(0xD3, 1, 97, deltas), 10000, 0},
        {"new stored block, delta", true, NewPackets::StoredDeltaBlock(1, 0, 0, 1, 97, deltas), 10000, 0},
        {"new stored block, raw", true, NewPackets::StoredCodedBlock(3, 1, 1, data), 10000, 0},
        {"new transfer end", true, NewPackets::TransferEnd(1, 0, 0, 0), 0, 0},
        {"new device status", true, NewPackets::DeviceStatus(0, 0, {0, 0, 0, 0}), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a fresh view and connection, so timers set by the case before
        // cannot leak into it.
        DropView();
        ConnectDevice(5, c.newProtocol);
        Receive(c.packet);
        // 0 means unset. Acknowledgements, transfer ends and device status start neither wait, and
        // only old stored samples also start the 2000 ms download check.
        EXPECT_EQ(View().Timers().PeriodOf(LiveTimer::DataWait), c.dataWait);
        EXPECT_EQ(View().Timers().PeriodOf(LiveTimer::DownloadCheck), c.downloadCheck);
    }
}

TEST_F(LiveSessionTest, NoDataForTenSecondsEndsTheSession)
{
    GetOptions().Set(L"ReSendNum", L"100");   // the unanswered start command waits meanwhile
    ConnectDevice(5, false);
    Receive(OldPackets::LiveData());
    // 9990 ms pass, data arrives and the wait restarts, then 9990 ms more keep the session alive.
    // Twenty more make 10010 ms without data, which ends the session with the not-responding box.
    timers.Advance(9990);
    Receive(OldPackets::LiveData());   // restarts the wait
    timers.Advance(9990);
    EXPECT_TRUE(View().IsSessionActive());
    timers.Advance(20);
    EXPECT_FALSE(View().IsSessionActive());
    EXPECT_EQ(ui.Boxes().back().text, GetLngText(STR_NoResponding));
}

TEST_F(LiveSessionTest, AHandlerThatEndsTheSessionEndsThePass)
{
    ConnectDevice(5, false);
    // The handler stops the session on the power-off packet. The user-count packet after it is
    // never handled, and the parse buffer is emptied.
    View().onOldPacket = [this](int type) {
        if (type == OldPowerOff) {
            View().StopSession();
        }
    };
    Receive(OldPackets::Join({OldPackets::UserCount(1), OldPackets::PowerOff(), OldPackets::UserCount(2)}));
    EXPECT_EQ(Types(View().CallsNamed("HandleOldPacket")), (std::vector<long long>{0x10, 0x0D}));
    EXPECT_TRUE(View().GetParseBuffer().empty());
    EXPECT_FALSE(View().IsSessionActive());
}

TEST_F(LiveSessionTest, ABurstLargerThanTheRingArrivesWhole)
{
    ConnectDevice(5, false);
    Bytes burst;
    // Each live packet is 9 bytes, so 400 make 3600. The test expects all 400 handled and a ring
    // grown to at least that size.
    for (int i = 0; i < 400; ++i) {
        OldPackets::Append(burst, OldPackets::LiveData());
    }
    Receive(burst);   // 3600 bytes: the receiver grows the ring
    EXPECT_EQ(View().CallsNamed("HandleOldPacket").size(), 400u);
    EXPECT_GE(View().GetReceiveRing()->Capacity(), 3600);
}

TEST_F(LiveSessionTest, AMessageLoopInsideAHandlerDoesNotStartASecondPass)
{
    ConnectDevice(5, false);
    bool nested = false;
    // While the first packet is handled, more bytes arrive and messages are pumped. The expected
    // order 0x10, 0x0C, 0x06 shows that the rest of the first delivery is finished before the
    // nested bytes are parsed.
    View().onOldPacket = [&](int type) {
        if (type == OldUserCount && !nested) {
            // As a message box would: more bytes arrive and messages are dispatched meanwhile.
            nested = true;
            links.Last().Deliver(OldPackets::DeviceKind(0, 7));
            Pump();
        }
    };
    Receive(OldPackets::Join({OldPackets::UserCount(1), OldPackets::StopAck()}));
    Pump();
    EXPECT_EQ(Types(View().CallsNamed("HandleOldPacket")), (std::vector<long long>{0x10, 0x0C, 0x06}));
    EXPECT_TRUE(View().GetParseBuffer().empty());
}
