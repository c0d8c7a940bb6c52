// The recorder's reports: the 65-byte frame, the 7-bit encodings and sums, the sample
// conversion, version texts, and one builder per command the page sends.
#pragma once

#include "ecg/device/DevicePageState.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr size_t kReportSize = 65;
// Byte 0 is the report number (0), byte 1 the code, 2..64 the payload.
using Report = std::array<uint8_t, kReportSize>;

// The sum of the bytes modulo 128.
uint8_t Sum7(const uint8_t* bytes, size_t n);
// True when bytes[n - 1] is the Sum7 of the n - 1 bytes before it (false for n < 1).
bool CheckSum7(const uint8_t* bytes, size_t n);

// Decodes a block of 8-bit data sent as 7-bit bytes: `highBytes` high-bit bytes at
// `highOffset`, one per group of seven, then `count` low-bit bytes at `lowOffset`.
std::vector<uint8_t> Decode7Bit(const uint8_t* report, size_t highOffset, size_t lowOffset, size_t count);
// Encodes data into report[highOffset..] (one high-bit byte per group of seven) and
// report[lowOffset..] (the data bytes with bit 7 cleared).
void Encode7Bit(std::span<const uint8_t> data, uint8_t* report, size_t highOffset, size_t lowOffset);

// A recorder sample as stored: trunc((v - 16384) * 0.05 + 2048).
int16_t ConvertSample(uint16_t value);

// Version texts compare as wide texts, character by character.
bool VersionAtLeast(const std::wstring& version, const wchar_t* gate);
// The version texts of the two kinds.
std::wstring WiredVersionText(int major, int minor, int patch);  // "V%d.%d%d"
std::wstring BleVersionText(int major, int minor, int patch);    // "%d.%d%d"
// The recorder kind's gate for the challenge and the heart-rate limits: wired from "V1.40",
// Bluetooth LE from "1.20".
bool HasHeartRateLimits(const CDevicePageState& state);

// Local or UTC time broken down, as the clock and challenge reports take it.
struct ReportTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 0; // 0 = Sunday
};

// Command builders, one per row of the command table.
Report BuildCloseLink();                            // 0x80
Report BuildInfoRequest();                          // 0x81 0x01
Report BuildBleVersionRequest();                    // 0x82 0x02
Report BuildWiredClock(const ReportTime& local);    // 0x82
Report BuildBleClock(const ReportTime& local);      // 0x83 with sum
Report BuildWiredSettingsRead();                    // 0x83 0x00
// 0x83 0x01: the settings; FDA byte 0x55 when `fdaByte` is set; byte 63 the Sum7 of 1..62
// when `withSum` (the connect sequence), else 0 (the settings command).
Report BuildWiredSettingsWrite(const CDevicePageState& state, bool fdaByte, bool withSum);
Report BuildBleSettingsRead();                      // 0x84 0x04
Report BuildBleSettingsWrite(const CDevicePageState& state, bool fdaByte); // 0x85
Report BuildWiredRecordCount(int listFilter);       // 0x90
Report BuildBleRecordCount();                       // 0x90 0x03
Report BuildBleHeaderRequest(bool first, int listFilter); // 0x95
// 0x96: 0x00 start, 0x01 continue, 0x7E end and keep, 0x7F end and delete.
inline constexpr uint8_t kBleStreamStart = 0x00;
inline constexpr uint8_t kBleStreamContinue = 0x01;
inline constexpr uint8_t kBleStreamKeep = 0x7E;
inline constexpr uint8_t kBleStreamDelete = 0x7F;
Report BuildBleStream(uint8_t step);
Report BuildWiredRecordRequest(int number);         // 0xA0; 0x3FFF (0x7F 0x7F) stops
Report BuildStopUpload();                           // 0xA0 0x7F 0x7F
Report BuildDeleteOne(int number);                  // 0xB0 0x02
Report BuildDeleteAll(int listFilter);              // 0xB0 0x03 / 0x00
// The Bluetooth name in the ANSI code page; at most kMaxRenameBytes, else nothing.
inline constexpr size_t kMaxRenameBytes = 61;
std::optional<Report> BuildWiredRename(const std::string& name); // 0x84 0x01
std::optional<Report> BuildBleRename(const std::string& name);   // 0xB3
Report BuildBleUpgradeEntry();                      // 0xB8 0x38
Report BuildTimeChallenge(const ReportTime& utc);   // 0xBF
Report BuildAck();                                  // 0xFE

// Firmware images.
enum class FirmwareKind { Bin, Res, Other };
struct FirmwareImage {
    long long length = 0;
    int version = 0; // the three characters before the last four of the path, as atoi reads them
    FirmwareKind kind = FirmwareKind::Other;
};
// Version and kind from the path, with the given length.
FirmwareImage DescribeFirmwareImage(const std::wstring& path, long long length);
// False for images the header cannot describe: a negative version or one above 999, an empty
// image, 2 MiB or more for the Bluetooth LE recorder (21 length bits), 256 MiB or more for the
// wired one (28 bits).
bool FirmwareImageFits(const FirmwareImage& image, bool ble);
inline constexpr size_t kWiredBlockBytes = 53;
inline constexpr size_t kBleBlockBytes = 42;
// Nothing for images FirmwareImageFits refuses.
std::optional<Report> BuildWiredFirmwareHeader(const FirmwareImage& image, bool force); // 0xFC
std::optional<Report> BuildBleFirmwareHeader(const FirmwareImage& image, bool force);   // 0xB4
// One block; a shorter one is filled with zero bytes.
Report BuildWiredFirmwareBlock(int block, std::span<const uint8_t> bytes); // 0xFB
Report BuildBleFirmwareBlock(std::span<const uint8_t> bytes);              // 0xB5
// Blocks an image of that length takes (rounded up).
long long FirmwareBlockCount(long long length, bool ble);
