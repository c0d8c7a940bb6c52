/*
 * Lower-cases wide characters by fixed code-point ranges, so results do not depend on the process
 * locale, and uses towlower only outside them. EqualsIgnoringCase and Lower both go through
 * ToLower.
 */
#include "common/text/TextCase.h"

#include <algorithm>
#include <cwctype>

namespace TextCase {

wchar_t ToLower(wchar_t c)
{
    if (c < 0x80) {
        return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 0x20) : c;
    }
    // Each of these ranges lies 0x20 below its lower case, e.g. 0x410 becomes 0x430; 0xD7 and
    // 0x3A2 fall inside the ranges but are returned unchanged.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F)) {
        return static_cast<wchar_t>(c + 0x20);
    }
    // 0x400 to 0x40F move up by 0x50, to 0x450 to 0x45F.
    if (c >= 0x400 && c <= 0x40F) {
        return static_cast<wchar_t>(c + 0x50);
    }
    // Latin Extended-A pairs upper case on even code points, except for a run shifted by one.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return (c % 2 == 0) ? static_cast<wchar_t>(c + 1) : c;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        return (c % 2 == 1) ? static_cast<wchar_t>(c + 1) : c;
    }
    if (c == 0x178) {
        return 0xFF;
    }
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    // Equal characters skip ToLower; the sizes must match because ToLower maps one character to
    // one.
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return x == y || ToLower(x) == ToLower(y); });
}

std::wstring Lower(std::wstring_view text)
{
    std::wstring out(text);
    std::transform(out.begin(), out.end(), out.begin(), ToLower);
    return out;
}

} // namespace TextCase
