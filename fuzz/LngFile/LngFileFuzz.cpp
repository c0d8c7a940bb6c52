// Feeds arbitrary bytes to the language-file parser as a file, then formats every text it
// loaded as a numbered message: a translation is outside input and must never register a
// key, lose one, or break the formatter.
#include "common/language/LngTable.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr LngDefaultText kTexts[] = {
    {L"STR_Error", L"Error"},
    {L"BTN_Ok", L"Ok"},
    {L"STR_UserIndexDataIndexFailed", L"User Index: %d, Data Index: %d failed!"},
};

// fmemopen wants a writable buffer even for reading; the copy keeps the input untouched.
struct MemoryFile {
    MemoryFile(const uint8_t* data, size_t size) : bytes(new char[size + 1])
    {
        if (size != 0)
            std::memcpy(bytes.get(), data, size);
        file = size != 0 ? fmemopen(bytes.get(), size, "rb") : nullptr;
    }
    ~MemoryFile()
    {
        if (file)
            std::fclose(file);
    }
    std::unique_ptr<char[]> bytes;
    FILE* file = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CLngTable table;
    for (const LngDefaultText& text : kTexts) {
        table.RegisterKey(text.key, true);
    }
    table.LoadDefaultTexts(kTexts);
    MemoryFile file(data, size);
    if (!file.file)
        return 0;
    const int replaced = table.ParseFile(file.file);
    if (replaced < 0 || table.KeyCount() != 3 || table.RegisterKey(L"STR_Unknown", false) != 0)
        __builtin_trap();
    for (int id = 1001; id <= 1003; ++id) {
        const std::wstring text = table.GetText(id);
        const std::wstring formatted = FormatLngText(text, {-2147483648LL, 42});
        if (formatted.size() > text.size() + 2 * 11)
            __builtin_trap();
    }
    // The decoder alone, on the same bytes as one line.
    std::wstring line = L"unchanged";
    const int decoded = DecodeUtf8(std::string_view(reinterpret_cast<const char*>(data), size), line);
    if (decoded == -1 && line != L"unchanged")
        __builtin_trap();
    return 0;
}
