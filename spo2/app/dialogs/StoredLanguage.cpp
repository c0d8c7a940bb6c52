#include "spo2/app/dialogs/StoredLanguage.h"

#include "common/files/PrivateProfile.h"
#include "common/text/CodePage.h"
#include "common/language/LngTable.h"
#include "common/language/dialogs/QtLanguage.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/app/dialogs/DlgLngInfo.h"

#include <iterator>

std::wstring StoredLanguageName()
{
    std::wstring name;
    GetSpO2Ini().GetValue(IniName::General, IniName::Language, name);
    return name;
}

std::wstring StoredLanguageNameUntouched()
{
    wchar_t name[1024] = {};
    PrivateProfile::GetPrivateProfileString(IniName::General, IniName::Language, L"", name, std::size(name),
                                            L"SpO2.ini");
    return name;
}

std::wstring LoadStoredLanguage()
{
    std::wstring name = StoredLanguageName();
    if (name.empty()) {
        LoadLanguage(L""); // the chooser shows the built-in texts
        SelectLanguage(); // reports its own failures; the stored value tells the outcome
        name = StoredLanguageName();
    } else {
        LoadLanguage(name); // a file that does not load leaves the built-in texts
    }
    CodePage::SetAnsiCodePage(CodePage::AnsiCodePageForLanguage(name));
    UseQtLanguage(LocaleForLanguage(name));
    return name;
}
