// The small helpers of Talvix's pages: folder removal kept inside the data folder, folder
// and file tests, number texts, the ANSI copy.
#include "common/files/Paths.h"
#include "common/text/CodePage.h"
#include "ecg/shell/FileHelpers.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class DeleteTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_data / "2024-05-06" / "17");
        WriteFileBytes(m_data / "2024-05-06" / "17" / "ecg.dat", "ab");
        fs::create_directories(m_outside / "keep");
        WriteFileBytes(m_outside / "keep" / "precious.txt", "x");
    }
    std::wstring Data() const { return Paths::ToWide(m_data) + L"/"; }
    std::wstring Text(const fs::path& path) const { return Paths::ToWide(path); }

    TempFolder m_root;
    fs::path m_data = m_root / "data";
    fs::path m_outside = m_root / "outside";
};

TEST_F(DeleteTree, RefusesEverythingNotStrictlyInsideTheDataFolder)
{
    const struct {
        const char* name;
        std::wstring path;
    } refused[] = {
        {"root", L"/"},
        {"drive-like", L"C:\\"},
        {"empty", L""},
        {"the data folder", Data()},
        {"its parent", Text(m_root.Path())},
        {"outside", Text(m_outside / "keep")},
        {"out by ..", Data() + L"2024-05-06/../../outside/keep"},
        {"missing", Data() + L"2024-05-07/3"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(DeleteFolderTree(c.path, Data())) << c.name;
    }
    EXPECT_TRUE(fs::exists(m_outside / "keep" / "precious.txt"));
    EXPECT_TRUE(fs::exists(m_data / "2024-05-06" / "17" / "ecg.dat"));
}

TEST_F(DeleteTree, NeverFollowsALinkOut)
{
    // A case folder that is a link to a folder outside.
    fs::create_directory_symlink(m_outside / "keep", m_data / "2024-05-06" / "18");
    EXPECT_FALSE(DeleteFolderTree(Data() + L"2024-05-06/18", Data()));
    // A link inside a case folder goes; what it points at stays.
    fs::create_directory_symlink(m_outside / "keep", m_data / "2024-05-06" / "17" / "link");
    fs::create_symlink(m_outside / "keep" / "precious.txt", m_data / "2024-05-06" / "17" / "file-link");
    EXPECT_TRUE(DeleteFolderTree(Data() + L"2024-05-06/17", Data()));
    EXPECT_FALSE(fs::exists(m_data / "2024-05-06" / "17"));
    EXPECT_TRUE(fs::exists(m_outside / "keep" / "precious.txt"));
}

TEST_F(DeleteTree, RemovesReadOnlyFilesAndSubfolders)
{
    const fs::path folder = m_data / "2024-05-06" / "17";
    fs::create_directories(folder / "sub");
    WriteFileBytes(folder / "sub" / "ecg1k.dat", "cd");
    fs::permissions(folder / "ecg.dat", fs::perms::owner_read);
    fs::permissions(folder / "sub", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(DeleteFolderTree(Data() + L"2024-05-06/17/", Data()));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(m_data / "2024-05-06"));
}

// Names beginning with "." are files and folders like any other: they go, and so does their
// folder, whatever order the folder lists them in.
TEST_F(DeleteTree, RemovesHiddenFilesAndFolders)
{
    const fs::path folder = m_data / "2024-05-06" / "19";
    const char* const hidden[] = {".hidden", "..dots", ".a.dat", "...", ".z"};
    fs::create_directories(folder / ".sub" / ".inner");
    for (const char* name : hidden) {
        WriteFileBytes(folder / name, "h");
        WriteFileBytes(folder / ".sub" / ".inner" / name, "h");
    }
    WriteFileBytes(folder / "ecg.dat", "ab");
    EXPECT_TRUE(DeleteFolderTree(Data() + L"2024-05-06/19", Data()));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(m_data / "2024-05-06" / "17" / "ecg.dat"));
}

TEST_F(DeleteTree, RenameInPlaceKeepsTheFolderWholeUnderOneName)
{
    const fs::path folder = m_data / "2024-05-06" / "17";
    fs::create_directories(m_data / "2024-05-06" / "taken" / "x");
    fs::create_directory_symlink(m_outside / "keep", m_data / "2024-05-06" / "18");
    const struct {
        const char* what;
        std::wstring path;
        std::wstring name;
    } refused[] = {
        {"outside", Text(m_outside / "keep"), L"moved"},
        {"the data folder", Data(), L"moved"},
        {"out by ..", Data() + L"2024-05-06/../../outside/keep", L"moved"},
        {"a link", Data() + L"2024-05-06/18", L"moved"},
        {"missing", Data() + L"2024-05-06/20", L"moved"},
        {"a taken name", Data() + L"2024-05-06/17", L"taken"},
        {"a name that climbs", Data() + L"2024-05-06/17", L"../moved"},
        {"a name with a backslash", Data() + L"2024-05-06/17", L"a\\b"},
        {"dot dot", Data() + L"2024-05-06/17", L".."},
        {"empty", Data() + L"2024-05-06/17", L""},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(RenameFolderInPlace(c.path, c.name, Data())) << c.what;
    }
    EXPECT_TRUE(fs::exists(folder / "ecg.dat"));
    EXPECT_TRUE(fs::exists(m_outside / "keep" / "precious.txt"));
    EXPECT_FALSE(fs::exists(m_data / "moved"));
    EXPECT_FALSE(fs::exists(m_root / "moved"));

    EXPECT_TRUE(RenameFolderInPlace(Data() + L"2024-05-06/17/", L"17.deleting", Data()));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(m_data / "2024-05-06" / "17.deleting" / "ecg.dat"));
    EXPECT_TRUE(RenameFolderInPlace(Data() + L"2024-05-06/17.deleting", L"17", Data()));
    EXPECT_TRUE(fs::exists(folder / "ecg.dat"));
}

TEST(FolderHelpers, ExistsCreateEmptyAndList)
{
    TempFolder root;
    const std::wstring base = Paths::ToWide(root.Path());
    EXPECT_FALSE(FolderExists(L""));
    EXPECT_TRUE(FolderExists(base + L"/"));
    EXPECT_FALSE(FolderExists(base + L"/a/b"));
    EXPECT_TRUE(CreateFolderPath(base + L"/a/b/"));
    EXPECT_TRUE(FolderExists(base + L"/a/b"));
    EXPECT_FALSE(FolderExists(base + L"/A/b")); // names compare exactly
    EXPECT_TRUE(IsFolderEmpty(base + L"/a/b"));
    EXPECT_TRUE(IsFolderEmpty(base + L"/missing"));
    WriteFileBytes(root / "a" / "b" / "one.ini", "1234");
    WriteFileBytes(root / "a" / "b" / ".hidden.ini", "x");
    WriteFileBytes(root / "a" / "b" / "two.txt", "x");
    fs::create_directories(root / "a" / "b" / "folder.ini");
    EXPECT_FALSE(IsFolderEmpty(base + L"/a/b"));
    std::vector<std::wstring> names{L"kept"};
    ListFiles(base + L"/a/b", names, L"*.ini");
    EXPECT_EQ(names, (std::vector<std::wstring>{L"kept", L"one"}));
    EXPECT_TRUE(FileExists(base + L"/a/b/one.ini"));
    EXPECT_FALSE(FileExists(base + L"/a/b/none.ini"));
    EXPECT_EQ(GetFileLength(base + L"/a/b/one.ini"), 4);
    EXPECT_EQ(GetFileLength(base + L"/a/b/none.ini"), 0);
}

TEST(NumberTexts, FormatIntAndDouble)
{
    const struct {
        double value;
        int decimals;
        const wchar_t* text;
    } doubles[] = {{3.14159, 2, L"3.14"}, {2.5, 0, L"2"}, {3.5, 0, L"4"}, {-0.004, 2, L"-0.00"},
                   {1e6, 1, L"1000000.0"}, {1.0, -3, L"1"}, {0.125, 40, L"0.125000000000000000000000000000"}};
    for (const auto& c : doubles) {
        EXPECT_EQ(FormatDouble(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
    }
    EXPECT_EQ(FormatInt(-42), L"-42");
    EXPECT_EQ(FormatInt(0), L"0");
    EXPECT_EQ(FormatInt(-2147483647 - 1), L"-2147483648");
}

TEST(AnsiCopy, ConvertsAndFrees)
{
    EXPECT_EQ(AllocAnsiCopy(nullptr), nullptr);
    char* copy = AllocAnsiCopy(L"Caf\u00e9");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy), CodePage::WideToAnsi(L"Caf\u00e9"));
    FreeAnsiCopy(&copy);
    EXPECT_EQ(copy, nullptr);
    FreeAnsiCopy(&copy); // twice is harmless
}

} // namespace
