/*
 * Turns settings texts and recording times into the review's values and display strings, and picks
 * the Exclude Data dialog's first row. The time window and the two on/off flags read SpO2.ini
 * [Display Setting] through DisplaySetting, where a missing key leaves the value empty.
 * FormatRecordingTime shows a calendar date when the start day is a real date, and otherwise a
 * time of day counted in days. No state is kept between calls.
 */
#include "spo2/review/ReviewFormats.h"

#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <cwchar>

namespace {

// A decimal number at the start of the text, as the settings have always been read; no
// number reads 0, one beyond the 64-bit range its end.
int64_t LeadingNumber(const std::wstring& text)
{
    return std::wcstoll(text.c_str(), nullptr, 10);
}

std::wstring Format(const wchar_t* format, auto... values)
{
    wchar_t text[64];
    // The limit is counted in wide characters, and swprintf returns a negative count when the text
    // would not fit in 64 of them, so an overlong result comes back empty rather than cut short.
    const int n = std::swprintf(text, sizeof text / sizeof text[0], format, values...);
    return n < 0 ? std::wstring() : std::wstring(text, static_cast<size_t>(n));
}

std::wstring DisplaySetting(const wchar_t* key)
{
    std::wstring value;
    GetSpO2Ini().GetValue(IniName::DisplaySetting, key, value);
    return value;
}

} // namespace

int TimeWindowFromSettings(const std::wstring& hour, const std::wstring& minute)
{
    if (hour.empty() || minute.empty())
        return DefaultTimeWindow;
    const int64_t hours = LeadingNumber(hour);
    const int64_t minutes = LeadingNumber(minute);
    // Beyond a day in either part the sum is out of range anyway; this keeps it from wrapping.
    if (hours < -48 || hours > 48 || minutes < -2 * 1440 || minutes > 2 * 1440)
        return DefaultTimeWindow;
    // For example, "1" and "30" give 3600 + 1800 = 5400; "0" and "0" give 0, which is below 60, so
    // the default 3600 is returned.
    const int64_t seconds = hours * 3600 + minutes * 60;
    if (seconds < ShortestTimeWindow || seconds > LongestTimeWindow)
        return DefaultTimeWindow;
    return static_cast<int>(seconds);
}

int ReadTimeWindowSetting()
{
    return TimeWindowFromSettings(DisplaySetting(IniName::Hour), DisplaySetting(IniName::Minute));
}

bool ReadAllDataSetting()
{
    return DisplaySetting(IniName::AllData) == L"true";
}

bool ReadReviewAntiAliasingSetting()
{
    return DisplaySetting(IniName::ReviewAntiAliasing) == L"true";
}

std::wstring FormatRecordingTime(const SpO2DateTime& start, long long seconds)
{
    using namespace std::chrono;
    // The date is built before it is checked: day.ok() rejects days such as 30 February, and the
    // year range keeps the year printed as four digits.
    const year_month_day day{year{start.GetYear()}, month{static_cast<unsigned>(start.GetMonth())},
                             std::chrono::day{static_cast<unsigned>(start.GetDay())}};
    const bool validDate = start.GetYear() >= 100 && start.GetYear() <= 9999 && start.GetMonth() >= 1
        && start.GetMonth() <= 12 && start.GetDay() >= 1 && day.ok();
    if (validDate) {
        // For example, a start of 2019/05/03 and 115210 seconds (86400 + 28810) floor to the next
        // day and print "2019/05/04 08:00:10".
        const sys_seconds at = sys_days{day} + std::chrono::seconds{seconds};
        const sys_days date = floor<days>(at);
        const year_month_day shown{date};
        const hh_mm_ss time{at - date};
        return Format(L"%02d/%02d/%02d %02d:%02d:%02d", static_cast<int>(shown.year()),
                      static_cast<int>(static_cast<unsigned>(shown.month())),
                      static_cast<int>(static_cast<unsigned>(shown.day())), static_cast<int>(time.hours().count()),
                      static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    }
    // For example, 93600 seconds give h = 26, m = 0, c = 0 and dayCount = 1, so the result is "+
    // 02:00:00".
    const long long h = seconds / 3600;
    const long long m = (seconds - h * 3600) / 60;
    const long long c = seconds % 60;
    const long long dayCount = h / 24;
    // A negative time gives negative quotients above, so it is refused only after they are
    // computed.
    if (seconds < 0 || dayCount < 0)
        return {};
    if (dayCount == 0)
        return Format(L"%02lld:%02lld:%02lld", h % 24, m, c);
    if (dayCount == 1)
        return Format(L"+ %02lld:%02lld:%02lld", h % 24, m, c);
    return Format(L"%lld+ %02lld:%02lld:%02lld", dayCount, h % 24, m, c);
}

int PreselectedExclusionRow(const std::vector<int>& starts, const std::vector<int>& ends, int focusTime)
{
    int row = 0;
    for (size_t i = 0; i < starts.size() && i < ends.size(); ++i) {
        // A later match overwrites an earlier one, so the last matching row wins. For example,
        // with starts {10, 50}, ends {40, 90} and focus 50, the result is row 1; with focus 45 no
        // range matches, so it stays row 0.
        if (starts[i] == focusTime || (starts[i] < focusTime && focusTime < ends[i]))
            row = static_cast<int>(i);
    }
    return row;
}
