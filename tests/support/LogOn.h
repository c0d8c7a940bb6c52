// Turns option "Log" on in a fresh program folder (with its log folder) for one test.
#pragma once

#include "common/text/CodePage.h"
#include "spo2/app/Options.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <string>

class LogOn {
public:
    LogOn()
    {
        std::filesystem::create_directories(m_folder / "log");
        GetOptions().Set(L"Log", L"true");
    }
    ~LogOn() { GetOptions().Set(L"Log", L""); }
    LogOn(const LogOn&) = delete;
    LogOn& operator=(const LogOn&) = delete;

    // Every log entry written so far, decoded.
    std::wstring Text() const
    {
        std::wstring text;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder / "log"))
            text += CodePage::Utf16LeToWide(ReadFileBytes(entry.path()).substr(2));
        return text;
    }

private:
    TempProgramFolder m_folder;
};
