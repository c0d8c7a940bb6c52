// The small helpers of Talvix's pages: folder and file tests, number texts, the ANSI copy.
#include "common/files/Paths.h"
#include "common/text/CodePage.h"
#include "ecg/shell/FileHelpers.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// FolderExists is false for an empty path and accepts a trailing slash. CreateFolderPath makes
// both missing levels in one call.
TEST(FolderHelpers, ExistsCreateAndList)
{
    TempFolder root;
    const std::wstring base = Paths::ToWide(root.Path());
    EXPECT_FALSE(FolderExists(L""));
    EXPECT_TRUE(FolderExists(base + L"/"));
    EXPECT_FALSE(FolderExists(base + L"/a/b"));
    EXPECT_TRUE(CreateFolderPath(base + L"/a/b/"));
    EXPECT_TRUE(FolderExists(base + L"/a/b"));
    EXPECT_FALSE(FolderExists(base + L"/A/b")); // names compare exactly
    WriteFileBytes(root / "a" / "b" / "one.ini", "1234");
    WriteFileBytes(root / "a" / "b" / ".hidden.ini", "x");
    WriteFileBytes(root / "a" / "b" / "two.txt", "x");
    fs::create_directories(root / "a" / "b" / "folder.ini");
    // ListFiles appends to what the vector already holds and gives names without their extension.
    // It skips files starting with a dot, other extensions and a folder whose name matches the
    // pattern.
    std::vector<std::wstring> names{L"kept"};
    ListFiles(base + L"/a/b", names, L"*.ini");
    EXPECT_EQ(names, (std::vector<std::wstring>{L"kept", L"one"}));
    EXPECT_TRUE(FileExists(base + L"/a/b/one.ini"));
    EXPECT_FALSE(FileExists(base + L"/a/b/none.ini"));
    // A missing file reads as length 0, not as an error.
    EXPECT_EQ(GetFileLength(base + L"/a/b/one.ini"), 4);
    EXPECT_EQ(GetFileLength(base + L"/a/b/none.ini"), 0);
}

// The ties 2.5 to 2 and 3.5 to 4 go to the even digit, a negative count acts as zero, -0.004 keeps
// its sign, and a request for 40 decimals yields 30.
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
    // The most negative int is written out in full.
    EXPECT_EQ(FormatInt(-2147483647 - 1), L"-2147483648");
}

TEST(AnsiCopy, ConvertsAndFrees)
{
    // A null source gives a null copy.
    EXPECT_EQ(AllocAnsiCopy(nullptr), nullptr);
    char* copy = AllocAnsiCopy(L"Caf\u00e9");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy), CodePage::WideToAnsi(L"Caf\u00e9"));
    // FreeAnsiCopy nulls the pointer it frees, which is why a second call finds nothing to free.
    FreeAnsiCopy(&copy);
    EXPECT_EQ(copy, nullptr);
    FreeAnsiCopy(&copy); // twice is harmless
}

} // namespace
