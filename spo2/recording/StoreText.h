// Conversion of the stores' wide paths and texts into the UTF-8 that SQLite takes.
#pragma once

#include <string_view>

// Converts a zero-terminated wide text into UTF-8 in a caller's buffer, terminator
// included, and returns the byte count. Returns 0 and leaves the buffer untouched when the
// text is null or empty, holds a value that is no Unicode character (so a path is never
// silently altered), or needs more than bufferSize bytes.
int WideToUtf8(const wchar_t* text, char* buffer, int bufferSize);

// True when every value of the text is a Unicode character (no lone surrogate, nothing
// beyond U+10FFFF), so that converting it changes nothing.
bool IsUnicodeText(std::wstring_view text);
