/*
 * Checks the demo data against the device decoder: the replay table of recorded live packets, and
 * the identity bytes built from a maker and a type text. The replay tests cut the table into
 * 9-byte packets and decode them in order with one ReadSpO2PackInfo. They then bound pulse,
 * saturation, beat spacing and wave steps, so the table stays plausible when it loops. The
 * identity tests compare DemoIdentityBytes with the OldPackets builders packet by packet. They
 * also check that texts above ASCII, converted through the Windows-1252 code page, still parse as
 * whole packets.
 */
#include "spo2/live/DemoReplay.h"

#include "common/text/CodePage.h"
#include "spo2/device/OldPacketProtocol.h"
#include "spo2/device/ReadSpO2PackInfo.h"
#include "tests/support/OldPacketBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using Bytes = std::vector<uint8_t>;

namespace {

// Copies count bytes starting at offset from. The iterators are not checked, so from + count must
// stay within the vector. For example, Slice(table, 9, 9) yields the second 9-byte packet.
Bytes Slice(const Bytes& bytes, size_t from, size_t count)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

} // namespace

// Pins the first three packets and the last one byte for byte, so a table that shifts or loses
// packets fails here even if it still decodes.
TEST(DemoReplayTable, HoldsTheRecordedLivePacketsWithTheGivenEnds)
{
    const Bytes& table = DemoReplayTable();
    ASSERT_EQ(table.size(), DemoReplayLength);
    EXPECT_EQ(Slice(table, 0, 9), (Bytes{0x01, 0xA0, 0x86, 0xB6, 0x96, 0xCE, 0xE0, 0xFF, 0xFF}));
    EXPECT_EQ(Slice(table, 9, 9), (Bytes{0x01, 0xA0, 0x86, 0xB5, 0x96, 0xCE, 0xE0, 0xFF, 0xFF}));
    EXPECT_EQ(Slice(table, 18, 9), (Bytes{0x01, 0xA0, 0x86, 0xB4, 0x96, 0xCE, 0xE0, 0xFF, 0xFF}));
    EXPECT_EQ(Slice(table, table.size() - 9, 9), (Bytes{0x01, 0xA0, 0x86, 0xB0, 0x96, 0xD4, 0xDF, 0xFF, 0xFF}));
}

TEST(DemoReplayTable, IsASmoothRecordingOfAFinger)
{
    Bytes table = DemoReplayTable();
    // Every live packet here is 9 bytes, so a remainder would make the last Parse read a short
    // packet.
    ASSERT_EQ(table.size() % 9, 0u);
    ReadSpO2PackInfo decoder;
    std::vector<int> waves;
    int beats = 0;
    // Starts far below any index so the first beat cannot set shortestBeat. A first beat at index
    // 10 gives 10 - (-1000) = 1010, and the min with 1000 keeps 1000.
    int lastBeat = -1000;
    int shortestBeat = 1000;
    for (size_t at = 0; at < table.size(); at += 9) {
        // One decoder parses every packet in order, because the pulse check below relies on
        // readings carried over from earlier packets.
        ASSERT_EQ(decoder.Parse(table.data() + at, 9), OldLiveData) << "packet " << at / 9;
        const LiveValues& live = decoder.GetLiveValues();
        waves.push_back(live.wave);
        EXPECT_EQ(live.noPI, 1);
        EXPECT_EQ(live.pi, 0xFFFF);
        if (at >= 18) {   // the pulse needs two equal readings
            EXPECT_GE(live.pulse, 74) << "packet " << at / 9;
            EXPECT_LE(live.pulse, 88) << "packet " << at / 9;
        }
        EXPECT_GE(live.spo2, 93);
        EXPECT_LE(live.spo2, 98);
        if (live.beat) {
            ++beats;
            const int index = static_cast<int>(at / 9);
            // Gap in packets since the previous flagged beat. The later bound of more than 35
            // means at least 36 packets, 540 ms at 15 ms each, between any two flags.
            shortestBeat = std::min(shortestBeat, index - lastBeat);
            lastBeat = index;
        }
    }
    // About 80 beats a minute over two minutes of 15 ms packets, one flag per beat.
    EXPECT_GT(beats, 140);
    EXPECT_LT(beats, 180);
    EXPECT_GT(shortestBeat, 35);
    // Smooth, also across the wrap.
    for (size_t i = 0; i < waves.size(); ++i) {
        // The modulo pairs the last wave value with the first, so looping the replay never jumps
        // by more than 8.
        const int step = std::abs(waves[(i + 1) % waves.size()] - waves[i]);
        EXPECT_LE(step, 8) << "between packets " << i << " and " << (i + 1) % waves.size();
    }
}

TEST(DemoIdentityBytes, KeepsTheBuiltInTextsWithoutSettings)
{
    const Bytes expected = {
        0x06, 0x80, 0x80, 0x87,                                           // device kind 0, 7
        0x02, 0x80, 0x80, 0xCB, 0xB7, 0xD6, 0xD2, 0x80, 0x80,             // name "K7VR"
        0x02, 0x81, 0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,             // second half
        0x0E, 0x80, 0x81,                                                 // two-byte samples
        0x03, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,             // no maker
        0x04, 0x80, 0xA0, 0xA0, 0xA0, 0xF5, 0xF3, 0xE5, 0xF2,             // "   user"
        0x01, 0xA0, 0x86, 0xC1, 0x98, 0xCE, 0xE0, 0xFF, 0xFF,
        0x01, 0xA0, 0x86, 0xC1, 0x98, 0xCE, 0xE0, 0xFF, 0xFF,
        0x01, 0xA0, 0x86, 0xBF, 0x97, 0xCE, 0xE0, 0xFF, 0xFF,
        0x01, 0xA0, 0x86, 0xC1, 0x98, 0xCE, 0xE0, 0xFF, 0xFF,
    };
    // With empty maker and type strings the result must equal the fixed header and live packets
    // above, and its length must equal DemoIdentityLength.
    EXPECT_EQ(DemoIdentityBytes("", ""), expected);
    EXPECT_EQ(expected.size(), DemoIdentityLength);
}

TEST(DemoIdentityBytes, CarryTheDemoTexts)
{
    // A short type leaves the rest of the first half empty; the second half stays empty.
    const Bytes shortType = DemoIdentityBytes("Acme", "P10");
    // Offsets follow the layout above: 4 bytes of device kind, then the name halves at 4 and 13,
    // then a 3-byte packet at 22, so the maker starts at 25.
    EXPECT_EQ(Slice(shortType, 4, 9), OldPackets::DeviceNameFirstHalf("P10"));
    EXPECT_EQ(Slice(shortType, 13, 9), OldPackets::DeviceNameSecondHalf(""));
    EXPECT_EQ(Slice(shortType, 25, 9), OldPackets::Company("Acme"));
    // A long type continues in the second half; the maker is cut to seven bytes.
    const Bytes longType = DemoIdentityBytes("Makers United", "Oxi-Meter-200X");
    // The 14-character type fills six bytes in each half, and its last two characters are dropped;
    // the 13-character maker keeps its first seven bytes.
    EXPECT_EQ(Slice(longType, 4, 9), OldPackets::DeviceNameFirstHalf("Oxi-Me"));
    EXPECT_EQ(Slice(longType, 13, 9), OldPackets::DeviceNameSecondHalf("ter-20"));
    EXPECT_EQ(Slice(longType, 25, 9), OldPackets::Company("Makers "));
}

TEST(DemoIdentityBytes, TextsAboveAsciiKeepTheirPacketsWhole)
{
    // WideToAnsi converts through the process code page. Under Windows-1252 the accented letters
    // become single bytes above 0x7F inside the text packets.
    CodePage::SetAnsiCodePage("WINDOWS-1252");
    const std::string maker = CodePage::WideToAnsi(L"Médica");
    const std::string type = CodePage::WideToAnsi(L"Oxímetro");
    Bytes bytes = DemoIdentityBytes(maker, type);
    ASSERT_EQ(bytes.size(), DemoIdentityLength);
    // Every packet is still framed: the decoder reads the texts back as they were.
    ReadSpO2PackInfo decoder;
    size_t at = 0;
    while (at < bytes.size()) {
        // Parse returns the packet type, and OldPacketLength of that type gives the step to the
        // next packet. A non-positive result stops the test at the offset where framing was lost.
        const int packetType = decoder.Parse(bytes.data() + at, bytes.size() - at);
        ASSERT_GT(packetType, 0) << "at byte " << at;
        at += static_cast<size_t>(OldPacketLength(static_cast<uint8_t>(packetType)));
    }
    // The name read back through the decoder shows the accented bytes survived encoding and
    // decoding.
    EXPECT_EQ(decoder.GetDeviceName(), L"Oxímetro");
}
