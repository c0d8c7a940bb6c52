// Turns option "Log" on in a fresh program folder (with its log folder) for one test.
#pragma once

#include "spo2/app/Options.h"
#include "tests/support/LogText.h"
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
    std::wstring Text() const { return LogText(m_folder.Path()); }

private:
    TempProgramFolder m_folder;
};
