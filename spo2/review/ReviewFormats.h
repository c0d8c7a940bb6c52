// The review's small rules that need no view: the time window from the settings, the time
// texts of the exclusion list and the row the Exclude Data dialog preselects.
#pragma once

#include "common/files/RecordFile.h"

#include <string>
#include <vector>

// Seconds shown across the strip chart and per full-study row when nothing is set.
inline constexpr int DefaultTimeWindow = 3600;
// The window the display dialog offers: 1 minute to 24 hours.
inline constexpr int ShortestTimeWindow = 60;
inline constexpr int LongestTimeWindow = 86400;

// Hour x 3600 + Minute x 60 from the settings texts (decimal numbers, text that is none
// counting as 0); 3600 when either is empty, and when the sum lies outside 60 .. 86400 (the
// page displays take the window as an unsigned count).
int TimeWindowFromSettings(const std::wstring& hour, const std::wstring& minute);
// The same from SpO2.ini [Display Setting].
int ReadTimeWindowSetting();
// [Display Setting] "AllData" is "true".
bool ReadAllDataSetting();
// [Display Setting] "Review Anti-aliasing" is "true".
bool ReadReviewAntiAliasingSetting();

// Seconds after midnight of the recording's start day as a date and time
// ("2019/05/03 08:00:10"); for a start day that is no date, the time of day with the days
// before it ("08:00:10", "+ 01:00:00", "3+ 01:00:00"), empty for a negative time.
std::wstring FormatRecordingTime(const SpO2DateTime& start, long long seconds);

// The row the Exclude Data dialog selects first: the last whose range starts at the focus
// time or holds it strictly inside; row 0 when none does.
int PreselectedExclusionRow(const std::vector<int>& starts, const std::vector<int>& ends, int focusTime);
