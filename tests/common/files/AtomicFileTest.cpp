#include "common/files/AtomicFile.h"

#include "tests/support/OtherUser.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <sys/stat.h>

namespace {

mode_t Mode(const std::filesystem::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(AtomicFile, ReplaceWritesNewFilesForTheOwnerOnlyAndKeepsExistingModes)
{
    TempFolder folder;
    const auto file = folder / "a.ini";
    ASSERT_TRUE(AtomicFile::Replace(file, "one"));
    EXPECT_EQ(ReadFileBytes(file), "one");
    EXPECT_EQ(Mode(file), 0600u);
    ::chmod(file.c_str(), 0604);
    ASSERT_TRUE(AtomicFile::Replace(file, "two"));
    EXPECT_EQ(ReadFileBytes(file), "two");
    EXPECT_EQ(Mode(file), 0604u);
}

TEST(AtomicFile, ReplaceFollowsALinkAndRefusesWhatIsNoFile)
{
    TempFolder folder;
    WriteFileBytes(folder / "real/target.ini", "old");
    std::filesystem::create_symlink(folder / "real/target.ini", folder / "link.ini");
    ASSERT_TRUE(AtomicFile::Replace(folder / "link.ini", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.ini"));
    EXPECT_EQ(ReadFileBytes(folder / "real/target.ini"), "new");

    std::filesystem::create_directories(folder / "dir.ini");
    EXPECT_FALSE(AtomicFile::Replace(folder / "dir.ini", "x"));
    EXPECT_FALSE(AtomicFile::Replace(folder / "missing/x.ini", "x"));
    // Nothing is left behind by the failed attempts.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 3u);
}

// Whose link stands where a report is written, and in what kind of folder.
struct PlantedLinkCase {
    const char* name;
    mode_t folderMode;  // of the folder the report is written into
    bool othersLink;    // planted by another user, else the user's own
    bool throughOwnLink; // the report's name is the user's own link (in a folder of the user's
                         // alone) to the planted one
    bool followed;      // the link's target is what gets written
};

void PrintTo(const PlantedLinkCase& c, std::ostream* out)
{
    *out << c.name;
}

class PlantedLink : public ::testing::TestWithParam<PlantedLinkCase> {};

// A link is followed only when no other user could have put it there: it is the user's own
// and its folder the user's alone. Any other link is replaced itself, so another user's link
// named like the next report cannot make the program overwrite a file of the link's choosing.
TEST_P(PlantedLink, IsFollowedOnlyWhenNoOtherUserCouldHavePlacedIt)
{
    const PlantedLinkCase& c = GetParam();
    if (c.othersLink && !OtherUser::Possible()) {
        GTEST_SKIP() << "another user's link needs a test running as root";
    }
    TempFolder root;
    ::chmod(root.Path().c_str(), 0711);
    // A file of the user's own, in a folder of the user's alone.
    WriteFileBytes(root / "home/notes.txt", "mine");
    ::chmod((root / "home").c_str(), 0700);
    const std::filesystem::path folder = root / "folder";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), c.folderMode);
    const std::filesystem::path link = folder / "report.pdf";
    const std::filesystem::path target = root / "home/notes.txt";
    if (c.othersLink) {
        ASSERT_TRUE(OtherUser::Run([&] { return ::symlink(target.c_str(), link.c_str()) == 0; }));
    } else {
        std::filesystem::create_symlink(target, link);
    }
    std::filesystem::path written = link;
    if (c.throughOwnLink) {
        written = root / "home/report.pdf";
        std::filesystem::create_symlink(link, written);
    }

    ASSERT_TRUE(AtomicFile::Replace(written, "report"));
    EXPECT_EQ(ReadFileBytes(target), c.followed ? "report" : "mine");
    if (!c.followed) {
        // The link itself gave way to the report, a file of the user's alone.
        EXPECT_FALSE(std::filesystem::is_symlink(link));
        EXPECT_EQ(ReadFileBytes(link), "report");
        EXPECT_EQ(Mode(link), 0600u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedLink,
    ::testing::Values(PlantedLinkCase{"OwnLinkInOwnFolder", 0700, false, false, true},
                      PlantedLinkCase{"OwnLinkInAFolderAnyoneCanWrite", 0777, false, false, false},
                      PlantedLinkCase{"OwnLinkInAGroupWritableFolder", 0770, false, false, false},
                      PlantedLinkCase{"OthersLinkInASharedStickyFolder", 01777, true, false, false},
                      PlantedLinkCase{"OthersLinkInAFolderAnyoneCanWrite", 0777, true, false, false},
                      PlantedLinkCase{"OwnLinkLeadingToOthersLink", 01777, true, true, false}),
    [](const ::testing::TestParamInfo<PlantedLinkCase>& info) { return std::string(info.param.name); });

TEST(AtomicFile, CreateWritesPiecesInOrder)
{
    TempFolder folder;
    const std::string_view pieces[] = {"head", "", std::string_view("\0body", 5)};
    ASSERT_TRUE(AtomicFile::Create(folder / "p.bin", pieces));
    EXPECT_EQ(ReadFileBytes(folder / "p.bin"), std::string("head\0body", 9));
    EXPECT_FALSE(AtomicFile::Create(folder / "p.bin", pieces));
}

TEST(AtomicFile, CreateNeverTouchesAnExistingFile)
{
    TempFolder folder;
    ASSERT_TRUE(AtomicFile::Create(folder / "c.ini", "\xFF\xFE"));
    EXPECT_EQ(Mode(folder / "c.ini"), 0600u);
    EXPECT_FALSE(AtomicFile::Create(folder / "c.ini", "other"));
    EXPECT_EQ(ReadFileBytes(folder / "c.ini"), "\xFF\xFE");
}
