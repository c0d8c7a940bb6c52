// The command queue: reply tables, the two builders, which replies answer the packet in
// flight, time-outs with resend, failure reports and idle steps.
#include "tests/spo2/live/LiveSessionFixture.h"

#include "common/base/Clock.h"
#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"
#include "tests/support/LocalTimePoint.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/OldPacketBuilder.h"

#include <ctime>

namespace {

using ReplyTable = CDlgManager::ReplyTable;

// Builds the wire form of an old-protocol command from its code and data bytes, to compare against
// what the session queues.
Bytes Old(uint8_t code, const Bytes& data = {})
{
    return OldPackets::Command(code, data);
}

// Builds the wire form of a new-protocol command from its type and parameter bytes.
Bytes New(uint8_t type, std::initializer_list<int> params = {})
{
    return NewPackets::Command(type, params);
}

// Local 2024-03-05 (a Tuesday) 14:07:09.300, whatever the machine's time zone.
Clock::TimePoint FixedLocalTime()
{
    // The 300 ms part matters only to the new 0x83 clock packet, which carries milliseconds. The
    // old date and time packets stop at seconds.
    return LocalTimePoint(2024, 3, 5, 14, 7, 9) + std::chrono::milliseconds(300);
}

// While an instance lives, the clock reports the fixed local time. Its destructor puts back an
// empty source, so later tests see the real clock again.
class FixedNow {
public:
    FixedNow() { Clock::SetNowSource([] { return FixedLocalTime(); }); }
    ~FixedNow() { Clock::SetNowSource({}); }
};

} // namespace

// Each old command code maps to the reply codes that count as its answer. Four map to two: 0xA5,
// 0xA8, 0xB3 and 0xB8. For 0xA8 the same code is listed twice, once for each name half.
TEST_F(LiveSessionTest, TheOldReplyTablesListWhatAnswersEachCommand)
{
    // The false argument opens an old-protocol session, as the tables checked here show.
    ConnectDevice(5, false);
    const ReplyTable oldCommands = {
        {0xA0, {0x06}},       {0xA1, {0x01}}, {0xA2, {0x0C}},       {0xA3, {0x0A}}, {0xA4, {0x08}},
        {0xA5, {0x07, 0x12}}, {0xA6, {0x00}}, {0xA7, {0x0C}},       {0xA8, {0x02, 0x02}},
        {0xA9, {0x03}},       {0xAA, {0x04}}, {0xAB, {0x05}},       {0xAC, {0x0E}}, {0xAD, {0x10}},
        {0xAE, {0xBD}},       {0xB0, {0x11}}, {0xB1, {0xBD}},       {0xB2, {0xBD}}, {0xB3, {0x13, 0x14}},
        {0xB4, {0xBD}},       {0xB5, {0xBD}}, {0xB6, {0x15}},       {0xB7, {0xBD}}, {0xB8, {0x16, 0x17}},
        {0x81, {0xBD}},       {0x88, {0xBD}},
    };
    EXPECT_EQ(View().GetOldCommandTable(), oldCommands);
    // An old session also keeps a two-entry first-byte table beside the command table.
    EXPECT_EQ(View().GetFirstByteTable(), (ReplyTable{{0x04, {0x04}}, {0x7B, {0x03}}}));
}

TEST_F(LiveSessionTest, TheNewReplyTablePairsEachCommandWithOneReply)
{
    // The true argument opens a new-protocol session, which has only the first-byte table.
    ConnectDevice(5, true);
    // The pairs follow no single offset. 0x80 goes to 0xF0 and 0xA0 to 0xD0, but 0xA6 goes to 0xD7
    // and 0xA7 to 0xD8, so every pair is spelled out.
    const ReplyTable firstByte = {
        {0x80, {0xF0}}, {0x81, {0xF1}}, {0x82, {0xF2}}, {0x83, {0xF3}}, {0x8E, {0xFE}}, {0x8F, {0xFF}},
        {0x90, {0xE0}}, {0x91, {0xE1}}, {0x92, {0xE2}}, {0x93, {0xE3}}, {0x94, {0xE4}}, {0x95, {0xE5}},
        {0x96, {0xE6}}, {0x9B, {0xEB}}, {0x9C, {0xEC}}, {0x9D, {0xED}}, {0x9F, {0xEF}}, {0xA0, {0xD0}},
        {0xA1, {0xD1}}, {0xA2, {0xD2}}, {0xA3, {0xD3}}, {0xA6, {0xD7}}, {0xA7, {0xD8}}, {0xB0, {0xC0}},
        {0xBB, {0xCB}}, {0xBC, {0xCC}}, {0xBE, {0xCE}}, {0xBF, {0xCF}},
    };
    EXPECT_EQ(View().GetFirstByteTable(), firstByte);
    EXPECT_TRUE(View().GetOldCommandTable().empty());
}

TEST_F(LiveSessionTest, TheOldBuilderFillsEachCommandsDataBytes)
{
    const FixedNow now;
    ConnectDevice(5, false);
    // Connecting has already queued the start commands, so only what is queued after this point is
    // compared.
    const size_t start = View().GetSendQueue().size();
    View().SendOldCommand(OldCommand::SetDate);
    View().SendOldCommand(OldCommand::SetTime);
    // AskSegmentCount sends only its first argument. The 9 is not carried.
    View().SendOldCommand(OldCommand::AskSegmentCount, 3, 9);
    View().SendOldCommand(OldCommand::SendSegment, 3, 0x85);
    // AskDeviceName carries no data bytes, whatever arguments it is given.
    View().SendOldCommand(OldCommand::AskDeviceName, 1, 2);
    // The date and time come from FixedLocalTime: 2024 splits into century 20 and year 24, and the
    // time is 14, 7, 9 with the milliseconds dropped.
    const std::vector<Bytes> expected = {
        Old(0xB2, {20, 24, 3, 5, 2}),   // century, year, month, day, day of week (Tuesday)
        Old(0xB1, {14, 7, 9}),
        Old(0xA3, {3}),
        Old(0xA6, {3, 0x85}),           // a byte with bit 7 travels in byte 1
        Old(0xA8),
    };
    const auto& queue = View().GetSendQueue();
    ASSERT_EQ(queue.size(), start + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(queue[start + i], expected[i]) << "command " << i;
    }
    // Real time is not started while stored data are read.
    View().SetStoredDataOnly(true);
    View().SendOldCommand(OldCommand::StartRealTime);
    // With stored-data-only set, StartRealTime adds nothing to the queue.
    EXPECT_EQ(queue.size(), start + expected.size());
}

TEST_F(LiveSessionTest, TheNewBuilderFillsEachTypesBytesAndTheChecksum)
{
    const FixedNow now;
    ConnectDevice(5, true);
    struct Case {
        const char* name;
        uint8_t type;
        int a1, a2, sub, a4, a5;
        Bytes packet;
    };
    const int block = 0x12345;   // 74565: three 7-bit groups 0x45, 0x46, 0x04
    // The 0x83 clock packet holds the fixed time as year 24, 3, 5, 14, 7, 9. The 300 ms is split
    // into 300 & 0x7F = 44 and 300 >> 7 = 2. For 0x9D the sub-type goes first, then a1, a4 and a5,
    // then the block groups. Sub-type 1 sends two groups, while 3 and 4 send all three. The 0xA3
    // stop sends 127 and then 300 split the same way. The 0xBE bridge sends 0x105 as 5.
    const Case cases[] = {
        {"0x83 clock", 0x83, 0, 0, 0, 1, 1, New(0x83, {24, 3, 5, 14, 7, 9, 300 & 0x7F, 300 >> 7})},
        {"0x9D sub-type 1", 0x9D, 2, block, 1, 5, 6, New(0x9D, {1, 2, 5, 6, 0x45, 0x46})},
        {"0x9D sub-type 3", 0x9D, 2, block, 3, 5, 6, New(0x9D, {3, 2, 5, 6, 0x45, 0x46, 0x04})},
        {"0x9D sub-type 4", 0x9D, 3, block, 4, 1, 1, New(0x9D, {4, 3, 1, 1, 0x45, 0x46, 0x04})},
        {"0xA3 stop", 0xA3, 0, 300, 127, 1, 1, New(0xA3, {127, 300 & 0x7F, 300 >> 7})},
        {"0x8F item 7", 0x8F, 1, 0, 7, 1, 1, New(0x8F, {7, 1, 0})},
        {"0x8E item 3", 0x8E, 0, 0, 3, 1, 1, New(0x8E, {3})},
        {"0x9B start", 0x9B, 1, 0, 0, 1, 1, New(0x9B, {1})},
        {"0x92 next group", 0x92, 0, 0, 1, 1, 1, New(0x92, {1})},
        {"0xBE bridge", 0xBE, 1, 0x105, 0, 1, 1, New(0xBE, {1, 5})},
        {"0x9A keep-alive", 0x9A, 0, 0, 0, 1, 1, New(0x9A)},
    };
    for (const Case& c : cases) {
        const size_t before = View().GetSendQueue().size();
        // Every case must queue exactly one packet, so each packet can be checked as the back of
        // the queue.
        View().SendNewCommand(c.type, c.a1, c.a2, c.sub, c.a4, c.a5);
        ASSERT_EQ(View().GetSendQueue().size(), before + 1) << c.name;
        EXPECT_EQ(View().GetSendQueue().back(), c.packet) << c.name;
    }
    // A value the 7-bit bytes cannot carry is not sent altered: nothing is queued.
    const size_t before = View().GetSendQueue().size();
    // 0x80 is 128, one past 127, the largest value seven bits hold.
    View().SendNewCommand(0x90, 0x80);
    EXPECT_EQ(View().GetSendQueue().size(), before);
}

TEST_F(LiveSessionTest, BehindTheDongleEveryCommandCarriesTheSendPrefix)
{
    // The third text is the prefix put in front of every packet sent behind the dongle.
    View().SetDongleTexts("target", "notify", "AT+SEND=");
    // The third argument connects through the dongle, so the prefix applies from the first command
    // on.
    ConnectDevice(5, true, true);
    View().SendNewCommand(NewCmdGetDeviceStatus);
    Bytes expected = {'A', 'T', '+', 'S', 'E', 'N', 'D', '='};
    const Bytes packet = New(0x9F);
    expected.insert(expected.end(), packet.begin(), packet.end());
    EXPECT_EQ(View().GetSendQueue().back(), expected);
    // The checker looks past the prefix; the command in flight is kept without it.
    timers.Advance(10);
    EXPECT_EQ(TakeWrites(), std::vector<Bytes>{expected});
    // The command in flight is the bare 0x9F packet, without the eight prefix bytes, so reply
    // matching sees only protocol bytes.
    EXPECT_EQ(View().GetCommandInFlight(), packet);
    // The device status reply answers 0x9F, so nothing is left pending.
    Receive(NewPackets::DeviceStatus(0, 1, {0, 0, 0, 0}));
    EXPECT_FALSE(View().IsReplyPending());
}

// Several packets count as expecting no reply: a 0x91 with byte 1 of 0x7E, a 0x96 with 0x7F, a
// 0x9D whose byte 1 is 2, and 0xA3 or 0xA6 with 0x7F. A 0x93 with 0x7F still expects one, and so
// does a packet of only the prefix and one byte.
TEST_F(LiveSessionTest, ExpectsReplyLeavesOutAcknowledgementsStopsAndNextBlockRequests)
{
    View().SetDongleTexts("t", "n", "PRE");
    struct Case {
        const char* name;
        Bytes packet;
        bool expects;
    };
    // Every case carries the prefix, so the check must look past it to the type and byte 1.
    auto prefixed = [](Bytes packet) {
        packet.insert(packet.begin(), {'P', 'R', 'E'});
        return packet;
    };
    const Case cases[] = {
        {"0x91 next", prefixed(New(0x91, {1})), true},
        {"0x91 acknowledged", prefixed(New(0x91, {0x7E})), false},
        {"0x96 end", prefixed(New(0x96, {0x7F})), false},
        {"0x93 end", prefixed(New(0x93, {0x7F})), true},
        {"0x9D next block", prefixed(New(0x9D, {2, 1, 1, 1, 0, 0})), false},
        {"0x9D first block", prefixed(New(0x9D, {1, 1, 1, 1, 0, 0})), true},
        {"0xA3 stop", prefixed(New(0xA3, {0x7F, 0, 0})), false},
        {"0xA6 stop", prefixed(New(0xA6, {0x7F, 0, 0})), false},
        {"0xA3 block", prefixed(New(0xA3, {1, 0, 0})), true},
        {"prefix and one byte", prefixed({0x9D}), true},
    };
    ConnectDevice(5, true, true);
    for (const Case& c : cases) {
        EXPECT_EQ(View().ExpectsReply(c.packet), c.expects) << c.name;
    }
}

TEST_F(LiveSessionTest, WhatAnswersTheOldPacketInFlight)
{
    struct Case {
        const char* name;
        Bytes command;
        std::vector<Bytes> replies;
        bool answered;
    };
    const Case cases[] = {
        {"0xA8: both name halves", Old(0xA8), {OldPackets::DeviceName("ABCDEFGHIJKL")}, true},
        // Live data flows throughout and never disturbs an answer.
        {"0xA8: live data between the halves", Old(0xA8),
         {OldPackets::DeviceNameFirstHalf("ABCDEF"), OldPackets::LiveData(), OldPackets::DeviceNameSecondHalf("GHIJKL")},
         true},
        {"0xA8: another packet between the halves", Old(0xA8),
         {OldPackets::DeviceNameFirstHalf("ABCDEF"), OldPackets::UserCount(2), OldPackets::DeviceNameSecondHalf("GHIJKL")},
         false},
        {"0xA8: its acknowledgement", Old(0xA8), {OldPackets::CommandAck(0xA8, 0)}, true},
        {"0xA5: time before date", Old(0xA5, {1, 2}), {OldPackets::SegmentTime(1, 2, 3, 4, 5), OldPackets::SegmentDate(1, 2, 2024, 3, 5)}, true},
        {"0xA5: date only", Old(0xA5, {1, 2}), {OldPackets::SegmentDate(1, 2, 2024, 3, 5)}, false},
        {"0xB4: its acknowledgement", Old(0xB4), {OldPackets::CommandAck(0xB4, 0)}, true},
        {"0xB5: the acknowledgement of 0xB4", Old(0xB5), {OldPackets::CommandAck(0xB4, 0)}, false},
        {"0xAE: any other packet", Old(0xAE, {1, 1}), {OldPackets::StopAck(), OldPackets::LiveData()}, false},
        {"0xB7: its acknowledgement", Old(0xB7), {OldPackets::CommandAck(0xB7, 5)}, true},
        {"0xA6: any packet", Old(0xA6, {1, 1}), {OldPackets::StoredSample(97, 60, 200)}, true},
        {"0xB3: both parts in order", Old(0xB3), {OldPackets::UniqueIdPart1("1234567"), OldPackets::UniqueIdPart2("89ABCDE")}, true},
        {"0x7C second name half: its echo", OldPackets::NameFrame(0xFF, "GHIJKL"), {OldPackets::DeviceNameSecondHalf("GHIJKL")}, true},
        {"0x7C second name half: an acknowledgement", OldPackets::NameFrame(0xFF, "GHIJKL"), {OldPackets::CommandAck(0xFF, 0)}, false},
        {"0x04 device ID frame", OldPackets::DeviceIdFrame("1234567"), {OldPackets::DeviceId("1234567")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh view and connection, so replies from one case cannot
        // answer the next.
        DropView();
        ConnectDevice(5, false);
        // The start commands are answered first, so the case's command is the one written and put
        // in flight.
        AnswerStartCommands(false);
        // Framed commands are rebuilt through SendOldCommand from the code in byte 2 and data
        // bytes 3 and 4, masked to seven bits. The name and device ID frames are passed through
        // RestoreOldPacket and queued whole. Either way the write must equal c.command.
        if (c.command[0] == OldCommandFrame) {
            View().SendOldCommand(c.command[2], c.command.size() > 3 ? c.command[3] & 0x7F : 0,
                                  c.command.size() > 4 ? c.command[4] & 0x7F : 0);
        } else {
            Bytes plain = c.command;
            RestoreOldPacket(plain.data(), plain.size());
            View().QueueOldFrame(plain.data(), static_cast<int>(plain.size()));
        }
        timers.Advance(10);
        ASSERT_EQ(TakeWrites().back(), c.command);
        // This is read before any reply, so a case with no replies would report the state just
        // after sending.
        bool pending = View().IsReplyPending();
        for (const Bytes& reply : c.replies) {
            Receive(reply);
            pending = View().IsReplyPending();
        }
        // A case counts as answered when nothing is pending after its last reply.
        EXPECT_EQ(!pending, c.answered);
    }
}

TEST_F(LiveSessionTest, WhatAnswersTheNewPacketInFlight)
{
    struct Case {
        const char* name;
        uint8_t type;
        int a1, a2, sub;
        std::vector<Bytes> replies;
        bool answered;
    };
    const Case cases[] = {
        {"0x9F: its reply", 0x9F, 0, 0, 0, {NewPackets::DeviceStatus(0, 1, {0, 0, 0, 0})}, true},
        {"0x9F: live data", 0x9F, 0, 0, 0, {NewPackets::RealTimeStatus(3, false, true, 40, 5, false, false)}, false},
        {"0x81: the bare reply of a device without it", 0x81, 0, 0, 0, {NewPackets::BareReply()}, true},
        {"0x83: another reply first", 0x83, 0, 0, 0, {NewPackets::ItemSetResult(0), NewPackets::ClockSetResult(0)}, true},
        {"0x8E: a bad checksum", 0x8E, 0, 0, 7, {NewPackets::WithBadChecksum(NewPackets::DeviceItem(7, 1))}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropView();
        ConnectDevice(5, true);
        AnswerStartCommands(true);
        // The arguments a1, a2 and sub are passed as in the builder test, so the 0x8E case asks
        // for item 7.
        View().SendNewCommand(c.type, c.a1, c.a2, c.sub);
        timers.Advance(10);
        // Only the case's command is written, so it is the command in flight.
        ASSERT_EQ(TakeWrites().size(), 1u);
        ASSERT_TRUE(View().IsReplyPending());
        for (const Bytes& reply : c.replies) {
            Receive(reply);
        }
        EXPECT_EQ(!View().IsReplyPending(), c.answered);
    }
}

TEST_F(LiveSessionTest, PacketsThatGetNoAnswerLeaveTheQueueOnTheNextTick)
{
    ConnectDevice(5, true);
    AnswerStartCommands(true);
    // The next-block transfer, the stop and the keep-alive are the three kinds the reply check
    // leaves out.
    View().SendNewCommand(NewCmdStoredTransfer, 1, 7, 2);    // next block: no answer
    View().SendNewCommand(NewCmdStoredSpO2, 0, 0, 127);      // stop: no answer
    View().SendNewCommand(NewCmdKeepAlive);                  // never answered
    // Each 10 ms tick writes one of the three, and none leaves a reply pending.
    for (int tick = 0; tick < 3; ++tick) {
        timers.Advance(10);
        EXPECT_FALSE(View().IsReplyPending());
    }
    // By the fourth tick all three have left the queue.
    timers.Advance(10);
    EXPECT_TRUE(View().GetSendQueue().empty());
    const std::vector<Bytes> sent = TakeWrites();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0][0], 0x9D);
    EXPECT_EQ(sent[1], New(0xA3, {127, 0, 0}));
    EXPECT_EQ(sent[2], New(0x9A));
    const std::vector<uint64_t>& ticks = links.Last().WriteTicks();
    // The last two writes are one 10 ms tick apart, so nothing waited for an answer between them.
    EXPECT_EQ(ticks[ticks.size() - 1] - ticks[ticks.size() - 2], 10u);
}

TEST_F(LiveSessionTest, AnUnansweredOldCommandIsSentReSendNumTimesThenTheSessionEnds)
{
    struct Case {
        const char* name;
        const wchar_t* option;   // null: not given
        int writes;
    };
    // "3" gives three writes. An absent or empty option falls back to ten. Both "0" and "abc" give
    // a single write.
    const Case cases[] = {
        {"ReSendNum=3", L"3", 3}, {"no ReSendNum", nullptr, 10}, {"ReSendNum=", L"", 10},
        {"ReSendNum=0", L"0", 1}, {"ReSendNum=abc", L"abc", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropView();
        ui.Clear();
        host.Clear();
        GetOptions().Clear();
        if (c.option) {
            GetOptions().Set(L"ReSendNum", c.option);
        }
        ConnectDevice(5, false);
        // The 60000 ms cap is well above ten tries at about 2000 ms each.
        timers.AdvanceUntil([&] { return !View().IsSessionActive(); }, 60000);
        Pump();
        const std::vector<Bytes> sent = links.Last().Writes();
        ASSERT_EQ(sent.size(), static_cast<size_t>(c.writes));
        for (const Bytes& packet : sent) {
            EXPECT_EQ(packet, Old(0xA7));
        }
        const std::vector<uint64_t>& ticks = links.Last().WriteTicks();
        // Resends come 2000 to 2010 ms apart: the time-out plus at most one 10 ms tick.
        for (size_t i = 1; i < ticks.size(); ++i) {
            EXPECT_GE(ticks[i] - ticks[i - 1], 2000u);
            EXPECT_LE(ticks[i] - ticks[i - 1], 2010u);
        }
        EXPECT_FALSE(View().IsSessionActive());
        EXPECT_EQ(ui.Boxes().back().text, GetLngText(STR_NoResponding));
        // The end of the session is announced exactly once, with both parameters zero.
        EXPECT_EQ(host.MessagesOf(WM_LIVE_NOTIFY), (std::vector<RecordedMessage>{{WM_LIVE_NOTIFY, 0, 0}}));
        // The packet reported as unanswered is the 0xA7 that was resent.
        EXPECT_EQ(View().GetUnansweredPacket(), Old(0xA7));
    }
}

TEST_F(LiveSessionTest, AnUnansweredNewCommandIsReportedAndDroppedAndTheNextOneGoesOut)
{
    ConnectDevice(5, true);
    timers.Advance(10);
    EXPECT_EQ(TakeWrites(), std::vector<Bytes>{New(0x80)});
    // The 2010 ms is the 2000 ms time-out plus one tick.
    timers.Advance(2010);
    // Reported as failed (type, byte 1), dropped, and the next start command is written.
    EXPECT_EQ(View().GetUnansweredPacket(), New(0x80));
    EXPECT_EQ(TakeWrites(), std::vector<Bytes>{New(0x81)});
    EXPECT_TRUE(View().IsSessionActive());
    // The new-protocol drop does not use up the try count, which stays at 10.
    EXPECT_EQ(View().GetTriesLeft(), 10);

    // Unanswered real-time data ends the session.
    View().SendNewCommand(NewCmdRealTime, 0);
    Receive(NewPackets::DeviceInfoReply("PC-60F  "));
    timers.AdvanceUntil([&] { return !View().IsSessionActive(); }, 30000);
    Pump();
    EXPECT_FALSE(View().IsSessionActive());
    EXPECT_EQ(ui.Boxes().back().text, GetLngText(STR_NoResponding));
    EXPECT_EQ(View().GetEndMark(), 2);
}

TEST_F(LiveSessionTest, AnUnansweredStoredListRequestMovesTheDownloadOn)
{
    struct Case {
        const char* name;
        LPARAM byte1;
        bool piSeries;
        std::vector<std::string> calls;
        bool queuesPulse;
    };
    // For the 0xA7 failure, byte 1 of 1 queues a 0xA2 packet with zeros. Byte 1 of 0 finishes the
    // download only without a PI series, and 4 only with one. The other combinations just mark the
    // series finished.
    const Case cases[] = {
        {"byte 1 = 1", 1, false, {"MarkStoredSeriesFinished"}, true},
        {"byte 1 = 0 without PI", 0, false, {"MarkStoredSeriesFinished", "OnDownloadDone", "OnDownloadProgress"}, false},
        {"byte 1 = 0 with PI", 0, true, {"MarkStoredSeriesFinished"}, false},
        {"byte 1 = 4 with PI", 4, true, {"MarkStoredSeriesFinished", "OnDownloadDone", "OnDownloadProgress"}, false},
        {"byte 1 = 4 without PI", 4, false, {"MarkStoredSeriesFinished"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropView();
        ConnectDevice(5, true);
        // The PI flag must be set before the failure, since it decides whether 0 or 4 ends the
        // download.
        View().carryPISeries = c.piSeries;
        View().ClearCalls();
        const size_t queued = View().GetSendQueue().size();
        View().OnCommandFailed(NewCmdA7, c.byte1);
        Pump();
        std::vector<std::string> names;
        for (const auto& call : View().Calls()) {
            names.push_back(call.name);
        }
        EXPECT_EQ(names, c.calls);
        EXPECT_EQ(View().GetSendQueue().size(), queued + (c.queuesPulse ? 1 : 0));
        if (c.queuesPulse) {
            EXPECT_EQ(View().GetSendQueue().back(), New(0xA2, {0, 0, 0}));
        }
    }
    // Any other command: nothing.
    ConnectDevice(5, true);
    View().ClearCalls();
    // A failure for any other command is ignored and leaves the session running.
    View().OnCommandFailed(NewCmd80, 0);
    EXPECT_TRUE(View().Calls().empty());
    EXPECT_TRUE(View().IsSessionActive());
}

TEST_F(LiveSessionTest, AnIdleStepRunsOnlyOnceEveryCommandBeforeItIsAnswered)
{
    ConnectDevice(5, false);
    AnswerStartCommands(false);
    View().ClearCalls();
    View().SendOldCommand(OldCommand::AskDeviceKind);
    View().SendOldCommand(OldCommand::AskUserCount);
    View().SendOldCommand(OldCommand::AskStorageMode);
    // The step and the posted message queue behind the three commands and must wait until all
    // three are answered.
    View().RunWhenIdle(&CDlgManager::StartRealTimeStep);
    View().PostWhenIdle(View().Token().get(), WM_CMD_DONE);
    const std::vector<Bytes> answers = {OldPackets::DeviceKind(0, 7), OldPackets::UserCount(1), OldPackets::PIMode(1)};
    for (const Bytes& answer : answers) {
        // Waiting 100 ms without an answer moves nothing on.
        timers.Advance(100);   // unanswered so far: nothing moves
        EXPECT_TRUE(View().CallsNamed("StartRealTime").empty());
        Receive(answer);
    }
    timers.Advance(10);   // the third leaves the queue, and the first step runs
    EXPECT_EQ(View().CallsNamed("StartRealTime").size(), 1u);
    EXPECT_TRUE(host.MessagesOf(WM_CMD_DONE).empty());
    timers.Advance(10);   // one step per tick
    EXPECT_EQ(host.MessagesOf(WM_CMD_DONE).size(), 1u);   // through the view, on to the host
}

// The live data and stop acknowledgement around DeviceKind must not hide it as the answer to the
// 0xA7 in flight.
TEST_F(LiveSessionTest, AnAnswerAmongOtherPacketsInOneDeliveryIsRecognised)
{
    ConnectDevice(5, false);
    timers.Advance(10);   // 0xA7 in flight
    Receive(OldPackets::Join({OldPackets::LiveData(), OldPackets::DeviceKind(0, 7), OldPackets::StopAck(),
                              OldPackets::LiveData()}));
    EXPECT_FALSE(View().IsReplyPending());
}

TEST_F(LiveSessionTest, TheDataWaitStepsArmAndDisarmTimerSeven)
{
    ConnectDevice(5, false);
    AnswerStartCommands(false);
    View().RunWhenIdle(&CDlgManager::ArmDataWaitStep);
    timers.Advance(10);
    // The arming step sets the data-wait timer to a 10000 ms period.
    EXPECT_EQ(View().Timers().PeriodOf(LiveTimer::DataWait), 10000);
    View().RunWhenIdle(&CDlgManager::DisarmDataWaitStep);
    timers.Advance(10);
    EXPECT_FALSE(View().Timers().IsSet(LiveTimer::DataWait));
}
