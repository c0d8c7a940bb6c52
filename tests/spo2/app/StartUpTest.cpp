/*
 * Tests the start-up password logic. PrepareStartUpPassword decides from the language file name
 * alone whether the password is asked for, records that as ShowPassword, and fills in a default
 * digest when the stored one is empty. IsStartUpPasswordAccepted compares the MD5 hex digest of
 * the typed text, taken in the ANSI code page, with a stored digest. The default digest and the
 * case-store password can both be overridden from the Password section. Fixture tests work on
 * SpO2.ini in a fresh temporary program folder and clear the process-wide options afterwards.
 */
#include "spo2/app/StartUp.h"

#include "common/text/CodePage.h"
#include "common/files/Paths.h"
#include "spo2/app/Md5.h"
#include "spo2/app/Options.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/support/TempFolder.h"

#include "common/store/CaseStore.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <memory>
#include <vector>

namespace {

// What a user types at a fresh installation.
constexpr const wchar_t* kDefaultPassword = L"280719";

// An absent key yields an empty string, so a missing key and an empty one compare the same here.
std::wstring Value(const CUnicodeIniFile& ini, const wchar_t* section, const wchar_t* key)
{
    std::wstring value;
    ini.GetValue(section, key, value);
    return value;
}

class StartUpPassword : public ::testing::Test {
protected:
    std::unique_ptr<CUnicodeIniFile> OpenIni()
    {
        // Each call opens a new store on the same path, so calling it again after the old store is
        // gone rereads what is on disk.
        return std::make_unique<CUnicodeIniFile>(Paths::ToWide(m_folder / "SpO2.ini"));
    }
    // The options are process-wide, and the parameterised cases fill them through
    // ParseCommandLine.
    void TearDown() override { GetOptions().Clear(); }

    TempProgramFolder m_folder;
};

// One decision case: the language file name passed in, the extra command-line words, and whether
// the password is expected to be asked for.
struct DecisionCase {
    const char* name;
    const wchar_t* language;
    std::vector<const char*> options;
    bool asked;
};

// Test lists show the case name, not the bytes of the case.
void PrintTo(const DecisionCase& c, std::ostream* out) { *out << c.name; }

class PasswordDecision : public StartUpPassword, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(PasswordDecision, DependsOnTheLanguageFileOnly)
{
    // The first word stands for the program name, and the case's options follow it.
    std::vector<const char*> argv{"SpO2"};
    argv.insert(argv.end(), GetParam().options.begin(), GetParam().options.end());
    // Cleared before parsing so that options from an earlier case cannot add to this one.
    GetOptions().Clear();
    ParseCommandLine(static_cast<int>(argv.size()), argv.data());

    auto ini = OpenIni();
    EXPECT_EQ(PrepareStartUpPassword(*ini, GetParam().language), GetParam().asked);
    EXPECT_EQ(Value(*ini, L"Password", L"ShowPassword"), GetParam().asked ? L"1" : L"0");

    // What reached the file: "0" is saved at once; "1" only with the default digest.
    ini.reset();
    auto reread = OpenIni();
    EXPECT_EQ(Value(*reread, L"Password", L"ShowPassword"), GetParam().asked ? L"1" : L"0");
}

// Only the exact name "Chinese_Simplified.lng" asks for the password. Changing the case of the
// name or of its extension does not, nor does English or an empty name. No set of options, whether
// known, unknown, single-dash or plain, changes the result.
INSTANTIATE_TEST_SUITE_P(LanguageTimesOptions, PasswordDecision,
    ::testing::Values(
        DecisionCase{"ChineseAlone", L"Chinese_Simplified.lng", {}, true},
        DecisionCase{"ChineseWithLog", L"Chinese_Simplified.lng", {"--Log=true"}, true},
        DecisionCase{"ChineseWithUnreadOption", L"Chinese_Simplified.lng", {"--nobody=reads"}, true},
        DecisionCase{"ChineseWithNonOptions", L"Chinese_Simplified.lng", {"-Log=true", "plain"}, true},
        DecisionCase{"ChineseInLowerCase", L"chinese_simplified.lng", {}, false},
        DecisionCase{"ChineseWithUpperCaseExtension", L"Chinese_Simplified.LNG", {}, false},
        DecisionCase{"English", L"English.lng", {}, false},
        DecisionCase{"EnglishWithLog", L"English.lng", {"--Log=true"}, false},
        DecisionCase{"NoLanguage", L"", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartUpPassword, NotAskedSavesTheFileAtOnce)
{
    auto ini = OpenIni();
    ini->AddSection(L"General");
    ini->SetValue(L"General", L"Language", L"English.lng", true);
    PrepareStartUpPassword(*ini, L"English.lng");
    EXPECT_FALSE(ini->IsDirty());
    // The expected file is the mark FF FE, then CRLF lines with a blank line after each section,
    // in UTF-16LE.
    const std::string expected = std::string("\xFF\xFE", 2)
        + CodePage::WideToUtf16Le(L"[General]\r\nLanguage=English.lng\r\n\r\n[Password]\r\nShowPassword=0\r\n\r\n");
    EXPECT_EQ(ReadFileBytes(m_folder / "SpO2.ini"), expected);
}

TEST_F(StartUpPassword, EmptyDigestBecomesTheDefaultPasswordsDigest)
{
    auto ini = OpenIni();
    ini->AddSection(L"Password");
    // An empty stored digest is treated as no password set.
    ini->SetValue(L"Password", L"Password", L"", true);
    ASSERT_TRUE(PrepareStartUpPassword(*ini, L"Chinese_Simplified.lng"));

    const std::wstring stored = Value(*ini, L"Password", L"Password");
    EXPECT_TRUE(IsPasswordDigest(stored));
    // The stored value is compared as UTF-8 with the hex digest of the default password.
    EXPECT_EQ(CodePage::WideToUtf8(stored), MD5(CodePage::WideToUtf8(kDefaultPassword)).HexDigest());
    EXPECT_TRUE(IsStartUpPasswordAccepted(kDefaultPassword, stored));

    // Saved right away, and the password itself appears nowhere in the file.
    const std::string bytes = ReadFileBytes(m_folder / "SpO2.ini");
    EXPECT_NE(bytes.find(CodePage::WideToUtf16Le(L"Password=" + stored)), std::string::npos);
    // Both are searched as UTF-16LE bytes, the file's own encoding.
    EXPECT_EQ(bytes.find(CodePage::WideToUtf16Le(kDefaultPassword)), std::string::npos);
}

TEST_F(StartUpPassword, StoredDigestIsKept)
{
    // A digest made from a password other than the default, to show that a stored one is not
    // replaced.
    const std::wstring mine = CodePage::Utf8ToWide(MD5(std::string_view("secret")).HexDigest());
    auto ini = OpenIni();
    ini->AddSection(L"Password");
    ini->SetValue(L"Password", L"Password", mine, true);
    ASSERT_TRUE(PrepareStartUpPassword(*ini, L"Chinese_Simplified.lng"));
    EXPECT_EQ(Value(*ini, L"Password", L"Password"), mine);
    EXPECT_TRUE(IsStartUpPasswordAccepted(L"secret", mine));
    EXPECT_FALSE(IsStartUpPasswordAccepted(kDefaultPassword, mine));
}

TEST_F(StartUpPassword, DefaultDigestIsASetting)
{
    const std::wstring other = CodePage::Utf8ToWide(MD5(std::string_view("4711")).HexDigest());
    auto ini = OpenIni();
    // With nothing set, the default digest is that of kDefaultPassword.
    EXPECT_EQ(DefaultPasswordDigest(*ini), CodePage::Utf8ToWide(MD5(CodePage::WideToUtf8(kDefaultPassword)).HexDigest()));

    ini->AddSection(L"Password");
    // Overrides the default digest. With no Password key stored, PrepareStartUpPassword writes
    // this digest as the password.
    ini->SetValue(L"Password", kDefaultPasswordDigestKey, other, true);
    PrepareStartUpPassword(*ini, L"Chinese_Simplified.lng");
    EXPECT_EQ(Value(*ini, L"Password", L"Password"), other);
    EXPECT_TRUE(IsStartUpPasswordAccepted(L"4711", Value(*ini, L"Password", L"Password")));
}

TEST_F(StartUpPassword, CaseStorePasswordIsASetting)
{
    // The case-store password is process-wide. It is saved here and restored at the end so that
    // later tests see the delivered value.
    const std::wstring delivered = GetCaseStorePassword();
    auto ini = OpenIni();
    ApplyCaseStorePassword(*ini);
    EXPECT_EQ(GetCaseStorePassword(), delivered) << "nothing set: the delivered database's password";
    // The connection string carries whatever password is current.
    EXPECT_NE(MakeCaseStoreConnectionString(L"/x/").find(delivered), std::wstring::npos);

    ini->AddSection(L"Password");
    ini->SetValue(L"Password", kCaseStorePasswordKey, L"other", true);
    ApplyCaseStorePassword(*ini);
    EXPECT_EQ(GetCaseStorePassword(), L"other");
    EXPECT_NE(MakeCaseStoreConnectionString(L"/x/").find(L"other"), std::wstring::npos);
    // GetCaseStorePassword returns something assignable, and writing to it restores the saved
    // value.
    GetCaseStorePassword() = delivered;
}

TEST_F(StartUpPassword, MalformedDefaultDigestFallsBackToTheBuiltInOne)
{
    auto ini = OpenIni();
    ini->AddSection(L"Password");
    // An upper-case value, one that is too short and one with non-hex characters are each
    // rejected, and the built-in default digest is used instead.
    for (const wchar_t* bad : {L"DA0C1BB263DCDC71158B9BE64AC7A0F5", L"1234", L"zz0c1bb263dcdc71158b9be64ac7a0f5"}) {
        ini->SetValue(L"Password", kDefaultPasswordDigestKey, bad, true);
        EXPECT_TRUE(IsStartUpPasswordAccepted(kDefaultPassword, DefaultPasswordDigest(*ini))) << CodePage::WideToUtf8(bad);
    }
}

TEST(StartUpPasswordCheck, OnlyTheExactLowerCaseDigestMatches)
{
    // HexDigest gives lower-case hex, which the test below relies on when it upper-cases the copy.
    const std::wstring digest = CodePage::Utf8ToWide(MD5(std::string_view("abc")).HexDigest());
    std::wstring upper = digest;
    for (auto& c : upper) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    EXPECT_TRUE(IsStartUpPasswordAccepted(L"abc", digest));
    EXPECT_FALSE(IsStartUpPasswordAccepted(L"abc", upper));
    EXPECT_FALSE(IsStartUpPasswordAccepted(L"", digest)); // the digest of zero bytes
    EXPECT_FALSE(IsStartUpPasswordAccepted(L"abc ", digest));
    // The digest of no bytes does match an empty typed password, so empty input is compared like
    // any other.
    EXPECT_TRUE(IsStartUpPasswordAccepted(L"", L"d47674ac2c7e54972b55dccb0338e717"));
}

TEST(StartUpPasswordCheck, TypedTextIsHashedInTheAnsiCodePage)
{
    // The code page is process-wide. It is saved here and set back afterwards; a failing EXPECT
    // does not return early, so the restore still runs.
    const std::string before = CodePage::AnsiCodePage();
    CodePage::SetAnsiCodePage("GBK");
    // U+4E2D U+6587 in GBK is D6 D0 CE C4.
    const std::wstring digest = CodePage::Utf8ToWide(MD5(std::string_view("\xD6\xD0\xCE\xC4")).HexDigest());
    EXPECT_TRUE(IsStartUpPasswordAccepted(L"\u4e2d\u6587", digest));
    CodePage::SetAnsiCodePage(before);
}

} // namespace
