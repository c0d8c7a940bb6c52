// The case folders and sample files that SpO2 and Talvix share.
#include "common/files/Paths.h"
#include "common/store/AdoDatabase.h"
#include "common/store/AdoRecordset.h"
#include "common/store/CaseStore.h"

#include "tests/support/FileRights.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

// ---- case folders below a data folder another user may write ----

std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A program folder whose data folder is shared with the other user's group (as a shared
// installation has it), and a folder of the user's own outside it.
class SharedData : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(Data());
        fs::create_directories(m_folder / "photos" / "1");
        WriteFileBytes(m_folder / "photos" / "1" / "holiday.jpg", "sunny");
        if (OtherUser::Possible()) {
            ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0711), 0);
            ASSERT_TRUE(OtherUser::ShareWithGroup(Data()));
        }
    }
    fs::path Data() const { return m_folder / "data"; }
    std::wstring DataDir() const { return Paths::ToWide(Data()) + L"/"; }
    // A step of the other user's, or a skip where no other user can be had.
    bool AsOtherUser(const std::function<bool()>& step) const { return OtherUser::Possible() && OtherUser::Run(step); }

    TempFolder m_folder;
};

TEST_F(SharedData, ANewCaseGetsFoldersOfTheUsersAlone)
{
    const CaseFolder made = MakeCaseFolder(DataDir(), L"2026-12-02 09:30:01", 17);
    ASSERT_TRUE(made) << made.error;
    EXPECT_EQ(made.path, Data() / "2026-12-02" / "17");
    ASSERT_TRUE(WriteEcgSamples(made.folder, kCaseSampleFileName, {1, 2, 3}));
    EXPECT_EQ(ReadEcgSamples(Data() / "2026-12-02" / "17" / "ecg.dat"), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(ModeOf(Data() / "2026-12-02"), 0700u);
    EXPECT_EQ(ModeOf(Data() / "2026-12-02" / "17"), 0700u);
    EXPECT_EQ(ModeOf(Data() / "2026-12-02" / "17" / "ecg.dat"), 0600u);
    const CaseFolder found = OpenCaseFolder(DataDir(), L"2026-12-02 09:30:01", L"17");
    ASSERT_TRUE(found);
    EXPECT_EQ(ReadEcgSamples(found.folder, kCaseSampleFileName), (std::vector<int16_t>{1, 2, 3}));
    // A case whose start names no day has no folder, and nothing is made for it.
    const CaseFolder none = MakeCaseFolder(DataDir(), L"../2026-12-02", 18);
    EXPECT_TRUE(none.Unnamed());
    EXPECT_FALSE(none.Refused());
    EXPECT_EQ(Entries(Data()), std::vector<std::string>{"2026-12-02"});
}

struct InTheWayCase {
    const char* name;
    const char* where;  // below data/: the day folder or the case folder
    const char* what;   // "link" to the user's photos, "folder" of the other user's, "file"
    int error;
};

void PrintTo(const InTheWayCase& c, std::ostream* os)
{
    *os << c.name;
}

class InTheWay : public SharedData, public ::testing::WithParamInterface<InTheWayCase> {};

// What the other user puts where a case's day or case folder belongs is never used: the case
// folder is neither reached nor made through it, and the way stops there, named, with why.
TEST_P(InTheWay, IsRefusedAndNamed)
{
    const InTheWayCase& c = GetParam();
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's files need a test running as root";
    }
    const fs::path where = Data() / c.where;
    const std::string place = where.string();
    const std::string photos = (m_folder / "photos").string();
    if (std::string(c.where).find('/') != std::string::npos) {
        fs::create_directories(where.parent_path());
        ASSERT_TRUE(OtherUser::ShareWithGroup(where.parent_path())); // a day folder shared as data is
    }
    ASSERT_TRUE(AsOtherUser([&] {
        if (std::string(c.what) == "link") {
            return ::symlink(photos.c_str(), place.c_str()) == 0;
        }
        if (std::string(c.what) == "folder") {
            return ::mkdir(place.c_str(), 0777) == 0 && ::chmod(place.c_str(), 0777) == 0;
        }
        const int fd = ::open(place.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        return fd >= 0 && ::close(fd) == 0;
    }));
    for (const bool make : {false, true}) {
        SCOPED_TRACE(make ? "made" : "opened");
        const CaseFolder found = make ? MakeCaseFolder(DataDir(), L"2026-12-02 09:30:01", 1)
                                      : OpenCaseFolder(DataDir(), L"2026-12-02 09:30:01", L"1");
        EXPECT_FALSE(found);
        EXPECT_TRUE(found.Refused());
        EXPECT_EQ(found.stopped, where);
        EXPECT_EQ(found.error, c.error);
    }
    EXPECT_EQ(Entries(m_folder / "photos" / "1"), std::vector<std::string>{"holiday.jpg"});
    if (std::string(c.what) == "folder") {
        EXPECT_TRUE(Entries(where).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Things, InTheWay,
    ::testing::Values(InTheWayCase{"LinkForTheDay", "2026-12-02", "link", kOthersLinkError},
                      InTheWayCase{"OthersFolderForTheDay", "2026-12-02", "folder", kOthersFolderError},
                      InTheWayCase{"FileForTheDay", "2026-12-02", "file", ENOTDIR},
                      InTheWayCase{"LinkForTheCase", "2026-12-02/1", "link", kOthersLinkError},
                      InTheWayCase{"OthersFolderForTheCase", "2026-12-02/1", "folder", kOthersFolderError}),
    [](const ::testing::TestParamInfo<InTheWayCase>& info) { return info.param.name; });

// A delete that stopped after moving the case folder aside and before its row went: the
// case's folder comes back when the case is reached again. Only a folder of the user's own
// comes back, and never over one that took the name meanwhile.
TEST_F(SharedData, AFolderLeftAsideComesBackForItsCase)
{
    const fs::path day = Data() / "2026-12-02";
    fs::create_directories(day / "7.deleting");
    WriteFileBytes(day / "7.deleting" / "ecg.dat", std::string("\x01\x00", 2));
    const CaseFolder found = OpenCaseFolder(DataDir(), L"2026-12-02 09:30:01", L"7");
    ASSERT_TRUE(found);
    EXPECT_EQ(Entries(day), std::vector<std::string>{"7"});
    EXPECT_EQ(ReadEcgSamples(found.folder, kCaseSampleFileName), std::vector<int16_t>{1});

    // Both there: the case's own folder is used, the one aside stays as it is.
    fs::create_directories(day / "8");
    fs::create_directories(day / "8.deleting");
    EXPECT_TRUE(OpenCaseFolder(DataDir(), L"2026-12-02 09:30:01", L"8"));
    EXPECT_EQ(Entries(day), (std::vector<std::string>{"7", "8", "8.deleting"}));

    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's folder needs a test running as root";
    }
    ASSERT_TRUE(OtherUser::ShareWithGroup(day));
    const std::string others = (day / "9.deleting").string();
    ASSERT_TRUE(AsOtherUser([&] { return ::mkdir(others.c_str(), 0777) == 0; }));
    const CaseFolder missing = OpenCaseFolder(DataDir(), L"2026-12-02 09:30:01", L"9");
    EXPECT_FALSE(missing);
    EXPECT_FALSE(missing.Refused());
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(Entries(day), (std::vector<std::string>{"7", "8", "8.deleting", "9.deleting"}));
}

class RemoveTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(Case());
        WriteFileBytes(Case() / "ecg.dat", "ab");
        fs::create_directories(m_outside / "keep");
        WriteFileBytes(m_outside / "keep" / "precious.txt", "x");
    }
    fs::path Day() const { return m_root / "data" / "2024-05-06"; }
    fs::path Case() const { return Day() / "17"; }
    // Removes the case folder through the held folders, as a delete does.
    bool Remove(std::vector<LeftBehind>& left) const
    {
        const FolderHandle day = Below::OpenRoot(Day());
        return RemoveFolder(day, "17", Below::Walk(day, "17", Below::Owner::User), left);
    }

    TempFolder m_root;
    fs::path m_outside = m_root / "outside";
};

TEST_F(RemoveTree, ALinkInsideGoesAndWhatItLeadsToStays)
{
    fs::create_directory_symlink(m_outside / "keep", Case() / "link");
    fs::create_symlink(m_outside / "keep" / "precious.txt", Case() / "file-link");
    std::vector<LeftBehind> left;
    EXPECT_TRUE(Remove(left));
    EXPECT_TRUE(left.empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(Case())));
    EXPECT_EQ(ReadFileBytes(m_outside / "keep" / "precious.txt"), "x");
    EXPECT_TRUE(fs::exists(Day()));
}

// A case folder the user moved elsewhere and linked back: what it holds goes, then the link;
// the emptied folder it led to stays where the user put it.
TEST_F(RemoveTree, TheUsersOwnLinkInTheCasesPlaceIsEmptiedAndGoes)
{
    fs::rename(Case(), m_outside / "17");
    fs::create_directory_symlink(m_outside / "17", Case());
    std::vector<LeftBehind> left;
    EXPECT_TRUE(Remove(left));
    EXPECT_TRUE(left.empty()) << (left.empty() ? "" : left[0].path.string());
    EXPECT_FALSE(fs::exists(fs::symlink_status(Case())));
    EXPECT_TRUE(fs::is_empty(m_outside / "17"));
    EXPECT_EQ(ReadFileBytes(m_outside / "keep" / "precious.txt"), "x");
}

// Read-only files and folders of the user's own, and names beginning with ".", go like any
// other, whatever order the folder lists them in.
TEST_F(RemoveTree, ReadOnlyAndHiddenFilesAndFoldersGo)
{
    fs::create_directories(Case() / ".sub" / ".inner");
    for (const char* name : {".hidden", "..dots", ".a.dat", "...", ".z"}) {
        WriteFileBytes(Case() / name, "h");
        WriteFileBytes(Case() / ".sub" / ".inner" / name, "h");
    }
    fs::create_directories(Case() / "sub");
    WriteFileBytes(Case() / "sub" / "ecg1k.dat", "cd");
    fs::permissions(Case() / "ecg.dat", fs::perms::owner_read);
    fs::permissions(Case() / "sub", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(Case() / ".sub" / ".inner", fs::perms::none);
    std::vector<LeftBehind> left;
    {
        const OrdinaryFileRights ordinary;
        EXPECT_TRUE(Remove(left));
    }
    EXPECT_TRUE(left.empty());
    EXPECT_FALSE(fs::exists(Case()));
}

// A folder swapped in under the name after it was reached is not the one to remove: the held
// folder is emptied, the newcomer stays.
TEST_F(RemoveTree, OnlyTheFolderHeldIsRemoved)
{
    const FolderHandle day = Below::OpenRoot(Day());
    const FolderHandle held = Below::Walk(day, "17", Below::Owner::User);
    fs::rename(Case(), Day() / "moved");
    fs::create_directories(Case());
    WriteFileBytes(Case() / "new.dat", "n");
    std::vector<LeftBehind> left;
    EXPECT_FALSE(RemoveFolder(day, "17", held, left));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].error, ESTALE);
    EXPECT_EQ(Entries(Case()), std::vector<std::string>{"new.dat"});
    EXPECT_TRUE(Entries(Day() / "moved").empty());
}

// A folder of another user's inside the case folder is not the user's to empty: it stays,
// named with why, and so does the case folder around it.
TEST_F(RemoveTree, AnotherUsersFolderInsideStaysAndIsNamed)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's folder needs a test running as root";
    }
    fs::create_directories(Case() / "theirs");
    WriteFileBytes(Case() / "theirs" / "their.txt", "t");
    ASSERT_EQ(::chown((Case() / "theirs").c_str(), OtherUser::kUid, OtherUser::kUid), 0);
    std::vector<LeftBehind> left;
    EXPECT_FALSE(Remove(left));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].path, Case() / "theirs");
    EXPECT_EQ(left[0].error, kOthersFolderError);
    EXPECT_EQ(Entries(Case()), std::vector<std::string>{"theirs"});
    EXPECT_EQ(ReadFileBytes(Case() / "theirs" / "their.txt"), "t");
}

} // namespace
