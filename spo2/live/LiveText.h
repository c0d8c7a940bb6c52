// Numbers as the live panel writes them. The panel formats its values on every wave sample,
// so these avoid the C library's formatting machinery; they give the same text as "%d",
// "%3d" and "%4.1f".
#pragma once

#include <string>

// "%d".
std::wstring FormatDecimal(int value);
// "%3d".
std::wstring FormatDecimal3(int value);
// "%4.1f" of hundredths / 100 when hundredths is a multiple of ten.
std::wstring FormatTenthsOfHundredths(int hundredths);
