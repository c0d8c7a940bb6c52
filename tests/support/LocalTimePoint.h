// Moments for tests: a broken-down time from its fields, and a moment given in the machine's
// local time, whatever its time zone. Header only.
#pragma once

#include <chrono>
#include <ctime>

inline std::tm TimeFields(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

inline std::chrono::system_clock::time_point LocalTimePoint(int year, int month, int day, int hour = 12, int minute = 0,
                                                            int second = 0)
{
    std::tm t = TimeFields(year, month, day, hour, minute, second);
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}
