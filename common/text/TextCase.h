// Comparing names ignoring case the way Windows does for file, section and key names,
// independent of the process locale.
#pragma once

#include <string>
#include <string_view>

namespace TextCase {

// The lower-case form of a character: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic by table, anything else through the C library.
wchar_t ToLower(wchar_t c);

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b);

// The text with every character in lower case (ToLower).
std::wstring Lower(std::wstring_view text);

} // namespace TextCase
