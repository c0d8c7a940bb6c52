// The decisions of SpO2's start-up that need no window: whether the start-up password is
// asked, what start-up records for it in SpO2.ini, and the check of a typed password.
#pragma once

#include <string>
#include <string_view>

class CUnicodeIniFile;

// The language file with which start-up asks for the password (exact, case-sensitive).
inline constexpr std::wstring_view kPasswordLanguageFile = L"Chinese_Simplified.lng";
// SpO2.ini [Password]: the digest that an empty "Password" is set to. Holding the digest,
// never the password, keeps the default configurable without a secret in the clear.
inline constexpr const wchar_t* kDefaultPasswordDigestKey = L"DefaultPasswordDigest";
// The password edit takes at most this many characters.
inline constexpr int kStartUpPasswordMaxLength = 20;

// True for 32 lower-case hexadecimal digits, the only form a stored digest can match.
bool IsPasswordDigest(std::wstring_view text);

// [Password] "DefaultPasswordDigest" when it holds a digest, else the digest of the
// built-in default password.
std::wstring DefaultPasswordDigest(const CUnicodeIniFile& ini);

// The password is asked whenever the stored language file is the Chinese one; command-line
// options do not switch it off.
bool IsStartUpPasswordAsked(const std::wstring& languageName);

// Records the decision in SpO2.ini: [Password] "ShowPassword" "0" (saved at once) or "1"
// (saved at exit). When asked and [Password] "Password" is empty, stores the default digest
// there and saves. Returns whether the password dialog must run.
bool PrepareStartUpPassword(CUnicodeIniFile& ini, const std::wstring& languageName);

// SpO2.ini [Password]: the ECG case database's password, when it differs from the
// delivered database's. Read only; never written, logged or shown.
inline constexpr const wchar_t* kCaseStorePasswordKey = L"CaseStorePassword";

// Takes the case database's password from SpO2.ini when one is set there.
void ApplyCaseStorePassword(const CUnicodeIniFile& ini);

// The typed text in the ANSI code page, hashed, compared byte for byte with the stored
// digest in the ANSI code page.
bool IsStartUpPasswordAccepted(const std::wstring& typed, const std::wstring& storedDigest);
