/*
 * Defines the process-wide settings variables and reads and writes Settings.ini through CIniFile.
 * LoadSettings fills the variables, sets the language folder and scans it. ReadStartupValues reads
 * separate start-up values into a struct. The settings dialog's choices go back through
 * SaveSettings, and SettingsNeedRestart decides whether they take effect only after a restart.
 */
#include "ecg/shell/Settings.h"

#include "common/files/IniFile.h"
#include "common/text/CNumbers.h"
#include "ecg/shell/LanguageTable.h"

#include <cctype>

// These initial values equal the defaults LoadSettings passes to its reads.
std::wstring g_strLanguage = L"English";
int g_nDefChkType = 1;
int g_nDefWaveLines = 2;
int g_nListSortType = 1;
std::wstring g_strCsvPath;

std::wstring SettingsFilePath(const std::wstring& exeDir)
{
    return exeDir + kSettingsFileName;
}

std::wstring LanguageNameForIndex(int index)
{
    static const wchar_t* const kNames[] = {L"English", L"Chinese", L"Dutch",   L"French",
                                            L"German",  L"Italian", L"Spanish", L"Russian"};
    // Index 0 and anything out of range fall back to kNames[0]. Example: 3 gives "Dutch", while 8
    // and -1 give "English".
    return index >= 1 && index <= 7 ? kNames[index] : kNames[0];
}

std::optional<std::wstring> CommandLineLanguage(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 2) {
        return std::nullopt;
    }
    // arguments[0] is the program's name. Each byte of the first argument is widened to one
    // wchar_t, which is enough for the digits being read.
    return LanguageNameForIndex(CNumbers::LeadingInt(std::wstring(arguments[1].begin(), arguments[1].end())));
}

StartupValues ReadStartupValues(const std::wstring& settingsPath)
{
    const CIniFile ini(settingsPath.c_str());
    StartupValues values;
    values.analyze = static_cast<int>(ini.GetUInt(SettingsKey::Pama, SettingsKey::Analyze, 0, 10));
    values.userType = ini.GetUInt(SettingsKey::System, SettingsKey::UserType, 0, 10);
    values.production = values.userType == kProductionUserType;
    // Outside production mode modBleType is never read and stays 0.
    if (values.production) {
        values.modBleType = static_cast<int>(ini.GetUInt(SettingsKey::System, SettingsKey::ModBleType, 0, 10));
    }
    return values;
}

void LoadSettings(const std::wstring& exeDir)
{
    const CIniFile ini(SettingsFilePath(exeDir).c_str());
    // Into the values' own memory: a value of megabytes is made once, where it stays.
    ini.GetString(SettingsKey::Pama, SettingsKey::Language, L"English", g_strLanguage);
    g_nDefChkType = static_cast<int>(ini.GetUInt(SettingsKey::Pama, SettingsKey::DefChkType, 1, 10));
    g_nDefWaveLines = static_cast<int>(ini.GetUInt(SettingsKey::Pama, SettingsKey::DefWaveLines, 2, 10));
    g_nListSortType = static_cast<int>(ini.GetUInt(SettingsKey::Pama, SettingsKey::ListSortType, 1, 10));
    // CSVPATH falls back to the program folder itself.
    ini.GetString(SettingsKey::Pama, SettingsKey::CsvPath, exeDir.c_str(), g_strCsvPath);
    // The folder must be set before ScanLanguages reads it. No language is loaded here; the scan
    // only fills the display-name map.
    SetLanguageFolder(exeDir + L"language");
    ScanLanguages();
}

bool SettingsNeedRestart(const std::wstring& currentLanguage, const ListDefaults& current,
                         const std::wstring& chosenLanguage, const ListDefaults& chosen)
{
    // The CSV path is not compared. The defaulted == compares all three list defaults.
    return chosenLanguage != currentLanguage || !(chosen == current);
}

bool SaveSettings(const std::wstring& settingsPath, const std::wstring& language, const ListDefaults& defaults,
                  const std::wstring& csvPath)
{
    const CIniFile ini(settingsPath.c_str());
    // && stops at the first failed write, so keys after it keep their old values in the file.
    return ini.WriteString(SettingsKey::Pama, SettingsKey::Language, language.c_str()) &&
        ini.WriteInt(SettingsKey::Pama, SettingsKey::DefChkType, defaults.defChkType, 10) &&
        ini.WriteInt(SettingsKey::Pama, SettingsKey::DefWaveLines, defaults.defWaveLines, 10) &&
        ini.WriteInt(SettingsKey::Pama, SettingsKey::ListSortType, defaults.listSortType, 10) &&
        ini.WriteString(SettingsKey::Pama, SettingsKey::CsvPath, csvPath.c_str());
}
