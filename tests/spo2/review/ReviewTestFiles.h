// Recording files and settings for the review tests: a program folder with SpO2.ini, and
// .SpO2 files of steady samples written into it.
#pragma once

#include "common/language/LngTable.h"
#include "common/text/CodePage.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/support/RecordingBytes.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <string>
#include <vector>

inline SpO2UserInfo ReviewTestUser()
{
    SpO2UserInfo user;
    user.SetName(std::wstring(L"Mara Lind"));
    user.SetComment(std::wstring(L"night one"));
    user.SetAge(61);
    user.SetHeight(172000);
    user.SetWeight(70500);
    return user;
}

// n seconds of SpO2 95 and pulse 70 (with PI 300 when pi), starting at the given time.
inline std::string ReviewTestRecording(int n, const SpO2DateTime& start = SpO2DateTime(2019, 5, 3, 8, 0, 0),
                                       bool pi = false)
{
    SpO2DeviceInfo device;
    device.SetStorageMode(pi ? 0 : 1);
    device.SetDeviceType(std::wstring(L"W1"));
    std::string samples;
    if (pi)
        samples = SampleBytes(std::vector<SpO2Sample4>(static_cast<size_t>(n), SpO2Sample4{300, 95, 70}));
    else
        samples = SampleBytes(std::vector<SpO2Sample2>(static_cast<size_t>(n), SpO2Sample2{95, 70}));
    return RecordingFileBytes(ReviewTestUser(), device, start, n, samples);
}

// The program folder of one test, with a log folder and SpO2.ini holding the given lines
// (read into the process-wide store).
class ReviewProgramFolder : public TempProgramFolder {
public:
    explicit ReviewProgramFolder(const std::wstring& iniLines = L"")
    {
        std::filesystem::create_directories(Path() / "log");
        std::filesystem::create_directories(Path() / "Data");
        SetIni(iniLines);
        LoadLanguage(L""); // the built-in English texts
    }
    ~ReviewProgramFolder()
    {
        WriteFileBytes(Path() / "SpO2.ini", std::string("\xFF\xFE", 2));
        GetSpO2Ini().Parse();
    }
    void SetIni(const std::wstring& lines) const
    {
        WriteFileBytes(Path() / "SpO2.ini", std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(lines));
        GetSpO2Ini().Parse();
    }
    // Writes the bytes under Data and returns the path as the main window passes it.
    std::wstring Write(const std::string& name, const std::string& bytes) const
    {
        WriteFileBytes(Path() / "Data" / name, bytes);
        return CodePage::Utf8ToWide((Path() / "Data" / name).string());
    }
};
