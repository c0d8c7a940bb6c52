/*
 * Checks the elapsed-time text and the tick step for time axes. Times under a day print as
 * hh:mm:ss. The second day gets a leading plus, later days put their count before the plus, and
 * negative seconds print as zero. The step changes from 10 to 60, 300 and 1800 seconds.
 */
#include "spo2/graphs/TimeLabels.h"

#include <gtest/gtest.h>

#include <string>

TEST(FormatElapsedTime, ShowsTheSecondDayWithAPlusAndLaterDaysFirst)
{
    struct Case {
        int seconds;
        const wchar_t* text;
    };
    // 1000000 s is 11 days of 86400 s plus 49600 s, which is 13:46:40.
    const Case cases[] = {
        {0, L"00:00:00"},        {3661, L"01:01:01"},     {86399, L"23:59:59"},     {86400, L"+00:00:00"},
        {90061, L"+01:01:01"},   {172799, L"+23:59:59"},  {172800, L"2+00:00:00"},  {176461, L"2+01:01:01"},
        {1000000, L"11+13:46:40"}, {-5, L"00:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatElapsedTime(c.seconds), c.text) << c.seconds << " s";
    }
}

TEST(GetTimeTickStep, ChangesJustAboveAMinuteTwentyMinutesAndAnHour)
{
    struct Case {
        int seconds;
        int step;
    };
    const Case cases[] = {
        {0, 10},     {60, 10},     {61, 60},      {1200, 60},    {1201, 300},
        {3600, 300}, {3601, 1800}, {86400, 1800}, {-1, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetTimeTickStep(c.seconds), c.step) << c.seconds << " s";
    }
}
