/*
 * Checks the session core's small parsers and range checks. It covers the resend count read from
 * an option, the port number taken from a COM name, and the accepted SpO2 and pulse ranges, with
 * their edges.
 */
#include "spo2/live/DlgManager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(ResendCountFromOption, ReadsTheLeadingNumberAndKeepsTenWhenAbsentOrEmpty)
{
    struct Case {
        const char* name;
        std::optional<std::wstring> value;
        int count;
    };
    const Case cases[] = {
        {"3", L"3", 3},       {"absent", std::nullopt, 10}, {"empty", L"", 10},
        {"0", L"0", 0},       {"abc", L"abc", 0},           {"12 tries", L"12 tries", 12},
    };
    for (const Case& c : cases) {
        // An absent option goes in as a null pointer. Null and empty text both give ten, leading
        // digits are read up to the first non-digit ("12 tries" gives 12), and text with no
        // leading digit gives 0.
        EXPECT_EQ(ResendCountFromOption(c.value ? &*c.value : nullptr), c.count) << c.name;
    }
}

TEST(ParseComPortNumber, ReadsTheNumberAfterCom)
{
    EXPECT_EQ(ParseComPortNumber(L"COM7"), 7);
    EXPECT_EQ(ParseComPortNumber(L"\\\\.\\COM12"), 12);
    EXPECT_EQ(ParseComPortNumber(L"USB Serial Port (COM3)"), 3);
    // No COM in the name, or COM with no digits after it, gives 0.
    EXPECT_EQ(ParseComPortNumber(L"/dev/ttyUSB0"), 0);
    EXPECT_EQ(ParseComPortNumber(L"COM"), 0);
    EXPECT_EQ(ParseComPortNumber(L""), 0);
}

TEST(LiveValueTests, SpO2AndPulseRanges)
{
    EXPECT_TRUE(IsSpO2InRange(0));
    EXPECT_TRUE(IsSpO2InRange(100));
    EXPECT_FALSE(IsSpO2InRange(101));
    EXPECT_FALSE(IsSpO2InRange(-1));
    EXPECT_TRUE(IsPulseInRange(254));
    // Pulse accepts 254 but not 255, while SpO2 accepts 0 to 100.
    EXPECT_FALSE(IsPulseInRange(255));
    EXPECT_FALSE(IsPulseInRange(-1));
}
