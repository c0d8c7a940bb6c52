// The case folders and sample files that SpO2 and Talvix share.
#include "common/files/Paths.h"
#include "common/store/AdoDatabase.h"
#include "common/store/AdoRecordset.h"
#include "common/store/CaseStore.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct FolderCase {
    const char* name;
    std::wstring caseSmpTime;
    std::wstring id;
    const char* folder; // null: refused
};

// Test names print the case name, not the bytes.
void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class CaseFolderTable : public ::testing::TestWithParam<FolderCase> {};

TEST_P(CaseFolderTable, GivesAFolderOnlyForADateAndAPositiveId)
{
    const FolderCase& c = GetParam();
    const auto folder = CaseFolderPath(L"/opt/HX37/data/", c.caseSmpTime, c.id);
    if (c.folder) {
        ASSERT_TRUE(folder.has_value());
        EXPECT_EQ(*folder, fs::path(c.folder));
    } else {
        EXPECT_FALSE(folder.has_value()) << folder->string();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaseFolderTable,
    ::testing::Values(
        FolderCase{"FullStart", L"2024-05-06 07:08:09", L"17", "/opt/HX37/data/2024-05-06/17"},
        FolderCase{"DateOnly", L"2024-02-29", L"1", "/opt/HX37/data/2024-02-29/1"},
        FolderCase{"BigId", L"2024-05-06 07:08:09", L"2147483648", "/opt/HX37/data/2024-05-06/2147483648"},
        FolderCase{"ParentInDate", L"../../etc/x", L"17", nullptr},
        FolderCase{"SlashInDate", L"2024/05/06 07:08:09", L"17", nullptr},
        FolderCase{"BackslashInDate", L"2024-05\\6 07:08", L"17", nullptr},
        FolderCase{"ShortDate", L"2024-5-6", L"17", nullptr},
        FolderCase{"Empty", L"", L"17", nullptr},
        FolderCase{"Month13", L"2024-13-01 00:00:00", L"17", nullptr},
        FolderCase{"Day32", L"2024-01-32 00:00:00", L"17", nullptr},
        FolderCase{"NotALeapYear", L"2023-02-29 00:00:00", L"17", nullptr},
        FolderCase{"ZeroId", L"2024-05-06 07:08:09", L"0", nullptr},
        FolderCase{"NegativeId", L"2024-05-06 07:08:09", L"-3", nullptr},
        FolderCase{"SignedId", L"2024-05-06 07:08:09", L"+3", nullptr},
        FolderCase{"LeadingZero", L"2024-05-06 07:08:09", L"017", nullptr},
        FolderCase{"IdWithPath", L"2024-05-06 07:08:09", L"../17", nullptr},
        FolderCase{"IdWithBlank", L"2024-05-06 07:08:09", L"17 ", nullptr},
        FolderCase{"EmptyId", L"2024-05-06 07:08:09", L"", nullptr},
        FolderCase{"HugeId", L"2024-05-06 07:08:09", L"1234567890123456789012", nullptr}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

TEST(CaseFolder, NumericIdMustBePositive)
{
    EXPECT_EQ(CaseFolderPath(L"/d/", L"2024-05-06 07:08:09", 5LL), fs::path("/d/2024-05-06/5"));
    EXPECT_FALSE(CaseFolderPath(L"/d/", L"2024-05-06 07:08:09", 0LL));
    EXPECT_FALSE(CaseFolderPath(L"/d/", L"2024-05-06 07:08:09", -1LL));
}

TEST(CaseSamples, RoundTripAndOddLastByte)
{
    TempFolder folder;
    const fs::path file = folder / "ecg.dat";
    const std::vector<int16_t> samples{2048, -1, 0x1234, -32768, 32767};
    ASSERT_TRUE(WriteEcgSamples(file, samples));
    EXPECT_EQ(ReadFileBytes(file), std::string("\x00\x08\xff\xff\x34\x12\x00\x80\xff\x7f", 10));
    EXPECT_EQ(ReadEcgSamples(file), samples);
    WriteFileBytes(file, std::string("\x00\x08\x01", 3));
    EXPECT_EQ(ReadEcgSamples(file), std::vector<int16_t>{2048});
    EXPECT_FALSE(ReadEcgSamples(folder / "missing.dat"));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::group_all, fs::perms::none);
}

// Storing the same record twice gives two rows with their own IDs and two sibling folders
// under the one date folder.
TEST(CaseStore, SameRecordTwiceGivesTwoIdsAndSiblingFolders)
{
    TempFolder folder;
    CreateCaseStoreFile(folder / "CaseManage.mdb");
    const std::wstring exeDir = Paths::ToWide(folder.Path()) + L"/";
    CADODatabase db;
    ASSERT_TRUE(db.Open(MakeCaseStoreConnectionString(exeDir), L"", L""));
    std::vector<fs::path> folders;
    for (int i = 0; i < 2; ++i) {
        CADORecordset cases(&db);
        ASSERT_TRUE(cases.Open(L"SELECT * FROM CaseManage"));
        cases.AddNew();
        cases.SetFieldValue(L"CaseSmpTime", std::wstring(L"2024-05-06 07:08:09"));
        cases.SetFieldValue(L"CaseLength", std::wstring(L"2500"));
        ASSERT_TRUE(cases.Update());
        std::wstring id;
        ASSERT_TRUE(cases.GetFieldValue(L"ID", id));
        const auto path = CaseFolderPath(exeDir + L"data/", L"2024-05-06 07:08:09", id);
        ASSERT_TRUE(path);
        folders.push_back(*path);
        fs::create_directories(*path);
        ASSERT_TRUE(WriteEcgSamples(*path / kCaseSampleFileName, std::vector<int16_t>(2500, 2048)));
    }
    EXPECT_NE(folders[0], folders[1]);
    EXPECT_EQ(folders[0].parent_path(), folders[1].parent_path());
    EXPECT_EQ(folders[0].parent_path(), folder.Path() / "data" / "2024-05-06");
}

} // namespace
