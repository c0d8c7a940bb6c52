/*
 * Checks that the live view's integer and fixed-point text formatters give the same text as
 * swprintf with %d, %3d and %4.1f for zero, small, boundary, negative and extreme values.
 */
#include "spo2/live/LiveText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

std::wstring Printed(const wchar_t* format, auto value)
{
    wchar_t text[64];
    std::swprintf(text, std::size(text), format, value);
    return text;
}

TEST(LiveText, MatchesTheCLibrarysFormats)
{
    const int values[] = {0, 1, 9, 10, 99, 100, 127, 254, 255, 999, 1000, 65535, -1, -9, -10, -99, -100, INT_MAX, INT_MIN};
    for (int v : values) {
        EXPECT_EQ(FormatDecimal(v), Printed(L"%d", v)) << v;
        EXPECT_EQ(FormatDecimal3(v), Printed(L"%3d", v)) << v;
        // Truncates toward zero to a multiple of ten, e.g. 999 gives 990 (printed " 9.9") and -99
        // gives -90.
        const int tenths = v / 10 * 10;
        EXPECT_EQ(FormatTenthsOfHundredths(tenths), Printed(L"%4.1f", tenths / 100.0)) << v;
    }
}

} // namespace
