// Numbers kept in files are written and read alike in every locale: with the C locale's
// decimal point, whatever locale the application object adopted for what it shows.
#pragma once

#include <string>
#include <string_view>

namespace CNumbers {

// Sets LC_NUMERIC back to "C". Every program calls it once its application object has
// adopted the user's locale, so no number formatting or parsing of stored values meets
// a decimal comma.
void KeepCNumericLocale();

// wcstod in the C locale.
double ParseDouble(const wchar_t* text);

// The whole number a text starts with, as the C library reads it: blanks, a sign, the leading
// digits; 0 when there are none. Held at the int range instead of overflowing.
int LeadingInt(std::wstring_view text);

// swprintf of one double in the C locale; empty when the format fails.
std::wstring FormatDouble(const wchar_t* format, double value);

} // namespace CNumbers
