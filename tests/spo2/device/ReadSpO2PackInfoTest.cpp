/*
 * Tests the ReadSpO2PackInfo decoder by feeding it byte streams built with the OldPackets helpers
 * and checking what its getters report afterwards. ReadAll drives one of Parse, ParseStreamLive or
 * ParseStreamStored across a buffer the way a reader does, and Live wraps a single live-data
 * packet. Most cases use a fresh decoder, but several feed packets one after another into the same
 * decoder to show state that carries over, such as pulse confirmation, name halves and the
 * stored-data flag. Tests that resolve device types first create a TempProgramFolder, so the
 * CutomSet.ini lookup only sees files the test writes.
 */
#include "spo2/device/ReadSpO2PackInfo.h"

#include "common/text/CodePage.h"
#include "spo2/device/DeviceNaming.h"
#include "spo2/device/OldPacketProtocol.h"
#include "tests/support/OldPacketBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using OldPackets::Bytes;

namespace {

// Picks which parse entry point ReadAll calls and how far a positive result advances the read
// position.
enum class Framing { Old, StreamLive, StreamStored };

// Reads a byte stream the way every reader does: negative skips a byte, 0 waits, a positive
// result consumes the packet. Returns the positive results in order; `rest` gets what waits.
std::vector<int> ReadAll(ReadSpO2PackInfo& decoder, Bytes bytes, Framing framing = Framing::Old, size_t* rest = nullptr)
{
    // Positive parse results in the order they were returned; for old framing these are packet
    // types.
    std::vector<int> results;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t count = bytes.size() - at;
        int result = 0;
        size_t length = 0;
        switch (framing) {
        case Framing::Old:
            result = decoder.Parse(bytes.data() + at, count);
            // In old framing the positive result is the packet type, and OldPacketLength of that
            // type is how many bytes the packet spans, so the next call starts right after it.
            length = result > 0 ? static_cast<size_t>(OldPacketLength(static_cast<uint8_t>(result))) : 0;
            break;
        case Framing::StreamLive:
            result = decoder.ParseStreamLive(bytes.data() + at, count);
            // Stream frames have one fixed length per framing, so the result only names the frame
            // kind and does not set the step.
            length = StreamLiveFrameLength;
            break;
        case Framing::StreamStored:
            result = decoder.ParseStreamStored(bytes.data() + at, count);
            length = StreamStoredFrameLength;
            break;
        }
        if (result < 0) {
            // A negative result means no packet starts here, so only one byte is dropped and
            // parsing retries at the next byte; this is how the tests resynchronise.
            ++at;
        } else if (result == 0) {
            // Zero means the bytes from here are an incomplete packet; the loop stops with at on
            // its first byte, so rest counts the whole waiting fragment.
            break;
        } else {
            results.push_back(result);
            at += length;
        }
    }
    if (rest) {
        *rest = bytes.size() - at;
    }
    return results;
}

// Expects exactly one OldLiveData result, so a packet that fails to frame fails here before any
// value check.
LiveValues Live(ReadSpO2PackInfo& decoder, const OldPackets::Live& live)
{
    EXPECT_EQ(ReadAll(decoder, OldPackets::LiveData(live)), std::vector<int>{OldLiveData});
    return decoder.GetLiveValues();
}

// (SpO2, pulse) of a two-byte sample, comparable in expectations.
std::pair<int, int> Pair(const SpO2Sample2& sample)
{
    // Returns the two fields as ints so expectations can compare with std::make_pair literals.
    return {sample.spo2, sample.pulse};
}

OldPackets::Live WithPulse(int pulse)
{
    // Only the pulse is set; every other field keeps the builder's default.
    OldPackets::Live live;
    live.pulse = static_cast<uint8_t>(pulse);
    return live;
}

} // namespace

TEST(ReadSpO2PackInfo, StartsWithEveryRecordEmpty)
{
    // Every getter is read before any packet, so each must have a defined empty value: 0, false,
    // an empty string or a default SpO2DateTime.
    const ReadSpO2PackInfo decoder;
    EXPECT_EQ(decoder.GetLiveValues().pulse, 0);
    EXPECT_EQ(decoder.GetLiveValues().pi, 0);
    EXPECT_FALSE(decoder.GetHasStoredData());
    EXPECT_FALSE(decoder.GetStoredDataAnswered());
    EXPECT_EQ(decoder.GetDeviceInfo().GetPIType(), 0);
    EXPECT_EQ(decoder.GetDeviceInfo().GetDeviceTypeText(), L"");
    EXPECT_EQ(decoder.GetSegmentDateTime(), SpO2DateTime());
    EXPECT_EQ(decoder.GetDeviceClock().year, 0);
    EXPECT_EQ(decoder.GetUniqueId(), L"");
}

// A live pulse shows only once two packets in a row carry it. Traced: 72 first gives 255 because
// nothing precedes it, the second 72 confirms 72, 73 and then 74 each differ from the packet
// before so 72 stays, and the second 74 confirms 74.
TEST(ReadSpO2PackInfo, LivePulseCountsOnceTwoPacketsAgree)
{
    ReadSpO2PackInfo decoder;
    EXPECT_EQ(Live(decoder, WithPulse(72)).pulse, 255);
    EXPECT_EQ(Live(decoder, WithPulse(72)).pulse, 72);
    EXPECT_EQ(Live(decoder, WithPulse(73)).pulse, 72);
    EXPECT_EQ(Live(decoder, WithPulse(74)).pulse, 72);
    EXPECT_EQ(Live(decoder, WithPulse(74)).pulse, 74);
    // Two agreeing zeros are still no pulse.
    Live(decoder, WithPulse(0));
    EXPECT_EQ(Live(decoder, WithPulse(0)).pulse, 255);
    // Bit 7 of the pulse travels in byte 1.
    Live(decoder, WithPulse(200));
    EXPECT_EQ(Live(decoder, WithPulse(200)).pulse, 200);
}

TEST(ReadSpO2PackInfo, LiveValuesFollowTheValidityRules)
{
    struct Case {
        const char* what;
        uint8_t spo2;
        uint16_t pi;
        bool noPI;
        int expectedSpO2;
        int expectedPI;
    };
    // Live SpO2 is kept only in 1..100 and otherwise reads 127; PI is kept only in 1..2200 and
    // otherwise reads 0xFFFF. The no-PI bit forces 0xFFFF even for a valid 500 and is reported
    // back as 1.
    const Case cases[] = {
        {"plain", 97, 500, false, 97, 500},
        {"SpO2 100 stays", 100, 500, false, 100, 500},
        {"SpO2 101", 101, 500, false, 127, 500},
        {"SpO2 0", 0, 500, false, 127, 500},
        {"SpO2 127", 127, 500, false, 127, 500},
        {"PI 2200 stays", 97, 2200, false, 97, 2200},
        {"PI 2201", 97, 2201, false, 97, 0xFFFF},
        {"PI 0", 97, 0, false, 97, 0xFFFF},
        {"PI 1 is live", 97, 1, false, 97, 1},
        {"PI missing", 97, 0xFFFF, false, 97, 0xFFFF},
        {"no-PI bit", 97, 500, true, 97, 0xFFFF},
    };
    for (const Case& c : cases) {
        // A fresh decoder per case keeps one case's values from carrying into the next.
        ReadSpO2PackInfo decoder;
        OldPackets::Live live;
        live.spo2 = c.spo2;
        live.pi = c.pi;
        live.noPI = c.noPI;
        const LiveValues values = Live(decoder, live);
        EXPECT_EQ(values.spo2, c.expectedSpO2) << c.what;
        EXPECT_EQ(values.pi, c.expectedPI) << c.what;
        EXPECT_EQ(values.noPI, c.noPI ? 1 : 0) << c.what;
    }
}

// Two packets go to one decoder, and the second starts from a cleared Live, so each flag must also
// drop back to 0 when its bit is clear.
TEST(ReadSpO2PackInfo, LiveFlagsWaveAndBarComeFromTheirBits)
{
    ReadSpO2PackInfo decoder;
    OldPackets::Live live;
    live.wave = 0x55;
    live.bar = 0x0C;
    live.beat = true;
    live.flagA = true;
    LiveValues values = Live(decoder, live);
    EXPECT_EQ(values.wave, 0x55);
    EXPECT_EQ(values.bar, 0x0C);
    EXPECT_EQ(values.beat, 1);
    EXPECT_EQ(values.flagA, 1);
    EXPECT_EQ(values.flagB, 0);
    EXPECT_EQ(values.spareFlag, 0);

    live = {};
    live.flagB = true;
    live.spare = true;
    live.wave = 0x7F;
    values = Live(decoder, live);
    EXPECT_EQ(values.flagB, 1);
    EXPECT_EQ(values.spareFlag, 1);
    EXPECT_EQ(values.beat, 0);
    EXPECT_EQ(values.flagA, 0);
    EXPECT_EQ(values.wave, 0x7F);
}

// Stored samples follow rules that differ from live ones: SpO2 100 becomes 99, a pulse of 0 or 255
// reads 255 while 254 is kept, and PI uses the same 1..2200 window as live data.
TEST(ReadSpO2PackInfo, StoredSamplesFollowTheirValidityRules)
{
    struct Case {
        uint8_t spo2;
        uint8_t pulse;
        uint16_t pi;
        int expectedSpO2;
        int expectedPulse;
        int expectedPI;
    };
    const Case cases[] = {
        {97, 72, 500, 97, 72, 500},
        {100, 72, 500, 99, 72, 500},
        {101, 0, 0, 127, 255, 0xFFFF},
        {0, 255, 1, 127, 255, 0xFFFF},
        {98, 254, 2, 98, 254, 2},
        {98, 60, 2200, 98, 60, 2200},
        {98, 60, 2201, 98, 60, 0xFFFF},
        {98, 60, 0xFFFF, 98, 60, 0xFFFF},
    };
    for (const Case& c : cases) {
        ReadSpO2PackInfo decoder;
        ReadAll(decoder, OldPackets::StoredSample(c.spo2, c.pulse, c.pi));
        EXPECT_EQ(decoder.GetStoredSample().spo2, c.expectedSpO2) << int(c.spo2);
        EXPECT_EQ(decoder.GetStoredSample().pulse, c.expectedPulse) << int(c.pulse);
        // The cast compares only the low 16 bits, so the 0xFFFF expectations match whatever width
        // the stored pi field has.
        EXPECT_EQ(static_cast<uint16_t>(decoder.GetStoredSample().pi), c.expectedPI) << c.pi;
    }

    ReadSpO2PackInfo decoder;
    // One packet carries three two-byte samples, each checked by index; the middle {0, 0} becomes
    // (127, 255) and 100 becomes 99, as for single samples.
    ReadAll(decoder, OldPackets::StoredSampleTriple({100, 72}, {0, 0}, {96, 180}));
    EXPECT_EQ(Pair(decoder.GetStoredSampleTriple(0)), std::make_pair(99, 72));
    EXPECT_EQ(Pair(decoder.GetStoredSampleTriple(1)), std::make_pair(127, 255));
    EXPECT_EQ(Pair(decoder.GetStoredSampleTriple(2)), std::make_pair(96, 180));
}

TEST(ReadSpO2PackInfo, NameHalvesGiveTheDeviceType)
{
    TempProgramFolder folder;   // no CutomSet.ini
    struct Case {
        const char* first;
        const char* second;
        const wchar_t* type;
    };
    // The expected texts show the prefix rule: "ZVR" directly followed by text is dropped, "ZVR "
    // keeps the prefix and only loses the space, a name that is just "ZVR" gives an empty type,
    // and any other name is the two halves joined.
    const Case cases[] = {
        {"ZVRAB1", "234567", L"AB1234567"},
        {"ZVR A1", "234567", L"ZVRA1234567"},
        {"OX100", "", L"OX100"},
        {"ABCDEF", "GH", L"ABCDEFGH"},
        {"ZVR", "", L""},
    };
    for (const Case& c : cases) {
        ReadSpO2PackInfo decoder;
        ReadAll(decoder, OldPackets::Join({OldPackets::DeviceNameFirstHalf(c.first, 0x21),
                                           OldPackets::DeviceNameSecondHalf(c.second)}));
        EXPECT_EQ(decoder.GetDeviceInfo().GetDeviceTypeText(), c.type) << c.first << c.second;
        EXPECT_EQ(decoder.GetDeviceInfo().GetSaveDataType(), 0x21);
    }

    // The first half alone changes only the save-data type; a save-data type may have bit 7.
    ReadSpO2PackInfo decoder;
    // Only the first half arrives, so the type text stays empty while GetDeviceName already holds
    // the raw first half.
    ReadAll(decoder, OldPackets::DeviceNameFirstHalf("ZVRAB1", 0x85));
    EXPECT_EQ(decoder.GetDeviceInfo().GetSaveDataType(), 0x85);
    EXPECT_EQ(decoder.GetDeviceInfo().GetDeviceTypeText(), L"");
    EXPECT_EQ(decoder.GetDeviceName(), L"ZVRAB1");
    // A second half without a fresh first half joins the earlier first half.
    ReadAll(decoder, OldPackets::DeviceNameSecondHalf("99"));
    EXPECT_EQ(decoder.GetDeviceInfo().GetDeviceTypeText(), L"AB199");
    // The earlier second half "99" is replaced, not extended, so the type becomes AB17 rather than
    // AB1997.
    ReadAll(decoder, OldPackets::DeviceNameSecondHalf("7"));
    EXPECT_EQ(decoder.GetDeviceInfo().GetDeviceTypeText(), L"AB17");
}

TEST(ReadSpO2PackInfo, CustomDeviceTypesWinOverThePrefixRule)
{
    TempProgramFolder folder;
    // Keys are the full joined name including the ZVR prefix, and the overrides are looked up
    // before the prefix rule is applied.
    WriteFileBytes(folder / "CutomSet.ini",
                   "[DeviceType]\r\nZVRAB1234567=Home Oximeter\r\n"
                   "ZVR A1234567=An override that is much longer than thirty-one characters\r\n"
                   "ZVRAB12=\r\n");
    ReadSpO2PackInfo decoder;
    ReadAll(decoder, OldPackets::DeviceName("ZVRAB1234567"));
    EXPECT_EQ(decoder.GetDeviceInfo().GetDeviceTypeText(), L"Home Oximeter");

    ReadAll(decoder, OldPackets::DeviceName("ZVR A1234567"));
    // An override longer than 31 characters is cut to its first 31.
    EXPECT_EQ(decoder.GetDeviceInfo().GetDeviceTypeText(), L"An override that is much longer");
    EXPECT_EQ(decoder.GetDeviceInfo().GetDeviceTypeText().size(), 31u);

    // An empty value is no override.
    ReadAll(decoder, OldPackets::DeviceName("ZVRAB12"));
    EXPECT_EQ(decoder.GetDeviceInfo().GetDeviceTypeText(), L"AB12");

    EXPECT_EQ(GetCustomDeviceType(L"ZVRAB1234567"), L"Home Oximeter");
    // A name with no entry comes back unchanged.
    EXPECT_EQ(GetCustomDeviceType(L"Unknown"), L"Unknown");
    // The file name is matched as Windows would, ignoring case.
    std::filesystem::rename(folder / "CutomSet.ini", folder / "cutomset.INI");
    EXPECT_EQ(GetCustomDeviceType(L"ZVRAB1234567"), L"Home Oximeter");
}

TEST(ReadSpO2PackInfo, CompanyTextDropsTheMakerPrefix)
{
    struct Case {
        const char* text;
        const wchar_t* company;
    };
    // The maker prefix is dropped only at the very start and only when other text follows it; a
    // prefix followed by a space keeps the prefix and loses the space, and the bare prefix gives
    // an empty company.
    const Case cases[] = {
        {"Tolvek1", L"1"},
        {"Tolvek ", L"Tolvek"},
        {"Tolvek", L""},
        {"TolvekX", L"X"},
        {"Acme", L"Acme"},
        {"ATolvek", L"ATolvek"},
    };
    for (const Case& c : cases) {
        ReadSpO2PackInfo decoder;
        ReadAll(decoder, OldPackets::Company(c.text));
        EXPECT_EQ(decoder.GetDeviceInfo().GetDeviceCompanyText(), c.company) << c.text;
    }
    // Spaces are removed, and here the prefix stays because a space followed it.
    EXPECT_EQ(CompanyFromText(L"Tolvek Medical"), L"TolvekMedical");
}

TEST(ReadSpO2PackInfo, TextsConvertFromTheAnsiCodePage)
{
    TempProgramFolder folder;
    const std::string before = CodePage::AnsiCodePage();
    // With WINDOWS-1252 as the ANSI code page, bytes 0xC9 and 0xE9 decode to É and é in the device
    // id, the user name and the device name.
    CodePage::SetAnsiCodePage("WINDOWS-1252");
    ReadSpO2PackInfo decoder;
    ReadAll(decoder, OldPackets::Join({OldPackets::DeviceId("\xC9t\xE9-42"), OldPackets::UserName(2, "Jos\xE9"),
                                       OldPackets::DeviceName("Caf\xE9")}));
    EXPECT_EQ(decoder.GetDeviceInfo().GetDeviceIdText(), L"\u00C9t\u00E9-42");
    EXPECT_EQ(decoder.GetUserName(), L"Jos\u00E9");
    EXPECT_EQ(decoder.GetUserIndex(), 2);
    EXPECT_EQ(decoder.GetDeviceInfo().GetDeviceTypeText(), L"Caf\u00E9");
    // EXPECT_* failures do not end the test, so this restore still runs when a check above fails.
    CodePage::SetAnsiCodePage(before);
}

TEST(ReadSpO2PackInfo, StoredDataFlagCountsOnlyWithByte2Set)
{
    ReadSpO2PackInfo decoder;
    // A flag packet with byte 2 clear is ignored entirely: it neither answers the query nor sets
    // the flag.
    ReadAll(decoder, OldPackets::StoredDataFlag(true, 0));
    EXPECT_FALSE(decoder.GetStoredDataAnswered());
    EXPECT_FALSE(decoder.GetHasStoredData());
    ReadAll(decoder, OldPackets::StoredDataFlag(true));
    EXPECT_TRUE(decoder.GetStoredDataAnswered());
    EXPECT_TRUE(decoder.GetHasStoredData());
    // Byte 2 is clear again, so the earlier true survives even though this packet says false.
    ReadAll(decoder, OldPackets::StoredDataFlag(false, 0));
    EXPECT_TRUE(decoder.GetHasStoredData());
    ReadAll(decoder, OldPackets::StoredDataFlag(false));
    EXPECT_FALSE(decoder.GetHasStoredData());
    EXPECT_TRUE(decoder.GetStoredDataAnswered());
}

// Every device packet the builder makes decodes back to the values it was built from.
TEST(ReadSpO2PackInfo, EveryDevicePacketDecodesBackToItsFields)
{
    TempProgramFolder folder;
    ReadSpO2PackInfo decoder;
    // Seventeen packets, one of each device kind, decoded from a single buffer so that each
    // packet's length must be right for the next to frame.
    const Bytes stream = OldPackets::Join({
        OldPackets::DeviceId("SN12345"),
        OldPackets::DeviceKind(3, 0x9C),
        OldPackets::SegmentDate(1, 4, 2024, 2, 29),
        OldPackets::SegmentTime(1, 5, 23, 59, 58),
        OldPackets::SegmentLength(2, 6, 0x89ABCDEF),
        OldPackets::UserSegmentCount(3, 17),
        OldPackets::CommandAck(0xB4, 0x81),
        OldPackets::StopAck(),
        OldPackets::PowerOff(),
        OldPackets::PIMode(1),
        OldPackets::UserCount(4),
        OldPackets::UniqueIdPart1("ABCDEFG"),
        OldPackets::UniqueIdPart2("HIJKLMN"),
        OldPackets::SegmentFormat(5, 9, 0xA1),
        OldPackets::ClockTime(13, 14, 15),
        OldPackets::ClockDate(2025, 12, 31, 5),
        OldPackets::UserName(7, "Alice"),
    });
    const std::vector<int> types = ReadAll(decoder, stream);
    // Types come back in stream order, one per builder call, which also maps each builder to its
    // packet type.
    EXPECT_EQ(types, (std::vector<int>{0x04, 0x06, 0x07, 0x12, 0x08, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x10, 0x13, 0x14,
                                       0x15, 0x16, 0x17, 0x05}));

    EXPECT_EQ(decoder.GetDeviceInfo().GetDeviceIdText(), L"SN12345");
    EXPECT_EQ(decoder.GetKindValue(), 3);
    EXPECT_EQ(decoder.GetKindCode(), 0x9C);
    // The date packet and the time packet combine into one segment date and time.
    EXPECT_EQ(decoder.GetSegmentDateTime(), SpO2DateTime(2024, 2, 29, 23, 59, 58));
    EXPECT_EQ(decoder.GetSegmentUser(), 1);
    // The date packet names segment 4 and the later time packet segment 5; 5 is what remains.
    EXPECT_EQ(decoder.GetSegment(), 5);
    EXPECT_EQ(decoder.GetSegmentLength(), 0x89ABCDEFu);
    EXPECT_EQ(decoder.GetSegmentCountUser(), 3);
    EXPECT_EQ(decoder.GetSegmentCount(), 17);
    EXPECT_EQ(decoder.GetAckCommand(), 0xB4);
    EXPECT_EQ(decoder.GetAckResult(), 0x81);
    EXPECT_EQ(decoder.GetDeviceInfo().GetPIType(), 1);
    EXPECT_EQ(decoder.GetUserCount(), 4);
    // The two seven-character parts are concatenated in order.
    EXPECT_EQ(decoder.GetUniqueId(), L"ABCDEFGHIJKLMN");
    // 0x15 shares its user and segment with 0x08.
    EXPECT_EQ(decoder.GetLengthUser(), 5);
    EXPECT_EQ(decoder.GetLengthSegment(), 9);
    EXPECT_EQ(decoder.GetSampleFormat(), 0xA1);
    const DeviceClockTime& clock = decoder.GetDeviceClock();
    EXPECT_EQ(clock.hour, 13);
    EXPECT_EQ(clock.minute, 14);
    EXPECT_EQ(clock.second, 15);
    EXPECT_EQ(clock.year, 2025);
    EXPECT_EQ(clock.month, 12);
    EXPECT_EQ(clock.day, 31);
    EXPECT_EQ(clock.dayOfWeek, 5);
    EXPECT_EQ(decoder.GetUserName(), L"Alice");
    EXPECT_EQ(decoder.GetUserIndex(), 7);

    // The PC's own frames are framed and returned, and change nothing.
    const ReadSpO2PackInfo before = decoder;
    const std::vector<int> frames =
        ReadAll(decoder, OldPackets::Join({OldPackets::Command(0xA1), OldPackets::MakerFrame("X"), OldPackets::NameFrame(0xFF, "Y")}));
    // PC frames are still framed and skipped whole, and their types come back like device packets.
    EXPECT_EQ(frames, (std::vector<int>{0x7D, 0x7B, 0x7C}));
    EXPECT_EQ(decoder.GetDeviceInfo().GetDeviceTypeText(), before.GetDeviceInfo().GetDeviceTypeText());
}

TEST(ReadSpO2PackInfo, OldStreamResynchronisesByteByByte)
{
    ReadSpO2PackInfo decoder;
    // Each of these five bytes returns a negative result and is skipped one at a time, as are the
    // bytes of the packet tail that follows.
    Bytes stream{0x85, 0x01, 0x33, 0x18, 0xC0};   // no packet starts in these
    const Bytes live = OldPackets::LiveData(WithPulse(80));
    OldPackets::Append(stream, Bytes(live.begin() + 3, live.end()));   // the tail of a packet
    OldPackets::Append(stream, OldPackets::Join({live, OldPackets::UserCount(2), live}));
    const Bytes partial = OldPackets::CommandAck(0xA2);
    OldPackets::Append(stream, Bytes(partial.begin(), partial.begin() + 3));

    size_t rest = 0;
    // The broken tail counts as no live packet, so the two whole live packets around the user
    // count are what confirm pulse 80; the last three bytes of the partial ack wait.
    EXPECT_EQ(ReadAll(decoder, stream, Framing::Old, &rest), (std::vector<int>{0x01, 0x10, 0x01}));
    EXPECT_EQ(rest, 3u);
    EXPECT_EQ(decoder.GetUserCount(), 2);
    EXPECT_EQ(decoder.GetLiveValues().pulse, 80);
}

TEST(ReadSpO2PackInfo, StreamLiveFramesDecode)
{
    ReadSpO2PackInfo decoder;
    OldPackets::Live live;
    live.spo2 = 100;
    live.pulse = 200;
    live.wave = 0x41;
    live.bar = 9;
    live.beat = true;
    live.flagB = true;
    live.spare = true;
    // Stream live frames carry no PI, so noPI reads 1 and PI 0xFFFF, and the first frame's pulse
    // 200 shows at once.
    EXPECT_EQ(ReadAll(decoder, OldPackets::StreamLive(live), Framing::StreamLive), std::vector<int>{1});
    const LiveValues& values = decoder.GetLiveValues();
    EXPECT_EQ(values.spo2, 99);   // the stream shows 100 as 99
    EXPECT_EQ(values.pulse, 200);
    EXPECT_EQ(values.wave, 0x41);
    EXPECT_EQ(values.bar, 9);
    EXPECT_EQ(values.beat, 1);
    EXPECT_EQ(values.flagB, 1);
    EXPECT_EQ(values.flagA, 0);
    EXPECT_EQ(values.spareFlag, 1);
    EXPECT_EQ(values.noPI, 1);
    EXPECT_EQ(values.pi, 0xFFFF);

    // Stream pulse needs no confirmation; 0 is missing, SpO2 0 and 101 too.
    live = {};
    live.pulse = 0;
    live.spo2 = 101;
    live.flagA = true;
    ReadAll(decoder, OldPackets::StreamLive(live), Framing::StreamLive);
    EXPECT_EQ(decoder.GetLiveValues().pulse, 255);
    EXPECT_EQ(decoder.GetLiveValues().spo2, 127);
    EXPECT_EQ(decoder.GetLiveValues().flagA, 1);
}

TEST(ReadSpO2PackInfo, StreamStartingMidFrameSkipsToTheNextStartByte)
{
    ReadSpO2PackInfo decoder;
    const Bytes frame = OldPackets::StreamLive(WithPulse(66));
    // Starting two bytes into a frame leaves bytes that begin no frame, so they are skipped until
    // a start byte.
    Bytes stream(frame.begin() + 2, frame.end());
    OldPackets::Append(stream, {0x80, 0x10});   // a start byte whose frame breaks off at the next start
    OldPackets::Append(stream, OldPackets::Join({frame, frame}));
    OldPackets::Append(stream, Bytes(frame.begin(), frame.begin() + 4));
    size_t rest = 0;
    // The broken frame started by 0x80 0x10 is dropped at the next start byte, only the two whole
    // frames decode, and the four trailing bytes wait as rest.
    EXPECT_EQ(ReadAll(decoder, stream, Framing::StreamLive, &rest), (std::vector<int>{1, 1}));
    EXPECT_EQ(rest, 4u);
    EXPECT_EQ(decoder.GetLiveValues().pulse, 66);
}

TEST(ReadSpO2PackInfo, StreamStoredFramesDecode)
{
    ReadSpO2PackInfo decoder;
    const Bytes stream = OldPackets::Join({
        OldPackets::StreamTimeMark(0x19, 30),                         // hour 25: 1 o'clock
        OldPackets::StreamCount(3 * 16384 + 5 * 128 + 9),
        OldPackets::StreamSample(97, 200),
    });
    EXPECT_EQ(ReadAll(decoder, stream, Framing::StreamStored),
              (std::vector<int>{ReadSpO2PackInfo::StreamTimeMarkFrame, ReadSpO2PackInfo::StreamCountFrame,
                                ReadSpO2PackInfo::StreamSampleFrame}));
    EXPECT_EQ(decoder.GetSegmentDateTime().GetHour(), 1);
    EXPECT_EQ(decoder.GetSegmentDateTime().GetMinute(), 30);
    // A time mark carries hours and minutes only, so seconds read 0.
    EXPECT_EQ(decoder.GetSegmentDateTime().GetSecond(), 0);
    EXPECT_EQ(decoder.GetSegmentLength(), 3u * 16384 + 5 * 128 + 9);
    EXPECT_EQ(Pair(decoder.GetStoredSampleTriple(0)), std::make_pair(97, 200));

    struct Case {
        uint8_t spo2;
        uint8_t pulse;
        std::pair<int, int> expected;
    };
    // Unlike old stored samples, stream samples keep SpO2 100 and keep pulse 255 and 128 as they
    // are; only SpO2 0 or 101 becomes 127 and a pulse of 0 becomes 255.
    const Case cases[] = {
        {100, 72, {100, 72}},   // no 100 -> 99 step for stream samples
        {101, 72, {127, 72}},
        {0, 0, {127, 255}},
        {98, 255, {98, 255}},
        {98, 128, {98, 128}},
    };
    for (const Case& c : cases) {
        // The same decoder is reused; each sample replaces slot 0 of the triple, so earlier cases
        // do not affect later ones.
        ReadAll(decoder, OldPackets::StreamSample(c.spo2, c.pulse), Framing::StreamStored);
        EXPECT_EQ(Pair(decoder.GetStoredSampleTriple(0)), c.expected) << int(c.spo2) << " " << int(c.pulse);
    }
}

// The fault this guards against: the 5-byte clock-time packet was read as if it carried a
// day of week at byte 5, which is the next packet's first byte (or past the buffer).
TEST(ReadSpO2PackInfo, ClockTimeReadsNothingPastItsFiveBytes)
{
    ReadSpO2PackInfo decoder;
    // The clock date sets day of week 0, and the clock time that follows must keep it; the user
    // count decoding to 3 shows the time packet used only its own bytes.
    ReadAll(decoder, OldPackets::Join({OldPackets::ClockDate(2024, 6, 9, 0), OldPackets::ClockTime(8, 30, 0),
                                       OldPackets::UserCount(3)}));
    EXPECT_EQ(decoder.GetDeviceClock().dayOfWeek, 0);
    EXPECT_EQ(decoder.GetDeviceClock().hour, 8);
    EXPECT_EQ(decoder.GetDeviceClock().minute, 30);
    EXPECT_EQ(decoder.GetUserCount(), 3);

    // At the very end of an exactly sized buffer (the sanitizer build checks the bounds).
    Bytes exact = OldPackets::ClockTime(9, 15, 45);
    // A heap copy of exactly the packet's size puts the end of the buffer right after the last
    // byte of the packet.
    auto alone = std::make_unique<uint8_t[]>(exact.size());
    std::copy(exact.begin(), exact.end(), alone.get());
    // Parse is called directly and must report type 0x16 with the seconds read from inside the
    // five bytes.
    EXPECT_EQ(decoder.Parse(alone.get(), exact.size()), 0x16);
    EXPECT_EQ(decoder.GetDeviceClock().second, 45);
}
