/*
 * Tests the probe-identification helpers: the framed handshake commands, the step plans that order
 * them, and the progress tracker that advances on replies. It also covers the old-protocol frames
 * and the auto-set frames that carry the configured type and id texts. Last come the packet
 * parsers that fill a device info record with type, company and id and report whether stored
 * records exist. Packets come from test builders and are fed whole, so each check compares bytes
 * or decoded fields with a known layout.
 */
#include "spo2/links/ProbeIdentity.h"

#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"
#include "tests/support/LocalTimePoint.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/OldPacketBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the calendar fields through TimeFields, then sets the weekday on its own, because the old
// date frame carries it (2 in the OldFrames test).
std::tm Time(int year, int month, int day, int hour, int minute, int second, int weekday = 0)
{
    std::tm t = TimeFields(year, month, day, hour, minute, second);
    t.tm_wday = weekday;
    return t;
}

// A text is emptied when its flag is off, so a disabled setting also carries no text; the default
// id keeps five leading spaces, which makes seven characters.
AutoSetOptions Options(bool setType, bool setId, std::string type = "OXI-7", std::string id = "     12")
{
    AutoSetOptions options;
    options.setType = setType;
    options.setId = setId;
    options.typeText = setType ? type : "";
    options.idText = setId ? id : "";
    return options;
}

TEST(HandshakeCommands, AreTheFramedStepCommands)
{
    const std::tm now = Time(2024, 3, 5, 13, 14, 15);
    EXPECT_EQ(BuildHandshakeCommand(0, now, 0), NewPackets::Command(0x80));
    // The clock step sends the year as 24 for 2024, then month, day, hour, minute and second, then
    // the third argument split into a low 7-bit byte and the rest: 300 gives 44 and 2.
    EXPECT_EQ(BuildHandshakeCommand(1, now, 300), NewPackets::Command(0x83, {24, 3, 5, 13, 14, 15, 300 & 0x7F, 300 >> 7}));
    EXPECT_EQ(BuildHandshakeCommand(2, now, 0), NewPackets::Command(0x8E, {3}));
    EXPECT_EQ(BuildHandshakeCommand(3, now, 0), NewPackets::Command(0x9F));
    EXPECT_EQ(BuildHandshakeCommand(4, now, 0), NewPackets::Command(0x81));
    EXPECT_EQ(BuildHandshakeCommand(5, now, 0), NewPackets::Command(0xA0, {0}));
    // This builder has no command for steps 6 to 8, so they come back empty.
    EXPECT_TRUE(BuildHandshakeCommand(6, now, 0).empty());
    EXPECT_TRUE(BuildHandshakeCommand(7, now, 0).empty());
    EXPECT_TRUE(BuildHandshakeCommand(8, now, 0).empty());
    // Eight payload bytes give a 10-byte command.
    EXPECT_EQ(BuildHandshakeCommand(1, now, 0).size(), 10u);
}

TEST(HandshakeCommands, TheClockGoesOnlyFrom2000To2127)
{
    // The year byte runs from 0 for 2000 up to 127 for 2127; a clock outside that range makes the
    // clock step yield no bytes.
    EXPECT_TRUE(BuildHandshakeCommand(1, Time(1999, 12, 31, 23, 59, 59), 0).empty());
    EXPECT_FALSE(BuildHandshakeCommand(1, Time(2000, 1, 1, 0, 0, 0), 0).empty());
    EXPECT_FALSE(BuildHandshakeCommand(1, Time(2127, 12, 31, 0, 0, 0), 0).empty());
    EXPECT_TRUE(BuildHandshakeCommand(1, Time(2128, 1, 1, 0, 0, 0), 0).empty());
    EXPECT_FALSE(CanSendClock(2128));
}

// One plan case: which planner to use (dongle or probe), the wrist flag, whether the clock is
// sent, the two auto-set flags, and the expected step order.
struct PlanCase {
    std::string name;
    bool dongle;
    bool wrist;
    bool clock;
    bool setType;
    bool setId;
    std::vector<int> steps;
};

// Test names print the case name, not the bytes.
void PrintTo(const PlanCase& c, std::ostream* os)
{
    *os << c.name;
}

class HandshakePlans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(HandshakePlans, ListTheStepsInSendingOrder)
{
    const PlanCase& c = GetParam();
    const AutoSetOptions options = Options(c.setType, c.setId);
    EXPECT_EQ(c.dongle ? PlanDongleHandshake(c.wrist, c.clock, options) : PlanProbeHandshake(c.clock, options), c.steps);
}

// Step 1 (clock) appears only when clock is on; 6 is added for setId and 7 for setType; a wrist
// behind the dongle sends 5 instead of 3 and 2 and leaves out both auto-set steps.
INSTANTIATE_TEST_SUITE_P(
    Plans, HandshakePlans,
    ::testing::Values(PlanCase{"Probe", false, false, true, false, false, {0, 1, 3, 2, 4}},
                      PlanCase{"ProbeWithBothOptions", false, false, true, true, true, {0, 1, 3, 2, 4, 6, 7}},
                      PlanCase{"ProbeWithTypeOnly", false, false, true, true, false, {0, 1, 3, 2, 4, 7}},
                      PlanCase{"ProbeWithoutClock", false, false, false, false, true, {0, 3, 2, 4, 6}},
                      PlanCase{"DongleDevice", true, false, true, false, true, {0, 1, 3, 2, 4, 6}},
                      PlanCase{"DongleWristIgnoresOptions", true, true, true, true, true, {0, 1, 5, 4}},
                      PlanCase{"DongleWristWithoutClock", true, true, false, false, false, {0, 5, 4}}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

// Walks the probe plan: a reply for the current step advances and names the next step to send, a
// known reply for another step resends the current one, and an unknown reply sends nothing
// (sendStep -1).
TEST(HandshakeReplies, AdvanceOnTheirStepAndResendOtherwise)
{
    HandshakeProgress progress;
    progress.Plan({0, 1, 3, 2, 4});
    // F0 answers whatever was sent.
    HandshakeMove move = ApplyHandshakeReply(progress, NewBareReply, 5, false);
    EXPECT_TRUE(move.advanced);
    EXPECT_EQ(move.sendStep, 1);
    // FE out of turn: no count, step 1 again.
    move = ApplyHandshakeReply(progress, NewDeviceItem, 5, false);
    EXPECT_FALSE(move.advanced);
    EXPECT_EQ(move.sendStep, 1);
    // An unknown reply neither counts nor sends.
    move = ApplyHandshakeReply(progress, NewRealTimeData, 5, false);
    EXPECT_FALSE(move.known);
    EXPECT_EQ(move.sendStep, -1);
    // D0 is a handshake reply only behind the dongle.
    EXPECT_FALSE(ApplyHandshakeReply(progress, NewStoredList, 5, false).known);
    // These three replies answer the next three planned steps in turn, so each one advances.
    for (const uint8_t reply : {NewClockSetResult, NewDeviceStatus, NewDeviceItem}) {
        EXPECT_TRUE(ApplyHandshakeReply(progress, reply, 5, false).advanced);
    }
    // The last planned step has not been answered yet, so the plan is not complete.
    EXPECT_FALSE(progress.Complete(5));
    // NewDeviceInfo answers the last step; with nothing left to send, sendStep is -1 and the plan
    // is complete.
    move = ApplyHandshakeReply(progress, NewDeviceInfo, 5, false);
    EXPECT_TRUE(move.advanced);
    EXPECT_EQ(move.sendStep, -1);
    EXPECT_TRUE(progress.Complete(5));
}

TEST(OldFrames, MatchTheDocumentedLayouts)
{
    const std::tm now = Time(2024, 3, 5, 13, 14, 15, 2);
    EXPECT_EQ(BuildOpeningStopFrames(), OldPackets::Join({OldPackets::Command(0xA7), OldPackets::Command(0xA2)}));
    // The hello is two raw bytes, not a framed command.
    EXPECT_EQ(BuildOpeningHello(), (Bytes{0x82, 0x02}));
    // The date frame splits the year into 20 and 24 and ends with the weekday, here 2.
    EXPECT_EQ(BuildOldSetDate(now), OldPackets::Command(0xB2, {20, 24, 3, 5, 2}));
    EXPECT_EQ(BuildOldSetTime(now), OldPackets::Command(0xB1, {13, 14, 15}));
    EXPECT_EQ(BuildOldIdentityRequests(), OldPackets::Join({OldPackets::Command(0xA8), OldPackets::Command(0xA9),
                                                            OldPackets::Command(0xAA), OldPackets::Command(0xB0)}));
}

TEST(AutoSetFrames, CarryTheConfiguredTexts)
{
    const AutoSetOptions options = Options(true, true, "ABCDEFGH", "     12");
    // The id command puts 3 before the seven id characters and keeps the leading spaces.
    EXPECT_EQ(BuildNewSetIdCommand(options), NewPackets::Command(0x8F, {3, ' ', ' ', ' ', ' ', ' ', '1', '2'}));
    EXPECT_EQ(BuildNewSetTypeCommand(options), NewPackets::Command(0xB0, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}));
    // A type shorter than eight characters is padded with spaces to eight.
    EXPECT_EQ(BuildNewSetTypeCommand(Options(true, false, "OXI")),
              NewPackets::Command(0xB0, {'O', 'X', 'I', ' ', ' ', ' ', ' ', ' '}));
    EXPECT_EQ(BuildOldSetIdFrame(options), OldPackets::DeviceIdFrame("     12"));
    // The old type goes out as two six-character halves tagged 0x00 and 0xFF; from a 14-character
    // text the last two, MN, are not sent.
    const std::array<Bytes, 2> halves = BuildOldSetTypeFrames(Options(true, false, "ABCDEFGHIJKLMN"));
    EXPECT_EQ(halves[0], OldPackets::NameFrame(0x00, "ABCDEF"));
    EXPECT_EQ(halves[1], OldPackets::NameFrame(0xFF, "GHIJKL"));
    // A three-character type leaves the second half empty.
    EXPECT_EQ(BuildOldSetTypeFrames(Options(true, false, "OXI"))[1], OldPackets::NameFrame(0xFF, ""));
}

TEST(OldIdentity, ExpectationsFollowTheOptions)
{
    // The four counts follow the options: setType raises the first from 2 to 4, and setId raises
    // the third from 1 to 2.
    EXPECT_EQ(OldIdentityExpectation(Options(false, false)), (std::array<int, 4>{2, 1, 1, 1}));
    EXPECT_EQ(OldIdentityExpectation(Options(true, true)), (std::array<int, 4>{4, 1, 2, 1}));
    EXPECT_EQ(OldIdentityExpectation(Options(true, false)), (std::array<int, 4>{4, 1, 1, 1}));
    // The type frames expected after the id reply: one without setId, two with it.
    EXPECT_EQ(OldTypeFramesAfterIdCount(Options(true, false)), 1);
    EXPECT_EQ(OldTypeFramesAfterIdCount(Options(true, true)), 2);
}

// Feeds whole packets one after another; returns the types.
std::vector<int> Feed(ProbeDecoders& decoders, SpO2DeviceInfo& info, bool& stored, Bytes stream)
{
    std::vector<int> types;
    size_t at = 0;
    while (at < stream.size()) {
        // ParseProbePacket gets the rest of the stream; a result of 0 or less means no whole
        // packet starts here, so the scan moves on one byte.
        const int type = ParseProbePacket(stream.data() + at, static_cast<int>(stream.size() - at), info, stored, decoders);
        if (type <= 0) {
            ++at;
            continue;
        }
        types.push_back(type);
        // A type from 0x80 up is a new-protocol packet whose length is read from its bytes; a
        // lower type has a length fixed by the type.
        at += static_cast<size_t>(type >= 0x80 ? NewPacketLength(stream.data() + at, static_cast<int>(stream.size() - at))
                                               : OldPacketLength(static_cast<uint8_t>(type)));
    }
    return types;
}

// The packet bytes of one device-name case and the type text they should produce.
struct NameCase {
    std::string name;
    Bytes packets;
    std::wstring type;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class OldDeviceNames : public ::testing::TestWithParam<NameCase> {
protected:
    TempProgramFolder m_folder;   // no device-type file
};

TEST_P(OldDeviceNames, BecomeTheDeviceType)
{
    ProbeDecoders decoders;
    SpO2DeviceInfo info;
    bool stored = false;
    Feed(decoders, info, stored, GetParam().packets);
    EXPECT_EQ(info.GetDeviceTypeText(), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(
    Names, OldDeviceNames,
    ::testing::Values(NameCase{"PrefixDropped", OldPackets::DeviceName("ZVRAB1234567"), L"AB1234567"},
                      NameCase{"PrefixSpaceDropped", OldPackets::DeviceName("ZVR A1234567"), L"ZVRA1234567"},
                      NameCase{"PlainName", OldPackets::DeviceName("OXI100"), L"OXI100"},
                      NameCase{"SecondHalfOnly", OldPackets::DeviceNameSecondHalf("234567"), L""}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; });

TEST(OldDeviceNames, EachDeviceAssemblesItsOwnName)
{
    // Two devices probed at once, their name halves interleaved.
    ProbeDecoders first;
    // Each ProbeDecoders holds its own half-built name, so the interleaved halves of two devices
    // do not mix.
    ProbeDecoders second;
    SpO2DeviceInfo firstInfo;
    SpO2DeviceInfo secondInfo;
    bool stored = false;
    Feed(first, firstInfo, stored, OldPackets::DeviceNameFirstHalf("AAAAAA"));
    Feed(second, secondInfo, stored, OldPackets::DeviceNameFirstHalf("BBBBBB"));
    Feed(first, firstInfo, stored, OldPackets::DeviceNameSecondHalf("111111"));
    Feed(second, secondInfo, stored, OldPackets::DeviceNameSecondHalf("222222"));
    EXPECT_EQ(firstInfo.GetDeviceTypeText(), L"AAAAAA111111");
    EXPECT_EQ(secondInfo.GetDeviceTypeText(), L"BBBBBB222222");
}

TEST(ProbePackets, CarryCompanyIdAndStoredFlag)
{
    ProbeDecoders decoders;
    SpO2DeviceInfo info;
    bool stored = false;
    const std::vector<int> types =
        Feed(decoders, info, stored,
             OldPackets::Join({OldPackets::Company("Tolvek1"), OldPackets::DeviceId("ID12345"),
                               OldPackets::StoredDataFlag(true), Bytes{0x55}, NewPackets::BareReply()}));
    // Feed skips the stray 0x55 byte, so four types come back: company, id, stored flag and the
    // bare F0 reply.
    EXPECT_EQ(types, (std::vector<int>{0x03, 0x04, 0x11, 0xF0}));
    EXPECT_EQ(info.GetDeviceCompanyText(), L"1");
    EXPECT_EQ(info.GetDeviceIdText(), L"ID12345");
    EXPECT_TRUE(stored);
}

TEST(ProbePackets, AStoredListSaysWhetherRecordsExist)
{
    ProbeDecoders decoders;
    SpO2DeviceInfo info;
    bool stored = false;
    // A record length of 16384 sets stored, and a later list with length 0 clears it again, so the
    // flag follows the latest list.
    Feed(decoders, info, stored, NewPackets::StoredList(0, {2024, 1, 2, 3, 4, 5}, 16384));
    EXPECT_TRUE(stored);
    Feed(decoders, info, stored, NewPackets::StoredList(0, {2024, 1, 2, 3, 4, 5}, 0));
    EXPECT_FALSE(stored);
    Bytes incomplete = NewPackets::StoredList(0, {}, 5);
    incomplete.pop_back();
    // A list one byte short parses as 0: no packet yet.
    EXPECT_EQ(ParseProbePacket(incomplete.data(), static_cast<int>(incomplete.size()), info, stored, decoders), 0);
}

// One status case: b2 and the four capability bytes go into the device status reply, and stored is
// the flag expected afterwards.
struct StatusCase {
    std::string name;
    int b2;
    std::array<int, 4> caps;
    bool stored;
};

void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeviceStatusReplies : public ::testing::TestWithParam<StatusCase> {};

TEST_P(DeviceStatusReplies, KeepTheStoredFlagOnlyForStoringDevices)
{
    ReadSpO2PackInfoNew decoder;
    SpO2DeviceInfo info;
    bool stored = false;
    uint32_t caps = 0;
    Bytes reply = NewPackets::DeviceStatus(0, GetParam().b2, GetParam().caps);
    EXPECT_EQ(ParseNewIdentityReply(reply.data(), static_cast<int>(reply.size()), info, stored, caps, decoder, {}), 0xEF);
    EXPECT_EQ(stored, GetParam().stored);
    const auto& c = GetParam().caps;
    // The capability bytes come back as one 32-bit value, low byte first: {0x41, 0, 0, 0} gives
    // 0x41.
    EXPECT_EQ(caps, static_cast<uint32_t>(c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, DeviceStatusReplies,
    ::testing::Values(StatusCase{"NoRecords", 0, {0x41, 0, 0, 0}, false}, StatusCase{"Bit6OfByte3", 1, {0x40, 2, 0, 0}, true},
                      StatusCase{"Bit0OfByte3", 1, {0x01, 0, 0, 0}, true}, StatusCase{"Byte5LowBits", 1, {0, 0, 0x03, 0}, true},
                      StatusCase{"Byte5OneBitOnly", 1, {0x02, 0x7F, 0x01, 0x7F}, false}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

TEST(NewIdentityReplies, SetTypeAndId)
{
    TempProgramFolder folder;
    ReadSpO2PackInfoNew decoder;
    SpO2DeviceInfo info;
    bool stored = false;
    uint32_t caps = 0;
    const AutoSetOptions options = Options(true, true, "OXI-7", "     12");
    const auto parse = [&](Bytes reply) {
        return ParseNewIdentityReply(reply.data(), static_cast<int>(reply.size()), info, stored, caps, decoder, options);
    };
    // The ZVR prefix is dropped from the info reply, and Z4W09 counts as a wrist type.
    EXPECT_EQ(parse(NewPackets::DeviceInfoReply("ZVRZ4W09")), 0xF1);
    EXPECT_EQ(info.GetDeviceTypeText(), L"Z4W09");
    EXPECT_TRUE(IsWristDeviceType(info.GetDeviceTypeText()));
    EXPECT_EQ(parse(NewPackets::DeviceItemId("ABC1234")), 0xFE);
    EXPECT_EQ(info.GetDeviceIdText(), L"ABC1234");
    // An item-set result of 1 keeps the id read from the device; 0 replaces it with the configured
    // id.
    EXPECT_EQ(parse(NewPackets::ItemSetResult(1)), 0xFF);
    EXPECT_EQ(info.GetDeviceIdText(), L"ABC1234");
    EXPECT_EQ(parse(NewPackets::ItemSetResult(0)), 0xFF);
    EXPECT_EQ(info.GetDeviceIdText(), L"     12");
    // ReplyC0 works the same way for the type: 0 keeps Z4W09, and 1 puts in the configured OXI-7.
    EXPECT_EQ(parse(NewPackets::ReplyC0(0)), 0xC0);
    EXPECT_EQ(info.GetDeviceTypeText(), L"Z4W09");
    EXPECT_EQ(parse(NewPackets::ReplyC0(1)), 0xC0);
    EXPECT_EQ(info.GetDeviceTypeText(), L"OXI-7");
    Bytes broken = NewPackets::WithBadChecksum(NewPackets::ReplyC0(1));
    // A bad checksum gives a negative result.
    EXPECT_LT(parse(broken), 0);
}

TEST(StoredListRecords, SpanThreeSevenBitBytes)
{
    Bytes reply(14, 0);
    reply[10] = 0;
    reply[11] = 0;
    reply[12] = 1;
    // Bytes 10 to 12 hold the length as 7-bit groups, low first: 1 in byte 12 gives 1 << 14 =
    // 16384, and from 0x0F there only the low three bits, 7, count.
    EXPECT_EQ(StoredListRecordLength(reply.data()), 16384);
    reply[10] = 0x7F;
    reply[11] = 0x7F;
    reply[12] = 0x0F;
    EXPECT_EQ(StoredListRecordLength(reply.data()), (7 << 14) | (0x7F << 7) | 0x7F);
}

} // namespace
