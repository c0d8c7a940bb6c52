// Talvix's settings: the command line's language, USERTYPE, the defaults, the restart
// decision and the checked writes.
#include "common/files/Paths.h"
#include "common/text/CodePage.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"

#include "tests/support/ChildPages.h"
#include "tests/support/FileRights.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <malloc.h>
#include <ostream>

namespace {

namespace fs = std::filesystem;

// One command line, whose first element is the program name, and the language it must yield.
struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;
    const wchar_t* language; // null: nothing written
};

// Test names print the case name, not the bytes.
void PrintTo(const ArgumentCase& c, std::ostream* os)
{
    *os << c.name;
}

class ArgumentTable : public ::testing::TestWithParam<ArgumentCase> {};

// A null expectation requires an empty optional, and any other expectation requires exactly that
// text.
TEST_P(ArgumentTable, ChoosesTheLanguage)
{
    const ArgumentCase& c = GetParam();
    const std::optional<std::wstring> language = CommandLineLanguage(c.arguments);
    if (c.language) {
        EXPECT_EQ(language, std::wstring(c.language));
    } else {
        EXPECT_FALSE(language);
    }
}

// Only the argument after the program name is read, as "7", "3" shows. It is parsed as a number
// after leading blanks, ignoring any tail, so "  3abc" is 3. The numbers 1 to 7 pick a language in
// the order listed, and everything else, including 0, -1, 8, text, empty and overflowing values,
// gives English. Only a missing argument yields no value. Each case name doubles as the generated
// test name.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ArgumentTable,
    ::testing::Values(ArgumentCase{"None", {"Talvix"}, nullptr},
                      ArgumentCase{"Zero", {"Talvix", "0"}, L"English"},
                      ArgumentCase{"Chinese", {"Talvix", "1"}, L"Chinese"},
                      ArgumentCase{"Dutch", {"Talvix", "2"}, L"Dutch"},
                      ArgumentCase{"French", {"Talvix", "3"}, L"French"},
                      ArgumentCase{"German", {"Talvix", "4"}, L"German"},
                      ArgumentCase{"Italian", {"Talvix", "5"}, L"Italian"},
                      ArgumentCase{"Spanish", {"Talvix", "6"}, L"Spanish"},
                      ArgumentCase{"Russian", {"Talvix", "7"}, L"Russian"},
                      ArgumentCase{"Eight", {"Talvix", "8"}, L"English"},
                      ArgumentCase{"MinusOne", {"Talvix", "-1"}, L"English"},
                      ArgumentCase{"NoNumber", {"Talvix", "French"}, L"English"},
                      ArgumentCase{"Empty", {"Talvix", ""}, L"English"},
                      ArgumentCase{"LeadingBlanksAndTail", {"Talvix", "  3abc"}, L"French"},
                      ArgumentCase{"Huge", {"Talvix", "99999999999999999999"}, L"English"},
                      ArgumentCase{"OnlyTheFirstCounts", {"Talvix", "7", "3"}, L"Russian"}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return info.param.name; });

// Each test gets its own temporary folder, which acts as the program folder holding Settings.ini.
class SettingsFile : public ::testing::Test {
protected:
    // The trailing slash lets callers append names directly, as ExeDir() + L"language" below
    // relies on.
    std::wstring ExeDir() const { return Paths::ToWide(m_folder.Path()) + L"/"; }
    void Write(const std::string& text) { WriteFileBytes(m_folder / "Settings.ini", text); }
    TempFolder m_folder;
};

struct UserTypeCase {
    const char* name;
    const char* value; // null: no key
    bool production;
};

// Test names print the case name, not the bytes.
void PrintTo(const UserTypeCase& c, std::ostream* os)
{
    *os << c.name;
}

class UserTypeTable : public SettingsFile, public ::testing::WithParamInterface<UserTypeCase> {};

// USERTYPE sits in [SYSTEM] and means production only when it reads as 6374908, with leading zeros
// and a trailing tail allowed. MODBLETYPE is read only in that mode and is 0 otherwise, while
// Analyze in [PAMA] is read either way.
TEST_P(UserTypeTable, ProductionOnlyForTheNumber)
{
    const UserTypeCase& c = GetParam();
    std::string text = "[PAMA]\r\nAnalyze=1\r\n[SYSTEM]\r\nMODBLETYPE=1\r\n";
    if (c.value) {
        text += std::string("USERTYPE=") + c.value + "\r\n";
    }
    Write(text);
    const StartupValues values = ReadStartupValues(SettingsFilePath(ExeDir()));
    EXPECT_EQ(values.production, c.production);
    EXPECT_EQ(values.modBleType, c.production ? 1 : 0); // read in production mode only
    EXPECT_EQ(values.analyze, 1);
}

INSTANTIATE_TEST_SUITE_P(
    UserTypes, UserTypeTable,
    ::testing::Values(UserTypeCase{"Missing", nullptr, false}, UserTypeCase{"Empty", "", false},
                      UserTypeCase{"Exact", "6374908", true}, UserTypeCase{"LeadingZeros", "0006374908", true},
                      UserTypeCase{"TrailingText", "6374908abc", true}, UserTypeCase{"Other", "6374909", false},
                      UserTypeCase{"NoNumber", "production", false}, UserTypeCase{"Zero", "0", false}),
    [](const ::testing::TestParamInfo<UserTypeCase>& info) { return info.param.name; });

// With no [PAMA] section, the defaults are English, list defaults 1, 2 and 1, the program folder
// as the CSV folder, and its "language" subfolder.
TEST_F(SettingsFile, DefaultsWithoutPamaSection)
{
    Write("[SYSTEM]\r\nUSERTYPE=1\r\n");
    LoadSettings(ExeDir());
    EXPECT_EQ(g_strLanguage, L"English");
    EXPECT_EQ(g_nDefChkType, 1);
    EXPECT_EQ(g_nDefWaveLines, 2);
    EXPECT_EQ(g_nListSortType, 1);
    EXPECT_EQ(g_strCsvPath, ExeDir());
    EXPECT_EQ(Talvix::GetLanguageFolder(), ExeDir() + L"language");

    // Rewriting the file and loading again shows that each of the five [PAMA] keys replaces its
    // default.
    Write("[PAMA]\r\nLANGUAGE=German\r\nDefChkType=0\r\nDefWaveLines=1\r\nListSortType=0\r\nCSVPATH=/x/csv\r\n");
    LoadSettings(ExeDir());
    EXPECT_EQ(g_strLanguage, L"German");
    EXPECT_EQ((ListDefaults{g_nDefChkType, g_nDefWaveLines, g_nListSortType}), (ListDefaults{0, 1, 0}));
    EXPECT_EQ(g_strCsvPath, L"/x/csv");
}

// A CSV folder of megabytes read again at a start (the file changed since) goes into the memory
// the folder is in: no new memory for each read, which a busy machine makes a start wait for.
// In a child, with 4 KB pages, so that nothing freed before serves the read.
TEST_F(SettingsFile, ALongCsvFolderReadAgainTakesNoNewMemory)
{
    // Each call builds a CSV path of 1 << 20 = 1,048,576 copies of one character, so the two
    // versions have the same length.
    const auto settings = [](char fill) {
        return "[PAMA]\r\nLANGUAGE=English\r\nCSVPATH=/" + std::string(1 << 20, fill) + "\r\n";
    };
    Write(settings('a'));
    const long pages = PagesFaultedInAChild(
        [&] {
            // The first load reads the 'a' path into g_strCsvPath.
            LoadSettings(ExeDir());
            // Changed in place, as another program changes a value of the same length.
            Write(settings('b'));
            ::malloc_trim(0);
            // Building the folder string before the measured call keeps its memory out of the
            // count.
            const std::wstring exeDir = ExeDir();
            const long written = PagesWrittenBy([&] {
                LoadSettings(exeDir);
                return true;
            });
            // The lambda is true only if the 'b' path was read and fewer than 64 pages were
            // written. 64 pages of 4 KB is 256 KB, far below the at least 2 MB that 1 Mi wide
            // characters would fill in new memory.
            return g_strCsvPath == L"/" + std::wstring(1 << 20, L'b') && written >= 0 && written < 64;
        },
        HugePages::Off);
    EXPECT_GE(pages, 0) << "the second read took new memory, or the folder was not read";
}

struct RestartCase {
    const char* name;
    std::wstring chosenLanguage;
    ListDefaults chosen;
    bool restart;
};

// Test names print the case name, not the bytes.
void PrintTo(const RestartCase& c, std::ostream* os)
{
    *os << c.name;
}

class RestartTable : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartTable, RestartsOnlyForStartUpValues)
{
    const RestartCase& c = GetParam();
    // The current state is English with {1, 2, 1}. A restart follows when the language differs,
    // compared case-sensitively and even when empty, or when any of the three list defaults
    // differs, including -1. The CSV folder is not an input, so it never forces a restart.
    EXPECT_EQ(SettingsNeedRestart(L"English", ListDefaults{1, 2, 1}, c.chosenLanguage, c.chosen), c.restart);
}

INSTANTIATE_TEST_SUITE_P(
    Decisions, RestartTable,
    ::testing::Values(RestartCase{"NothingChanged", L"English", {1, 2, 1}, false},
                      RestartCase{"OtherLanguage", L"French", {1, 2, 1}, true},
                      RestartCase{"LanguageCaseCounts", L"english", {1, 2, 1}, true},
                      RestartCase{"EmptyLanguageFolder", L"", {1, 2, 1}, true},
                      RestartCase{"Filter", L"English", {0, 2, 1}, true},
                      RestartCase{"Lines", L"English", {1, 0, 1}, true},
                      RestartCase{"Sort", L"English", {1, 2, 0}, true},
                      RestartCase{"NoSelection", L"English", {-1, 2, 1}, true}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return info.param.name; });

// The saved file is read back as ANSI text, and each of the five key lines only has to appear
// somewhere in it.
TEST_F(SettingsFile, SaveWritesAllFiveKeysAndReportsFailure)
{
    ASSERT_TRUE(SaveSettings(SettingsFilePath(ExeDir()), L"Dutch", {0, 1, 0}, L"/home/u/csv"));
    const std::wstring text = CodePage::AnsiToWide(ReadFileBytes(m_folder / "Settings.ini"));
    for (const wchar_t* line : {L"LANGUAGE=Dutch", L"DefChkType=0", L"DefWaveLines=1", L"ListSortType=0",
                                L"CSVPATH=/home/u/csv"}) {
        // Converted to UTF-8 only so the missing line prints in the failure message.
        EXPECT_NE(text.find(line), std::wstring::npos) << CodePage::WideToUtf8(line);
    }
    // A folder the settings cannot be written in.
    const fs::path locked = m_folder / "locked";
    fs::create_directories(locked);
    // Read and execute permission alone means no file can be created in the folder.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    {
        // The rights object lives only for the one save inside the braces.
        const OrdinaryFileRights rights;
        EXPECT_FALSE(SaveSettings(Paths::ToWide(locked / "Settings.ini"), L"Dutch", {0, 1, 0}, L"/x"));
    }
    // Giving full rights back lets the temporary folder be removed afterwards.
    fs::permissions(locked, fs::perms::owner_all);
}

} // namespace
