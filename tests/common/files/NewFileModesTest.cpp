// Health data stays with its owner: every file the programs create is readable and
// writable by the owner only and every folder they make is the owner's alone, whatever
// the umask would let through.
#include "common/files/AtomicFile.h"
#include "common/files/FileHandle.h"
#include "common/files/Log.h"
#include "common/files/MakeFolders.h"
#include "common/files/Paths.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <ostream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

mode_t Mode(const fs::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

struct UmaskCase {
    const char* name;
    mode_t umask;
};

void PrintTo(const UmaskCase& c, std::ostream* out)
{
    *out << c.name;
}

class NewFileModes : public ::testing::TestWithParam<UmaskCase> {
protected:
    void SetUp() override { m_before = ::umask(GetParam().umask); }
    void TearDown() override { ::umask(m_before); }

private:
    mode_t m_before = 0;
};

TEST_P(NewFileModes, FilesAreTheOwnersOnly)
{
    TempFolder folder;
    ASSERT_TRUE(AtomicFile::Create(folder / "created.SpO2", "x"));
    EXPECT_EQ(Mode(folder / "created.SpO2"), 0600u);
    ASSERT_TRUE(AtomicFile::Replace(folder / "replaced.ini", "x"));
    EXPECT_EQ(Mode(folder / "replaced.ini"), 0600u);
    for (const wchar_t* mode : {L"wb", L"w+b", L"ab", L"a+b"}) {
        const fs::path path = folder / ("stream" + std::to_string(std::wcslen(mode)) + (mode[0] == L'w' ? "w" : "a"));
        ASSERT_TRUE(OpenFileHandle(Paths::ToWide(path), mode) != nullptr) << path;
        EXPECT_EQ(Mode(path), 0600u) << path;
    }
    ASSERT_TRUE(CreateNewFileHandle(Paths::ToWide(folder / "new.SpO2")) != nullptr);
    EXPECT_EQ(Mode(folder / "new.SpO2"), 0600u);
}

TEST_P(NewFileModes, TheLogIsTheOwnersOnly)
{
    TempProgramFolder program;
    fs::create_directories(program / "log");
    WriteLog(L"entry");
    ASSERT_EQ(std::distance(fs::directory_iterator(program / "log"), fs::directory_iterator()), 1);
    for (const auto& entry : fs::directory_iterator(program / "log"))
        EXPECT_EQ(Mode(entry.path()), 0600u);
}

TEST_P(NewFileModes, FoldersAreTheOwnersOnlyAndExistingOnesStayAsTheyAre)
{
    TempFolder folder;
    fs::create_directory(folder / "existing");
    ::chmod((folder / "existing").c_str(), 0755);
    std::error_code error;
    ASSERT_TRUE(MakeFolders(folder / "existing" / "new" / "deeper", error)) << error.message();
    EXPECT_FALSE(error);
    EXPECT_EQ(Mode(folder / "existing"), 0755u);
    EXPECT_EQ(Mode(folder / "existing" / "new"), 0700u);
    EXPECT_EQ(Mode(folder / "existing" / "new" / "deeper"), 0700u);
    // Again: nothing to make is no failure.
    EXPECT_TRUE(MakeFolders(folder / "existing" / "new" / "deeper", error));
    // A file on the way is.
    WriteFileBytes(folder / "file", "x");
    EXPECT_FALSE(MakeFolders(folder / "file" / "sub", error));
    EXPECT_TRUE(error);
}

INSTANTIATE_TEST_SUITE_P(Umasks, NewFileModes,
                         ::testing::Values(UmaskCase{"Open", 0}, UmaskCase{"Usual", 022}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// A file made new is made new or not at all: an existing file, a link to one (even a dangling
// link, which would create its target) and a folder keep what they were.
TEST(NewFileHandle, NeverOpensWhatIsThereAlready)
{
    TempFolder folder;
    WriteFileBytes(folder / "notes.txt", "mine");
    fs::create_symlink(folder / "notes.txt", folder / "link.SpO2");
    fs::create_symlink(folder / "nowhere.txt", folder / "dangling.SpO2");
    fs::create_directory(folder / "folder.SpO2");
    for (const char* name : {"notes.txt", "link.SpO2", "dangling.SpO2", "folder.SpO2"}) {
        errno = 0;
        EXPECT_TRUE(CreateNewFileHandle(Paths::ToWide(folder / name)) == nullptr) << name;
        EXPECT_EQ(errno, EEXIST) << name;
    }
    EXPECT_EQ(ReadFileBytes(folder / "notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(folder / "nowhere.txt"));

    const FileHandle file = CreateNewFileHandle(Paths::ToWide(folder / "new.SpO2"));
    ASSERT_TRUE(file != nullptr);
    // Open for reading and writing.
    ASSERT_EQ(std::fwrite("written", 1, 7, file.get()), 7u);
    std::rewind(file.get());
    char back[8] = {};
    EXPECT_EQ(std::fread(back, 1, 7, file.get()), 7u);
    EXPECT_STREQ(back, "written");
}
