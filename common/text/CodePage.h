// Text conversions between the programs' wide strings and bytes on disk: UTF-8, UTF-16LE
// and the configured ANSI code page (iconv). Invalid input never throws: undecodable
// sequences become U+FFFD, unmappable characters become '?'.
#pragma once

#include <string>
#include <string_view>

namespace CodePage {

std::string WideToUtf8(std::wstring_view text);
// ok (when given) is set false when the bytes held an invalid sequence.
std::wstring Utf8ToWide(std::string_view bytes, bool* ok = nullptr);
// The character of UTF-8 at bytes[i] (i < size) as Utf8ToWide reads it, for callers that
// write it elsewhere than a wide string: i is moved past it; an invalid sequence gives U+FFFD
// and clears valid.
char32_t DecodeUtf8(std::string_view bytes, size_t& i, bool& valid);

// UTF-16 little-endian bytes, no byte-order mark, no terminator.
std::string WideToUtf16Le(std::wstring_view text);
std::wstring Utf16LeToWide(std::string_view bytes, bool* ok = nullptr);

std::u16string WideToU16(std::wstring_view text);
std::wstring U16ToWide(std::u16string_view text);

// UTF-16 that keeps every code unit: a surrogate pair becomes one character, an unpaired
// surrogate stays a character of its own value and goes back out as that same unit. Text
// written by hand or by another program comes back byte for byte.
std::wstring Utf16LeToWideKeepingUnits(std::string_view bytes);
std::string WideToUtf16LeKeepingUnits(std::wstring_view text);
std::u16string WideToU16KeepingUnits(std::wstring_view text);

// UTF-8 that keeps every byte, for file names: a byte that is not part of a valid
// sequence becomes U+DC80 to U+DCFF and goes back out as that byte.
std::wstring Utf8ToWideKeepingBytes(std::string_view bytes);
std::string WideToUtf8KeepingBytes(std::wstring_view text);

// The ANSI code page stands in for the Windows one: an iconv name such as "WINDOWS-1252"
// (the default) or "GBK". Applies process-wide.
void SetAnsiCodePage(const std::string& iconvName);
std::string AnsiCodePage();
// The code page a language file name implies: GBK for Chinese, Windows-1252 otherwise.
std::string AnsiCodePageForLanguage(std::wstring_view languageFileName);

std::string WideToAnsi(std::wstring_view text);
std::wstring AnsiToWide(std::string_view bytes);
// Whether AnsiToWide reads every byte below 0x80 as that ASCII character, so that plain ASCII
// needs no conversion (not so in Shift-JIS, whose 0x5C is the yen sign).
bool AnsiKeepsAscii();

// Conversion between any two iconv encodings; false when iconv does not know one of them.
bool Convert(const std::string& from, const std::string& to, std::string_view in, std::string& out);

} // namespace CodePage
