// What a program folder's daily logs hold so far, decoded (UTF-16LE after a byte-order mark).
#pragma once

#include "common/base/Clock.h"
#include "common/text/CodePage.h"
#include "tests/support/TempFolder.h"

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// The day's log file a program writes now: "<yyyy-mm-dd>.txt" of the clock's day.
inline std::filesystem::path DayLogName()
{
    const std::tm now = Clock::LocalTime(Clock::Now());
    char name[32];
    std::strftime(name, sizeof name, "%Y-%m-%d.txt", &now);
    return name;
}

inline std::wstring LogText(const std::filesystem::path& programFolder)
{
    std::wstring text;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(programFolder / "log", ec)) {
        // A log file is made, then given its byte-order mark: one read in between is empty.
        const std::string bytes = ReadFileBytes(entry.path());
        if (bytes.size() >= 2) {
            text += CodePage::Utf16LeToWide(std::string_view(bytes).substr(2));
        }
    }
    return text;
}
