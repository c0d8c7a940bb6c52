/*
 * Builds and checks the recorder's 65-byte reports. Every builder starts from a zeroed report with
 * the code in byte 1 and fills its payload from there. Multi-byte numbers are split into 7-bit
 * bytes. Most Bluetooth LE reports end with a Sum7 over the code and the payload before it.
 * Firmware images are described from their path and length, checked against what the start report
 * can carry, and then sent as fixed-size blocks in the 7-bit encoding.
 */
#include "ecg/device/RecorderProtocol.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

Report Command(uint8_t code)
{
    // Value-initialised, so byte 0, the report number, and every unused payload byte are zero.
    Report report{};
    report[1] = code;
    return report;
}

uint8_t Low7(int value)
{
    // For example, 2024 gives Low7 104 and High7 15, since 15 * 128 + 104 = 2024; values of 16384
    // or more lose their upper bits.
    return static_cast<uint8_t>(value & 0x7F);
}

uint8_t High7(int value)
{
    return static_cast<uint8_t>((value >> 7) & 0x7F);
}

// A command with one byte after the code and its sum in byte 3.
Report SummedCommand(uint8_t code, uint8_t value)
{
    Report report = Command(code);
    // The sum covers bytes 1 and 2 only, the code and the value, and lands right after them in
    // byte 3.
    report[2] = value;
    report[3] = Sum7(&report[1], 2);
    return report;
}

// The twelve settings values, as both kinds send them.
void PutSettings(const CDevicePageState& state, bool fdaByte, uint8_t* at)
{
    at[0] = static_cast<uint8_t>(state.m_nLanguageCode);
    at[1] = static_cast<uint8_t>(state.m_bUserMode);
    at[2] = static_cast<uint8_t>(state.m_bAntiAlias);
    at[3] = static_cast<uint8_t>(state.m_nReservedSetting);
    at[4] = static_cast<uint8_t>(state.m_nSampleTime);
    // The beat-sound byte is the inverse of the flag: a state of 1 sends 0, and any other value
    // sends 1.
    at[5] = state.m_bBeatSound != 1 ? 1 : 0;
    at[6] = fdaByte ? 0x55 : 0;
    at[7] = static_cast<uint8_t>(state.m_nDisplayMode);
    // Each heart-rate limit goes high part first; for example, 300 becomes 2 then 44.
    at[8] = High7(state.m_nBradycardia);
    at[9] = Low7(state.m_nBradycardia);
    at[10] = High7(state.m_nTachycardia);
    at[11] = Low7(state.m_nTachycardia);
}

std::wstring VersionText(const wchar_t* format, int major, int minor, int patch)
{
    wchar_t text[64];
    // swprintf truncates to 63 characters plus the terminator, which the three-number formats stay
    // well within.
    std::swprintf(text, 64, format, major, minor, patch);
    return text;
}

} // namespace

uint8_t Sum7(const uint8_t* bytes, size_t n)
{
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i) {
        sum += bytes[i];
    }
    // For example, 0x83 and 0x01 add to 132, and 132 & 0x7F gives 4.
    return static_cast<uint8_t>(sum & 0x7F);
}

bool CheckSum7(const uint8_t* bytes, size_t n)
{
    // The last byte is compared against the sum of all bytes before it; for an empty range n is 0,
    // so the check fails rather than reading before the start.
    return n >= 1 && bytes[n - 1] == Sum7(bytes, n - 1);
}

std::vector<uint8_t> Decode7Bit(const uint8_t* report, size_t highOffset, size_t lowOffset, size_t count)
{
    std::vector<uint8_t> data(count);
    for (size_t k = 0; k < count; ++k) {
        // Each high byte carries bit 7 for a group of seven data bytes; for example, data byte 9
        // takes its bit 7 from the second high byte, bit 2.
        const uint8_t high = report[highOffset + k / 7];
        data[k] = static_cast<uint8_t>((report[lowOffset + k] & 0x7F) | (((high >> (k % 7)) & 1) << 7));
    }
    return data;
}

void Encode7Bit(std::span<const uint8_t> data, uint8_t* report, size_t highOffset, size_t lowOffset)
{
    // The high bytes are cleared first because the loop below only ORs bits into them; 53 data
    // bytes take 8 high bytes.
    for (size_t g = 0; g < (data.size() + 6) / 7; ++g) {
        report[highOffset + g] = 0;
    }
    for (size_t k = 0; k < data.size(); ++k) {
        report[highOffset + k / 7] |= static_cast<uint8_t>(((data[k] >> 7) & 1) << (k % 7));
        report[lowOffset + k] = data[k] & 0x7F;
    }
}

int16_t ConvertSample(uint16_t value)
{
    // For example, 16384 becomes 2048, 20000 gives 2228.8 and so 2228, and 0 gives 1228.8 and so
    // 1228.
    return static_cast<int16_t>(std::trunc((static_cast<double>(value) - 16384.0) * 0.05 + 2048.0));
}

bool VersionAtLeast(const std::wstring& version, const wchar_t* gate)
{
    // The texts are compared character by character, not by number; for example, "V1.40" against
    // the gate "V1.39" is at least, because '4' > '3'.
    return version.compare(gate) >= 0;
}

std::wstring WiredVersionText(int major, int minor, int patch)
{
    return VersionText(L"V%d.%d%d", major, minor, patch);
}

std::wstring BleVersionText(int major, int minor, int patch)
{
    return VersionText(L"%d.%d%d", major, minor, patch);
}

bool IsBleRecorder(const CDevicePageState& state)
{
    // The kind is chosen only by an exact match of the device name.
    return state.m_szDeviceName == "HX37BLE";
}

bool HasHeartRateLimits(const CDevicePageState& state)
{
    // Bluetooth LE texts carry no "V" prefix, so each kind has its own gate in its own format.
    return IsBleRecorder(state) ? VersionAtLeast(state.m_strFirmwareVersion, L"1.20")
                                : VersionAtLeast(state.m_strFirmwareVersion, L"V1.40");
}

Report BuildCloseLink()
{
    return Command(0x80);
}

Report BuildInfoRequest()
{
    Report report = Command(0x81);
    report[2] = 0x01;
    return report;
}

Report BuildBleVersionRequest()
{
    Report report = Command(0x82);
    report[2] = 0x02;
    return report;
}

Report BuildWiredClock(const ReportTime& local)
{
    Report report = Command(0x82);
    // The year goes high part first, unlike the record number in BuildWiredRecordRequest.
    report[2] = High7(local.year);
    report[3] = Low7(local.year);
    report[4] = Low7(local.month);
    report[5] = Low7(local.day);
    report[6] = Low7(local.hour);
    report[7] = Low7(local.minute);
    report[8] = Low7(local.second);
    return report;
}

Report BuildBleClock(const ReportTime& local)
{
    Report report = Command(0x83);
    // The year is sent as an offset from 2000 in a single byte, with no 7-bit mask.
    report[2] = static_cast<uint8_t>(local.year - 2000);
    report[3] = static_cast<uint8_t>(local.month);
    report[4] = static_cast<uint8_t>(local.day);
    report[5] = static_cast<uint8_t>(local.hour);
    report[6] = static_cast<uint8_t>(local.minute);
    report[7] = static_cast<uint8_t>(local.second);
    // The sum covers bytes 1..9, the code, six clock bytes and two zero bytes, and goes in byte
    // 10.
    report[10] = Sum7(&report[1], 9);
    return report;
}

Report BuildWiredSettingsRead()
{
    return Command(0x83);
}

Report BuildWiredSettingsWrite(const CDevicePageState& state, bool fdaByte, bool withSum)
{
    Report report = Command(0x83);
    report[2] = 1;
    // The twelve settings occupy bytes 3..14; without withSum, byte 63 stays zero.
    PutSettings(state, fdaByte, &report[3]);
    if (withSum) {
        report[63] = Sum7(&report[1], 62);
    }
    return report;
}

Report BuildBleSettingsRead()
{
    Report report = Command(0x84);
    report[2] = 0x04;
    return report;
}

Report BuildBleSettingsWrite(const CDevicePageState& state, bool fdaByte)
{
    Report report = Command(0x85);
    // Here the settings start at byte 2, so they occupy 2..13 and the sum over 1..13 lands in byte
    // 14.
    PutSettings(state, fdaByte, &report[2]);
    report[14] = Sum7(&report[1], 13);
    return report;
}

Report BuildWiredRecordCount(int listFilter)
{
    Report report = Command(0x90);
    report[2] = static_cast<uint8_t>(listFilter);
    return report;
}

Report BuildBleRecordCount()
{
    return SummedCommand(0x90, 0x03);
}

Report BuildBleHeaderRequest(bool first, int listFilter)
{
    // The first request sends the list filter plus 3; every later one sends 0x01.
    return SummedCommand(0x95, first ? static_cast<uint8_t>(listFilter + 3) : 0x01);
}

Report BuildBleStream(uint8_t step)
{
    return SummedCommand(0x96, step);
}

Report BuildWiredRecordRequest(int number)
{
    Report report = Command(0xA0);
    report[2] = Low7(number);
    // The record number goes low part first; 0x3FFF splits into 0x7F 0x7F, which BuildStopUpload
    // uses as its stop marker.
    report[3] = High7(number);
    return report;
}

Report BuildStopUpload()
{
    return BuildWiredRecordRequest(0x3FFF);
}

Report BuildDeleteOne(int number)
{
    Report report = Command(0xB0);
    report[2] = 0x02;
    report[3] = Low7(number);
    report[4] = High7(number);
    return report;
}

Report BuildDeleteAll(int listFilter)
{
    Report report = Command(0xB0);
    // Only filter 1 selects 0x03; any other filter value sends 0x00.
    report[2] = listFilter == 1 ? 0x03 : 0x00;
    return report;
}

std::optional<Report> BuildWiredRename(const std::string& name)
{
    // The limit keeps the name inside the frame: the wired report puts 61 bytes at 4..64, and the
    // Bluetooth LE one puts them at 3..63 with its sum in 64.
    if (name.size() > kMaxRenameBytes) {
        return std::nullopt;
    }
    Report report = Command(0x84);
    report[2] = 0x01;
    report[3] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), report.begin() + 4);
    return report;
}

std::optional<Report> BuildBleRename(const std::string& name)
{
    if (name.size() > kMaxRenameBytes) {
        return std::nullopt;
    }
    Report report = Command(0xB3);
    report[2] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), report.begin() + 3);
    // For example, a 5-byte name fills bytes 3..7, and its sum over bytes 1..7 (code, length and
    // name) goes in byte 8.
    report[3 + name.size()] = Sum7(&report[1], 2 + name.size());
    return report;
}

Report BuildBleUpgradeEntry()
{
    Report report = Command(0xB8);
    report[2] = 0x38;
    return report;
}

Report BuildTimeChallenge(const ReportTime& utc)
{
    Report report = Command(0xBF);
    // The year and the millisecond are reduced modulo 128 first; for example, 2130 sends 2 and 999
    // milliseconds sends 103.
    report[2] = Low7((utc.year - 2000) % 128);
    report[3] = Low7(utc.month);
    report[4] = Low7(utc.day);
    report[5] = Low7(utc.hour);
    report[6] = Low7(utc.minute);
    report[7] = Low7(utc.second);
    report[8] = Low7(utc.millisecond % 128);
    report[9] = Low7(utc.weekday);
    report[10] = Sum7(&report[1], 9);
    return report;
}

Report BuildAck()
{
    return Command(0xFE);
}

FirmwareImage DescribeFirmwareImage(const std::wstring& path, long long length)
{
    FirmwareImage image;
    image.length = length;
    if (path.size() >= 7) {
        // atoi of the three characters: blanks, a sign, then digits.
        const std::wstring digits = path.substr(path.size() - 7, 3);
        size_t i = 0;
        while (i < digits.size() && (digits[i] == L' ' || (digits[i] >= L'\t' && digits[i] <= L'\r'))) {
            ++i;
        }
        bool negative = false;
        if (i < digits.size() && (digits[i] == L'-' || digits[i] == L'+')) {
            negative = digits[i] == L'-';
            ++i;
        }
        int value = 0;
        for (; i < digits.size() && digits[i] >= L'0' && digits[i] <= L'9'; ++i) {
            value = value * 10 + (digits[i] - L'0');
        }
        // Reading stops at the first character that is not a digit, so "1a2" gives 1 and "abc"
        // gives 0.
        image.version = negative ? -value : value;
    }
    if (path.size() >= 3) {
        const std::wstring kind = path.substr(path.size() - 3);
        // The last three characters set the kind and are case-sensitive, so "BIN" counts as Other.
        image.kind = kind == L"bin" ? FirmwareKind::Bin : kind == L"res" ? FirmwareKind::Res : FirmwareKind::Other;
    }
    return image;
}

bool FirmwareImageFits(const FirmwareImage& image, bool ble)
{
    // 2^21 and 2^28 match the three and four 7-bit length bytes the two headers carry.
    const long long limit = ble ? (1LL << 21) : (1LL << 28);
    return image.version >= 0 && image.version <= 999 && image.length > 0 && image.length < limit;
}

std::optional<Report> BuildWiredFirmwareHeader(const FirmwareImage& image, bool force)
{
    if (!FirmwareImageFits(image, false)) {
        return std::nullopt;
    }
    const long long length = image.length;
    Report report = Command(0xFC);
    report[2] = force ? 1 : 0;
    // The version goes as three decimal digits, hundreds first; for example, 123 sends 1, 2 and 3.
    report[3] = static_cast<uint8_t>(image.version / 100);
    report[4] = static_cast<uint8_t>(image.version % 100 / 10);
    report[5] = static_cast<uint8_t>(image.version % 10);
    // The length goes as four 7-bit bytes, high part first; for example, 1000 sends 0, 0, 7 and
    // 104.
    report[6] = static_cast<uint8_t>((length >> 21) & 0x7F);
    report[7] = static_cast<uint8_t>((length >> 14) & 0x7F);
    report[8] = static_cast<uint8_t>((length >> 7) & 0x7F);
    report[9] = static_cast<uint8_t>(length & 0x7F);
    report[10] = image.kind == FirmwareKind::Res ? 1 : 0;
    return report;
}

std::optional<Report> BuildBleFirmwareHeader(const FirmwareImage& image, bool force)
{
    if (!FirmwareImageFits(image, true)) {
        return std::nullopt;
    }
    const long long length = image.length;
    Report report = Command(0xB4);
    switch (image.kind) {
    case FirmwareKind::Bin:
        report[2] = force ? 3 : 0;
        break;
    case FirmwareKind::Res:
        report[2] = force ? 4 : 2;
        break;
    case FirmwareKind::Other:
        report[2] = 0;
        break;
    }
    // The Bluetooth LE header reverses both orders: the version digits go units first, and the
    // length goes low part first in three bytes.
    report[3] = static_cast<uint8_t>(image.version % 10);
    report[4] = static_cast<uint8_t>(image.version % 100 / 10);
    report[5] = static_cast<uint8_t>(image.version / 100);
    report[6] = static_cast<uint8_t>(length & 0x7F);
    report[7] = static_cast<uint8_t>((length >> 7) & 0x7F);
    report[8] = static_cast<uint8_t>((length >> 14) & 0x7F);
    report[9] = Sum7(&report[1], 8);
    return report;
}

Report BuildWiredFirmwareBlock(int block, std::span<const uint8_t> bytes)
{
    std::array<uint8_t, kWiredBlockBytes> data{};
    // Input longer than a block is cut to the block size, and shorter input is padded with zeros.
    std::copy_n(bytes.begin(), std::min(bytes.size(), data.size()), data.begin());
    Report report = Command(0xFB);
    report[2] = Low7(block);
    // 53 data bytes take 8 high bytes at 3..10 and the low bytes at 11..63.
    Encode7Bit(data, report.data(), 3, 11);
    unsigned sum = 0;
    // The sum here covers bytes 2..63 and leaves out the code, unlike Sum7 over byte 1 onward, and
    // lands in the last byte, 64.
    for (size_t i = 2; i <= 63; ++i) {
        sum += report[i] & 0x7F;
    }
    report[64] = static_cast<uint8_t>(sum & 0x7F);
    return report;
}

Report BuildBleFirmwareBlock(std::span<const uint8_t> bytes)
{
    std::array<uint8_t, kBleBlockBytes> data{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), data.size()), data.begin());
    Report report = Command(0xB5);
    // 42 data bytes take 6 high bytes at 2..7 and the low bytes at 8..49, with the sum over 1..49
    // in byte 50.
    Encode7Bit(data, report.data(), 2, 8);
    report[50] = Sum7(&report[1], 49);
    return report;
}

long long FirmwareBlockCount(long long length, bool ble)
{
    const long long size = ble ? static_cast<long long>(kBleBlockBytes) : static_cast<long long>(kWiredBlockBytes);
    // The count rounds up; for example, a 100-byte wired image takes (100 + 52) / 53 = 2 blocks,
    // and a zero or negative length takes 0.
    return length <= 0 ? 0 : (length + size - 1) / size;
}
