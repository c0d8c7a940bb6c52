#include "common/files/Paths.h"

#include "common/files/FileHandle.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

TEST(Paths, WindowsPathsResolveAgainstTheProgramFolder)
{
    TempProgramFolder folder;
    const auto root = folder.Path();
    EXPECT_EQ(Paths::Resolve(L".\\log\\2024-03-05.txt"), root / "log/2024-03-05.txt");
    EXPECT_EQ(Paths::Resolve(L"SpO2.ini"), root / "SpO2.ini");
    EXPECT_EQ(Paths::Resolve(L"..\\Common\\Settings.ini"), (root.parent_path() / "Common/Settings.ini"));
    EXPECT_EQ(Paths::Resolve(L"/abs/x.txt"), std::filesystem::path("/abs/x.txt"));
    // Folder strings keep their trailing separator so file names can be appended.
    EXPECT_EQ(Paths::ToWide(Paths::Resolve(L".\\Data\\")), Paths::ToWide(root / "Data") + L"/");
}

TEST(Paths, LookUpsIgnoreCase)
{
    TempProgramFolder folder;
    WriteFileBytes(folder / "Language/English.LNG", "x");
    EXPECT_EQ(Paths::ResolveExisting(L"language\\english.lng"), folder / "Language/English.LNG");
    EXPECT_FALSE(Paths::FindIgnoringCase(folder / "language/missing.lng").has_value());
    // A missing file resolves to its plain path, so it can be created there.
    EXPECT_EQ(Paths::ResolveExisting(L"new.ini"), folder / "new.ini");
}

TEST(Paths, FolderNamesAreBytesNotUtf8)
{
    // A folder named in Latin-1, and one with a broken sequence and a lone continuation byte.
    TempFolder root;
    for (const std::string& name : std::vector<std::string>{"caf\xE9", "a\xE2\x82x\x80z", "\xC3\xA9t\xC3\xA9"}) {
        const std::filesystem::path folder = root.Path() / name;
        std::filesystem::create_directories(folder / "Language");
        WriteFileBytes(folder / "Language/English.lng", "text");
        const std::wstring wide = Paths::ToWide(folder);
        EXPECT_EQ(Paths::FromWide(wide), folder) << name;

        // From the program folder down to the open, through the Windows-style names.
        Paths::SetProgramFolder(folder);
        EXPECT_EQ(Paths::ResolveExisting(L".\\language\\ENGLISH.LNG"), folder / "Language/English.lng") << name;
        const FileHandle file = OpenFileHandle(wide + L"/Language/English.lng", L"rb");
        ASSERT_TRUE(file) << name;
        char text[4] = {};
        EXPECT_EQ(std::fread(text, 1, sizeof text, file.get()), 4u);
        Paths::SetProgramFolder({});
    }
    // Valid UTF-8 stays plain text.
    EXPECT_EQ(Paths::ToWide("\xC3\xA9t\xC3\xA9"), L"\u00E9t\u00E9");
}
