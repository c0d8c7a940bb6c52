// Talvix's language files: the line parser, loading with its fallback, and the shipped files.
#include "common/files/Paths.h"
#include "common/text/CodePage.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"

#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds a file's bytes as UTF-16LE, with the FF FE byte-order mark in front unless mark is false.
// The test at 711 passes false and still gets its texts.
std::string Utf16(const std::wstring& text, bool mark = true)
{
    return (mark ? std::string("\xFF\xFE", 2) : std::string()) + CodePage::WideToUtf16Le(text);
}

// Each line becomes the second line of a file, because the parser always takes the first line as
// the name.
struct LineCase {
    const char* name;
    std::wstring line;
    std::wstring key; // empty: nothing taken
    std::wstring text;
};

class ParserTable : public ::testing::TestWithParam<LineCase> {};

// Every case expects exactly one entry or none at all.
TEST_P(ParserTable, TakesKeyAndText)
{
    const LineCase& c = GetParam();
    const LanguageFileText file = ParseLanguageFile(Utf16(L";Name\r\n" + c.line + L"\r\n"));
    if (c.key.empty()) {
        EXPECT_TRUE(file.texts.empty());
    } else {
        ASSERT_EQ(file.texts.size(), 1u);
        EXPECT_EQ(file.texts.begin()->first, c.key);
        EXPECT_EQ(file.texts.begin()->second, c.text);
    }
}

// A line splits at its last '=', and both key and text are trimmed of spaces and tabs. An empty
// key or a blank text drops the line. A ';' marks a comment only in the first column. The escapes
// \n and \t become control characters before trimming, so an escaped tab at the end disappears. A
// pair of UTF-16 surrogates survives whole.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParserTable,
    ::testing::Values(LineCase{"Plain", L"ok=OK", L"ok", L"OK"},
                      LineCase{"SplitsAtTheLastEquals", L"A=B=C", L"A=B", L"C"},
                      LineCase{"Trimmed", L"  key \t=  a text  ", L"key", L"a text"},
                      LineCase{"NothingBefore", L"=text", L"", L""},
                      LineCase{"NothingAfter", L"key=", L"", L""},
                      LineCase{"OnlyBlanksAfter", L"key=   ", L"", L""},
                      LineCase{"CommentWithEquals", L";key=text", L"", L""},
                      LineCase{"NoEquals", L"just words", L"", L""},
                      LineCase{"Escapes", L"k=one\\ntwo\\tthree", L"k", L"one\ntwo\tthree"},
                      LineCase{"EscapedTabAtEndIsTrimmed", L"k=x\\t", L"k", L"x"},
                      LineCase{"BlankFirstIsNoComment", L" ;k=v", L";k", L"v"},
                      LineCase{"Cjk", L"Title=心电管理", L"Title", L"心电管理"},
                      LineCase{"BeyondTheBasicPlane", L"k=\U0001F600", L"k", L"\U0001F600"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// The name is what follows the first ';' of the first line, with trailing blanks trimmed; without
// a ';' it is empty.
TEST(LanguageParser, FirstLineNamesTheLanguage)
{
    EXPECT_EQ(ParseLanguageFile(Utf16(L";Français  \r\nk=v\r\n")).displayName, L"Français");
    EXPECT_EQ(ParseLanguageFile(Utf16(L"x;y;z\r\n")).displayName, L"y;z");
    EXPECT_EQ(ParseLanguageFile(Utf16(L"no name\r\nk=v\r\n")).displayName, L"");
    // The first line is never a text, whatever it holds; a later key replaces an earlier one.
    const LanguageFileText file = ParseLanguageFile(Utf16(L"a=b\r\nk=1\r\nk=2\r\n\r\n", false));
    EXPECT_EQ(file.texts, (std::map<std::wstring, std::wstring>{{L"k", L"2"}}));
    EXPECT_EQ(ParseLanguageDisplayName(Utf16(L";Deutsch\r\nk=v")), L"Deutsch");
    // An odd last byte and an unfinished line are harmless.
    EXPECT_EQ(ParseLanguageFile(Utf16(L";N\r\nk=v") + "x").texts.at(L"k"), L"v");
}

// Each test gets a fresh folder with a language subfolder set as the language folder. The shared
// table is cleared, so texts from an earlier test cannot leak in. Write stores title.ini as UTF-16
// with its mark.
class LanguageLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_folder / "language");
        SetLanguageFolder(Paths::ToWide(m_folder.Path()) + L"/language");
        GetLanguageTable().Clear();
    }
    void Write(const std::string& title, const std::wstring& text)
    {
        WriteFileBytes(m_folder.Path() / "language" / (title + ".ini"), Utf16(text));
    }
    TempFolder m_folder;
};

// ScanLanguages counts only files with a display name (Nameless is left out, giving 2) and maps
// each name to its file title.
TEST_F(LanguageLoad, NamedLanguageLoadsByItsDisplayName)
{
    Write("English", L";English\r\nok=OK\r\n");
    Write("fr", L";Français\r\nok=D'accord\r\n");
    Write("Nameless", L"ok=none\r\n");
    EXPECT_EQ(ScanLanguages(), 2);
    EXPECT_EQ(GetLanguageFiles().at(L"Français"), L"fr");
    g_strLanguage = L"Français";
    LoadCurrentLanguage();
    EXPECT_EQ(g_strLanguage, L"Français");
    EXPECT_EQ(GetLanguageText(L"ok"), L"D'accord");
    EXPECT_EQ(GetLanguageText(L"missing"), L"");
}

// An unknown name is replaced in g_strLanguage by the title that did load.
TEST_F(LanguageLoad, UnknownNameFallsBackToTheFirstTitleThatLoads)
{
    Write("English", L";English\r\nok=OK\r\n");
    ScanLanguages();
    g_strLanguage = L"French"; // written by the command line, no such file
    LoadCurrentLanguage();
    EXPECT_EQ(g_strLanguage, L"English");
    EXPECT_EQ(GetLanguageText(L"ok"), L"OK");
}

// Even with no file at all, g_strLanguage is reset to English while every text stays empty.
TEST_F(LanguageLoad, NoFileLeavesEveryTextEmpty)
{
    ScanLanguages();
    g_strLanguage = L"German";
    LoadCurrentLanguage();
    EXPECT_EQ(g_strLanguage, L"English");
    EXPECT_EQ(GetLanguageText(L"ok"), L"");
    // A file without texts empties the table and still counts as failure.
    Write("Empty", L";Empty\r\n; nothing\r\n");
    ScanLanguages();
    EXPECT_EQ(GetLanguageTable().Load(L"Empty"), 0);
    EXPECT_EQ(GetLanguageTable().Load(L"Unknown"), 0);
}

// Every shipped file: named by its title, every key of the English file, none empty.
TEST(ShippedLanguageFiles, AllLanguagesCarryEveryKey)
{
    // This reads the real files from the source tree and needs exactly eight named ones. English
    // comes first in the list, so its key set becomes the reference for the others.
    const fs::path folder = SourceFolder() / "res" / "talvix" / "language";
    SetLanguageFolder(Paths::ToWide(folder));
    ASSERT_EQ(ScanLanguages(), 8);
    std::set<std::wstring> englishKeys;
    for (const char* language : {"English", "Chinese", "Dutch", "French", "German", "Italian", "Spanish", "Russian"}) {
        const std::wstring name = CodePage::Utf8ToWide(language);
        const std::string bytes = ReadFileBytes(folder / (std::string(language) + ".ini"));
        EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2)) << language;
        const LanguageFileText file = ParseLanguageFile(bytes);
        EXPECT_EQ(file.displayName, name);
        std::set<std::wstring> keys;
        for (const auto& [key, text] : file.texts) {
            keys.insert(key);
        }
        if (englishKeys.empty()) {
            englishKeys = keys;
        }
        EXPECT_EQ(keys, englishKeys) << language;
        g_strLanguage = name;
        LoadCurrentLanguage();
        EXPECT_EQ(g_strLanguage, name);
        for (const wchar_t* key : {L"Title", L"initlink", L"Setting", L"SettingsNotSaved", L"List_CaseID",
                                   L"DIAGNOSE_0", L"DIAGNOSE_3", L"LANGUAGE_1", L"32774", L"IDC_TXT_0027"}) {
            EXPECT_FALSE(GetLanguageText(key).empty()) << language << " " << CodePage::WideToUtf8(key);
        }
    }
    // Two languages are then reloaded by name to check that their non-Latin texts come back
    // unchanged.
    g_strLanguage = L"Chinese";
    LoadCurrentLanguage();
    EXPECT_EQ(GetLanguageText(L"ok"), L"确定");
    g_strLanguage = L"Russian";
    LoadCurrentLanguage();
    EXPECT_EQ(GetLanguageText(L"cancel"), L"Отмена");
}

// Values fill the fields in order whatever their letter. A field without a value stays as written.
// Width and precision are ignored ("%5.2f" gives "7"). A lone trailing % stays, and %% becomes %.
TEST(FormatText, FieldsTakeTheValuesInOrderWhateverTheirLetter)
{
    struct Case {
        std::wstring format;
        std::vector<std::variant<int, std::wstring>> values;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"Uploading %d records: record %d, %d%%", {3, 2, 66}, L"Uploading 3 records: record 2, 66%"},
        {L"Upload of record %s failed. Code:", {std::wstring(L"17")}, L"Upload of record 17 failed. Code:"},
        // A language file's wrong letter never reads a value the wrong way.
        {L"%s of %d", {5, std::wstring(L"x")}, L"5 of x"},
        {L"%d %d", {1}, L"1 %d"},
        {L"%5.2f and %", {7}, L"7 and %"},
        {L"100%%", {}, L"100%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatText(c.format, c.values), c.expected) << std::string(c.format.begin(), c.format.end());
    }
}

} // namespace
