// The language texts' "%d" and "%s" fields, in a unit of their own: code that only formats
// texts does not pull in the language table with them.
#include "common/language/LngTable.h"

std::wstring FormatLngText(std::wstring_view text, std::initializer_list<long long> numbers)
{
    std::wstring out;
    out.reserve(text.size() + 8 * numbers.size());
    auto next = numbers.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == L'd' && next != numbers.end()) {
            out += std::to_wstring(*next++);
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::wstring FormatLngText(std::wstring_view text, std::initializer_list<std::wstring_view> texts)
{
    std::wstring out;
    auto next = texts.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == L's' && next != texts.end()) {
            out += *next++;
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}
