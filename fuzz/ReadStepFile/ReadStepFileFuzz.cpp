// Feeds arbitrary bytes to the step-file reader as a file in the Data folder and checks what
// it keeps against the layout: never more values than the file holds or its header counts,
// none and a message for a header cut short, a count below zero or past the most a record
// holds, and success only for a positive count within it with every value present.
#include "../FuzzScratch.h"

#include "chart/ChartData.h"
#include "common/files/Paths.h"
#include "common/files/StepFile.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScratch::Folder folder("ReadStepFileFuzz");
    static const bool placed = [] {
        Paths::SetProgramFolder(folder / ".");
        std::filesystem::create_directories(folder / "Data");
        return true;
    }();
    (void)placed;

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!FuzzScratch::WriteBytes(folder / "Data/day.step", bytes))
        FuzzScratch::Fail("ReadStepFileFuzz", "cannot write the scratch file");

    StepFileDay day;
    int32_t minute = 0;
    int32_t second = 0;
    std::vector<int32_t> values;
    bool messaged = false;
    const bool result = ReadStepFile(".\\Data\\day.step", day, minute, second, values,
                                     [&messaged](const std::wstring&) { messaged = true; });
    StepFile::Header header;
    const bool whole = StepFile::DecodeHeader(bytes, header);
    const bool refused = !whole || header.count < 0 || StepFile::IsBeyondMostValues(header.count);
    if (messaged != refused)
        FuzzScratch::Fail("ReadStepFileFuzz", refused ? "a damaged header was refused without a message"
                                                      : "a file was refused without a fault in its header");
    const int64_t present = StepFile::ValuesInLength(static_cast<int64_t>(size));
    const int64_t expected = !whole || header.count <= 0 || refused ? 0 : std::min<int64_t>(header.count, present);
    if (static_cast<int64_t>(values.size()) != expected)
        FuzzScratch::Fail("ReadStepFileFuzz", "kept a different number of values than the file holds");
    if (result != (whole && header.count > 0 && !refused && present >= header.count))
        FuzzScratch::Fail("ReadStepFileFuzz", "result disagrees with the count and the length");
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] != StepFile::DecodeValue(data + StepFile::HeaderBytes + 4 * i))
            FuzzScratch::Fail("ReadStepFileFuzz", "a value differs from the file's bytes");
    }
    if (whole && (day.year != header.start.year || minute != header.start.minute || second != header.start.second))
        FuzzScratch::Fail("ReadStepFileFuzz", "the header outputs differ from the file's");
    return 0;
}
