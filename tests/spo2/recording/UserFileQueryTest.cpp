// Finding recordings by parts of their names: which files are listed, how a query splits
// into terms, and which names match.
#include "spo2/recording/UserFileQuery.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Names = std::vector<std::wstring>;

} // namespace

// SplitQueryTerms cuts only at the space character. A run of spaces, or spaces at either end, adds
// no empty term, so an empty or all-space query gives no terms at all. A tab is not a separator
// and stays inside its term.
TEST(UserFileQueryTest, QueriesSplitAtBlanksWithoutEmptyTerms)
{
    const struct {
        std::wstring query;
        Names terms;
    } cases[] = {
        {L"", {}},
        {L"   ", {}},
        {L"ann", {L"ann"}},
        {L"ann 2024", {L"ann", L"2024"}},
        {L"  ann   2024  ", {L"ann", L"2024"}},
        {L"a\tb", {L"a\tb"}},  // only blanks separate
    };
    for (const auto& c : cases) {
        // The failure note copies each wchar_t into a char, which is enough for these queries
        // because all of them are plain ASCII.
        EXPECT_EQ(SplitQueryTerms(c.query), c.terms) << std::string(c.query.begin(), c.query.end());
    }
}

// A name matches when every term occurs somewhere inside it, in any order and in any letter case.
// "ann" therefore matches "ANNA", and "émile" matches "Émile", so the case folding goes beyond
// ASCII. A repeated term counts once, no terms matches every name, and the matches keep the order
// of the input list.
TEST(UserFileQueryTest, ANameMatchesWhenItHoldsEveryTermInAnyLetterCase)
{
    const Names names = {L"Ann_20240105_1.SpO2", L"Bob_20240106_2.SpO2", L"ANNA_2023.SPO2", L"Émile_2024.SpO2"};
    const struct {
        std::wstring query;
        Names matches;
    } cases[] = {
        {L"ann 2024", {L"Ann_20240105_1.SpO2"}},
        {L"2024 ANN", {L"Ann_20240105_1.SpO2"}},
        {L"ann bob", {}},
        {L"   ", names},
        {L"", names},
        {L"ann", {L"Ann_20240105_1.SpO2", L"ANNA_2023.SPO2"}},
        {L"spo2", names},
        {L"émile", {L"Émile_2024.SpO2"}},
        {L"2024 2024", {L"Ann_20240105_1.SpO2", L"Bob_20240106_2.SpO2", L"Émile_2024.SpO2"}},
        {L"_1.", {L"Ann_20240105_1.SpO2"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchUserFiles(names, c.query), c.matches) << std::string(c.query.begin(), c.query.end());
    }
}

// Only regular files lying directly in the folder whose extension is SpO2, in any letter case, are
// listed. A file inside a subfolder, a folder named like a recording and a file named just "SpO2"
// are all left out.
TEST(UserFileQueryTest, OnlyRecordingsDirectlyInTheFolderAreListedAndTheLiveOneIsLeftOut)
{
    TempFolder folder;
    for (const char* name : {"Bob_2024.SpO2", "Ann_2024.spo2", "carl.SPO2", "_20240101120000.SpO2", "seg.part",
                             "Ann_2024.txt", "SpO2"}) {
        WriteFileBytes(folder / name, "x");
    }
    std::filesystem::create_directories(folder / "sub");
    WriteFileBytes(folder / "sub" / "inner.SpO2", "x");
    std::filesystem::create_directories(folder / "folder.SpO2");

    // The name passed as the live recording is dropped. The rest come back ordered by character
    // code, so "Ann", then "Bob", then "_" (95), then "carl" (99).
    EXPECT_EQ(ListUserFiles(folder.Path(), L"_20240101120000.SpO2"),
              (Names{L"Ann_2024.spo2", L"Bob_2024.SpO2", L"carl.SPO2"}));
    EXPECT_EQ(ListUserFiles(folder.Path(), L""),
              (Names{L"Ann_2024.spo2", L"Bob_2024.SpO2", L"_20240101120000.SpO2", L"carl.SPO2"}));
    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(ListUserFiles(folder / "missing", L"").empty());
}
