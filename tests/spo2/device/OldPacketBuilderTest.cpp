// The test builders for the old and stream protocols against the production decoder: what
// a builder makes must decode back to exactly what it was asked to build.
#include "spo2/device/OldPacketProtocol.h"
#include "spo2/device/ReadSpO2PackInfo.h"
#include "tests/support/OldPacketBuilder.h"

#include <gtest/gtest.h>

using OldPackets::Bytes;

namespace {

// A command code and the data bytes given to the builder; a nine-byte frame leaves six bytes for
// data after the type, the high-bit byte and the code.
struct CommandRow {
    uint8_t code;
    Bytes data;
};

// Every command code with data bytes of the documented meaning.
const CommandRow Commands[] = {
    {0xA0, {}},          {0xA1, {}},           {0xA2, {}},           {0xA3, {2}},
    {0xA4, {1, 3}},      {0xA5, {1, 3}},       {0xA6, {0, 127}},     {0xA7, {}},
    {0xA8, {}},          {0xA9, {}},           {0xAA, {}},           {0xAB, {4}},
    {0xAC, {}},          {0xAD, {}},           {0xAE, {1, 200}},     {0xAF, {}},
    {0xB0, {}},          {0xB1, {23, 59, 58}}, {0xB2, {20, 24, 2, 29, 4}},
    {0xB3, {}},          {0xB4, {'A', 'B', 'C', 0xC9, '1', '2'}},   // six ID characters
    {0xB5, {'7', '8', '9', '0', 'X', 'Y'}},    {0xB6, {0, 1}},       {0xB7, {}},
    {0xB8, {}},
};

} // namespace

// The payload is compared on frame after Parse, so this relies on Parse restoring the buffer in
// place; the encoded frame has bit 7 set on every byte from 2 on.
TEST(OldPacketBuilder, EveryCommandFrameRestoresToItsCodeAndData)
{
    for (const CommandRow& row : Commands) {
        Bytes frame = OldPackets::Command(row.code, row.data);
        ASSERT_EQ(frame.size(), 9u);
        // Every code here is 0xA0 or above, so its bit 7 must travel as bit 0 of byte 1.
        EXPECT_EQ(frame[1] & 0x01, 0x01) << "code " << int(row.code);
        ReadSpO2PackInfo decoder;
        ASSERT_EQ(decoder.Parse(frame.data(), frame.size()), OldCommandFrame);
        Bytes expected{row.code};
        expected.insert(expected.end(), row.data.begin(), row.data.end());
        // For example 0xB1 with 23, 59, 58 is expected back as 0xB1, 23, 59, 58, 0, 0, 0.
        expected.resize(7, 0);
        EXPECT_EQ(Bytes(frame.begin() + 2, frame.end()), expected) << "code " << int(row.code);
    }
}

// The 0x85 and 0xFF save-data types and the 0xE9 character check that bytes with bit 7 set survive
// the round trip; short text is padded with zeros to seven bytes.
TEST(OldPacketBuilder, TextFramesRestoreToTheirText)
{
    struct Case {
        Bytes frame;
        uint8_t type;
        Bytes payload;
    };
    const Case cases[] = {
        {OldPackets::MakerFrame("Acme"), OldFrame7B, {'A', 'c', 'm', 'e', 0, 0, 0}},
        {OldPackets::NameFrame(0x85, "ZVR A1"), OldFrame7C, {0x85, 'Z', 'V', 'R', ' ', 'A', '1'}},
        {OldPackets::NameFrame(0xFF, "2345"), OldFrame7C, {0xFF, '2', '3', '4', '5', 0, 0}},
        {OldPackets::DeviceIdFrame("SN\xE9" "1234"), OldDeviceId, {'S', 'N', 0xE9, '1', '2', '3', '4'}},
    };
    for (const Case& c : cases) {
        // A copy, because RestoreOldPacket rewrites the buffer it is given.
        Bytes frame = c.frame;
        ASSERT_EQ(RestoreOldPacket(frame.data(), frame.size()), 9);
        EXPECT_EQ(frame[0], c.type);
        EXPECT_EQ(Bytes(frame.begin() + 2, frame.end()), c.payload);
    }
}

// Pulse runs 1 to 253 in steps of 7 and SpO2 1 to 100 in steps of 9, with one decoder for the
// whole grid.
TEST(OldPacketBuilder, LivePacketsDecodeBackToTheirFields)
{
    ReadSpO2PackInfo decoder;
    for (int pulse = 1; pulse <= 254; pulse += 7) {
        for (int spo2 = 1; spo2 <= 100; spo2 += 9) {
            OldPackets::Live live;
            live.pulse = static_cast<uint8_t>(pulse);
            live.spo2 = static_cast<uint8_t>(spo2);
            // PI reaches 100 * 22 = 2200; the remainders keep wave below 128 and bar below 16.
            live.pi = static_cast<uint16_t>(spo2 * 22);
            live.wave = static_cast<uint8_t>(pulse % 128);
            live.bar = static_cast<uint8_t>(spo2 % 16);
            live.beat = pulse % 2 == 0;
            live.flagA = spo2 % 2 == 0;
            live.flagB = spo2 % 3 == 0;
            live.spare = pulse % 3 == 0;
            // Twice, so the pulse is confirmed.
            for (int copy = 0; copy < 2; ++copy) {
                Bytes packet = OldPackets::LiveData(live);
                ASSERT_EQ(decoder.Parse(packet.data(), packet.size()), OldLiveData);
            }
            const LiveValues& values = decoder.GetLiveValues();
            EXPECT_EQ(values.pulse, live.pulse);
            EXPECT_EQ(values.spo2, live.spo2);
            EXPECT_EQ(values.pi, live.pi);
            EXPECT_EQ(values.wave, live.wave);
            EXPECT_EQ(values.bar, live.bar);
            // The decoder keeps flags as integers, so the booleans are compared as 1 or 0.
            EXPECT_EQ(values.beat, live.beat ? 1 : 0);
            EXPECT_EQ(values.flagA, live.flagA ? 1 : 0);
            EXPECT_EQ(values.flagB, live.flagB ? 1 : 0);
            EXPECT_EQ(values.spareFlag, live.spare ? 1 : 0);
        }
    }
}

TEST(OldPacketBuilder, StreamFramesDecodeBackToTheirFields)
{
    ReadSpO2PackInfo decoder;
    for (int pulse = 1; pulse <= 254; ++pulse) {
        OldPackets::Live live;
        live.pulse = static_cast<uint8_t>(pulse);
        // SpO2 stays within 1 to 99 while pulse covers all of 1 to 254.
        live.spo2 = static_cast<uint8_t>(1 + pulse % 99);
        live.bar = static_cast<uint8_t>(pulse % 16);
        const Bytes frame = OldPackets::StreamLive(live);
        ASSERT_EQ(decoder.ParseStreamLive(frame.data(), frame.size()), 1);
        EXPECT_EQ(decoder.GetLiveValues().pulse, pulse);
        EXPECT_EQ(decoder.GetLiveValues().spo2, live.spo2);
        EXPECT_EQ(decoder.GetLiveValues().bar, live.bar);

        const Bytes sample = OldPackets::StreamSample(live.spo2, live.pulse);
        ASSERT_EQ(decoder.ParseStreamStored(sample.data(), sample.size()), ReadSpO2PackInfo::StreamSampleFrame);
        EXPECT_EQ(decoder.GetStoredSampleTriple(0).pulse, pulse);
        EXPECT_EQ(decoder.GetStoredSampleTriple(0).spo2, live.spo2);
    }
    // Values either side of 128 and 16384 cross into the next 7-bit byte; (1 << 18) - 1 = 262143
    // is the largest count the three bytes hold.
    for (uint32_t count : {0u, 1u, 127u, 128u, 16383u, 16384u, 200000u, (1u << 18) - 1}) {
        const Bytes frame = OldPackets::StreamCount(count);
        ASSERT_EQ(decoder.ParseStreamStored(frame.data(), frame.size()), ReadSpO2PackInfo::StreamCountFrame) << count;
        EXPECT_EQ(decoder.GetSegmentLength(), count);
    }
    // One more needs a nineteenth bit, so the builder throws.
    EXPECT_THROW(OldPackets::StreamCount(1u << 18), std::invalid_argument);
    // Hours reach 125; the decoder reports the remainder by 24, so 125 comes back as 5.
    for (int hour = 0; hour < 128; hour += 5) {
        const Bytes frame = OldPackets::StreamTimeMark(static_cast<uint8_t>(hour), 45);
        ASSERT_EQ(decoder.ParseStreamStored(frame.data(), frame.size()), ReadSpO2PackInfo::StreamTimeMarkFrame);
        EXPECT_EQ(decoder.GetSegmentDateTime().GetHour(), hour % 24);
        EXPECT_EQ(decoder.GetSegmentDateTime().GetMinute(), 45);
    }
}

// 0x18 has no length, type 0x0C (length 2) has no room for data, and seven data bytes overflow a
// command frame; Plain writes a bare 0x80 high-bit byte and leaves the data unencoded.
TEST(OldPacketBuilder, RefusesPacketsThatCannotExist)
{
    EXPECT_THROW(OldPackets::Packet(0x18), std::invalid_argument);
    EXPECT_THROW(OldPackets::Packet(0x0C, {1}), std::invalid_argument);
    EXPECT_THROW(OldPackets::Command(0xA1, {1, 2, 3, 4, 5, 6, 7}), std::invalid_argument);
    EXPECT_EQ(OldPackets::Plain(0x0E, {3}), (Bytes{0x0E, 0x80, 3}));
    EXPECT_EQ(OldPackets::Packet(0x0C), (Bytes{0x0C, 0x80}));
}
