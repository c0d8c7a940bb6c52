/*
 * Checks the old protocol's production packet functions against the test builder, which acts as an
 * independent reference for lengths, encoded frames and reply lists. One table of documented
 * lengths drives both the length check and a seeded random round trip of encode, check and restore
 * for every known type. CheckOldPacket returns the packet length when the packet is whole, 0 when
 * it needs more bytes, -1 for null or empty input and -2 for bytes that cannot form a packet;
 * RestoreOldPacket gives the same values for short, broken and null input. EncodeOldPacket and
 * RestoreOldPacket work in place and leave a refused buffer untouched.
 */
#include "spo2/device/OldPacketProtocol.h"

#include "tests/support/OldPacketBuilder.h"

#include <gtest/gtest.h>

#include <random>

using OldPackets::Bytes;

namespace {

// The length counts the whole packet, type and high-bit byte included, so the payload is two bytes
// shorter.
struct LengthRow {
    uint8_t type;
    int length;
};

// The documented length table, row by row.
const LengthRow DocumentedLengths[] = {
    {0x01, 9}, {0x02, 9}, {0x03, 9}, {0x04, 9}, {0x05, 9}, {0x06, 4}, {0x07, 8}, {0x08, 8}, {0x09, 6},
    {0x0A, 4}, {0x0B, 4}, {0x0C, 2}, {0x0D, 3}, {0x0E, 3}, {0x0F, 8}, {0x10, 3}, {0x11, 9}, {0x12, 8},
    {0x13, 9}, {0x14, 9}, {0x15, 9}, {0x16, 5}, {0x17, 7}, {0x7B, 9}, {0x7C, 9}, {0x7D, 9},
};

} // namespace

TEST(OldPacketLength, FollowsTheTypeTable)
{
    for (const LengthRow& row : DocumentedLengths) {
        EXPECT_EQ(OldPacketLength(row.type), row.length) << "type " << int(row.type);
    }
    // Every byte value is checked against both tables, and the 26 documented rows must be the only
    // non-zero lengths.
    int known = 0;
    for (int type = 0; type < 256; ++type) {
        const int length = OldPacketLength(static_cast<uint8_t>(type));
        // The production table and the test builder's were written apart; they must agree.
        EXPECT_EQ(length, OldPackets::Length(static_cast<uint8_t>(type))) << "type " << type;
        if (type >= 0x80) {
            EXPECT_EQ(length, 0) << "type " << type;
        }
        known += length != 0;
    }
    EXPECT_EQ(known, 26);
}

TEST(CheckOldPacket, SortsCompleteShortUnknownAndBrokenPackets)
{
    const Bytes live = OldPackets::LiveData();
    Bytes brokenData = live;
    // Clearing bit 7 of a data byte, or of byte 1, makes bytes the encoder never writes.
    brokenData[6] &= 0x7F;
    Bytes brokenHighByte = live;
    brokenHighByte[1] &= 0x7F;
    // A -2 here comes from the type alone, before any length is known.
    const Bytes unknown{0x18, 0x80, 0x80};
    const Bytes typeWithBit7{0x81, 0x80};

    struct Case {
        const char* what;
        const Bytes* bytes;
        size_t count;
        int expected;
    };
    const Case cases[] = {
        {"empty buffer", &live, 0, -1},
        {"0x01 with 8 of 9 bytes", &live, 8, 0},
        {"whole 0x01", &live, 9, 9},
        {"0x01 with more bytes behind it", &live, live.size(), 9},
        {"unknown type 0x18", &unknown, unknown.size(), -2},
        {"type with bit 7", &typeWithBit7, typeWithBit7.size(), -2},
        {"data byte with bit 7 clear", &brokenData, brokenData.size(), -2},
        {"high-bit byte with bit 7 clear", &brokenHighByte, brokenHighByte.size(), -2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckOldPacket(c.bytes->data(), c.count), c.expected) << c.what;
    }
    // A null pointer counts as an empty buffer, even with a count of 9.
    EXPECT_EQ(CheckOldPacket(nullptr, 9), -1);
    // A short packet waits for more bytes even when a byte it has is already bad.
    EXPECT_EQ(CheckOldPacket(brokenData.data(), 5), 0);
}

TEST(EncodeOldPacket, CommandFramesMatchTheDocumentedBytes)
{
    // 0xA1 without data: every byte from 2 on goes out with bit 7 set, byte 1 bit 0 names the code's bit 7.
    uint8_t start[9] = {0x7D, 0x80, 0xA1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(EncodeOldPacket(start), 9);
    EXPECT_EQ(Bytes(start, start + 9), (Bytes{0x7D, 0x81, 0xA1, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}));

    // 0xB1 set time 13:45:59 (0x0D 0x2D 0x3B): no data byte has bit 7.
    uint8_t setTime[9] = {0x7D, 0x80, 0xB1, 13, 45, 59, 0, 0, 0};
    EXPECT_EQ(EncodeOldPacket(setTime), 9);
    // Each byte gets bit 7 added, so 13 becomes 0x8D, 45 becomes 0xAD and 59 becomes 0xBB, and the
    // unused zeros go out as 0x80.
    EXPECT_EQ(Bytes(setTime, setTime + 9), (Bytes{0x7D, 0x81, 0xB1, 0x8D, 0xAD, 0xBB, 0x80, 0x80, 0x80}));

    // A 0x7C first half with save-data type 0x85 and name "AB": bit 7 of byte 2 travels in byte 1.
    uint8_t nameHalf[9] = {0x7C, 0x80, 0x85, 'A', 'B', 0, 0, 0, 0};
    EXPECT_EQ(EncodeOldPacket(nameHalf), 9);
    // 'A' (0x41) goes out as 0xC1, while 0x85 looks unchanged because its own bit 7 moves to bit 0
    // of byte 1.
    EXPECT_EQ(Bytes(nameHalf, nameHalf + 9), (Bytes{0x7C, 0x81, 0x85, 0xC1, 0xC2, 0x80, 0x80, 0x80, 0x80}));
    EXPECT_EQ(Bytes(nameHalf, nameHalf + 9), OldPackets::NameFrame(0x85, "AB"));

    // Every command code sets bit 0 of byte 1.
    for (int code = 0xA0; code <= 0xB8; ++code) {
        uint8_t frame[9] = {0x7D, 0x80, static_cast<uint8_t>(code), 1, 2, 3, 4, 5, 0};
        ASSERT_EQ(EncodeOldPacket(frame), 9);
        EXPECT_EQ(frame[1] & 0x01, 0x01) << "code " << code;
        EXPECT_EQ(Bytes(frame, frame + 9), OldPackets::Command(static_cast<uint8_t>(code), {1, 2, 3, 4, 5}));
    }
}

// Null input and an unknown type both return 0; the snapshot shows the refused frame is not
// altered.
TEST(EncodeOldPacket, RefusesNullAndUnknownFrames)
{
    EXPECT_EQ(EncodeOldPacket(nullptr), 0);
    uint8_t unknown[9] = {0x18, 0x00, 0x81, 1, 2, 3, 4, 5, 6};
    const Bytes before(unknown, unknown + 9);
    EXPECT_EQ(EncodeOldPacket(unknown), 0);
    EXPECT_EQ(Bytes(unknown, unknown + 9), before);
}

TEST(EncodeOldPacket, RoundTripsEveryTypeThroughRestore)
{
    // A fixed seed keeps the 200 random payloads per type the same on every run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> anyByte(0, 255);
    for (const LengthRow& row : DocumentedLengths) {
        for (int trial = 0; trial < 200; ++trial) {
            // Type 0x0C (length 2) gets an empty payload, and type 0x01 gets seven bytes.
            Bytes payload(static_cast<size_t>(row.length - 2));
            for (uint8_t& b : payload) {
                b = static_cast<uint8_t>(anyByte(random));
            }
            Bytes frame = OldPackets::Plain(row.type, payload);
            ASSERT_EQ(EncodeOldPacket(frame.data()), row.length);
            // The production encoder and the builder's make the same bytes.
            ASSERT_EQ(frame, OldPackets::Packet(row.type, payload));
            ASSERT_EQ(CheckOldPacket(frame.data(), frame.size()), row.length);
            ASSERT_EQ(RestoreOldPacket(frame.data(), frame.size()), row.length);
            EXPECT_EQ(Bytes(frame.begin() + 2, frame.end()), payload) << "type " << int(row.type);
            EXPECT_EQ(frame[0], row.type);
        }
    }
}

// Short and broken input must leave the buffer as it was, checked against copies taken before each
// call.
TEST(RestoreOldPacket, LeavesBrokenAndShortInputAlone)
{
    Bytes packet = OldPackets::LiveData();
    const Bytes wire = packet;
    EXPECT_EQ(RestoreOldPacket(packet.data(), 8), 0);
    EXPECT_EQ(packet, wire);
    packet[8] &= 0x7F;
    const Bytes broken = packet;
    EXPECT_EQ(RestoreOldPacket(packet.data(), packet.size()), -2);
    EXPECT_EQ(packet, broken);
    EXPECT_EQ(RestoreOldPacket(nullptr, 3), -1);
}

// Each code's reply list is checked both from the table and from a built frame. A code can expect
// the same type twice (0xA8) or two types (0xA5), and 0xAF and 0xB9 expect none.
TEST(OldExpectedReplies, FollowTheCommandTable)
{
    struct Row {
        uint8_t code;
        std::vector<uint8_t> replies;
    };
    const Row rows[] = {
        {0xA0, {0x06}},       {0xA1, {0x01}},       {0xA2, {0x0C}}, {0xA3, {0x0A}}, {0xA4, {0x08}},
        {0xA5, {0x07, 0x12}}, {0xA6, {0x00}},       {0xA7, {0x0C}}, {0xA8, {0x02, 0x02}},
        {0xA9, {0x03}},       {0xAA, {0x04}},       {0xAB, {0x05}}, {0xAC, {0x0E}}, {0xAD, {0x10}},
        {0xAE, {0xBD}},       {0xAF, {}},           {0xB0, {0x11}}, {0xB1, {0xBD}}, {0xB2, {0xBD}},
        {0xB3, {0x13, 0x14}}, {0xB4, {0xBD}},       {0xB5, {0xBD}}, {0xB6, {0x15}}, {0xB7, {0xBD}},
        {0xB8, {0x16, 0x17}}, {0x81, {0xBD}},       {0x88, {0xBD}}, {0xB9, {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(OldCommandReplies(row.code), row.replies) << "code " << int(row.code);
        const Bytes frame = OldPackets::Command(row.code);
        EXPECT_EQ(OldExpectedReplies(frame.data()), row.replies) << "code " << int(row.code);
    }
    // Non-command frames have reply lists too: a device-ID frame expects 0x04 and a maker frame
    // expects 0x03.
    EXPECT_EQ(OldExpectedReplies(OldPackets::DeviceIdFrame("1234567").data()), std::vector<uint8_t>{0x04});
    EXPECT_EQ(OldExpectedReplies(OldPackets::MakerFrame("Acme").data()), std::vector<uint8_t>{0x03});
    // A name half is matched on its echo, not on a reply type.
    EXPECT_TRUE(OldExpectedReplies(OldPackets::NameFrame(0xFF, "567890").data()).empty());
    EXPECT_TRUE(OldExpectedReplies(nullptr).empty());
}

// A live stream frame is a start byte with bit 7 set followed by four data bytes without it; the
// check returns 0 until five bytes arrive, and -1 as soon as a byte breaks the rule, even with
// only one byte.
TEST(CheckStreamLiveFrame, NeedsAStartByteAndFourSevenBitBytes)
{
    const Bytes frame = OldPackets::StreamLive();
    Bytes badByte = frame;
    badByte[3] |= 0x80;
    const Bytes noStart{0x10, 0x10, 0x10, 0x10, 0x10};
    struct Case {
        const char* what;
        const Bytes* bytes;
        size_t count;
        int expected;
    };
    const Case cases[] = {
        {"nothing", &frame, 0, 0},
        {"start byte only", &frame, 1, 0},
        {"four bytes", &frame, 4, 0},
        {"whole frame", &frame, 5, 1},
        {"no start bit", &noStart, 5, -1},
        {"no start bit, one byte", &noStart, 1, -1},
        {"data byte with bit 7", &badByte, 5, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckStreamLiveFrame(c.bytes->data(), c.count), c.expected) << c.what;
    }
}

// A stored stream frame is three bytes: 0xF0, 0xF1, 0xF2 or 0x80 to 0x8F, then a byte with bit 7
// set and one without; two bytes wait with 0.
TEST(CheckStreamStoredFrame, KnowsTimeMarksCountsAndSamples)
{
    struct Case {
        Bytes bytes;
        int expected;
    };
    const Case cases[] = {
        {{0xF2, 0x81}, 0},
        {{0xF2, 0x81, 0x05}, 1},
        {{0xF0, 0xC8, 0x61}, 1},
        {{0xF1, 0x80, 0x00}, 1},
        {{0x80, 0x80, 0x00}, 1},
        {{0x8F, 0xFF, 0x7F}, 1},
        {{0x90, 0x80, 0x00}, -1},   // count frames stop at 0x8F
        {{0xF3, 0x80, 0x00}, -1},
        {{0xF0, 0x48, 0x61}, -1},   // byte 1 needs bit 7
        {{0xF0, 0xC8, 0xE1}, -1},   // byte 2 must not have it
        {{0x7F, 0x80, 0x00}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckStreamStoredFrame(c.bytes.data(), c.bytes.size()), c.expected)
            << int(c.bytes[0]) << " " << int(c.bytes[1]);
    }
    // Hour 0x19 goes into byte 1 with bit 7 added, giving 0x99, and the minute goes unchanged into
    // byte 2.
    EXPECT_EQ(OldPackets::StreamTimeMark(0x19, 30), (Bytes{0xF2, 0x99, 30}));
    // 3 * 16384 + 5 * 128 + 9 = 49801 splits into 3, 5 and 9, with bit 7 added to the first two.
    EXPECT_EQ(OldPackets::StreamCount(3 * 16384 + 5 * 128 + 9), (Bytes{0x83, 0x85, 0x09}));
    EXPECT_EQ(OldPackets::StreamSample(97, 200), (Bytes{0xF1, 0xC8, 97}));
}
