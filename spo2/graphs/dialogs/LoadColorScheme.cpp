/*
 * Loads the scheme named in SpO2.ini; with no name the built-in scheme is used, and a folder that
 * fails to read brings a message, then the built-in colours and bitmaps under the kept name.
 */
#include "spo2/graphs/dialogs/LoadColorScheme.h"

#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "common/language/dialogs/LangMessageBox.h"

void LoadColorScheme(ColorSchemeRecord& scheme)
{
    std::wstring name;
    if (!GetSpO2Ini().GetValue(IniName::General, IniName::ColorScheme, name) || name.empty()) {
        LoadDefaultColorScheme(scheme);
        return;
    }
    scheme.name = name;
    if (ReadColorSchemeFolder(ColorSchemeFolder(name), scheme)) {
        return;
    }
    LangMessageBox(name + GetLngText(STR_SchemeFileerror), GetLngText(STR_SCHEME_ERROR), 0);
    LoadDefaultColorScheme(scheme);
}
