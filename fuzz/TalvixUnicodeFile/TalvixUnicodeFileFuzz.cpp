// Feeds arbitrary bytes to the UTF-16 line reader of the CSV export's file. A text file is
// outside input: reading must end, never read past the bytes, hand out no line break or
// carriage return, and a line written back out must read in again as itself.
#include "ecg/review/UnicodeFile.h"

#include "common/text/CodePage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "TalvixUnicodeFileFuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t position = 0;
    std::wstring line;
    size_t lines = 0;
    while (true) {
        const size_t before = position;
        const bool more = ReadUnicodeLine(bytes, position, line);
        if (position > std::max<size_t>(2, size)) {
            Fail("read past the end");
        }
        if (line.find(L'\n') != std::wstring::npos || line.find(L'\r') != std::wstring::npos) {
            Fail("a line holds a line break or a carriage return");
        }
        if (!more) {
            if (!line.empty()) {
                Fail("an empty end with text");
            }
            break;
        }
        if (position <= before) {
            Fail("a line without progress");
        }
        // Written back with its line feed, the line reads in again as itself.
        const std::string written = "\xFF\xFE" + CodePage::WideToUtf16LeKeepingUnits(line) + std::string("\n\0", 2);
        size_t again = 0;
        std::wstring reread;
        if (!ReadUnicodeLine(written, again, reread) || reread != line || again != written.size()) {
            Fail("a line does not read back as itself");
        }
        if (++lines > size) {
            Fail("more lines than bytes");
        }
    }
    return 0;
}
