/*
 * Rejects a wide text holding any surrogate value or any value above U+10FFFF, and converts only
 * the texts that pass this check to UTF-8.
 */
#include "spo2/recording/StoreText.h"

#include "common/text/CodePage.h"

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

std::optional<std::string> ExactUtf8(std::wstring_view text)
{
    if (!IsUnicodeText(text)) {
        return std::nullopt;
    }
    return CodePage::WideToUtf8(text);
}
