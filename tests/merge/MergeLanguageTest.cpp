// Merlix's keys and its shipped language files: one per file name SpO2 passes.
#include "common/text/CodePage.h"
#include "common/language/LngTable.h"
#include "common/files/Paths.h"
#include "merge/MergeKeys.h"
#include "tests/support/SourceFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

namespace {

// The next search starts one past each match, so overlapping matches count: "%%" holds two "%".
int CountOf(const std::wstring& text, const wchar_t* what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Only this folder's own entries are read, and the ".lng" comparison is case-sensitive.
std::set<std::string> LngNames(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".lng")
            names.insert(entry.path().filename().string());
    return names;
}

TEST(MergeLanguage, KeysInTheirOrderWithTheirEnglishTexts)
{
    const auto texts = MergeLngTexts();
    // Exactly 40 built-in keys.
    ASSERT_EQ(texts.size(), 40u);
    const wchar_t* order[] = {L"STR_About", L"STATIC_Version", L"STR_Merlix", L"MENU_About", L"STATIC_SelectUser",
                              L"STATIC_SelectStartTime", L"STATIC_SelectLength", L"STATIC_Day", L"BTN_Merge",
                              L"BTN_Ok", L"BTN_Cancel", L"STR_ArgNumErr", L"STR_NoFileMerge", L"STR_FileErr",
                              L"STR_FilenameError", L"STR_SelectUserFirst", L"STR_SelectStartTimeFirst",
                              L"STR_SelectLengthFirst", L"STR_mergeSuccess", L"STR_mergeFailed",
                              L"STR_ErrNoSuchFile", L"STR_ErrNotAFolder", L"STR_ErrIsAFolder", L"STR_ErrNoPermission",
                              L"STR_ErrNotPermitted", L"STR_ErrDiskFull", L"STR_ErrReadOnlyDisk", L"STR_ErrFileExists",
                              L"STR_ErrInputOutput", L"STR_SharedFolderLinkInPlace", L"STR_SetAsideName", L"STR_SetAsideData",
                              L"STR_SetAsideStartTime", L"STR_SetAsideOverlap", L"STR_SetAsideNotRenamed",
                              L"STR_ErrOthersFile", L"STR_ErrSecondName", L"STR_SetAsideTooLong", L"STR_SetAsideLink",
                              L"STR_SetAsideUnopened"};
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_STREQ(texts[i].key, order[i]);
        // Registering a key that already exists returns its id: the keys are numbered from 1001 in
        // this order, so the 40th, STR_SetAsideUnopened, is 1040.
        EXPECT_EQ(GetLngTable().RegisterKey(order[i], false), static_cast<int>(1001 + i));
    }
    // After LoadLanguage the texts read back are the built-in English ones checked below.
    LoadLanguage(L"");
    EXPECT_EQ(GetLngText(STR_mergeSuccess), L"The merged file was successful! The file name is %s.");
    EXPECT_EQ(GetLngText(STATIC_SelectStartTime), L"Select startTime");
}

TEST(MergeLanguage, ShippedFilesMatchSpO2sNamesAndHoldEveryKey)
{
    const fs::path folder = SourceFolder() / "res" / "merge" / "Language";
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    // The merge folder must ship exactly the same set of language file names as SpO2's.
    EXPECT_EQ(LngNames(folder), LngNames(SourceFolder() / "res" / "spo2" / "Language"));
    const auto builtIn = MergeLngTexts();
    for (const std::string& name : LngNames(folder)) {
        SCOPED_TRACE(name);
        // A fresh table for each file, so one file's texts cannot leak into the next.
        CLngTable table;
        std::vector<LngDefaultText> unset;
        for (const LngDefaultText& text : builtIn) {
            table.RegisterKey(text.key, true);
            // Every default is the marker "\x1", so a key the file leaves out reads back as the
            // marker and fails the check below.
            unset.push_back({text.key, L"\x1"});
        }
        table.LoadDefaultTexts(unset);
        // LoadFile must return 40, which the message reads as every key exactly once.
        EXPECT_EQ(table.LoadFile(Paths::ToWide(folder / name)), 40) << "every key exactly once";
        for (size_t i = 0; i < builtIn.size(); ++i) {
            const std::wstring text = table.GetText(static_cast<int>(1001 + i));
            const std::string key = CodePage::WideToUtf8(builtIn[i].key);
            EXPECT_FALSE(text.empty() || text == L"\x1") << key;
            // A translation keeps the English count of "%" and of "%s", so the format arguments
            // still line up: "The merged file was successful! The file name is %s." has one of
            // each.
            EXPECT_EQ(CountOf(text, L"%"), CountOf(builtIn[i].text, L"%")) << key;
            EXPECT_EQ(CountOf(text, L"%s"), CountOf(builtIn[i].text, L"%s")) << key;
            // English.lng must match the built-in texts exactly.
            if (name == "English.lng") {
                EXPECT_EQ(text, builtIn[i].text) << key;
            }
        }
    }
}

} // namespace
