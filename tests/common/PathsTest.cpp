#include "common/Paths.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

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
