/*
 * Builds and parses the step file: a 28-byte header of seven little-endian int32 fields, then
 * four-byte little-endian values, plus the file's name. Encode begins with EncodeHeader, so a
 * whole file and a lone header share one field order, and DecodeHeader reads the same seven fields
 * back in that order. ValuesInLength tells a reader how many whole values follow the header.
 */
#include "common/files/StepFile.h"

#include <cstdio>

namespace StepFile {
namespace {

void PutValue(std::string& out, int32_t value)
{
    // Shifting the unsigned bits keeps negative values well defined, low byte first: -1 gives FF
    // FF FF FF, and 0x01020304 gives 04 03 02 01.
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((bits >> shift) & 0xFFu));
    }
}

} // namespace

std::string EncodeHeader(const Header& header)
{
    std::string out;
    out.reserve(static_cast<size_t>(HeaderBytes));
    // This order fixes the offsets: year at 0, second at 20, count at 24, and 7 × 4 = 28 =
    // HeaderBytes.
    for (int32_t field : {header.start.year, header.start.month, header.start.day, header.start.hour,
                          header.start.minute, header.start.second, header.count}) {
        PutValue(out, field);
    }
    return out;
}

std::string Encode(const Header& header, const std::vector<int32_t>& values)
{
    std::string out = EncodeHeader(header);
    out.reserve(out.size() + values.size() * static_cast<size_t>(ValueBytes));
    for (int32_t value : values) {
        PutValue(out, value);
    }
    return out;
}

int32_t DecodeValue(const unsigned char* bytes)
{
    // Each byte is widened to uint32 before its shift, so byte 3 shifted by 24 cannot overflow
    // int; bytes 01 00 00 80 give 0x80000001. The caller must supply four readable bytes.
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

bool DecodeHeader(std::string_view bytes, Header& header)
{
    if (static_cast<int64_t>(bytes.size()) < HeaderBytes) {
        return false;
    }
    int32_t fields[7];
    for (int i = 0; i < 7; ++i) {
        fields[i] = DecodeValue(reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i);
    }
    header.start = {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    header.count = fields[6];
    return true;
}

int64_t ValuesInLength(int64_t fileLength)
{
    // A trailing partial value is dropped: length 35 gives (35 - 28) / 4 = 1, and any length up to
    // 28 gives 0.
    return fileLength <= HeaderBytes ? 0 : (fileLength - HeaderBytes) / ValueBytes;
}

std::string FileName(const DateTime& start, const DateTime& saved)
{
    // Room for any int32 in every field, so an odd date never cuts the name.
    char name[160];
    // The start's seconds are written as a literal "00", so start.second never reaches the name.
    std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d00_%04d%02d%02d%02d%02d%02d.step", start.year, start.month,
                  start.day, start.hour, start.minute, saved.year, saved.month, saved.day, saved.hour, saved.minute,
                  saved.second);
    return name;
}

} // namespace StepFile
