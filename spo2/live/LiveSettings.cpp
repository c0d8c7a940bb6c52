/*
 * Reads and writes the live view's settings in the shared SpO2.ini through GetSpO2Ini. The on/off
 * settings count as set only when their stored text is exactly "true". The alarm sound path is
 * written to disk as soon as it is stored, while the pause time is only set in memory. Reading the
 * pause time back falls back to a default when the text is empty or out of range.
 */
#include "spo2/live/LiveSettings.h"

#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"

#include <cwchar>

namespace {

inline constexpr int DefaultPauseSeconds = 10;
inline constexpr int MaxPauseSeconds = 600;

// Whether the key was found is not passed on.
std::wstring Read(const wchar_t* section, const wchar_t* key)
{
    std::wstring value;
    GetSpO2Ini().GetValue(section, key, value);
    return value;
}

} // namespace

bool IsPulseSoundSetting()
{
    // The comparison is exact and case-sensitive, so "True" reads as off.
    return Read(IniName::General, IniName::PulseSound) == L"true";
}

bool IsRealTimeAntiAliasSetting()
{
    return Read(IniName::DisplaySetting, IniName::RealTimeAntiAliasing) == L"true";
}

bool ReadAlarmSoundPath(std::wstring& path)
{
    return GetSpO2Ini().GetValue(IniName::General, IniName::AlarmSoundPath, path);
}

void WriteAlarmSoundPath(const std::wstring& path)
{
    CUnicodeIniFile& ini = GetSpO2Ini();
    ini.SetValue(IniName::General, IniName::AlarmSoundPath, path, true);
    // The path is written to the file at once, unlike the pause time below, which is only set in
    // memory.
    ini.Save();
}

void WriteAlarmSoundPauseTime(int seconds)
{
    GetSpO2Ini().SetValue(IniName::General, IniName::AlarmSoundPauseTime, std::to_wstring(seconds), true);
}

int GetAlarmSoundPauseTime()
{
    const std::wstring text = Read(IniName::General, IniName::AlarmSoundPauseTime);
    if (text.empty()) {
        return DefaultPauseSeconds;
    }
    // The leading number, as the C library reads it: a text without one reads as 0.
    const long value = std::wcstol(text.c_str(), nullptr, 10);
    // For example, "45s" gives 45, "abc" gives 0, "700" gives 10 and "-5" gives 10.
    return value >= 0 && value <= MaxPauseSeconds ? static_cast<int>(value) : DefaultPauseSeconds;
}
