/*
 * Serialises a step file field by field: the seven header int32s, then the values. Each is written
 * as four little-endian bytes, whatever the host's byte order.
 */
#include "tests/support/StepFileBuilder.h"

namespace {

void Put(std::string& out, int32_t value)
{
    // Working on the unsigned bits keeps the shifts defined for negative values: -1 writes FF FF
    // FF FF.
    const auto bits = static_cast<uint32_t>(value);
    out += static_cast<char>(bits & 0xFF);
    out += static_cast<char>((bits >> 8) & 0xFF);
    out += static_cast<char>((bits >> 16) & 0xFF);
    out += static_cast<char>((bits >> 24) & 0xFF);
}

} // namespace

StepFileBuilder StepFileBuilder::Day(int n)
{
    return Day(n, n);
}

StepFileBuilder StepFileBuilder::Day(int n, int32_t count)
{
    StepFileBuilder file;
    file.count = count;
    // Day(3) gives the values (steps 10, calories 1), (20, 2) and (30, 3). Day(3, 5) gives the
    // same values with a count of 5.
    for (int i = 1; i <= n; ++i) {
        file.values.push_back(Value(static_cast<uint16_t>(10 * i), static_cast<uint16_t>(i)));
    }
    return file;
}

int32_t StepFileBuilder::Value(uint16_t steps, uint16_t calories)
{
    // Calories take the high half and steps the low half: Value(30, 3) is 0x0003001E.
    return static_cast<int32_t>(static_cast<uint32_t>(calories) << 16 | steps);
}

std::string StepFileBuilder::Bytes() const
{
    std::string out;
    for (int32_t field : {year, month, day, hour, minute, second, count}) {
        Put(out, field);
    }
    for (int32_t value : values) {
        Put(out, value);
    }
    return out;
}
