// Talvix's options: "Settings.ini" in the program folder (sections PAMA and SYSTEM), the
// values copied from it at start-up into process-wide variables the pages read, the command
// line's language and the decisions the start-up and the settings dialog make on them.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The key table: every section and key of Settings.ini.
namespace SettingsKey {
inline constexpr const wchar_t* Pama = L"PAMA";
inline constexpr const wchar_t* System = L"SYSTEM";
inline constexpr const wchar_t* Language = L"LANGUAGE";         // text, "English"
inline constexpr const wchar_t* DefChkType = L"DefChkType";     // 1: records not yet uploaded
inline constexpr const wchar_t* DefWaveLines = L"DefWaveLines"; // 2: four trace lines
inline constexpr const wchar_t* ListSortType = L"ListSortType"; // 1
inline constexpr const wchar_t* CsvPath = L"CSVPATH";           // the program folder
inline constexpr const wchar_t* Analyze = L"Analyze";           // 0: FDA mode
inline constexpr const wchar_t* LanguageNum = L"LANGUAGENUM";   // 40
inline constexpr const wchar_t* BtlDevName = L"BTLDEVNAME";
inline constexpr const wchar_t* KeepCase = L"KEEPCASE";         // 1
inline constexpr const wchar_t* UserType = L"USERTYPE";         // 0
inline constexpr const wchar_t* ModBleType = L"MODBLETYPE";     // 0
// The case database's password, when it is not the delivered one.
inline constexpr const wchar_t* CaseStorePassword = L"CaseStorePassword";
} // namespace SettingsKey

inline constexpr const wchar_t* kSettingsFileName = L"Settings.ini";
// The USERTYPE value that turns production mode on.
inline constexpr unsigned kProductionUserType = 6374908;

// The values LoadSettings fills, read by the pages, written by LoadSettings and the settings
// dialog (and the language by LoadCurrentLanguage).
extern std::wstring g_strLanguage;
extern int g_nDefChkType;
extern int g_nDefWaveLines;
extern int g_nListSortType;
extern std::wstring g_strCsvPath;

// The settings file of a program folder (a text ending in a separator).
std::wstring SettingsFilePath(const std::wstring& exeDir);

// The language name of a language index: 1 Chinese .. 7 Russian, anything else English.
std::wstring LanguageNameForIndex(int index);
// The language the command line chooses: the first argument after the program's name, read
// as a decimal number (text that is no number reads as 0); nothing without an argument.
std::optional<std::wstring> CommandLineLanguage(const std::vector<std::string>& arguments);

// What the start-up reads besides LoadSettings.
struct StartupValues {
    int analyze = 0;
    unsigned userType = 0;
    bool production = false;
    int modBleType = 0; // read in production mode only
};
StartupValues ReadStartupValues(const std::wstring& settingsPath);

// Copies LANGUAGE, the three list defaults and CSVPATH into the variables above and scans
// the language folder (exeDir + "language").
void LoadSettings(const std::wstring& exeDir);

struct ListDefaults {
    int defChkType = 1;
    int defWaveLines = 2;
    int listSortType = 1;
    bool operator==(const ListDefaults&) const = default;
};
// A restart is needed when the language text or any list default changed (the CSV folder is
// used without one).
bool SettingsNeedRestart(const std::wstring& currentLanguage, const ListDefaults& current,
                         const std::wstring& chosenLanguage, const ListDefaults& chosen);
// Writes LANGUAGE, the three defaults and CSVPATH, checking every write; false (errno telling
// why) at the first that fails.
bool SaveSettings(const std::wstring& settingsPath, const std::wstring& language, const ListDefaults& defaults,
                  const std::wstring& csvPath);
