#include "common/text/CNumbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

// Numbers typed into edits and kept in option values are read as _wtoi reads them.
TEST(LeadingInt, ReadsWhiteSpaceASignAndTheLeadingDigits)
{
    const struct {
        std::wstring text;
        int expected;
    } cases[] = {
        {L"", 0},
        {L"15a", 15},
        {L" 12abc", 12},
        {L"  -7x", -7},
        {L"\t+8", 8},
        {L"x7", 0},
        {L"-", 0},
        {L"2147483647", INT_MAX},
        {L"-2147483648", INT_MIN},
        {L"99999999999999999999", INT_MAX},
        {L"-99999999999999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CNumbers::LeadingInt(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
    }
}
