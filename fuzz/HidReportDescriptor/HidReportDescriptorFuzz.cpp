// Feeds arbitrary report descriptors (they come from the device) to the report-length reader:
// an item cut off at the end must be refused, never read past, and what is read must be a
// length a report can have.
#include "platform/HidDevice.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HidReportLengths lengths;
    if (!ParseHidReportLengths(data, size, lengths)) {
        return 0;
    }
    // A kind without reports is 0; one with reports counts its id byte and at least one more.
    Require(lengths.input == 0 || lengths.input >= 2);
    Require(lengths.output == 0 || lengths.output >= 2);
    // Reading twice gives the same answer.
    HidReportLengths again;
    Require(ParseHidReportLengths(data, size, again) && again == lengths);
    return 0;
}
