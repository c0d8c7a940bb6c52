/*
 * Checks how SetDataFolders derives the program's data folders from one program folder. Each
 * getter returns a wide path under that folder that ends in a separator. HX37 and Step sit under
 * Z4WReview, while Joint sits directly under the program folder.
 */
#include "spo2/app/Folders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Folders, EachFolderEndsInASeparatorUnderTheProgramFolder)
{
    SetDataFolders("/opt/suite/SpO2");
    EXPECT_EQ(GetHX37Folder(), L"/opt/suite/SpO2/Z4WReview/HX37/");
    EXPECT_EQ(GetStepFolder(), L"/opt/suite/SpO2/Z4WReview/Step/");
    EXPECT_EQ(GetJointFolder(), L"/opt/suite/SpO2/Joint/");
    for (const std::wstring* folder : {&GetHX37Folder(), &GetStepFolder(), &GetSpo2SingleFolder(), &GetJointFolder()}) {
        ASSERT_FALSE(folder->empty());
        EXPECT_EQ(folder->back(), L'/');
    }
}

TEST(Folders, SpotCheckFolderIsTheStepFolder)
{
    SetDataFolders("/srv/x");
    EXPECT_EQ(GetSpo2SingleFolder(), GetStepFolder());
}

TEST(Folders, TrailingSeparatorOfTheProgramFolderIsNotDoubled)
{
    // A program folder given with its own trailing separator gets no second one before Joint.
    SetDataFolders("/srv/x/");
    EXPECT_EQ(GetJointFolder(), L"/srv/x/Joint/");
}

TEST(Folders, LongProgramFolderIsKeptWhole)
{
    // Far beyond the 260 characters of a Windows path buffer.
    std::string deep = "/data";
    // "/data" is 5 characters and each segment is 26, so the loop stops after 27 segments at 707
    // characters, the first length not below 700.
    while (deep.size() < 700) {
        deep += "/a-rather-long-folder-name";
    }
    SetDataFolders(deep);
    const std::wstring expected = std::wstring(deep.begin(), deep.end()) + L"/Z4WReview/Step/";
    EXPECT_EQ(GetStepFolder(), expected);
}

} // namespace
