#include "spo2/recording/ValidFileName.h"

#include <algorithm>
#include <string_view>

namespace {

bool IsForbidden(wchar_t c)
{
    // Control characters cannot be typed into a name on purpose, and some file systems
    // refuse them; '"' is forbidden on the systems the recordings are shared with.
    return c < 0x20 || c == 0x7F || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos;
}

} // namespace

bool IsValidFileName(const std::wstring& name)
{
    return !name.empty() && std::none_of(name.begin(), name.end(), IsForbidden);
}

void MakeValidFileName(std::wstring& name)
{
    std::replace_if(name.begin(), name.end(), IsForbidden, L'-');
    // "." and ".." name the folder itself and its parent: a name of dots alone would lead
    // out of the folder it is meant to be made in.
    if (!name.empty() && name.find_first_not_of(L'.') == std::wstring::npos)
        std::fill(name.begin(), name.end(), L'-');
}
