/*
 * Checks the table of language keys. Each key constant equals the id its name maps to, ids run
 * from 1001 without gaps, and each id has a non-empty built-in text. Every shipped .LNG file must
 * load all keys once and keep, for each text, the English text's count of "%d". CountDecimals and
 * Prefix are small helpers for these counts.
 */
#include "spo2/app/LanguageKeys.h"

#include "common/text/CodePage.h"
#include "common/files/Paths.h"

#include "tests/support/SourceFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

// Counts non-overlapping "%d" by resuming the search two characters past each match. For example,
// "User Index: %d, Data Index: %d failed!" gives 2.
int CountDecimals(const std::wstring& text)
{
    int count = 0;
    for (size_t at = text.find(L"%d"); at != std::wstring::npos; at = text.find(L"%d", at + 2)) {
        ++count;
    }
    return count;
}

// Returns the text before the first underscore, or an empty string if there is none. For example,
// "STR_About" gives "STR".
std::wstring Prefix(const std::wstring& key)
{
    const size_t underscore = key.find(L'_');
    return underscore == std::wstring::npos ? std::wstring() : key.substr(0, underscore);
}

} // namespace

TEST(LanguageKeys, SampleKeysHaveTheirIdsAndBuiltInTexts)
{
    // An empty name answers 0 and leaves the built-in texts in force, which GetLngText returns
    // below.
    ASSERT_EQ(LoadLanguage(L""), 0);
    struct Case {
        int constant;
        int id;
        const wchar_t* key;
        const wchar_t* text;
    };
    const Case cases[] = {
        {STR_About, 1001, L"STR_About", L"About Venmora"},
        {STATIC_Version, 1002, L"STATIC_Version", L"Venmora Version"},
        {MENU_File, 1004, L"MENU_File", L"&File"},
        {MENU_SelectLang, 1027, L"MENU_SelectLang", L"Select &Language"},
        {BTN_PRParam, 1068, L"BTN_PRParam", L"Pulse Rate Patameters"},
        {STATIC_EventRateChange, 1067, L"STATIC_EventRateChange", L"Rate Change For Event   (bpm)"},
        {STATIC_MaxPI, 1086, L"STATIC_MaxPI", L"Max PI"},
        {BTN_ReceiveAllData, 1116, L"BTN_ReceiveAllData", L"Receive All Data"},
        {STR_UserIndexDataIndexFailed, 1124, L"STR_UserIndexDataIndexFailed", L"User Index: %d, Data Index: %d failed!"},
        {COMBOBOX_meter, 1147, L"COMBOBOX_meter", L"meter"},
        {STR_TotleEvent, 1156, L"STR_TotleEvent", L"Total Event"},
        {LIST_Lang, 1197, L"LIST_Lang", L"Language"},
        {STR_CopyFileFailed, 1216, L"STR_CopyFileFailed", L"Failed copying file\t"},
        {LIST_ID, 1223, L"LIST_ID", L"ID"},
        {BTN_SetID, 1235, L"BTN_SetID", L"SetID"},
        {STR_Error, 1245, L"STR_Error", L"Error"},
        {STR_FilenameInputLimit, 1285, L"STR_FilenameInputLimit",
         L"Filename can not contain / \\ : * ? \" < > | Special Characters!"},
        {Str_StripChartReport, 1352, L"Str_StripChartReport", L"Strip chart report"},
        {STR_CanNotFindFile, 1356, L"STR_CanNotFindFile", L"Can't find file  "},
        {BTN_Ok, 1357, L"BTN_Ok", L"Ok"},
        {BTN_TryAgain, 1364, L"BTN_TryAgain", L"Try Again"},
        {STR_SendEmailFai6led, 1386, L"STR_SendEmailFai6led",
         L"Error: Send email failed!\n\n Please check your email settings and/or network connections!"},
        {ErrorSetAbortF, 1390, L"ErrorSetAbortF", L"Error Set Abort F"},
        {BTN_Z4WAll, 1450, L"BTN_Z4WAll", L"All Data"},
        {STATIC_Password, 1456, L"STATIC_Password", L"Password:"},
        {STR_CheckPCTime, 1458, L"STR_CheckPCTime",
         L"Please check the computer time, the time can be successfully synchronized only when the year is not "
         L"less than 2000 and not more than 2127!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CodePage::WideToUtf8(c.key));
        EXPECT_EQ(c.constant, c.id);
        // Looking up the name gives the same id as the constant.
        EXPECT_EQ(GetLngTable().RegisterKey(c.key, false), c.id);
        EXPECT_EQ(GetLngText(c.id), c.text);
    }
}

TEST(LanguageKeys, IdsRunWithoutGapAndEveryIdHasABuiltInText)
{
    const auto texts = DefaultLngTexts();
    // The same 496 appears three times: the size of the built-in list, the keys registered, and
    // the texts loaded.
    ASSERT_EQ(texts.size(), 496u);
    EXPECT_EQ(GetLngTable().KeyCount(), 496);
    EXPECT_EQ(GetLngTable().LoadDefaultTexts(texts), 496);
    std::map<std::wstring, int> perPrefix;
    for (size_t i = 0; i < texts.size(); ++i) {
        // The i-th built-in text belongs to id 1001 + i, so the list's order is the id order.
        EXPECT_EQ(GetLngTable().RegisterKey(texts[i].key, false), static_cast<int>(1001 + i)) << i;
        EXPECT_FALSE(std::wstring(texts[i].text).empty()) << i;
        ++perPrefix[Prefix(texts[i].key)];
    }
    // Prefixes are case-sensitive, so "Str" counts apart from "STR". The one key without an
    // underscore counts under the empty prefix. The counts add up to 496.
    const std::map<std::wstring, int> expected = {
        {L"STR", 311}, {L"MENU", 47}, {L"BTN", 46}, {L"STATIC", 46}, {L"LIST", 15}, {L"COMBOBOX", 14},
        {L"TOOLTIPS", 11}, {L"CNTMENU", 4}, {L"Str", 1}, {L"", 1},
    };
    EXPECT_EQ(perPrefix, expected);
}

// Every language file shipped with the program loads, names every key once and keeps the
// number of "%d" of each English text (the callers fill exactly that many).
TEST(LanguageKeys, ShippedLanguageFilesAreCompleteAndKeepTheirNumbers)
{
    const std::filesystem::path folder = SourceFolder() / "res" / "spo2" / "Language";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    const auto builtIn = DefaultLngTexts();
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::wstring extension = Paths::ToWide(entry.path().extension());
        // Upper-casing the extension lets both .lng and .LNG count.
        std::transform(extension.begin(), extension.end(), extension.begin(), ::towupper);
        if (extension != L".LNG") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        // A table of its own whose built-in texts mark keys the file leaves out.
        CLngTable table;
        // Gives every built-in text the sentinel "\x1", so a key the file leaves out still reads
        // as the sentinel after LoadFile.
        std::vector<LngDefaultText> unset;
        for (const LngDefaultText& text : builtIn) {
            table.RegisterKey(text.key, true);
            unset.push_back({text.key, L"\x1"});
        }
        table.LoadDefaultTexts(unset);
        const std::wstring path = Paths::ToWide(entry.path());
        EXPECT_EQ(table.LoadFile(path), 496) << "every key exactly once";
        for (size_t i = 0; i < builtIn.size(); ++i) {
            const std::wstring text = table.GetText(static_cast<int>(1001 + i));
            EXPECT_NE(text, L"\x1") << CodePage::WideToUtf8(builtIn[i].key) << " is missing";
            EXPECT_EQ(CountDecimals(text), CountDecimals(builtIn[i].text)) << CodePage::WideToUtf8(builtIn[i].key);
        }
        const LngHeader header = table.ReadHeader(path);
        EXPECT_FALSE(header.count(L"Language") == 0 || header.at(L"Language").empty());
        ASSERT_TRUE(header.count(L"Version"));
        // Only the first three characters are compared, so both v2.0 and V2.1 pass.
        const std::wstring version = header.at(L"Version").substr(0, 3);
        EXPECT_TRUE(version == L"v2." || version == L"V2.") << "listed by the chooser";
    }
    EXPECT_EQ(files, 8) << "one file per language";
}
