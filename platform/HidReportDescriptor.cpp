/*
 * Walks a HID report descriptor's items to find the longest input and output report. Global items
 * (size, count, id, push, pop) update a Globals record, and each Input or Output main item adds
 * size times count bits to the report of the current id. The largest totals become byte lengths;
 * long items are skipped whole.
 */
#include "platform/HidDevice.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Item tags of the short items that matter here (prefix byte >> 2, with the type).
enum : uint8_t {
    MainInput = 0x20,     // 0x80 >> 2
    MainOutput = 0x24,    // 0x90 >> 2
    GlobalReportSize = 0x1D,
    GlobalReportId = 0x21,
    GlobalReportCount = 0x25,
    GlobalPush = 0x29,
    GlobalPop = 0x2D,
};

struct Globals {
    uint64_t reportSize = 0;
    uint64_t reportCount = 0;
    uint32_t reportId = 0;
};

struct Bits {
    uint64_t input = 0;
    uint64_t output = 0;
};

// A descriptor can claim absurd sizes; counting stops well above anything a report can hold.
constexpr uint64_t kBitLimit = uint64_t{1} << 32;

// Bytes of a report with that many bits, the id byte counted.
int ByteLength(uint64_t bits)
{
    // 20 bits: (20 + 7) / 8 = 3 data bytes, plus the id byte gives 4.
    return bits == 0 ? 0 : static_cast<int>((bits + 7) / 8 + 1);
}

} // namespace

bool ParseHidReportLengths(const uint8_t* descriptor, size_t size, HidReportLengths& lengths)
{
    lengths = {};
    Globals globals;
    std::vector<Globals> stack;
    std::map<uint32_t, Bits> reports;
    bool numbered = false;
    size_t at = 0;
    while (at < size) {
        const uint8_t prefix = descriptor[at];
        if (prefix == 0xFE) { // long item: size, tag, data
            // A long item needs its size and tag bytes, then spans 3 plus the size byte.
            if (at + 2 >= size) {
                return false;
            }
            const size_t skip = 3 + size_t{descriptor[at + 1]};
            if (size - at < skip) {
                return false;
            }
            at += skip;
            continue;
        }
        // The low two bits give 0, 1 or 2 data bytes, and 3 stands for 4. The check subtracts from
        // size, which cannot underflow while at < size.
        const size_t dataSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (size - at - 1 < dataSize) {
            return false;
        }
        uint32_t value = 0;
        for (size_t i = 0; i < dataSize; ++i) {
            // Data bytes are little-endian.
            value |= uint32_t{descriptor[at + 1 + i]} << (8 * i);
        }
        at += 1 + dataSize;

        switch (prefix >> 2) {
        case GlobalReportSize:
            globals.reportSize = value;
            break;
        case GlobalReportCount:
            globals.reportCount = value;
            break;
        case GlobalReportId:
            globals.reportId = value;
            numbered = true;
            break;
        case GlobalPush:
            stack.push_back(globals);
            break;
        case GlobalPop:
            // A Pop with nothing pushed is ignored.
            if (!stack.empty()) {
                globals = stack.back();
                stack.pop_back();
            }
            break;
        case MainInput:
        case MainOutput: {
            // Main items before any Report ID count toward id 0.
            Bits& bits = reports[globals.reportId];
            uint64_t& total = (prefix >> 2) == MainInput ? bits.input : bits.output;
            // Each product and each running total is capped at 2^32 bits, so the sum cannot
            // overflow and ByteLength's result still fits an int.
            total = std::min(total + std::min(globals.reportSize * globals.reportCount, kBitLimit), kBitLimit);
            break;
        }
        default:
            break;
        }
    }
    for (const auto& [id, bits] : reports) {
        lengths.input = std::max(lengths.input, ByteLength(bits.input));
        lengths.output = std::max(lengths.output, ByteLength(bits.output));
    }
    // Set once any Report ID item was seen, even one with id 0.
    lengths.numbered = numbered;
    return true;
}
