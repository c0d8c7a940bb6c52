#include "spo2/recording/StoreText.h"

#include "common/CodePage.h"

#include <cstring>
#include <string>

bool IsUnicodeText(std::wstring_view text)
{
    for (const wchar_t c : text) {
        const auto code = static_cast<char32_t>(c);
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
    }
    return true;
}

int WideToUtf8(const wchar_t* text, char* buffer, int bufferSize)
{
    if (!text || !*text || !buffer || bufferSize <= 0) {
        return 0;
    }
    const std::wstring_view wide(text);
    if (!IsUnicodeText(wide)) {
        return 0;
    }
    const std::string utf8 = CodePage::WideToUtf8(wide);
    if (utf8.size() + 1 > static_cast<size_t>(bufferSize)) {
        return 0;
    }
    std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
    return static_cast<int>(utf8.size() + 1);
}
