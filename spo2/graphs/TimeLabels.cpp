/*
 * Formats elapsed seconds as clock text and picks the spacing of time-axis ticks.
 */
#include "spo2/graphs/TimeLabels.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

std::wstring FormatElapsedTime(int seconds)
{
    constexpr int Day = 86400;
    // Negative counts show as 00:00:00. Day one gets a bare plus sign, e.g. 90061 gives +01:01:01;
    // later days show their count, e.g. 200000 gives 2+07:33:20.
    seconds = std::max(seconds, 0);
    const int days = seconds / Day;
    const int inDay = seconds % Day;
    const int hours = inDay / 3600;
    const int minutes = inDay % 3600 / 60;
    const int secs = inDay % 60;
    wchar_t text[48];
    if (days == 0) {
        std::swprintf(text, std::size(text), L"%02d:%02d:%02d", hours, minutes, secs);
    } else if (days == 1) {
        std::swprintf(text, std::size(text), L"+%02d:%02d:%02d", hours, minutes, secs);
    } else {
        std::swprintf(text, std::size(text), L"%d+%02d:%02d:%02d", days, hours, minutes, secs);
    }
    return text;
}

int GetTimeTickStep(int seconds)
{
    // Up to a minute steps by 10, up to 20 minutes by 60, up to an hour by 300, and anything
    // longer by 1800.
    if (seconds <= 60) {
        return 10;
    }
    if (seconds <= 1200) {
        return 60;
    }
    if (seconds <= 3600) {
        return 300;
    }
    return 1800;
}
