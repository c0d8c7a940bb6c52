#include "common/text/CNumbers.h"

#include <gtest/gtest.h>

#include <climits>

// Numbers typed into edits, kept in option values and given on command lines are read as the
// C library reads them, whatever locale the process runs in.
TEST(LeadingInt, ReadsAsTheCLibrary)
{
    struct Case {
        const wchar_t* text;
        int value;
    } const cases[] = {
        {L"0", 0}, {L"12", 12}, {L"  12", 12}, {L"\t\n\v\f\r 7", 7}, {L"+7", 7}, {L"-3", -3},
        {L"12abc", 12}, {L"abc", 0}, {L"", 0}, {L"-", 0}, {L"- 3", 0}, {L"+-3", 0}, {L"0x10", 0},
        {L"3.9", 3}, {L"2147483647", INT_MAX}, {L"99999999999999999999", INT_MAX},
        {L"-2147483648", INT_MIN}, {L"-99999999999999999999", INT_MIN}, {L"\u0663", 0},
        {L"\u00A0""5", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CNumbers::LeadingInt(c.text), c.value) << "case " << (&c - cases);
    }
}
