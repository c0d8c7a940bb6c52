// Framing, checksums, high-bit layouts and command building of the new packet protocol.
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/ReadSpO2PackInfoNew.h"
#include "tests/support/NewPacketBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>

using NewPackets::Bytes;

namespace {

// Shorthands that pass a byte vector's data and size to the functions under test.
int Length(const Bytes& bytes) { return NewPacketLength(bytes.data(), static_cast<int>(bytes.size())); }
int Check(const Bytes& bytes) { return CheckNewPacket(bytes.data(), static_cast<int>(bytes.size())); }

// The fixed lengths, transcribed from the protocol's table.
const std::map<int, std::vector<int>> FixedLengthTable = {
    {2, {0x80, 0x81, 0x82, 0x86, 0x88, 0x89, 0x9A, 0x9F, 0xBC, 0xF0}},
    {3, {0x8E, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9B, 0x9C, 0xA0, 0xA1, 0xA7,
         0xBB, 0xC0, 0xF3, 0xF4, 0xF5, 0xF6, 0xFA, 0xFB, 0xFC, 0xFF}},
    {4, {0x84, 0x8A, 0xBE, 0xCE, 0xD1, 0xD8}},
    {5, {0x85, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}},
    {6, {0x8B}},
    {8, {0xEF, 0xF2}},
    {9, {0xE3}},
    {10, {0x83, 0xB0, 0xBF, 0xCF, 0xD5, 0xE7, 0xF1, 0xF9}},
    {11, {0xE1, 0xE2}},
    {13, {0xEA}},
    {14, {0xD0}},
    {16, {0x8C}},
    {17, {0xE4, 0xE6, 0xE8}},
    {18, {0xD4, 0xD6, 0xE5}},
    {20, {0xD2, 0xD3, 0xD7}},
    {21, {0xEC}},
    {24, {0xE9}},
};
// Types whose length comes from a byte of the packet.
const std::set<int> VariableTypes = {0xEB, 0xED, 0xFE, 0x8F, 0x9D, 0xE0, 0xF8, 0xCB, 0xCC};

} // namespace

TEST(NewPacketLength, FixedLengthsFollowTheTableAndEveryOtherTypeIsUnknown)
{
    // Inverts the transcribed table into a type-to-length map.
    std::map<int, int> expected;
    for (const auto& [length, types] : FixedLengthTable) {
        for (int type : types) {
            expected[type] = length;
        }
    }
    // Every byte value outside the variable types is checked, including those without bit 7, which
    // are absent from the table and must give 0; the zero bytes after the type do not affect a
    // fixed length.
    for (int type = 0; type < 256; ++type) {
        if (VariableTypes.count(type)) {
            continue;
        }
        const Bytes bytes{static_cast<uint8_t>(type), 0, 0, 0};
        const auto found = expected.find(type);
        EXPECT_EQ(Length(bytes), found == expected.end() ? 0 : found->second) << "type " << type;
    }
}

TEST(NewPacketLength, VariableLengthsFollowTheirByte)
{
    // byte1 and byte2 are the second and third packet bytes; most variable types read only byte1,
    // while 0xCB and 0xCC also read byte2.
    struct Case {
        int type;
        int byte1;
        int byte2;
        int length;
    };
    // Worked values from the table: 0xF8 gives byte1 + 2 (10 gives 12, 127 gives 129); 0xCB with
    // bytes 1, 9 gives 9 + 4 = 13 and 0xCC with bytes 5, 127 gives 131; 0xEB gives 6 for 0, 8 for
    // 1 or 2, 3 for 127 and 2 for values such as 3 or 126.
    const Case cases[] = {
        {0xEB, 0, 0, 6},    {0xEB, 1, 0, 8},    {0xEB, 2, 0, 8},    {0xEB, 127, 0, 3},  {0xEB, 3, 0, 2},
        {0xEB, 126, 0, 2},  {0xED, 1, 0, 24},   {0xED, 127, 0, 7},  {0xED, 3, 0, 30},   {0xED, 4, 0, 30},
        {0xED, 0, 0, 2},    {0xED, 2, 0, 2},    {0xFE, 0, 0, 4},    {0xFE, 1, 0, 4},    {0xFE, 2, 0, 4},
        {0xFE, 4, 0, 4},    {0xFE, 3, 0, 10},   {0xFE, 6, 0, 7},    {0xFE, 7, 0, 5},    {0xFE, 5, 0, 3},
        {0xFE, 8, 0, 3},    {0x8F, 0, 0, 4},    {0x8F, 3, 0, 10},   {0x8F, 6, 0, 7},    {0x8F, 7, 0, 5},
        {0x8F, 9, 0, 3},    {0x9D, 3, 0, 9},    {0x9D, 4, 0, 9},    {0x9D, 1, 0, 8},    {0x9D, 127, 0, 8},
        {0xE0, 6, 0, 15},   {0xE0, 0, 0, 7},    {0xE0, 3, 0, 7},    {0xF8, 0, 0, 2},    {0xF8, 10, 0, 12},
        {0xF8, 127, 0, 129}, {0xCB, 0, 0, 4},   {0xCB, 1, 9, 13},   {0xCC, 5, 127, 131},
    };
    for (const Case& c : cases) {
        const Bytes bytes{static_cast<uint8_t>(c.type), static_cast<uint8_t>(c.byte1), static_cast<uint8_t>(c.byte2)};
        EXPECT_EQ(Length(bytes), c.length) << std::hex << "type " << c.type << " byte1 " << c.byte1;
    }
}

TEST(NewPacketLength, NothingForNoBytesOrATypeWithoutBit7)
{
    // Null or zero-length input gives 0, as does a first byte without bit 7, whatever follows it.
    EXPECT_EQ(NewPacketLength(nullptr, 5), 0);
    const Bytes bytes{0xEF, 0, 0};
    EXPECT_EQ(NewPacketLength(bytes.data(), 0), 0);
    EXPECT_EQ(Length({0x01, 0x02}), 0);
    EXPECT_EQ(Length({0x7F}), 0);
}

TEST(CheckNewPacket, WaitsUntilTheByteThatDecidesTheLengthHasArrived)
{
    // One byte of a variable type does not yet fix its length, so Check returns 0, meaning wait
    // for more, rather than rejecting; 0xCB and 0xCC also need byte 2, so two bytes still wait.
    EXPECT_EQ(Check({0xEB}), 0);
    EXPECT_EQ(Check({0xED}), 0);
    EXPECT_EQ(Check({0xFE}), 0);
    EXPECT_EQ(Check({0xF8}), 0);
    EXPECT_EQ(Check({0xCB}), 0);
    EXPECT_EQ(Check({0xCB, 0x01}), 0);
    EXPECT_EQ(Check({0xCC, 0x01}), 0);
}

TEST(CheckNewPacket, TheWorkedExampleOfALiveStatusPacket)
{
    // The checksum is the byte sum modulo 256 with bit 7 cleared: 0xEB + 0x05 + 0x40 + 0x0A = 314,
    // and 314 % 256 = 58 = 0x3A, already clear of bit 7. With five of six bytes Check returns 0;
    // with the sum appended it returns 6.
    const Bytes start{0xEB, 0x00, 0x05, 0x40, 0x0A};
    EXPECT_EQ(Check(start), 0);  // length 6
    const uint8_t sum = static_cast<uint8_t>((0xEB + 0x00 + 0x05 + 0x40 + 0x0A) % 256 & 0x7F);
    Bytes packet = start;
    packet.push_back(sum);
    EXPECT_EQ(Check(packet), 6);
    for (int other = 0; other < 256; ++other) {
        if (other == sum) {
            continue;
        }
        packet.back() = static_cast<uint8_t>(other);
        // A wrong last byte is rejected with -2 when it has bit 7 set, since that test comes
        // before the checksum comparison, and with -3 otherwise.
        const int expected = (other & 0x80) ? -2 : -3;  // a last byte with bit 7 fails first
        EXPECT_EQ(Check(packet), expected) << other;
    }
}

TEST(CheckNewPacket, RejectsInOrder)
{
    // Results in the order checked: -1 for null or no bytes, 0 while short, -2 for an unknown
    // type, a type without bit 7 or a data byte with bit 7, -3 for a wrong checksum, and otherwise
    // the length.
    EXPECT_EQ(CheckNewPacket(nullptr, 3), -1);
    const Bytes empty{0xEF};
    EXPECT_EQ(CheckNewPacket(empty.data(), 0), -1);
    // 0xEF needs 8 bytes, so three bytes give 0 before their content is looked at.
    EXPECT_EQ(Check({0xEF, 1, 2}), 0);                   // short before anything else
    // For 0x80 the sum is 0x80, which with bit 7 cleared is 0x00, so these two bytes form a
    // complete valid packet.
    EXPECT_EQ(Check({0x80, 0x00}), 2);                  // 0x80 with its checksum
    EXPECT_EQ(Check({0xC1, 0, 0, 0}), -2);               // unknown type
    EXPECT_EQ(Check({0x12, 0, 0}), -2);                  // no bit 7 in the type
    Bytes withHighBit = NewPackets::ClockSetResult(0);
    withHighBit[1] = 0x80;
    EXPECT_EQ(Check(withHighBit), -2);
    EXPECT_EQ(Check(NewPackets::WithBadChecksum(NewPackets::ClockSetResult(0))), -3);
    EXPECT_EQ(Check(NewPackets::ClockSetResult(0)), 3);
}

TEST(NewPacketChecksum, SumOfTheBytesWithBit7Cleared)
{
    const Bytes bytes{0xFF, 0x7F, 0x01, 0x02};
    // 0xFF + 0x7F + 0x01 + 0x02 = 385, 385 % 256 = 129, and with bit 7 cleared 1; no bytes sum to
    // 0.
    EXPECT_EQ(NewPacketChecksum(bytes.data(), 4), (0xFF + 0x7F + 0x01 + 0x02) % 256 & 0x7F);
    EXPECT_EQ(NewPacketChecksum(bytes.data(), 0), 0);
    // BareReply is 0xF0 followed by its checksum 0xF0 & 0x7F = 0x70.
    EXPECT_EQ(NewPackets::BareReply(), (Bytes{0xF0, 0x70}));
}

// Every high-bit layout: with all bits of the high-bit bytes set, exactly the listed data
// bytes get bit 7 back; nothing else changes.
TEST(RestoreNewPacket, EveryLayoutRestoresExactlyItsBytes)
{
    struct Case {
        const char* name;
        Bytes head;            // type and the bytes that choose the layout
        int length;
        // sources are the indices of the bytes holding the high bits; targets are the indices that
        // must end with bit 7 set.
        std::vector<int> sources;
        std::vector<int> targets;
    };
    auto range = [](int first, int last) {
        std::vector<int> v;
        for (int i = first; i <= last; ++i) {
            v.push_back(i);
        }
        return v;
    };
    auto join = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // 0xCB layouts depend on byte 1 and on byte 2 as a count: with byte 1 equal to 1, a count of
    // 14 restores two runs, 8 one run and 2 none; byte 1 equal to 3 uses one high-bit byte, and
    // byte 1 equal to 2 restores nothing.
    const std::vector<Case> cases = {
        {"CB 1, n 14", {0xCB, 1, 14}, 18, {3, 4}, join(range(5, 10), range(11, 16))},
        {"CB 1, n 8", {0xCB, 1, 8}, 12, {3, 4}, range(5, 10)},
        {"CB 1, n 2", {0xCB, 1, 2}, 6, {3, 4}, {}},
        {"CB 3, n 7", {0xCB, 3, 7}, 11, {3}, range(4, 9)},
        {"CB 3, n 3", {0xCB, 3, 3}, 7, {3}, range(4, 5)},
        {"CB 2", {0xCB, 2, 9}, 13, {}, {}},
        {"D2", {0xD2}, 20, {3, 4}, range(5, 18)},
        {"D3", {0xD3}, 20, {3, 4}, range(5, 18)},
        {"D7", {0xD7}, 20, {3, 4}, range(5, 18)},
        {"D4", {0xD4}, 18, {3, 4}, join(range(4, 10), range(11, 15))},
        {"D6", {0xD6}, 18, {3, 4}, join(range(4, 10), range(11, 15))},
        {"E1", {0xE1}, 11, {3}, {9}},
        {"E2", {0xE2}, 11, {5}, range(6, 9)},
        {"E4", {0xE4}, 17, {2, 3}, join(range(4, 10), range(11, 15))},
        {"E6", {0xE6}, 17, {2, 3}, join(range(4, 10), range(11, 15))},
        {"E8", {0xE8}, 17, {2, 3}, join(range(4, 10), range(11, 15))},
        {"E9", {0xE9}, 24, {14}, {20, 21, 22}},
        {"EA", {0xEA}, 13, {5}, range(6, 11)},
        {"ED 1 kind 1", {0xED, 1, 1}, 24, {7, 8}, range(9, 22)},
        {"ED 1 kind 3", {0xED, 1, 3}, 24, {7, 8}, range(9, 22)},
        {"ED 1 kind 4", {0xED, 1, 4}, 24, {}, {}},
        {"ED 3", {0xED, 3}, 30, {5, 6, 7}, range(8, 28)},
        {"ED 4", {0xED, 4}, 30, {5, 6, 7}, range(8, 28)},
        {"EF (none)", {0xEF}, 8, {}, {}},
        {"EB (none)", {0xEB, 1}, 8, {}, {}},
    };
    for (const Case& c : cases) {
        Bytes packet = c.head;
        // Filler 0x11 has bit 7 clear, so a restored target reads 0x91 and any other byte must
        // keep its value.
        packet.resize(static_cast<size_t>(c.length - 1), 0x11);
        for (int source : c.sources) {
            // 0x7F sets all seven usable bits, so each layout restores every target it has, and a
            // bit landing outside the targets would show.
            packet[static_cast<size_t>(source)] = 0x7F;
        }
        // The checksum covers the bytes with high bits still cleared; RestoreNewPacket checks the
        // packet first and restores only when it passes, as the rejected-packet test below shows.
        packet.push_back(NewPackets::Checksum(packet));
        Bytes restored = packet;
        ASSERT_EQ(RestoreNewPacket(restored.data(), static_cast<int>(restored.size())), c.length) << c.name;
        const std::set<int> targets(c.targets.begin(), c.targets.end());
        for (int i = 0; i < c.length; ++i) {
            // A target gets bit 7 added to what it held; every index not listed as a target keeps
            // its byte.
            const uint8_t expected = targets.count(i) ? (packet[static_cast<size_t>(i)] | 0x80) : packet[static_cast<size_t>(i)];
            EXPECT_EQ(restored[static_cast<size_t>(i)], expected) << c.name << " byte " << i;
        }
    }
}

// A 0xCB packet may be shorter than its layout: neither the high-bit bytes nor their targets
// are read or written beyond the data bytes.
TEST(RestoreNewPacket, ShortModulePacketsStayWithinTheirBytes)
{
    // Each head declares a count in byte 2 shorter than its layout covers; with the checksum
    // appended the packets are 4, 5, 4 and 6 bytes long.
    for (const Bytes& head : {Bytes{0xCB, 1, 0}, Bytes{0xCB, 1, 1, 0x7F}, Bytes{0xCB, 3, 0}, Bytes{0xCB, 1, 2, 0x7F, 0x7F}}) {
        Bytes packet = head;
        packet.push_back(NewPackets::Checksum(packet));
        const Bytes before = packet;
        // The copy sits in a heap buffer of exactly the packet's size, so the buffer ends where
        // the packet does.
        auto exact = std::make_unique<uint8_t[]>(packet.size());
        std::copy(packet.begin(), packet.end(), exact.get());
        EXPECT_EQ(RestoreNewPacket(exact.get(), static_cast<int>(packet.size())), static_cast<int>(packet.size()));
        // Each is accepted with its full length and comes back byte for byte, even where a 0x7F
        // sits in a high-bit position.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), exact.get()));
    }
}

TEST(RestoreNewPacket, E9TakesItsThreeBitsInDescendingOrder)
{
    // All data zero except byte 14 = 0x20; the checksum brings the packet to 24 bytes, the 0xE9
    // length.
    Bytes packet(23, 0);
    packet[0] = 0xE9;
    packet[14] = 0x20;  // bit 5 only
    packet.push_back(NewPackets::Checksum(packet));
    ASSERT_EQ(RestoreNewPacket(packet.data(), static_cast<int>(packet.size())), 24);
    EXPECT_EQ(packet[20], 0x80);
    EXPECT_EQ(packet[21], 0x00);
    EXPECT_EQ(packet[22], 0x00);
}

TEST(RestoreNewPacket, LeavesRejectedPacketsAlone)
{
    Bytes bad = NewPackets::WithBadChecksum(NewPackets::DeltaBlock(0xD3, 1, 97, {0xA1}));
    const Bytes before = bad;
    // A packet failing its checksum returns -3 and keeps every byte.
    EXPECT_EQ(RestoreNewPacket(bad.data(), static_cast<int>(bad.size())), -3);
    EXPECT_EQ(bad, before);
}

TEST(BuildNewPacket, LengthsByTypeAndSubType)
{
    struct Case {
        Bytes params;
        int length;
    };
    // Each frame holds the type and parameters; BuildNewPacket returns the length for that type
    // and sub-type and writes the checksum into the last byte. For 0x9B, 0 that is 3 bytes with
    // checksum (0x9B + 0) & 0x7F = 0x1B.
    const Case cases[] = {
        {{0x9D, 3, 1, 1, 1, 5, 0, 0}, 9}, {{0x9D, 1, 1, 1, 1, 5, 0}, 8}, {{0x9D, 4}, 9},  {{0x9D, 127, 127}, 8},
        {{0x8F, 3, '1', '2'}, 10},        {{0x8F, 7, 1}, 5},              {{0x80}, 2},     {{0x83, 24, 3, 5}, 10},
        {{0x9B, 0}, 3},                   {{0xA2, 1, 5, 0}, 5},           {{0xB0, 'A'}, 10}, {{0xBE, 1, 3}, 4},
    };
    for (const Case& c : cases) {
        uint8_t frame[NewCommandFrameSize] = {};
        std::copy(c.params.begin(), c.params.end(), frame);
        ASSERT_EQ(BuildNewPacket(frame), c.length);
        EXPECT_EQ(frame[c.length - 1], NewPacketChecksum(frame, c.length - 1));
        EXPECT_EQ(CheckNewPacket(frame, c.length), c.length);
    }
}

TEST(BuildNewPacket, RefusesWhatItCannotFrame)
{
    struct Case {
        Bytes frame;
        const wchar_t* errorPart;
    };
    // Refusals: an unknown type, a type without bit 7, 0x8C whose length does not fit the frame, a
    // parameter byte with bit 7 set, and 0xF8 with byte 1 equal to 0; each must leave the frame
    // unchanged and name the reason.
    const Case cases[] = {
        {{0xC1, 1}, L"not part of the protocol"},
        {{0x12, 1}, L"not part of the protocol"},
        {{0x8C, 1}, L"does not fit"},
        {{0xB0, 'A', 0xC4, 'B'}, L"Byte 2 of command 0xB0 is 0xC4"},
        {{0x8F, 3, 0x20, 0xE9}, L"Byte 3"},
        {{0x9C, 0x80}, L"Byte 1"},
        {{0xF8, 0x00}, L"would change its length"},
    };
    for (const Case& c : cases) {
        uint8_t frame[NewCommandFrameSize] = {};
        std::copy(c.frame.begin(), c.frame.end(), frame);
        uint8_t before[NewCommandFrameSize];
        std::copy(frame, frame + NewCommandFrameSize, before);
        std::wstring error;
        EXPECT_EQ(BuildNewPacket(frame, &error), 0);
        EXPECT_TRUE(std::equal(frame, frame + NewCommandFrameSize, before)) << "frame changed";
        EXPECT_NE(error.find(c.errorPart), std::wstring::npos) << std::string(error.begin(), error.end());
    }
}

TEST(BuildNewPacket, TextCommandsPadTheirText)
{
    // The device id goes out as 0x8F sub-type 3 with seven characters, padded with spaces on the
    // left, and sentText is the padded text.
    const NewTextCommand shortId = BuildSetDeviceIdCommand(L"12");
    EXPECT_EQ(shortId.packet, NewPackets::Command(0x8F, {3, ' ', ' ', ' ', ' ', ' ', '1', '2'}));
    EXPECT_EQ(shortId.sentText, L"     12");
    EXPECT_TRUE(shortId.error.empty());

    const NewTextCommand fullId = BuildSetDeviceIdCommand(L"ABC1234");
    EXPECT_EQ(fullId.packet, NewPackets::Command(0x8F, {3, 'A', 'B', 'C', '1', '2', '3', '4'}));

    // The device type goes out as 0xB0 with eight characters, padded with spaces on the right, and
    // sentText keeps the unpadded text.
    const NewTextCommand type = BuildSetDeviceTypeCommand(L"AB");
    EXPECT_EQ(type.packet, NewPackets::Command(0xB0, {'A', 'B', ' ', ' ', ' ', ' ', ' ', ' '}));
    EXPECT_EQ(type.sentText, L"AB");
    const NewTextCommand fullType = BuildSetDeviceTypeCommand(L"ABCDEFGH");
    EXPECT_EQ(fullType.packet, NewPackets::Command(0xB0, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}));
}

// A text with characters outside 7-bit ASCII would reach the device altered while the
// session takes the unaltered text as confirmed: it is refused with a reason instead.
TEST(BuildNewPacket, TextCommandsRefuseTextsTheDeviceCannotHold)
{
    // Refused: non-ASCII characters in either text, an id of eight characters and a type of nine;
    // each result has no packet, no sent text and a non-empty reason.
    const NewTextCommand results[] = {
        BuildSetDeviceIdCommand(L"Ä12"),
        BuildSetDeviceIdCommand(L"12345678"),
        BuildSetDeviceTypeCommand(L"Café"),
        BuildSetDeviceTypeCommand(L"血氧"),
        BuildSetDeviceTypeCommand(L"ABCDEFGHI"),
    };
    for (const NewTextCommand& result : results) {
        EXPECT_TRUE(result.packet.empty());
        EXPECT_TRUE(result.sentText.empty());
        EXPECT_FALSE(result.error.empty());
    }
    EXPECT_NE(results[0].error.find(L"plain ASCII"), std::wstring::npos);
    EXPECT_NE(results[1].error.find(L"longer than 7"), std::wstring::npos);
}

TEST(NewReplyTable, EveryCommandWithItsReply)
{
    // An explicit map, because the offset differs: 0x80 to 0xF0 adds 0x70, 0x90 to 0xE0 adds 0x50,
    // 0xA0 to 0xD0 adds 0x30 but 0xA6 gives 0xD7, and 0xB0 to 0xC0 adds 0x10.
    const std::map<int, int> pairs = {
        {0x80, 0xF0}, {0x81, 0xF1}, {0x82, 0xF2}, {0x83, 0xF3}, {0x8E, 0xFE}, {0x8F, 0xFF}, {0x90, 0xE0},
        {0x91, 0xE1}, {0x92, 0xE2}, {0x93, 0xE3}, {0x94, 0xE4}, {0x95, 0xE5}, {0x96, 0xE6}, {0x9B, 0xEB},
        {0x9C, 0xEC}, {0x9D, 0xED}, {0x9F, 0xEF}, {0xA0, 0xD0}, {0xA1, 0xD1}, {0xA2, 0xD2}, {0xA3, 0xD3},
        {0xA6, 0xD7}, {0xA7, 0xD8}, {0xB0, 0xC0}, {0xBB, 0xCB}, {0xBC, 0xCC}, {0xBE, 0xCE}, {0xBF, 0xCF},
    };
    // Every command from 0x80 to 0xBF missing from the map must have no reply type, -1.
    for (int command = 0x80; command < 0xC0; ++command) {
        const auto found = pairs.find(command);
        EXPECT_EQ(NewReplyTypeFor(static_cast<uint8_t>(command)), found == pairs.end() ? -1 : found->second)
            << std::hex << command;
    }
    EXPECT_EQ(NewReplyTypeFor(0x9A), -1);  // keep-alive
}

TEST(NewReplyTable, CommandFormsThatGetNoReply)
{
    struct Case {
        Bytes packet;
        bool expectsReply;
    };
    // Whether a reply comes depends on byte 1 too: 0x91 with 126 or 127 gets none but with 1 does,
    // 0x93 and 0x9D with 127 still do, and 0x9D with 2 does not.
    const Case cases[] = {
        {{0x91, 126}, false}, {{0x91, 127}, false}, {{0x91, 1}, true},   {{0x92, 127}, false}, {{0x93, 127}, true},
        {{0x94, 126}, false}, {{0x95, 126}, true},  {{0x96, 127}, false}, {{0x98, 126}, false}, {{0x99, 127}, false},
        {{0xA2, 127}, false}, {{0xA3, 127}, false}, {{0xA6, 127}, false}, {{0xA2, 0}, true},   {{0xA3, 1}, true},
        {{0x9D, 2}, false},   {{0x9D, 1}, true},    {{0x9D, 127}, true},  {{0x9B, 127}, true}, {{0x9F}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NewCommandExpectsReply(c.packet.data(), static_cast<int>(c.packet.size())), c.expectsReply)
            << std::hex << int(c.packet[0]) << " " << std::dec << (c.packet.size() > 1 ? int(c.packet[1]) : -1);
    }
    // NewExpectedReplies lists the reply types to wait for: none for a command that gets no reply
    // or for the keep-alive, and 0xD3 for 0xA3 with byte 1 equal to 1.
    const Bytes stop{0xA3, 127, 0, 0, 0};
    EXPECT_TRUE(NewExpectedReplies(stop.data(), 5).empty());
    const Bytes ask{0xA3, 1, 0, 0, 0};
    EXPECT_EQ(NewExpectedReplies(ask.data(), 5), Bytes{0xD3});
    const Bytes keepAlive{0x9A, 0x1A};
    EXPECT_TRUE(NewExpectedReplies(keepAlive.data(), 2).empty());
}

// Every command the session can build frames, checks and decodes back to itself unchanged.
TEST(NewPacketRoundTrip, EveryBuiltCommandDecodesBackToItself)
{
    // A fixed seed makes each run build the same frames.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sevenBits(0, 127);
    int built = 0;
    // All 64 types from 0x80 to 0xBF times all 128 values of byte 1 give 8192 frames.
    for (int type = 0x80; type < 0xC0; ++type) {
        for (int sub = 0; sub < 128; ++sub) {
            uint8_t frame[NewCommandFrameSize] = {};
            frame[0] = static_cast<uint8_t>(type);
            frame[1] = static_cast<uint8_t>(sub);
            // The other parameters are random 7-bit values, so no byte carries bit 7 and no
            // refusal comes from that.
            for (int i = 2; i < NewCommandFrameSize; ++i) {
                frame[i] = static_cast<uint8_t>(sevenBits(random));
            }
            const int length = NewPacketLength(frame, NewCommandFrameSize);
            const int result = BuildNewPacket(frame);
            // Types with no known length, or longer than the frame, must be refused with 0; every
            // other frame must build with its table length.
            if (length == 0 || length > NewCommandFrameSize) {
                EXPECT_EQ(result, 0);
                continue;
            }
            ASSERT_EQ(result, length) << std::hex << type << " " << sub;
            ++built;
            Bytes packet(frame, frame + length);
            EXPECT_EQ(Check(packet), length);
            const Bytes sent = packet;
            ReadSpO2PackInfoNew decoder;
            // The decoder returns the command's own type, so it accepts what BuildNewPacket
            // produces.
            EXPECT_EQ(decoder.ParsePacket(packet.data(), static_cast<int>(packet.size())), type);
            EXPECT_EQ(packet, sent) << "a command carries no high bits";
            // The same packet followed by more bytes is still exactly one packet.
            packet.push_back(0x80);
            // Check stops at the declared length, so a following byte does not change the result.
            EXPECT_EQ(Check(packet), length);
        }
    }
    // More than 2560 of the 8192 frames must have been built, so the loop cannot pass by refusing
    // nearly everything.
    EXPECT_GT(built, 40 * 128 / 2);
}
