/*
 * Checks the recorder protocol's pure functions against fixed bytes: the 7-bit sum and its check,
 * packing 8-bit data into 7-bit report bytes, sample scaling, version-text gates, every command
 * builder, rename length limits, and firmware image description, headers and blocks. Payload turns
 * a built report into the list of bytes a case names, so each case states only the bytes after
 * report byte 0 up to the last non-zero one. Every check calls the functions directly, with no
 * device or link involved.
 */
#include "ecg/device/RecorderProtocol.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// The report's bytes from 1 up to the last non-zero one.
std::vector<int> Payload(const Report& report)
{
    size_t end = report.size();
    // Trailing zeros look the same as padding, so a command whose last argument is 0 (the "all"
    // counts and deletes) shows only its code byte; byte 0 is skipped because each case checks it
    // separately.
    while (end > 1 && report[end - 1] == 0) {
        --end;
    }
    // end never drops below 1, so an all-zero report gives an empty vector rather than a reversed
    // range.
    return std::vector<int>(report.begin() + 1, report.begin() + static_cast<long>(end));
}

TEST(RecorderProtocol, Sum7AndItsCheck)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint8_t sum;
    };
    // Each sum is the byte total masked to seven bits: 0x90+0x03=0x93 gives 0x13, 0xFF+0x01=0x100
    // gives 0, three 0x80 make 0x180 and so 0, and 0x7F+0x7F=0xFE gives 0x7E; the empty input sums
    // to 0.
    const Case cases[] = {
        {{}, 0}, {{0x90, 0x03}, 0x13}, {{0xFF, 0x01}, 0x00}, {{0x80, 0x80, 0x80}, 0x00}, {{0x7F, 0x7F}, 0x7E},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sum7(c.bytes.data(), c.bytes.size()), c.sum);
        std::vector<uint8_t> summed = c.bytes;
        summed.push_back(c.sum);
        EXPECT_TRUE(CheckSum7(summed.data(), summed.size()));
        // Adding one and masking keeps the wrong sum within seven bits, so the check must fail on
        // the value itself, not on a high bit: for 0x7E it becomes 0x7F.
        summed.back() = static_cast<uint8_t>((c.sum + 1) & 0x7F);
        EXPECT_FALSE(CheckSum7(summed.data(), summed.size()));
    }
    // An empty buffer has no sum byte to compare, and the check is expected to refuse it rather
    // than pass it.
    EXPECT_FALSE(CheckSum7(nullptr, 0));
}

TEST(RecorderProtocol, SevenBitBlocksRoundTrip)
{
    // Values 120 to 172 cross 0x80, so the packing must move set top bits out of the data bytes.
    std::vector<uint8_t> data(53);
    std::iota(data.begin(), data.end(), uint8_t{120});
    uint8_t report[65] = {};
    Encode7Bit(data, report, 3, 11);
    // 53 data bytes plus one high-bit byte for each seven (eight) make 61 bytes, so the loop
    // expects every byte from 3 to 63 to stay below 0x80.
    for (size_t i = 3; i < 64; ++i) {
        EXPECT_LT(report[i], 0x80) << i;
    }
    EXPECT_EQ(Decode7Bit(report, 3, 11, 53), data);
    // Byte 7 of the data is the first of group 1: its bit 7 is bit 0 of the second high-bit byte.
    const uint8_t two[2] = {0x81, 0x00};
    uint8_t out[65] = {};
    Encode7Bit(two, out, 2, 8);
    // 0x81 keeps its low seven bits, 0x01, at the start position, and its top bit shows up as bit
    // 0 of byte 8.
    EXPECT_EQ(out[2], 0x01);
    EXPECT_EQ(out[8], 0x01);
}

TEST(RecorderProtocol, SamplesAreScaledAroundTheirMiddle)
{
    // A sample is taken as its offset from 16384, divided by 20 and moved to centre on 2048, then
    // truncated: 16404 is 20 above the middle, one step, so 2049.
    EXPECT_EQ(ConvertSample(16384), 2048);
    EXPECT_EQ(ConvertSample(0), 1228);     // -819.2 + 2048
    EXPECT_EQ(ConvertSample(65535), 4505); // 2457.55 + 2048
    EXPECT_EQ(ConvertSample(16404), 2049);
    EXPECT_EQ(ConvertSample(16383), 2047); // 2047.95 truncated
}

TEST(RecorderProtocol, VersionTextsCompareAsTexts)
{
    struct Case {
        std::wstring version;
        const wchar_t* gate;
        bool atLeast;
    };
    // WiredVersionText(1, 4, 0) must be at least "V1.40" and BleVersionText(1, 2, 0) at least
    // "1.20", so each gate has to be written in its own recorder's form; the empty version is
    // below every gate.
    const Case cases[] = {
        {WiredVersionText(1, 4, 0), L"V1.40", true},  {WiredVersionText(1, 0, 0), L"V1.40", false},
        {WiredVersionText(1, 10, 0), L"V1.40", false}, // "V1.100" sorts below "V1.40"
        {WiredVersionText(0, 9, 8), L"V0.98", true},  {WiredVersionText(0, 9, 7), L"V0.98", false},
        {BleVersionText(1, 2, 0), L"1.20", true},     {BleVersionText(1, 1, 9), L"1.20", false},
        {L"", L"V1.00", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VersionAtLeast(c.version, c.gate), c.atLeast) << std::string(c.version.begin(), c.version.end());
    }
    // Heart-rate limits need "V1.40" on a wired recorder and "1.20" on a Bluetooth LE one, and the
    // device name decides which gate applies.
    CDevicePageState wired;
    wired.m_strFirmwareVersion = L"V1.40";
    EXPECT_TRUE(HasHeartRateLimits(wired));
    wired.m_strFirmwareVersion = L"V1.00";
    EXPECT_FALSE(HasHeartRateLimits(wired));
    CDevicePageState ble;
    ble.m_szDeviceName = "HX37BLE";
    ble.m_strFirmwareVersion = L"1.19";
    EXPECT_FALSE(HasHeartRateLimits(ble));
    ble.m_strFirmwareVersion = L"1.20";
    EXPECT_TRUE(HasHeartRateLimits(ble));
    // The name test is case-sensitive: one lower-case letter is enough for the recorder not to
    // count as Bluetooth LE.
    ble.m_szDeviceName = "HX37BLe";
    EXPECT_FALSE(IsBleRecorder(ble));
}

TEST(RecorderProtocol, EveryCommandRowHasItsBytes)
{
    // Tachycardia 300 exceeds 127, so it needs two 7-bit bytes: 300 is 2*128+44, sent as 0x02 then
    // 0x2C.
    CDevicePageState settings;
    settings.m_nLanguageCode = 3;
    settings.m_bUserMode = 1;
    settings.m_bAntiAlias = 1;
    settings.m_nReservedSetting = 1;
    settings.m_nSampleTime = 2;
    settings.m_bBeatSound = 0;
    settings.m_nDisplayMode = 1;
    settings.m_nBradycardia = 40;
    settings.m_nTachycardia = 300;
    // The wired clock sends the year as two 7-bit bytes (2024 is 15*128+104), the BLE clock and
    // the challenge send it as 24, and the challenge keeps only 300 % 128 = 44 of the seventh
    // field.
    const ReportTime time{2024, 3, 5, 14, 7, 9, 300, 2};
    struct Case {
        const char* name;
        Report report;
        std::vector<int> payload;
    };
    // Byte order differs by command: record numbers and deletes go low seven bits first (300 as
    // 44, 2; 1000 as 104, 7), while the wired clock and the settings' tachycardia go high first.
    // Most BLE commands end in the Sum7 of their payload, e.g. the count's 0x90+0x03 masked to
    // 0x13.
    const Case cases[] = {
        {"close", BuildCloseLink(), {0x80}},
        {"information", BuildInfoRequest(), {0x81, 0x01}},
        {"versions", BuildBleVersionRequest(), {0x82, 0x02}},
        {"wired clock", BuildWiredClock(time), {0x82, 2024 >> 7, 2024 & 0x7F, 3, 5, 14, 7, 9}},
        {"BLE clock", BuildBleClock(time), {0x83, 24, 3, 5, 14, 7, 9, 0, 0, (0x83 + 24 + 3 + 5 + 14 + 7 + 9) & 0x7F}},
        {"wired settings read", BuildWiredSettingsRead(), {0x83}},
        {"wired settings, settings command", BuildWiredSettingsWrite(settings, false, false),
         {0x83, 1, 3, 1, 1, 1, 2, 1, 0, 1, 0, 40, 0x02, 0x2C}},
        {"BLE settings read", BuildBleSettingsRead(), {0x84, 0x04}},
        {"BLE settings", BuildBleSettingsWrite(settings, true),
         {0x85, 3, 1, 1, 1, 2, 1, 0x55, 1, 0, 40, 0x02, 0x2C,
          (0x85 + 3 + 1 + 1 + 1 + 2 + 1 + 0x55 + 1 + 0 + 40 + 0x02 + 0x2C) & 0x7F}},
        {"wired count, all", BuildWiredRecordCount(0), {0x90}},
        {"wired count, not uploaded", BuildWiredRecordCount(1), {0x90, 1}},
        {"BLE count", BuildBleRecordCount(), {0x90, 0x03, 0x13}},
        {"first BLE header, all", BuildBleHeaderRequest(true, 0), {0x95, 3, (0x95 + 3) & 0x7F}},
        {"first BLE header, not uploaded", BuildBleHeaderRequest(true, 1), {0x95, 4, (0x95 + 4) & 0x7F}},
        {"next BLE header", BuildBleHeaderRequest(false, 1), {0x95, 1, (0x95 + 1) & 0x7F}},
        {"stream start", BuildBleStream(kBleStreamStart), {0x96, 0, 0x16}},
        {"stream continue", BuildBleStream(kBleStreamContinue), {0x96, 1, 0x17}},
        {"stream keep", BuildBleStream(kBleStreamKeep), {0x96, 0x7E, (0x96 + 0x7E) & 0x7F}},
        {"stream delete", BuildBleStream(kBleStreamDelete), {0x96, 0x7F, (0x96 + 0x7F) & 0x7F}},
        {"record 300", BuildWiredRecordRequest(300), {0xA0, 300 & 0x7F, 300 >> 7}},
        {"stop upload", BuildStopUpload(), {0xA0, 0x7F, 0x7F}},
        {"delete one", BuildDeleteOne(1000), {0xB0, 2, 1000 & 0x7F, 1000 >> 7}},
        {"delete all", BuildDeleteAll(0), {0xB0}},
        {"delete all not uploaded", BuildDeleteAll(1), {0xB0, 3}},
        {"upgrade entry", BuildBleUpgradeEntry(), {0xB8, 0x38}},
        {"challenge", BuildTimeChallenge(time), {0xBF, 24, 3, 5, 14, 7, 9, 300 % 128, 2,
                                                 (0xBF + 24 + 3 + 5 + 14 + 7 + 9 + 44 + 2) & 0x7F}},
        {"acknowledgement", BuildAck(), {0xFE}},
    };
    for (const Case& c : cases) {
        // Every builder must leave byte 0 zero, because the payload is read from byte 1 on.
        EXPECT_EQ(c.report[0], 0) << c.name;
        EXPECT_EQ(Payload(c.report), c.payload) << c.name;
    }
    // The connect sequence's wired settings carry their sum in byte 63.
    const Report summed = BuildWiredSettingsWrite(settings, false, true);
    // The sum covers bytes 1 to 62, and byte 64, the last, stays zero.
    EXPECT_EQ(summed[63], Sum7(&summed[1], 62));
    EXPECT_EQ(summed[64], 0);
}

TEST(RecorderProtocol, RenameNamesUpTo61BytesFit)
{
    const auto wired = BuildWiredRename("HX370012");
    ASSERT_TRUE(wired);
    // Wired rename: code, a 1, the name length, then the name. BLE rename: code, length, name,
    // then the Sum7 over those ten bytes.
    EXPECT_EQ(Payload(*wired), (std::vector<int>{0x84, 1, 8, 'H', 'X', '3', '7', '0', '0', '1', '2'}));
    const auto ble = BuildBleRename("HX370012");
    ASSERT_TRUE(ble);
    EXPECT_EQ(Payload(*ble), (std::vector<int>{0xB3, 8, 'H', 'X', '3', '7', '0', '0', '1', '2', Sum7(&(*ble)[1], 10)}));

    // 61 is the most that fits: the wired form's three leading bytes put the name at 4 to 64, and
    // the BLE form's two put it at 3 to 63 with its sum in 64. One byte more is refused by both.
    const std::string longest(61, 'n');
    const auto wiredLongest = BuildWiredRename(longest);
    ASSERT_TRUE(wiredLongest);
    EXPECT_EQ((*wiredLongest)[64], 'n');
    const auto bleLongest = BuildBleRename(longest);
    ASSERT_TRUE(bleLongest);
    EXPECT_EQ((*bleLongest)[64], Sum7(&(*bleLongest)[1], 63));
    EXPECT_FALSE(BuildWiredRename(longest + "n"));
    EXPECT_FALSE(BuildBleRename(longest + "n"));
}

TEST(RecorderProtocol, FirmwareImagesAreDescribedByTheirPath)
{
    struct Case {
        std::wstring path;
        int version;
        FirmwareKind kind;
    };
    // The version is the number after the name's leading letters, read up to the first non-digit
    // (FW1x0 gives 1) with its sign (FW-12 gives -12). The kind needs the lower-case extension
    // exactly, so .BIN is Other, and a name without digits gives 0.
    const Case cases[] = {
        {L"/fw/FW100.bin", 100, FirmwareKind::Bin}, {L"/fw/ABC123.res", 123, FirmwareKind::Res},
        {L"/fw/FW1x0.bin", 1, FirmwareKind::Bin},   {L"/fw/FW-12.bin", -12, FirmwareKind::Bin},
        {L"/fw/FW100.BIN", 100, FirmwareKind::Other}, {L"a.b", 0, FirmwareKind::Other},
    };
    for (const Case& c : cases) {
        const FirmwareImage image = DescribeFirmwareImage(c.path, 10);
        EXPECT_EQ(image.version, c.version);
        EXPECT_EQ(image.kind, c.kind);
    }
}

TEST(RecorderProtocol, FirmwareHeadersOfFw100)
{
    const FirmwareImage image = DescribeFirmwareImage(L"/fw/FW100.bin", 1000);
    const auto wired = BuildWiredFirmwareHeader(image, false);
    ASSERT_TRUE(wired);
    // Length 1000 is 7*128+104, so the wired header carries it high group first as 0, 0, 7, 0x68,
    // after 1, 0, 0 for version 100. Its second byte is 0 for a plain .bin and 1 for a forced
    // .res, which also gains a trailing 1.
    EXPECT_EQ(Payload(*wired), (std::vector<int>{0xFC, 0, 1, 0, 0, 0, 0, 7, 0x68}));
    const auto forced = BuildWiredFirmwareHeader(DescribeFirmwareImage(L"/fw/FW100.res", 1000), true);
    EXPECT_EQ(Payload(*forced), (std::vector<int>{0xFC, 1, 1, 0, 0, 0, 0, 7, 0x68, 1}));

    const auto ble = BuildBleFirmwareHeader(image, false);
    ASSERT_TRUE(ble);
    // The BLE header carries the length low group first (0x68, 7, 0) and ends in the Sum7 of its
    // eight bytes.
    EXPECT_EQ(Payload(*ble), (std::vector<int>{0xB4, 0, 0, 0, 1, 0x68, 7, 0, Sum7(&(*ble)[1], 8)}));
    struct Kind {
        const wchar_t* path;
        bool force;
        int byte2;
    };
    // Byte 2 of the BLE header encodes kind and force together: .bin gives 0, or 3 when forced;
    // .res gives 2, or 4 when forced; any other kind gives 0 even when forced.
    const Kind kinds[] = {{L"F100.bin", false, 0}, {L"F100.bin", true, 3}, {L"F100.res", false, 2},
                          {L"F100.res", true, 4},  {L"F100.hex", true, 0}};
    for (const Kind& k : kinds) {
        EXPECT_EQ((*BuildBleFirmwareHeader(DescribeFirmwareImage(k.path, 1000), k.force))[2], k.byte2) << k.force;
    }
    // The block count is the length over the per-block payload, rounded up: 1000/53 gives 19 on
    // the wired link and 1000/42 gives 24 on Bluetooth LE.
    EXPECT_EQ(FirmwareBlockCount(1000, false), 19);
    EXPECT_EQ(FirmwareBlockCount(1000, true), 24);
}

TEST(RecorderProtocol, ImagesTheHeaderCannotCarryAreRefused)
{
    struct Case {
        long long length;
        int version;
        bool ble;
        bool fits;
    };
    // Three 7-bit length groups hold at most 21 bits and four hold 28, so 1<<21 is refused only on
    // Bluetooth LE and 1<<28 only on the wired link. A negative version or an empty image is
    // refused on either, while version 0 (BLE) and 999 (wired) pass.
    const Case cases[] = {
        {(1 << 21) - 1, 100, true, true},  {1 << 21, 100, true, false},      {1 << 21, 100, false, true},
        {(1LL << 28) - 1, 1, false, true}, {1LL << 28, 1, false, false},     {1000, -1, false, false},
        {1000, -12, true, false},          {1000, 0, true, true},            {0, 100, false, false},
        {1000, 999, false, true},
    };
    for (const Case& c : cases) {
        FirmwareImage image;
        image.length = c.length;
        image.version = c.version;
        image.kind = FirmwareKind::Bin;
        EXPECT_EQ(FirmwareImageFits(image, c.ble), c.fits) << c.length << " " << c.version;
        // The builders refuse exactly what FirmwareImageFits refuses, by returning an empty
        // optional.
        EXPECT_EQ((c.ble ? BuildBleFirmwareHeader(image, false) : BuildWiredFirmwareHeader(image, false)).has_value(),
                  c.fits);
    }
}

TEST(RecorderProtocol, FirmwareBlocksCarryTheImageSevenBitsAtATime)
{
    std::vector<uint8_t> image(1000);
    for (size_t i = 0; i < image.size(); ++i) {
        // i*37+11 runs through all byte values, so the blocks carry bytes with the top bit set.
        image[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    // Wired: 19 blocks of 53, the last with 46 bytes and 7 zeros.
    const std::span<const uint8_t> last(image.data() + 18 * 53, 46);
    const Report wired = BuildWiredFirmwareBlock(18, last);
    EXPECT_EQ(wired[1], 0xFB);
    EXPECT_EQ(wired[2], 18);
    std::vector<uint8_t> expected(last.begin(), last.end());
    expected.resize(53, 0);
    EXPECT_EQ(Decode7Bit(wired.data(), 3, 11, 53), expected);
    unsigned sum = 0;
    // The wired block sum starts at byte 2, the block number, and leaves out the 0xFB code byte,
    // unlike the BLE block's Sum7 over bytes 1 to 49.
    for (size_t i = 2; i <= 63; ++i) {
        sum += wired[i] & 0x7F;
    }
    EXPECT_EQ(wired[64], sum & 0x7F);
    // Block numbers above 127 wrap to seven bits: 200 is sent as 72.
    EXPECT_EQ(BuildWiredFirmwareBlock(200, last)[2], 200 & 0x7F);

    // Bluetooth LE: 24 blocks of 42, the last with 34 bytes.
    const std::span<const uint8_t> bleLast(image.data() + 23 * 42, 34);
    const Report ble = BuildBleFirmwareBlock(bleLast);
    EXPECT_EQ(ble[1], 0xB5);
    std::vector<uint8_t> bleExpected(bleLast.begin(), bleLast.end());
    bleExpected.resize(42, 0);
    // 42 data bytes plus six high-bit bytes fill bytes 2 to 49, so the sum lands in 50 and 51
    // stays zero.
    EXPECT_EQ(Decode7Bit(ble.data(), 2, 8, 42), bleExpected);
    EXPECT_EQ(ble[50], Sum7(&ble[1], 49));
    EXPECT_EQ(ble[51], 0);
}

} // namespace
