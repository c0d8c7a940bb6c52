// Conversion of the stores' wide paths and texts into the UTF-8 that SQLite takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The UTF-8 form of the text, or nothing when the text holds a value that is no Unicode
// character (no lone surrogate, nothing beyond U+10FFFF): such a text would be altered by the
// conversion, and a path must never silently become another one.
std::optional<std::string> ExactUtf8(std::wstring_view text);

// True when every value of the text is a Unicode character, so that converting it changes
// nothing.
bool IsUnicodeText(std::wstring_view text);
