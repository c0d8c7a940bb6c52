/*
 * Decides at start-up whether the password dialog runs and records that decision in SpO2.ini's
 * [Password] section. PrepareStartUpPassword asks IsStartUpPasswordAsked, writes ShowPassword, and
 * fills an empty Password entry from DefaultPasswordDigest, which takes the configured default
 * only when IsPasswordDigest accepts it. IsStartUpPasswordAccepted then compares the MD5 hex
 * digest of the typed text with that stored entry.
 */
#include "spo2/app/StartUp.h"

#include "common/store/CaseStore.h"
#include "common/text/CodePage.h"
#include "spo2/app/Md5.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"

namespace {

// The digest of the default start-up password; the password itself is not kept.
constexpr const wchar_t* kBuiltInDefaultDigest = L"da0c1bb263dcdc71158b9be64ac7a0f5";

} // namespace

bool IsPasswordDigest(std::wstring_view text)
{
    // An MD5 hex digest is 32 digits, so a 31- or 33-character value fails before any character is
    // checked.
    if (text.size() != 32) {
        return false;
    }
    for (wchar_t c : text) {
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) {
            return false;
        }
    }
    return true;
}

std::wstring DefaultPasswordDigest(const CUnicodeIniFile& ini)
{
    std::wstring configured;
    ini.GetValue(IniName::PasswordSection, kDefaultPasswordDigestKey, configured);
    // A value no typed text could match would lock everyone out: use the built-in one.
    return IsPasswordDigest(configured) ? configured : std::wstring(kBuiltInDefaultDigest);
}

void ApplyCaseStorePassword(const CUnicodeIniFile& ini)
{
    std::wstring configured;
    if (ini.GetValue(IniName::PasswordSection, kCaseStorePasswordKey, configured) && !configured.empty()) {
        GetCaseStorePassword() = configured;
    }
}

bool IsStartUpPasswordAsked(const std::wstring& languageName)
{
    return languageName == kPasswordLanguageFile;
}

bool PrepareStartUpPassword(CUnicodeIniFile& ini, const std::wstring& languageName)
{
    // This must come first: with create set, SetValue fails on a missing section, and AddSection
    // leaves an existing one alone.
    ini.AddSection(IniName::PasswordSection);
    if (!IsStartUpPasswordAsked(languageName)) {
        ini.SetValue(IniName::PasswordSection, IniName::ShowPassword, L"0", true);
        ini.Save();
        return false;
    }
    ini.SetValue(IniName::PasswordSection, IniName::ShowPassword, L"1", true);
    std::wstring stored;
    ini.GetValue(IniName::PasswordSection, IniName::PasswordKey, stored);
    // Only an empty entry is filled, so a password already stored is never reset to the default.
    if (stored.empty()) {
        ini.SetValue(IniName::PasswordSection, IniName::PasswordKey, DefaultPasswordDigest(ini), true);
        ini.Save();
    }
    return true;
}

bool IsStartUpPasswordAccepted(const std::wstring& typed, const std::wstring& storedDigest)
{
    const std::string typedBytes = CodePage::WideToAnsi(typed);
    return MD5(std::string_view(typedBytes)).HexDigest() == CodePage::WideToAnsi(storedDigest);
}
