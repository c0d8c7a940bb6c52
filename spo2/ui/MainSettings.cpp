/*
 * Reads three groups of settings from the INI file and mends the ones that would be unusable. The
 * BLE socket port is taken as its decimal reading and checked against 1..65535.
 * NormaliseBleSocketPort writes the default back, while GetBleSocketPort only substitutes it.
 * Display ranges start from the program-wide values, take stored overrides pair by pair, and then
 * either become the program-wide pair or have both keys rewritten. A stored window size is
 * accepted only when both keys exist and the size lies between the fixed size and the screen.
 */
#include "spo2/ui/MainSettings.h"

#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/report/ReportState.h"

#include <cwchar>
#include <string>

namespace {

// The leading decimal number of a stored value, as wcstol reads it (0 when there is none).
long DecimalReading(const std::wstring& text)
{
    // wcstol skips leading white space, takes an optional sign and stops at the first non-digit,
    // so "12abc" reads 12 and "abc" reads 0.
    return std::wcstol(text.c_str(), nullptr, 10);
}

bool IsTcpPort(long value)
{
    // Port 0, negative readings and readings such as 70000 fall outside and lead to the default.
    return value >= 1 && value <= 65535;
}

// Ties a pair's two key names to accessors that return references to the program-wide values, so
// the loop can both read and assign them.
struct RangeKeys {
    const wchar_t* maxKey;
    const wchar_t* minKey;
    int& (*max)();
    int& (*min)();
    DisplayRangeLimits limits;
};

} // namespace

int GetBleSocketPort(const CUnicodeIniFile& ini)
{
    std::wstring value;
    ini.GetValue(IniName::BleSocket, IniName::Port, value);
    // The return of GetValue is not checked here: only the decimal reading decides, and the file
    // is left untouched.
    const long port = DecimalReading(value);
    return IsTcpPort(port) ? static_cast<int>(port) : kDefaultBleSocketPort;
}

int NormaliseBleSocketPort(CUnicodeIniFile& ini)
{
    std::wstring value;
    ini.GetValue(IniName::BleSocket, IniName::Port, value);
    const long port = DecimalReading(value);
    if (IsTcpPort(port)) {
        return static_cast<int>(port);
    }
    // A port the bridge could never listen on would be kept for good.
    ini.SetValue(IniName::BleSocket, IniName::Port, std::to_wstring(kDefaultBleSocketPort), true);
    return kDefaultBleSocketPort;
}

void LoadDisplayRanges(CUnicodeIniFile& ini)
{
    const RangeKeys pairs[] = {
        {IniName::MaxSpO2, IniName::MinSpO2, &GetDisplayMaxSpO2, &GetDisplayMinSpO2, {0, 100}},
        {IniName::MaxPulse, IniName::MinPulse, &GetDisplayMaxPulse, &GetDisplayMinPulse, {0, 300}},
        {IniName::MaxPI, IniName::MinPI, &GetDisplayMaxPI, &GetDisplayMinPI, {0, 2500}},
    };
    for (const RangeKeys& pair : pairs) {
        // Starting from the program-wide values lets a missing or empty key keep its bound: with a
        // stored Max SpO2 of "90" and a program-wide minimum of 70, the pair becomes 70..90.
        long max = pair.max();
        long min = pair.min();
        std::wstring value;
        if (ini.GetValue(IniName::DisplaySetting, pair.maxKey, value) && !value.empty()) {
            max = DecimalReading(value);
        }
        value.clear();
        if (ini.GetValue(IniName::DisplaySetting, pair.minKey, value) && !value.empty()) {
            min = DecimalReading(value);
        }
        // A pair beyond its limits would block the display dialog, which refuses it.
        const bool inOrder = min < max && min >= pair.limits.lowest && max <= pair.limits.highest;
        if (inOrder) {
            pair.max() = static_cast<int>(max);
            pair.min() = static_cast<int>(min);
        } else {
            // Both keys are rewritten from the unchanged program-wide pair, even when only one of
            // them was out of range.
            ini.SetValue(IniName::DisplaySetting, pair.maxKey, std::to_wstring(pair.max()), true);
            ini.SetValue(IniName::DisplaySetting, pair.minKey, std::to_wstring(pair.min()), true);
        }
    }
}

std::optional<WindowSize> ReadStoredWindowSize(const CUnicodeIniFile& ini, WindowSize screen)
{
    std::wstring height;
    std::wstring width;
    if (!ini.GetValue(IniName::General, IniName::WindowHeight, height) ||
        !ini.GetValue(IniName::General, IniName::WindowWidth, width)) {
        return std::nullopt;
    }
    const long h = DecimalReading(height);
    const long w = DecimalReading(width);
    // A size below the fixed one, or one the screen cannot show, would leave the window
    // unusable on every later start.
    if (h < kMainWindowHeight || w < kMainWindowWidth || h > screen.height || w > screen.width) {
        return std::nullopt;
    }
    return WindowSize{static_cast<int>(w), static_cast<int>(h)};
}

void WriteStoredWindowSize(CUnicodeIniFile& ini, WindowSize size)
{
    ini.SetValue(IniName::General, IniName::WindowHeight, std::to_wstring(size.height), true);
    ini.SetValue(IniName::General, IniName::WindowWidth, std::to_wstring(size.width), true);
}
