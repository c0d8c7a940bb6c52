// Feeds arbitrary bytes to Talvix's language-file parser and checks what it takes: keys and
// texts never empty, never blank at either end, and the display name the same as the first line alone gives.
#include "ecg/shell/LanguageTable.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const LanguageFileText file = ParseLanguageFile(bytes);
    Require(file.displayName == ParseLanguageDisplayName(bytes));
    for (const auto& [key, text] : file.texts) {
        Require(!key.empty() && !text.empty());
        Require(!IsBlank(key.front()) && !IsBlank(key.back()));
        Require(!IsBlank(text.front()) && !IsBlank(text.back()));
    }
    return 0;
}
