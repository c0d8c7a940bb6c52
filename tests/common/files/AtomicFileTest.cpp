#include "common/files/AtomicFile.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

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
