// The ".step" file: the five-minute step and calorie values of one wrist-device record, which
// SpO2 writes into the Data folder of its step folder and the chart viewer reads. This is
// the one definition of its layout.
//
// Little-endian, no padding:
//   offset 0   six int32: year, month, day, hour, minute, second of the record's first minute
//   offset 24  int32 n, the record's value count
//   offset 28  n int32 values, one per five-minute interval: steps in the low 16 bits,
//              calories in the high 16 bits (both unsigned)
// Name: "%04d%02d%02d%02d%02d00_%04d%02d%02d%02d%02d%02d.step", the record's start minute
// (seconds always "00") and then the moment of saving, so the names of one day begin with
// its "%Y%m%d" and sort by start, then by saving time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace StepFile {

constexpr int64_t HeaderBytes = 28;
constexpr int64_t ValueBytes = 4;

// The most values a step file is read with. The device counts a record's values in two
// seven-bit groups, at most 16,383 (a little under 57 days of five-minute intervals), and SpO2
// writes only the values that arrived under that count; sixty days is a small margin above.
// A count beyond it is no record: it is refused before a value is read, whatever length the
// file has (a sparse file claims any).
constexpr int32_t MostValues = 60 * 24 * 12;
constexpr bool IsBeyondMostValues(int64_t count)
{
    return count > MostValues;
}

struct DateTime {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

struct Header {
    DateTime start;
    int32_t count = 0;
};

// The 28 header bytes.
std::string EncodeHeader(const Header& header);
// A whole file: the header as given, then every value.
std::string Encode(const Header& header, const std::vector<int32_t>& values);
// The header from the first 28 bytes; false when there are fewer.
bool DecodeHeader(std::string_view bytes, Header& header);
// One little-endian int32.
int32_t DecodeValue(const unsigned char* bytes);

// How many whole values a file of that length holds after its header (0 for a shorter file).
int64_t ValuesInLength(int64_t fileLength);

inline uint16_t Steps(int32_t value)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
}
inline uint16_t Calories(int32_t value)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(value) >> 16);
}

// The file name of a record started at `start` and saved at `saved`.
std::string FileName(const DateTime& start, const DateTime& saved);

} // namespace StepFile
