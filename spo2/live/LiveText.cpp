/*
 * Writes integers as wide text without the C library: Digits fills a fixed buffer from its end
 * backwards, PadLeft puts spaces in front up to a width, and the three public functions combine
 * the two for plain, three-wide and one-decimal output.
 */
#include "spo2/live/LiveText.h"

#include <cstdint>
#include <iterator>
#include <utility>

namespace {

// Digits of the magnitude, most significant first, after an optional minus sign.
std::wstring Digits(int64_t value)
{
    // 24 characters hold the at most 20 digits of a 64-bit magnitude and a minus sign.
    wchar_t buffer[24];
    wchar_t* end = buffer + std::size(buffer);
    wchar_t* p = end;
    const bool negative = value < 0;
    uint64_t magnitude = negative ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    // A do-while loop, so a value of 0 still writes one "0".
    do {
        *--p = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) {
        *--p = L'-';
    }
    return std::wstring(p, end);
}

std::wstring PadLeft(std::wstring text, size_t width)
{
    if (text.size() < width) {
        text.insert(0, width - text.size(), L' ');
    }
    return text;
}

} // namespace

std::wstring FormatDecimal(int value)
{
    return Digits(value);
}

std::wstring FormatDecimal3(int value)
{
    return PadLeft(Digits(value), 3);
}

std::wstring FormatTenthsOfHundredths(int hundredths)
{
    // Integer division truncates toward zero: 1234 gives 123 tenths and "12.3"; -50 gives -5
    // tenths, written from its magnitude as "0.5", then signed "-0.5"; 50 gives " 0.5" after
    // padding.
    const int64_t tenths = static_cast<int64_t>(hundredths) / 10;
    const int64_t magnitude = tenths < 0 ? -tenths : tenths;
    std::wstring text = Digits(magnitude / 10);
    text += L'.';
    text += static_cast<wchar_t>(L'0' + magnitude % 10);
    if (tenths < 0) {
        text.insert(0, 1, L'-');
    }
    return PadLeft(std::move(text), 4);
}
