// Every reply payload of the new protocol, decoded from packets built from plain values.
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/ReadSpO2PackInfoNew.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using namespace NewPackets;

namespace {

// One decoder lasts for the whole test and is kept across every Parse call, so a test can check
// what a later packet leaves unchanged.
class NewDecoderTest : public ::testing::Test {
protected:
    // Parses a copy of the packet, exactly as long as the packet, so reading past it is
    // caught; the copy is kept restored in `last`.
    int Parse(const Bytes& packet)
    {
        last = Bytes(packet);
        return decoder.ParsePacket(last.data(), static_cast<int>(last.size()));
    }

    // Parses a whole stream the way the session does: skip a byte on a negative result,
    // stop on 0, consume the packet's length otherwise. Returns the types decoded.
    std::vector<int> ParseStream(Bytes stream)
    {
        std::vector<int> types;
        size_t at = 0;
        while (at < stream.size()) {
            const int count = static_cast<int>(stream.size() - at);
            const int result = decoder.ParsePacket(stream.data() + at, count);
            // A negative result drops one byte, so a packet start behind noise or behind a broken
            // packet is still found.
            if (result < 0) {
                ++at;
            } else if (result == 0) {
                break;
            } else {
                types.push_back(result);
                // The length is measured on the same bytes, so at lands on the next packet's first
                // byte.
                at += static_cast<size_t>(NewPacketLength(stream.data() + at, count));
            }
        }
        return types;
    }

    ReadSpO2PackInfoNew decoder;
    Bytes last;
};

// Copies a zero-terminated char16_t text unit by unit into a wstring, so device-info texts can be
// compared with wide literals.
std::wstring Text(const char16_t* text)
{
    std::wstring out;
    for (; *text; ++text) {
        out.push_back(static_cast<wchar_t>(*text));
    }
    return out;
}

} // namespace

// A fresh decoder reports pulse 255, SpO2 127 and PI 0xFFFF, the values the later tests show for
// an absent reading. The item code, last confirmed item, storage model and spot-check sequence
// digit all start at -1.
TEST_F(NewDecoderTest, StartsWithTheDocumentedValues)
{
    EXPECT_FALSE(decoder.GetReplyFlag());
    EXPECT_EQ(decoder.GetRealTimeValues().noPI, 1);
    EXPECT_EQ(decoder.GetRealTimeValues().pulse, 255);
    EXPECT_EQ(decoder.GetRealTimeValues().spo2, 127);
    EXPECT_EQ(decoder.GetRealTimeValues().pi, 0xFFFF);
    EXPECT_EQ(decoder.GetItemCode(), -1);
    EXPECT_EQ(decoder.GetLastConfirmedItem(), -1);
    EXPECT_EQ(decoder.GetStorageModel(), -1);
    EXPECT_EQ(decoder.GetFragmentMethod(), 0);
    EXPECT_EQ(decoder.GetSpotCheck().sequenceDigit, -1);
    EXPECT_EQ(decoder.GetSpotCheck().spo2, 127);
    EXPECT_EQ(decoder.GetSpotCheck().pulse, 255);
    // Starts with 27 samples and coding 1, the coding the D2, D3 and D7 delta blocks leave in
    // place.
    EXPECT_EQ(decoder.GetSampleCount(), 27);
    EXPECT_EQ(decoder.GetStoredBlocks().GetCoding(), 1);
    EXPECT_TRUE(decoder.GetPendingItems().empty());
    EXPECT_EQ(decoder.GetDeviceInfo().GetPIType(), 0);
}

// A lone 0xEB waits for more bytes (0), a 0x12 cannot start a packet (-2) and a bad checksum gives
// -3; any packet that passes the check is answered with its type, whether it is decoded or not.
TEST_F(NewDecoderTest, ReturnsTheCheckResultOrTheType)
{
    EXPECT_EQ(Parse({0xEB}), 0);
    EXPECT_EQ(Parse({0x12}), -2);
    EXPECT_EQ(Parse(WithBadChecksum(ClockSetResult(0))), -3);
    EXPECT_EQ(Parse(Command(0x9F)), 0x9F);           // commands are only returned
    EXPECT_EQ(Parse(Packet(0xF4, {5})), 0xF4);      // a reply without decoder too
    // Neither the command nor the undecoded reply touches the reply flag.
    EXPECT_FALSE(decoder.GetReplyFlag());
}

// The pending type is adopted, and the flag set, only when the reply byte is 1; a 0 leaves the
// device type empty.
TEST_F(NewDecoderTest, ReplyC0AdoptsThePendingTypeOnlyOnSuccess)
{
    const std::wstring type = L"AB";
    decoder.SetPendingDeviceType(type.c_str(), 2);
    EXPECT_EQ(Parse(ReplyC0(0)), 0xC0);
    EXPECT_FALSE(decoder.GetReplyFlag());
    EXPECT_EQ(Text(decoder.GetDeviceInfo().GetDeviceType()), L"");
    EXPECT_EQ(Parse(ReplyC0(1)), 0xC0);
    EXPECT_TRUE(decoder.GetReplyFlag());
    EXPECT_EQ(Text(decoder.GetDeviceInfo().GetDeviceType()), L"AB");
}

// A text of 32 units and a null pointer are both refused, so the first ID stays pending; 31 units
// is the longest text accepted.
TEST_F(NewDecoderTest, PendingTextsOf32UnitsOrNullAreIgnored)
{
    const std::wstring ok = L"1234567";
    decoder.SetPendingDeviceId(ok.c_str(), 7);
    const std::wstring tooLong(32, L'x');
    decoder.SetPendingDeviceId(tooLong.c_str(), 32);
    decoder.SetPendingDeviceId(nullptr, 3);
    EXPECT_EQ(decoder.GetPendingDeviceId(), ok);
    const std::wstring longest(31, L'y');
    decoder.SetPendingDeviceType(longest.c_str(), 31);
    EXPECT_EQ(decoder.GetPendingDeviceType(), longest);
}

TEST_F(NewDecoderTest, ModuleNameStartsWithTheNumber)
{
    // The name is SpO2, then the number as two digits, then the text: 9 and ABC give SpO209ABC,
    // nine characters.
    EXPECT_EQ(Parse(ModuleName(9, "ABC")), 0xCB);
    EXPECT_EQ(decoder.GetModuleInfo().subType, 0);
    EXPECT_EQ(decoder.GetModuleName(), L"SpO209ABC");
    EXPECT_EQ(decoder.GetModuleInfo().textLength, 4 + 5);
}

TEST_F(NewDecoderTest, ModuleNameIsCutToItsArea)
{
    // Forty characters are cut so that the whole name fills 27: six for SpO212 and 21 of the x's.
    Parse(ModuleName(12, std::string(40, 'x')));
    EXPECT_EQ(decoder.GetModuleInfo().textLength, 27);
    EXPECT_EQ(decoder.GetModuleName(), L"SpO212" + std::wstring(21, L'x'));
    // n = 0 leaves the name alone
    Parse(ModuleInfoRaw(0, 0, {}));
    EXPECT_EQ(decoder.GetModuleName(), L"SpO212" + std::wstring(21, L'x'));
}

TEST_F(NewDecoderTest, ModuleTextsOfSubTypesOneToThreeWithTheirHighBits)
{
    // Bytes with bit 7 set (0xC1, 0xE2) are kept, and the text is stored with a terminating zero
    // after its four bytes.
    Parse(ModuleText1("A\xC1" "B\xE2"));
    const auto& info = decoder.GetModuleInfo();
    EXPECT_EQ(info.subType, 1);
    EXPECT_EQ(info.textLength, 4);
    EXPECT_EQ((std::vector<uint8_t>(info.subType1Text.begin(), info.subType1Text.begin() + 5)),
              (std::vector<uint8_t>{'A', 0xC1, 'B', 0xE2, 0}));

    Parse(ModuleText1("0123456789\xAB\xCD"));  // twelve bytes: the last two take bits from byte 4
    EXPECT_EQ(decoder.GetModuleInfo().textLength, 12);
    EXPECT_EQ(decoder.GetModuleInfo().subType1Text[10], 0xAB);
    EXPECT_EQ(decoder.GetModuleInfo().subType1Text[11], 0xCD);

    Parse(ModuleText2("Version 1.2"));
    EXPECT_EQ(decoder.GetModuleInfo().subType, 2);
    EXPECT_EQ(decoder.GetModuleInfo().textLength, 11);
    EXPECT_EQ(std::string(decoder.GetModuleInfo().subType2Text.begin(), decoder.GetModuleInfo().subType2Text.begin() + 11),
              "Version 1.2");

    Parse(ModuleText3("\x81XYZ"));
    EXPECT_EQ(decoder.GetModuleInfo().subType, 3);
    EXPECT_EQ(decoder.GetModuleInfo().textLength, 4);
    EXPECT_EQ(decoder.GetModuleInfo().subType3Text[0], 0x81);
    EXPECT_EQ(decoder.GetModuleInfo().subType3Text[3], 'Z');

    Parse(ModuleText3("abcdefgh"));  // eight bytes into an area of six
    // The length is capped at the size of the area, not taken from the reply.
    EXPECT_EQ(decoder.GetModuleInfo().textLength, 6);
}

// A sub-type 1 or 3 reply that announces fewer bytes than its header takes would copy a
// negative count; the text is empty instead.
TEST_F(NewDecoderTest, ShortModuleTextsGiveEmptyTexts)
{
    // A non-empty text comes first, so the test can see the short reply clear it rather than keep
    // it.
    Parse(ModuleText1("keep"));
    for (int n : {0, 1}) {
        Bytes data(static_cast<size_t>(n), 0);
        ASSERT_EQ(Parse(ModuleInfoRaw(1, n, data)), 0xCB) << n;
        EXPECT_EQ(decoder.GetModuleInfo().textLength, 0);
        EXPECT_EQ(decoder.GetModuleInfo().subType1Text[0], 0);
    }
    Parse(ModuleText3("keep"));
    ASSERT_EQ(Parse(ModuleInfoRaw(3, 0, {})), 0xCB);
    EXPECT_EQ(decoder.GetModuleInfo().textLength, 0);
    EXPECT_EQ(decoder.GetModuleInfo().subType3Text[0], 0);
}

// Codes 0 to 8 pick a rate from 115200 down to 2400; code 9 and the out-of-range 127 both give 0.
TEST_F(NewDecoderTest, ModuleBaudRates)
{
    const int rates[] = {115200, 57600, 38400, 28800, 19200, 14400, 9600, 4800, 2400, 0, 0};
    for (int code = 0; code < 11; ++code) {
        Parse(ModuleBaud(code == 10 ? 127 : code));
        EXPECT_EQ(decoder.GetModuleInfo().baudRate, rates[code]) << code;
        EXPECT_EQ(decoder.GetModuleInfo().subType, 4);
    }
}

TEST_F(NewDecoderTest, TextListDropsEmptyPieces)
{
    // '&' separates the pieces; the empty pieces between && and after the trailing & are dropped.
    EXPECT_EQ(Parse(TextList(2, "A&&B&")), 0xCC);
    EXPECT_EQ(decoder.GetTextListKind(), 2);
    EXPECT_EQ(decoder.GetTextList(), (std::vector<std::wstring>{L"A", L"B"}));
    Parse(TextList(3, "one&two words&three"));
    EXPECT_EQ(decoder.GetTextList(), (std::vector<std::wstring>{L"one", L"two words", L"three"}));
    // An empty text gives an empty list, not a list with one empty piece.
    Parse(TextList(3, ""));
    EXPECT_TRUE(decoder.GetTextList().empty());
}

TEST_F(NewDecoderTest, BridgeAndCFBytes)
{
    // A flag byte of 1 sets the reply flag and 0 clears it; the first byte is kept as the bridge
    // value.
    Parse(BridgeConnected(5, 1));
    EXPECT_EQ(decoder.GetBridgeValue(), 5);
    EXPECT_TRUE(decoder.GetReplyFlag());
    Parse(BridgeConnected(6, 0));
    EXPECT_FALSE(decoder.GetReplyFlag());

    // 0xCF only keeps its bytes; it sets no reply flag.
    Parse(ClockSetResult(0));
    // The flag is set before 0xCF arrives, so a flag cleared by 0xCF would show.
    ASSERT_TRUE(decoder.GetReplyFlag());
    Parse(ReplyCF({1, 2, 3, 4, 5, 6, 7, 127}));
    EXPECT_EQ(decoder.GetReplyCFBytes(), (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 127}));
    EXPECT_TRUE(decoder.GetReplyFlag());
    Parse(ReplyCF({0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(decoder.GetReplyFlag());
}

TEST_F(NewDecoderTest, StoredListKeepsKindAndStart)
{
    // The record length 3 + 2 * 128 + 1 * 16384 = 16643 needs three 7-bit groups.
    Parse(StoredList(1, {2024, 2, 29, 23, 59, 58}, 3 + 2 * 128 + 1 * 16384));
    EXPECT_EQ(decoder.GetListKind(), 1);
    EXPECT_EQ(decoder.GetRecordLength(), 3 + 2 * 128 + 16384);
    EXPECT_EQ(decoder.GetListStart(), SpO2DateTime(2024, 2, 29, 23, 59, 58));

    // A kind other than 0, 1 and 4 is not recorded; an empty list keeps the start.
    Parse(StoredList(2, {2025, 1, 1, 0, 0, 0}, 0));
    // The kind stays 1, but the record length is still taken from the packet, 0 here.
    EXPECT_EQ(decoder.GetListKind(), 1);
    EXPECT_EQ(decoder.GetRecordLength(), 0);
    EXPECT_EQ(decoder.GetListStart(), SpO2DateTime(2024, 2, 29, 23, 59, 58));
    Parse(StoredList(4, {2025, 1, 1, 0, 0, 0}, 5));
    EXPECT_EQ(decoder.GetListKind(), 4);
}

TEST_F(NewDecoderTest, ListRepliesD1AndD8)
{
    // Both types behave alike: a result byte of 0 sets the reply flag and 1 clears it, and the
    // list kind is taken either way.
    for (uint8_t type : {uint8_t(0xD1), uint8_t(0xD8)}) {
        Parse(ListReply(type, 3, 0));
        EXPECT_EQ(decoder.GetListKind(), 3);
        EXPECT_TRUE(decoder.GetReplyFlag());
        Parse(ListReply(type, 1, 1));
        EXPECT_EQ(decoder.GetListKind(), 1);
        EXPECT_FALSE(decoder.GetReplyFlag());
    }
}

TEST_F(NewDecoderTest, DeltaBlocksOfD2D3D7)
{
    // SpO2 base 97, first delta 0x21: +2 then +1.
    EXPECT_EQ(Parse(DeltaBlock(0xD3, 300, 97, {0x21})), 0xD3);
    EXPECT_EQ(decoder.GetBlockNumber(), 300);
    EXPECT_EQ(decoder.GetStoredBlocks().GetSpO2Samples()[0], 97);
    // Nibbles 0 to 7 add their value, so the high nibble 2 takes 97 to 99 and the low nibble 1
    // takes it to 100.
    EXPECT_EQ(decoder.GetStoredBlocks().GetSpO2Samples()[1], 99);
    EXPECT_EQ(decoder.GetStoredBlocks().GetSpO2Samples()[2], 100);

    // Pulse base 200 (bit 7 travels in the high-bit byte), first delta 0x9A: -1 then -2.
    EXPECT_EQ(Parse(DeltaBlock(0xD2, 1, 200, {0x9A})), 0xD2);
    EXPECT_EQ(decoder.GetStoredBlocks().GetPulseSamples()[0], 200);
    // Nibbles 8 to F subtract their value less 8: 0x9 takes away 1 and 0xA takes away 2.
    EXPECT_EQ(decoder.GetStoredBlocks().GetPulseSamples()[1], 199);
    EXPECT_EQ(decoder.GetStoredBlocks().GetPulseSamples()[2], 197);

    // Perfusion index base 25, first delta 0x10: 250, 260, 260 (hundredths).
    EXPECT_EQ(Parse(DeltaBlock(0xD7, 2, 25, {0x10})), 0xD7);
    EXPECT_EQ(decoder.GetStoredBlocks().GetPISamples()[0], 250);
    // PI deltas are applied in tenths and the samples are kept in hundredths: 25 + 1 = 26 becomes
    // 260, and adding 0 keeps 260.
    EXPECT_EQ(decoder.GetStoredBlocks().GetPISamples()[1], 260);
    EXPECT_EQ(decoder.GetStoredBlocks().GetPISamples()[2], 260);
    // Decoding the delta blocks leaves the coding at 1.
    EXPECT_EQ(decoder.GetStoredBlocks().GetCoding(), 1);
}

TEST_F(NewDecoderTest, StoredSummaryCounts)
{
    Parse(StoredSummary(1, 200, 5));
    EXPECT_EQ(decoder.GetSummaryKind(), 1);
    EXPECT_EQ(decoder.GetSummaryCount(0), 200);
    EXPECT_EQ(decoder.GetSummaryCount(1), 5);
    // Kind 6 carries four counts, the last one at (1 << 28) - 1 = 268435455.
    Parse(StoredSummary(6, 1, 2, 300000, (1 << 28) - 1));
    EXPECT_EQ(decoder.GetSummaryKind(), 6);
    EXPECT_EQ(decoder.GetSummaryCount(2), 300000);
    EXPECT_EQ(decoder.GetSummaryCount(3), (1 << 28) - 1);
    Parse(StoredSummary(0, 7, 8));
    EXPECT_EQ(decoder.GetSummaryCount(2), 300000);  // only kind 6 carries counts 3 and 4
    EXPECT_EQ(decoder.GetSummaryCount(4), 0);
}

TEST_F(NewDecoderTest, SpotCheckReadingWithAPulseAbove127)
{
    // Pulse 180 needs more than seven bits, so all eight must come through the packet.
    Parse(SpotCheck(7, true, {2023, 12, 31, 22, 15, 9}, 96, 180));
    const NewSpotCheckRecord& record = decoder.GetSpotCheck();
    EXPECT_EQ(record.sequenceDigit, 7);
    EXPECT_EQ(record.lastFlag, 1);
    EXPECT_EQ(record.dateTime, SpO2DateTime(2023, 12, 31, 22, 15, 9));
    EXPECT_EQ(record.spo2, 96);
    EXPECT_EQ(record.pulse, 180);
    // The second reading shows that the last flag and the pulse are replaced, not kept.
    Parse(SpotCheck(2, false, {2024, 1, 2, 3, 4, 5}, 90, 60));
    EXPECT_EQ(decoder.GetSpotCheck().lastFlag, 0);
    EXPECT_EQ(decoder.GetSpotCheck().pulse, 60);
}

TEST_F(NewDecoderTest, DailyRecordWithSixteenBitValues)
{
    // Both 16-bit values have their top bit set, so every bit of both must come through.
    Parse(Daily(3, true, {2024, 5, 6}, 0xBEEF, 0x8001));
    EXPECT_EQ(decoder.GetSequenceDigit(), 3);
    EXPECT_EQ(decoder.GetLastFlag(), 1);
    EXPECT_EQ(decoder.GetDailyRecord().dateTime.GetYear(), 2024);
    EXPECT_EQ(decoder.GetDailyRecord().dateTime.GetMonth(), 5);
    EXPECT_EQ(decoder.GetDailyRecord().dateTime.GetDay(), 6);
    EXPECT_EQ(decoder.GetDailyRecord().value1, 0xBEEF);
    EXPECT_EQ(decoder.GetDailyRecord().value2, 0x8001);
}

TEST_F(NewDecoderTest, RecordHeadersOfE3E5)
{
    Parse(RecordHeader({2022, 7, 8, 9, 10, 0}, 1000));
    EXPECT_EQ(decoder.GetRecordStart(), SpO2DateTime(2022, 7, 8, 9, 10, 0));
    EXPECT_EQ(decoder.GetRecordCounter(), 1000);

    // The ECG header sets the same record start and counter as the first header, and adds its own
    // value and six bytes.
    Parse(EcgHeader({2021, 1, 2, 3, 4, 5}, 300, {1, 2, 3, 4, 5, 6}, 7500));
    EXPECT_EQ(decoder.GetRecordStart(), SpO2DateTime(2021, 1, 2, 3, 4, 5));
    EXPECT_EQ(decoder.GetEcgValue(), 300);
    EXPECT_EQ(decoder.GetEcgBytes(), (std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(decoder.GetRecordCounter(), 7500);
}

TEST_F(NewDecoderTest, ValuePairsReadFFFFAsZero)
{
    // 0xFFFF in either place reads as 0, while 50000 and 258 come through as sent.
    Parse(ValuePairs(4, false, {{{1000, 0xFFFF}, {0xFFFF, 50000}, {258, 1}}}));
    EXPECT_EQ(decoder.GetSequenceDigit(), 4);
    EXPECT_EQ(decoder.GetLastFlag(), 0);
    const auto& pairs = decoder.GetValuePairs();
    EXPECT_EQ(pairs[0].first, 1000);
    EXPECT_EQ(pairs[0].second, 0);
    EXPECT_EQ(pairs[1].first, 0);
    EXPECT_EQ(pairs[1].second, 50000);
    EXPECT_EQ(pairs[2].first, 258);
    EXPECT_EQ(pairs[2].second, 1);
}

TEST_F(NewDecoderTest, EcgSamplesTruncateTheWholeSum)
{
    // Each expected value is (raw + 24576) / 20 with truncation toward zero: 0x4000 gives 40960 /
    // 20 = 2048, 0x3FFF gives 40959 / 20 = 2047, and -409.6 becomes -409, not -410.
    Parse(EcgSamples(9, true, {0x4000, 0x4014, 0x3FFF, 0, -32768, 32767}));
    const auto& samples = decoder.GetEcgSamples();
    EXPECT_EQ(samples[0], 2048);
    EXPECT_EQ(samples[1], 2049);
    EXPECT_EQ(samples[2], 2047);
    EXPECT_EQ(samples[3], 1228);   // 24576 / 20 = 1228.8
    EXPECT_EQ(samples[4], -409);   // -8192 / 20 = -409.6
    EXPECT_EQ(samples[5], 2867);   // 57343 / 20 = 2867.15
    EXPECT_EQ(decoder.GetSequenceDigit(), 9);
    EXPECT_EQ(decoder.GetLastFlag(), 1);
}

TEST_F(NewDecoderTest, RealTimeStatus)
{
    // This is sub-type 0 of the 0xEB reply, and its fields come back as sent.
    Parse(RealTimeStatus(5, true, true, 100, 9, true, false));
    const NewRealTimeStatus& status = decoder.GetRealTimeStatus();
    EXPECT_EQ(status.signalLevel, 5);
    EXPECT_EQ(status.flagB, 1);
    EXPECT_EQ(status.beat, 1);
    EXPECT_EQ(status.wave, 100);
    EXPECT_EQ(status.bar, 9);
    EXPECT_EQ(status.flagA, 1);
    EXPECT_EQ(status.spareFlag, 0);
    EXPECT_EQ(decoder.GetRealTimeSubType(), 0);
    Parse(RealTimeStatus(15, false, false, 0, 0, false, true));
    // A signal level of 15 comes back as 8.
    EXPECT_EQ(decoder.GetRealTimeStatus().signalLevel, 8);
    EXPECT_EQ(decoder.GetRealTimeStatus().spareFlag, 1);
    EXPECT_EQ(decoder.GetRealTimeStatus().flagB, 0);
}

// PI is the raw value times ten and is valid up to 2200; above that, at 0, or with noPI set, it
// reads 0xFFFF. A pulse of 0 reads 255 and an SpO2 of 0 or 101 reads 127, while pulse 128 and SpO2
// 127 pass unchanged.
TEST_F(NewDecoderTest, RealTimeValuesAndTheirValidity)
{
    struct Case {
        bool noPI;
        int pulse, spo2, rawPI;
        int wantPulse, wantSpO2, wantPI;
    };
    const Case cases[] = {
        {false, 72, 98, 25, 72, 98, 250},
        {false, 200, 100, 220, 200, 100, 2200},
        {false, 60, 97, 221, 60, 97, 0xFFFF},   // 2210 is above 2200
        {false, 60, 97, 0, 60, 97, 0xFFFF},
        {true, 60, 97, 25, 60, 97, 0xFFFF},
        {false, 0, 0, 1, 255, 127, 10},
        {false, 255, 101, 128, 255, 127, 1280},  // bit 2 of the flags adds 128 to the raw value
        {false, 128, 127, 5, 128, 127, 50},
    };
    for (const Case& c : cases) {
        Parse(RealTimeValues(c.noPI, c.pulse, c.spo2, c.rawPI));
        const NewRealTimeValues& values = decoder.GetRealTimeValues();
        EXPECT_EQ(values.noPI, c.noPI ? 1 : 0);
        EXPECT_EQ(values.pulse, c.wantPulse) << c.pulse;
        EXPECT_EQ(values.spo2, c.wantSpO2) << c.spo2;
        EXPECT_EQ(values.pi, c.wantPI) << c.rawPI;
        // The device's PI type follows the noPI bit of each reading.
        EXPECT_EQ(decoder.GetDeviceInfo().GetPIType(), c.noPI ? 1 : 0);
        EXPECT_EQ(decoder.GetRealTimeSubType(), 1);
    }
    Parse(RealTimeStopped());
    // Sub-type 127 leaves the values from the last case in place.
    EXPECT_EQ(decoder.GetRealTimeSubType(), 127);
    EXPECT_EQ(decoder.GetRealTimeValues().pulse, 128);  // unchanged
}

TEST_F(NewDecoderTest, ReplyECHeader)
{
    // The 0xEC header fills the same record start and counter as the other headers, and adds its
    // own number, flag, selectors and text.
    Parse(ReplyEC(6, true, 3, 4, {2020, 10, 11, 12, 13, 14}, 123456789, "ABCDEF"));
    EXPECT_EQ(decoder.GetReplyECNumber(), 6);
    EXPECT_EQ(decoder.GetReplyECFlag(), 1);
    EXPECT_EQ(decoder.GetFirstSelector(), 3);
    EXPECT_EQ(decoder.GetSecondSelector(), 4);
    EXPECT_EQ(decoder.GetRecordStart(), SpO2DateTime(2020, 10, 11, 12, 13, 14));
    EXPECT_EQ(decoder.GetRecordCounter(), 123456789);
    EXPECT_EQ(decoder.GetReplyECText(), L"ABCDEF");
}

TEST_F(NewDecoderTest, StoredBlockInDeltaCodingChoosesTheSeriesByKind)
{
    // The selectors are set to 9 first, so the test can see the packet replace them with 1 and 2.
    decoder.SetSelectors(9, 9);
    // Kind 2 puts the samples in the pulse series: 150, then -1 and -2 from 0x9A.
    EXPECT_EQ(Parse(StoredDeltaBlock(2, 1, 2, 5, 150, {0x9A})), 0xED);
    EXPECT_EQ(decoder.GetDataKind(), 2);
    EXPECT_EQ(decoder.GetFirstSelector(), 1);
    EXPECT_EQ(decoder.GetSecondSelector(), 2);
    EXPECT_EQ(decoder.GetBlockNumber(), 5);
    EXPECT_EQ(decoder.GetStoredBlocks().GetPulseSamples()[0], 150);
    EXPECT_EQ(decoder.GetStoredBlocks().GetPulseSamples()[1], 149);
    EXPECT_EQ(decoder.GetStoredBlocks().GetPulseSamples()[2], 147);

    // Kind 1 fills the SpO2 series and kind 3 fills the PI series, decoded as in the D2, D3 and D7
    // test.
    Parse(StoredDeltaBlock(1, 1, 2, 6, 97, {0x21}));
    EXPECT_EQ(decoder.GetStoredBlocks().GetSpO2Samples()[2], 100);
    Parse(StoredDeltaBlock(3, 1, 2, 7, 25, {0x10}));
    EXPECT_EQ(decoder.GetStoredBlocks().GetPISamples()[1], 260);
}

TEST_F(NewDecoderTest, StoredBlockInRawAndNibbleCoding)
{
    std::array<int, 21> raw{};
    raw.fill(0);
    raw[0] = 95;
    raw[1] = 96;
    raw[2] = 150;  // above 100: missing
    raw[3] = 0xFF; // end of data
    EXPECT_EQ(Parse(StoredCodedBlock(3, 1, 40, raw)), 0xED);
    EXPECT_EQ(decoder.GetStoredBlocks().GetCoding(), 3);
    EXPECT_EQ(decoder.GetBlockNumber(), 40);
    // The 0xFF at index 3 stops the count at three.
    EXPECT_EQ(decoder.GetSampleCount(), 3);
    EXPECT_EQ(decoder.GetStoredBlocks().GetSpO2Samples()[0], 95);
    EXPECT_EQ(decoder.GetStoredBlocks().GetSpO2Samples()[1], 96);
    // A missing value reads as 127, the same marker as an absent real-time SpO2.
    EXPECT_EQ(decoder.GetStoredBlocks().GetSpO2Samples()[2], 127);

    // Nibble: 0xF6 0xF2 sets the maximum to 98; 0x01 gives 98 and 97; 0x3F gives 95 only;
    // 0xFF 0xFF ends the data.
    std::array<int, 21> nibble{};
    // Filled with 0xFF, so the bytes after the four set ones end the data.
    nibble.fill(0xFF);
    nibble[0] = 0xF6;
    nibble[1] = 0xF2;
    nibble[2] = 0x01;
    nibble[3] = 0x3F;
    EXPECT_EQ(Parse(StoredCodedBlock(4, 1, 41, nibble)), 0xED);
    EXPECT_EQ(decoder.GetStoredBlocks().GetCoding(), 4);
    EXPECT_EQ(decoder.GetSampleCount(), 3);
    EXPECT_EQ(decoder.GetStoredBlocks().GetSpO2Samples()[0], 98);
    EXPECT_EQ(decoder.GetStoredBlocks().GetSpO2Samples()[1], 97);
    EXPECT_EQ(decoder.GetStoredBlocks().GetSpO2Samples()[2], 95);
}

TEST_F(NewDecoderTest, TransferEndSetsTheReplyFlagFromByte5)
{
    // A fifth byte of 0 sets the reply flag and 1 clears it; the three leading bytes are kept
    // either way.
    Parse(TransferEnd(1, 2, 3, 0));
    EXPECT_TRUE(decoder.GetReplyFlag());
    EXPECT_EQ(decoder.GetTransferEndBytes(), (std::array<uint8_t, 3>{1, 2, 3}));
    Parse(TransferEnd(4, 5, 6, 1));
    EXPECT_FALSE(decoder.GetReplyFlag());
    EXPECT_EQ(decoder.GetTransferEndBytes(), (std::array<uint8_t, 3>{4, 5, 6}));
    // Another sub-type: a two-byte packet that decodes nothing.
    EXPECT_EQ(Parse(Packet(0xED, {})), 0xED);
    // The flag keeps the value left by the previous packet.
    EXPECT_FALSE(decoder.GetReplyFlag());
}

TEST_F(NewDecoderTest, DeviceStatus)
{
    Parse(DeviceStatus(1, 5, {9, 8, 7, 6}));
    EXPECT_TRUE(decoder.GetStatusFlag1());
    EXPECT_TRUE(decoder.GetStatusFlag2());
    EXPECT_EQ(decoder.GetStatusBytes(), (std::array<uint8_t, 4>{9, 8, 7, 6}));
    Parse(DeviceStatus(2, 0, {0, 0, 0, 0}));
    EXPECT_FALSE(decoder.GetStatusFlag1());
    EXPECT_FALSE(decoder.GetStatusFlag2());
}

TEST_F(NewDecoderTest, BareReplyAndF2)
{
    // A 0xF0 reply with no data still records a byte, 0x70.
    EXPECT_EQ(Parse(BareReply()), 0xF0);
    EXPECT_EQ(decoder.GetBareReplyByte(), 0x70);
    Parse(ReplyF2({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(decoder.GetReplyF2Bytes(), (std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6}));
}

TEST_F(NewDecoderTest, DeviceInfoDropsTheMakerPrefix)
{
    // The program folder has no CutomSet.ini, so only the built-in rule shapes the type.
    TempProgramFolder folder;  // no CutomSet.ini
    struct Case {
        const char* name;
        const wchar_t* type;
    };
    // A name starting with ZVR loses those three letters when text follows, so ZVRAB123 gives
    // AB123. With a space after them the prefix stays and the space goes. A name of exactly ZVR
    // gives an empty type, and shorter or other names pass unchanged.
    const Case cases[] = {
        {"ZVRAB123", L"AB123"},
        {"ZVR A12", L"ZVRA12"},
        {"PO40", L"PO40"},
        {"ZV", L"ZV"},
        {"ZVR", L""},
    };
    for (const Case& c : cases) {
        Parse(DeviceInfoReply(c.name));
        EXPECT_EQ(Text(decoder.GetDeviceInfo().GetDeviceType()), c.type) << c.name;
    }
}

TEST_F(NewDecoderTest, DeviceInfoTakesTheInstallationsOverride)
{
    TempProgramFolder folder;
    // The [DeviceType] section is keyed by the full name as the device reports it, before the
    // prefix is dropped.
    WriteFileBytes(folder / "CutomSet.ini", "[DeviceType]\r\nZVRPO40=Wrist Oximeter\r\nZVRAB12=\r\n");
    Parse(DeviceInfoReply("ZVRPO40"));
    EXPECT_EQ(decoder.GetDeviceInfo().GetDeviceTypeText(), L"Wrist Oximeter");
    Parse(DeviceInfoReply("ZVRAB12"));  // an empty value is no override
    // With no override, the text is the type with the prefix dropped.
    EXPECT_EQ(decoder.GetDeviceInfo().GetDeviceTypeText(), L"AB12");
}

TEST_F(NewDecoderTest, ClockSetResult)
{
    // A result of 0 sets the reply flag and 1 clears it, the reverse of the 0xC0 reply.
    Parse(ClockSetResult(0));
    EXPECT_TRUE(decoder.GetReplyFlag());
    Parse(ClockSetResult(1));
    EXPECT_FALSE(decoder.GetReplyFlag());
}

TEST_F(NewDecoderTest, DeviceItems)
{
    // Item 3 carries the device ID, and its leading spaces are kept.
    Parse(DeviceItemId("  12345"));
    EXPECT_EQ(decoder.GetItemCode(), 3);
    EXPECT_EQ(Text(decoder.GetDeviceInfo().GetDeviceId()), L"  12345");
    // Item 6 sets the fragment method and item 7 the storage model; item 1 changes only the item
    // code, leaving the storage model at 1.
    Parse(DeviceItem(6, 2));
    EXPECT_EQ(decoder.GetItemCode(), 6);
    EXPECT_EQ(decoder.GetFragmentMethod(), 2);
    Parse(DeviceItem(7, 1));
    EXPECT_EQ(decoder.GetItemCode(), 7);
    EXPECT_EQ(decoder.GetStorageModel(), 1);
    Parse(DeviceItem(1, 9));
    EXPECT_EQ(decoder.GetItemCode(), 1);
    EXPECT_EQ(decoder.GetStorageModel(), 1);
    Parse(DeviceItem(9, 0));
    EXPECT_EQ(decoder.GetItemCode(), 9);
}

// Pending items are confirmed first in, first out: the first result answers item 7 and leaves the
// ID alone, and the second answers item 3 and adopts the pending ID.
TEST_F(NewDecoderTest, ItemSetResultsConfirmThePendingItemsInOrder)
{
    const std::wstring id = L"  ABC12";
    decoder.SetPendingDeviceId(id.c_str(), 7);
    decoder.PushPendingItem(7);
    decoder.PushPendingItem(3);
    Parse(ItemSetResult(0));
    EXPECT_EQ(decoder.GetLastConfirmedItem(), 7);
    EXPECT_EQ(Text(decoder.GetDeviceInfo().GetDeviceId()), L"");
    Parse(ItemSetResult(0));
    EXPECT_EQ(decoder.GetLastConfirmedItem(), 3);
    EXPECT_EQ(Text(decoder.GetDeviceInfo().GetDeviceId()), id);
    // Nothing pending: the flag only.
    Parse(ItemSetResult(1));
    EXPECT_FALSE(decoder.GetReplyFlag());
    EXPECT_EQ(decoder.GetLastConfirmedItem(), 3);
}

TEST_F(NewDecoderTest, AFailedItemThreeKeepsTheOldId)
{
    const std::wstring id = L"NEWID12";
    decoder.SetPendingDeviceId(id.c_str(), 7);
    decoder.PushPendingItem(3);
    // A result of 1 still takes item 3 off the queue and records it as last confirmed, but the
    // pending ID is not adopted.
    Parse(ItemSetResult(1));
    EXPECT_EQ(decoder.GetLastConfirmedItem(), 3);
    EXPECT_EQ(Text(decoder.GetDeviceInfo().GetDeviceId()), L"");
    EXPECT_TRUE(decoder.GetPendingItems().empty());
}

// A 0x8F dropped after its time-out used to leave its item queued, so the next 0xFF was
// matched to it: the storage-model reply would adopt the device ID nobody confirmed.
TEST_F(NewDecoderTest, ADroppedSetItemCommandLeavesThePendingQueue)
{
    // The pending ID is taken from sentText, the text the built command carries.
    const NewTextCommand setId = BuildSetDeviceIdCommand(L"99");
    ASSERT_FALSE(setId.packet.empty());
    decoder.SetPendingDeviceId(setId.sentText.c_str(), static_cast<int>(setId.sentText.size()));
    decoder.PushPendingItem(3);
    // Built now but never parsed; it is only handed to CommandDropped below.
    const Bytes setModel = Command(0x8F, {7, 1, 0});
    decoder.PushPendingItem(7);

    // Dropping the set-ID packet removes item 3 from the queue and keeps item 7 behind it.
    decoder.CommandDropped(setId.packet.data(), static_cast<int>(setId.packet.size()));
    EXPECT_EQ(decoder.GetPendingItems(), (std::deque<int>{7}));

    Parse(ItemSetResult(0));  // answers the storage model
    EXPECT_EQ(decoder.GetLastConfirmedItem(), 7);
    // The ID stays empty because item 3 was removed before any result came.
    EXPECT_EQ(Text(decoder.GetDeviceInfo().GetDeviceId()), L"");
    EXPECT_TRUE(decoder.GetPendingItems().empty());

    // Other dropped commands leave the queue alone.
    decoder.PushPendingItem(3);
    const Bytes other = Command(0x9F);
    decoder.CommandDropped(other.data(), static_cast<int>(other.size()));
    decoder.CommandDropped(setModel.data(), static_cast<int>(setModel.size()));  // no item 7 pending
    EXPECT_EQ(decoder.GetPendingItems(), (std::deque<int>{3}));
}

TEST_F(NewDecoderTest, AStreamOfMixedPacketsWithNoiseAndAPartialTail)
{
    // The status and the values packets are both type 0xEB; the noise bytes and the broken packet
    // give negative results and are dropped one byte at a time.
    const Bytes stream = Concat({
        {0x00, 0x13},                                         // noise
        RealTimeStatus(3, false, true, 50, 4, false, false),
        WithBadChecksum(ClockSetResult(0)),                   // skipped byte by byte
        RealTimeValues(false, 70, 97, 12),
        DeltaBlock(0xD3, 1, 95, {0x11}),
        BareReply(),
        {0xEB, 0x01, 0x00},                                   // incomplete: waits
    });
    // The tail waits with 0, so parsing stops there and the incomplete 0xEB does not appear in the
    // list.
    const std::vector<int> types = ParseStream(stream);
    EXPECT_EQ(types, (std::vector<int>{0xEB, 0xEB, 0xD3, 0xF0}));
    EXPECT_EQ(decoder.GetRealTimeValues().pulse, 70);
    // This is 95 plus the 1 from the first delta nibble.
    EXPECT_EQ(decoder.GetStoredBlocks().GetSpO2Samples()[1], 96);
}

TEST_F(NewDecoderTest, CopiesKeepTheirRecords)
{
    Parse(RealTimeValues(false, 70, 97, 12));
    // The original parses a new reading after the copy is taken; the copy must keep pulse 70, so
    // copies do not share their records.
    const ReadSpO2PackInfoNew copy = decoder;
    Parse(RealTimeValues(false, 80, 96, 12));
    EXPECT_EQ(copy.GetRealTimeValues().pulse, 70);
    EXPECT_EQ(decoder.GetRealTimeValues().pulse, 80);
}
