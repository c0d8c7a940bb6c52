// Saving a recording's files together: all are placed or none, an existing name is refused
// without being touched, a full disk or a folder without write rights leaves nothing
// behind, and a recording counts only when it reads back with the bytes given. In a folder
// another user may write, the set takes back only the files it placed and reads back only
// the file it wrote.
#include "spo2/recording/SaveFileSet.h"

#include "tests/support/FileRights.h"
#include "tests/support/FullDisk.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Builds the bytes of a recording file: the header for the user, device, start time and count,
// followed by count raw SpO2Sample4 records. The out parameter gets the sample bytes alone, which
// is what RecordingReadsBack compares against. Fields cycle mod 9, 8 and 30, so neighbouring
// samples differ.
std::string Recording(int count, std::string& samples)
{
    SpO2UserInfo user;
    user.SetName(std::wstring_view(L"Ann"));
    SpO2DeviceInfo device;
    device.SetStorageMode(0);
    samples.clear();
    for (int i = 0; i < count; ++i) {
        const SpO2Sample4 s{static_cast<int16_t>(150 + i % 9), static_cast<uint8_t>(90 + i % 8), static_cast<uint8_t>(60 + i % 30)};
        samples.append(reinterpret_cast<const char*>(&s), sizeof s);
    }
    return RecordingHeader(user, device, SpO2DateTime(2024, 3, 5, 9, 7, 2), count) + samples;
}

TEST(SaveFileSetTest, EveryFileIsPlacedWithItsBytesAndNoTemporaryFileStays)
{
    TempFolder folder;
    // The set writes relative to the folder handle that Below::OpenRoot holds, not to a path
    // looked up again at commit time.
    SaveFileSet files(Below::OpenRoot(folder.Path()));
    // Pieces are joined in the order given, and an empty string still yields an empty file.
    files.Add("a.SpO2", std::vector<std::string_view>{"head", "tail"});
    files.Add("a.txt", std::string("text\r\n"));
    files.Add("a.csv", std::string());
    // None of the names exist yet, so Refuse does not stop this commit.
    ASSERT_TRUE(files.Commit(SaveFileSet::Existing::Refuse));
    EXPECT_EQ(ReadFileBytes(folder / "a.SpO2"), "headtail");
    EXPECT_EQ(ReadFileBytes(folder / "a.txt"), "text\r\n");
    EXPECT_EQ(ReadFileBytes(folder / "a.csv"), "");
    // The exact listing shows that no temporary name is left. The expected order is byte order,
    // with uppercase 'S' before 'c'.
    EXPECT_EQ(FileNamesIn(folder.Path()), (std::vector<std::string>{"a.SpO2", "a.csv", "a.txt"}));
    // Health data: the owner's alone.
    for (const char* name : {"a.SpO2", "a.txt", "a.csv"}) {
        // Each file must be exactly 0600, whatever the process umask would allow.
        EXPECT_EQ(fs::status(folder / name).permissions(), fs::perms::owner_read | fs::perms::owner_write) << name;
    }
}

// committed is what Commit must return; oldAfter is the content a.txt must hold afterwards.
struct ExistingCase {
    const char* name;
    SaveFileSet::Existing existing;
    bool committed;
    std::string oldAfter;
};

// Test names print the case name, not the bytes.
void PrintTo(const ExistingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExistingFileTest : public ::testing::TestWithParam<ExistingCase> {};

TEST_P(ExistingFileTest, AnExistingNameIsReplacedOrLeftAlone)
{
    const ExistingCase& c = GetParam();
    TempFolder folder;
    WriteFileBytes(folder / "a.txt", "old");
    SaveFileSet files(Below::OpenRoot(folder.Path()));
    files.Add("a.SpO2", std::string("new recording"));
    files.Add("a.txt", std::string("new"));
    // AnyExists reports a name already taken before anything is written, which lets a caller ask
    // the user first.
    EXPECT_TRUE(files.AnyExists());
    EXPECT_EQ(files.Commit(c.existing), c.committed);
    // Keep is called after Commit in both modes, so the checks see the folder as the set finally
    // leaves it.
    files.Keep();
    EXPECT_EQ(ReadFileBytes(folder / "a.txt"), c.oldAfter);
    // A refused set takes back what it had already put in place.
    EXPECT_EQ(fs::exists(folder / "a.SpO2"), c.committed);
    // Replace leaves both new files. Refuse leaves only the old a.txt, with a.SpO2 taken back.
    EXPECT_EQ(FileNamesIn(folder.Path()).size(), c.committed ? 2u : 1u);
}

// The name generator gives each case a readable suffix such as Replace or Refuse.
INSTANTIATE_TEST_SUITE_P(Modes, ExistingFileTest,
                         ::testing::Values(ExistingCase{"Replace", SaveFileSet::Existing::Replace, true, "new"},
                                           ExistingCase{"Refuse", SaveFileSet::Existing::Refuse, false, "old"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A link under a name the set replaces is refused with the name, never replaced, whatever it
// leads to (a file, nothing): no file of the set is placed, and the link and its file stay.
TEST(SaveFileSetTest, ALinkUnderANameIsRefusedNotReplaced)
{
    // The first target exists; the second never does, so the link dangles.
    for (const char* target : {"notes.txt", "gone.txt"}) {
        SCOPED_TRACE(target);
        TempFolder folder;
        WriteFileBytes(folder / "notes.txt", "the user's notes");
        fs::create_symlink(folder / target, folder / "a.txt");
        SaveFileSet files(Below::OpenRoot(folder.Path()));
        files.Add("a.SpO2", std::string("new recording"));
        files.Add("a.txt", std::string("new"));
        EXPECT_FALSE(files.Commit(SaveFileSet::Existing::Replace));
        // ELOOP is the code POSIX gives for opening a link with O_NOFOLLOW, and the test expects
        // Commit to leave errno at that value.
        EXPECT_EQ(errno, ELOOP);
        // FailedFile names the full path of the refused name, as a wide string.
        EXPECT_EQ(files.FailedFile(), (folder / "a.txt").wstring());
        files.Keep();
        EXPECT_TRUE(fs::is_symlink(folder / "a.txt"));
        EXPECT_EQ(fs::read_symlink(folder / "a.txt"), folder / target);
        EXPECT_EQ(ReadFileBytes(folder / "notes.txt"), "the user's notes");
        // a.SpO2 never appears, so refusing the second name also takes back the first.
        EXPECT_EQ(FileNamesIn(folder.Path()), (std::vector<std::string>{"a.txt", "notes.txt"}));
    }
}

// A file replaced keeps the permission bits the user gave it; one of another user's, or a
// second name of a file of the user's (another user's hard link, there to read what comes
// next), gives none of its own to the file that takes its name.
TEST(SaveFileSetTest, AReplacedFileKeepsTheBitsOnlyOfTheUsersOwnFile)
{
    TempFolder folder;
    WriteFileBytes(folder / "mine.pdf", "old");
    ::chmod((folder / "mine.pdf").c_str(), 0640);
    WriteFileBytes(folder / "letter.txt", "a letter to anyone");
    ::chmod((folder / "letter.txt").c_str(), 0644);
    // linked.pdf is a second name of letter.txt, so the two share one inode and its 0644 bits.
    fs::create_hard_link(folder / "letter.txt", folder / "linked.pdf");
    // The other user's file is only set up when another user can be run as; otherwise that part is
    // skipped.
    const bool otherUser = OtherUser::Possible();
    if (otherUser) {
        ::chmod(folder.Path().c_str(), 0777);
        ASSERT_TRUE(OtherUser::Run([&] {
            const std::string theirs = (folder / "theirs.pdf").string();
            // O_EXCL makes a new file. fchmod then forces 0666, since the umask may have trimmed
            // the mode passed to open.
            const int fd = ::open(theirs.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            return fd >= 0 && ::fchmod(fd, 0666) == 0 && ::close(fd) == 0;
        }));
    }
    SaveFileSet files(Below::OpenRoot(folder.Path()));
    files.Add("mine.pdf", std::string("new"));
    files.Add("fresh.pdf", std::string("new"));
    files.Add("linked.pdf", std::string("new"));
    if (otherUser) {
        files.Add("theirs.pdf", std::string("new"));
    }
    ASSERT_TRUE(files.Commit(SaveFileSet::Existing::Replace));
    files.Keep();
    const auto bits = [&](const char* name) {
        struct stat st {};
        ::stat((folder / name).c_str(), &st);
        return st.st_mode & 07777;
    };
    // Only mine.pdf, the user's own file with a single name, passes on its 0640. The new file, the
    // hard-linked name and the other user's file all get 0600. letter.txt keeps its bytes and
    // bits, so linked.pdf was replaced by a new file and not written through.
    EXPECT_EQ(bits("mine.pdf"), 0640u);
    EXPECT_EQ(bits("fresh.pdf"), 0600u);
    EXPECT_EQ(bits("linked.pdf"), 0600u);
    EXPECT_EQ(ReadFileBytes(folder / "linked.pdf"), "new");
    EXPECT_EQ(bits("letter.txt"), 0644u);
    EXPECT_EQ(ReadFileBytes(folder / "letter.txt"), "a letter to anyone");
    if (otherUser) {
        EXPECT_EQ(bits("theirs.pdf"), 0600u);
    }
}

// A save that replaces older files and fails part-way, or whose recording then does not
// read back, puts every older file back as it was and leaves no new or temporary file.
struct PartWayCase {
    const char* name;
    // The three ways a replacing save can fail after some older files have already been set aside.
    enum { FolderAtSecondName, FullDiskAtSecondFile, DoesNotReadBack } failure;
};

void PrintTo(const PartWayCase& c, std::ostream* out)
{
    *out << c.name;
}

class PartWayFailureTest : public ::testing::TestWithParam<PartWayCase> {};

TEST_P(PartWayFailureTest, TheOlderFilesComeBack)
{
    const PartWayCase& c = GetParam();
    TempFolder folder;
    WriteFileBytes(folder / "a.SpO2", "older recording");
    WriteFileBytes(folder / "a.csv", "older csv");
    // A directory under the second name makes placing a.txt fail after a.SpO2 has been handled.
    if (c.failure == PartWayCase::FolderAtSecondName) {
        fs::create_directory(folder / "a.txt");
    } else {
        WriteFileBytes(folder / "a.txt", "older text");
    }
    // The listing is taken before the save, so the rollback can be checked name for name.
    const std::vector<std::string> before = FileNamesIn(folder.Path());

    SaveFileSet files(Below::OpenRoot(folder.Path()));
    files.Add("a.SpO2", std::string(1000, 'r'));
    // a.txt is 64 KiB, four times the 16 × 1024 given to FullDisk, so in that case the second file
    // is the one that fails.
    files.Add("a.txt", std::string(64 * 1024, 't'));
    files.Add("a.csv", std::string("new csv"));
    // a_60.csv has no older file, so rollback must delete it rather than restore it.
    files.Add("a_60.csv", std::string("new minute csv"));
    if (c.failure == PartWayCase::FullDiskAtSecondFile) {
        FullDisk disk(16 * 1024);
        EXPECT_FALSE(files.Commit(SaveFileSet::Existing::Replace));
    } else if (c.failure == PartWayCase::FolderAtSecondName) {
        EXPECT_FALSE(files.Commit(SaveFileSet::Existing::Replace));
        EXPECT_NE(files.FailedFile().find(L"a.txt"), std::wstring::npos);
    } else {
        ASSERT_TRUE(files.Commit(SaveFileSet::Existing::Replace));
        EXPECT_EQ(ReadFileBytes(folder / "a.SpO2"), std::string(1000, 'r'));
        // After a successful commit, Undo stands in for a recording that did not read back: every
        // older file returns and the new ones go.
        files.Undo();
    }
    EXPECT_EQ(FileNamesIn(folder.Path()), before);
    EXPECT_EQ(ReadFileBytes(folder / "a.SpO2"), "older recording");
    EXPECT_EQ(ReadFileBytes(folder / "a.csv"), "older csv");
    if (c.failure == PartWayCase::FolderAtSecondName) {
        EXPECT_TRUE(fs::is_directory(folder / "a.txt"));
    } else {
        EXPECT_EQ(ReadFileBytes(folder / "a.txt"), "older text");
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, PartWayFailureTest,
                         ::testing::Values(PartWayCase{"FolderAtSecondName", PartWayCase::FolderAtSecondName},
                                           PartWayCase{"FullDiskAtSecondFile", PartWayCase::FullDiskAtSecondFile},
                                           PartWayCase{"DoesNotReadBack", PartWayCase::DoesNotReadBack}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SaveFileSetTest, AFullDiskFailsTheWholeSetAndLeavesNothing)
{
    TempFolder folder;
    WriteFileBytes(folder / "keep.SpO2", "an earlier recording");
    SaveFileSet files(Below::OpenRoot(folder.Path()));
    // The 100-byte file fits but the 64 KiB one does not; the small file must still be gone
    // afterwards.
    files.Add("small.txt", std::string(100, 't'));
    files.Add("big.SpO2", std::string(64 * 1024, 'r'));
    bool committed = true;
    {
        // The disk limit lasts only for Commit, so the checks below run with space again.
        FullDisk disk(16 * 1024);
        committed = files.Commit(SaveFileSet::Existing::Replace);
    }
    EXPECT_FALSE(committed);
    EXPECT_NE(files.FailedFile().find(L"big.SpO2"), std::wstring::npos);
    EXPECT_EQ(FileNamesIn(folder.Path()), std::vector<std::string>{"keep.SpO2"});
    EXPECT_EQ(ReadFileBytes(folder / "keep.SpO2"), "an earlier recording");
}

// A file made while it is written: its pieces land in order; a writer that fails, or a disk
// that fills half-way through its pieces, fails the whole set and leaves nothing.
TEST(SaveFileSetTest, AFileMadeWhileWrittenIsPlacedWholeOrNotAtAll)
{
    TempFolder folder;
    // Returns a writer that sends count pieces of 16 KiB, whose letters cycle through letter,
    // letter+1 and letter+2. It stops with false as soon as the sink refuses a piece.
    const auto pieces = [](int count, char letter) {
        return [count, letter](const SaveFileSet::PieceSink& sink) {
            for (int i = 0; i < count; ++i) {
                if (!sink(std::string(16 * 1024, static_cast<char>(letter + i % 3)))) {
                    return false;
                }
            }
            return true;
        };
    };
    {
        SaveFileSet files(Below::OpenRoot(folder.Path()));
        files.Add("a.csv", pieces(5, 'a'));
        files.Add("a.txt", std::string("text"));
        ASSERT_TRUE(files.Commit(SaveFileSet::Existing::Refuse));
        std::string expected;
        for (int i = 0; i < 5; ++i) {
            expected += std::string(16 * 1024, static_cast<char>('a' + i % 3));
        }
        EXPECT_EQ(ReadFileBytes(folder / "a.csv"), expected);
    }
    {
        SaveFileSet files(Below::OpenRoot(folder.Path()));
        files.Add("b.txt", std::string("text"));
        // This writer sends one piece and then reports failure. The set must fail and drop b.txt,
        // even though b.txt needs no writer.
        files.Add("b.csv", [](const SaveFileSet::PieceSink& sink) {
            sink("half");
            return false;
        });
        EXPECT_FALSE(files.Commit(SaveFileSet::Existing::Replace));
        EXPECT_NE(files.FailedFile().find(L"b.csv"), std::wstring::npos);
    }
    {
        SaveFileSet files(Below::OpenRoot(folder.Path()));
        // Eight 16 KiB pieces are 128 KiB against a 64 KiB limit, so the disk fills part-way
        // through the pieces.
        files.Add("c.csv", pieces(8, 'c'));
        bool committed = true;
        {
            FullDisk disk(64 * 1024);
            committed = files.Commit(SaveFileSet::Existing::Replace);
        }
        EXPECT_FALSE(committed);
    }
    // Only the first set's files remain; nothing of the two failed sets, temporary or otherwise,
    // is left.
    EXPECT_EQ(FileNamesIn(folder.Path()), (std::vector<std::string>{"a.csv", "a.txt"}));
}

TEST(SaveFileSetTest, AFolderWithoutWriteRightsFailsAndIsLeftAsItWas)
{
    TempFolder folder;
    fs::create_directory(folder / "Data");
    WriteFileBytes(folder / "Data" / "x.txt", "x");
    // Read and search only, so no file can be created in Data.
    fs::permissions(folder / "Data", fs::perms::owner_read | fs::perms::owner_exec);
    SaveFileSet files(Below::OpenRoot(folder / "Data"));
    files.Add("a.SpO2", std::string("r"));
    bool committed = true;
    {
        OrdinaryFileRights rights;
        committed = files.Commit(SaveFileSet::Existing::Replace);
    }
    // Write rights are restored before the listing so the folder can be changed again afterwards.
    fs::permissions(folder / "Data", fs::perms::owner_all);
    EXPECT_FALSE(committed);
    EXPECT_EQ(FileNamesIn(folder / "Data"), std::vector<std::string>{"x.txt"});
}

TEST(SaveFileSetTest, ARecordingReadsBackOnlyWithTheSamplesGiven)
{
    TempFolder folder;
    std::string samples;
    WriteFileBytes(folder / "a.SpO2", Recording(300, samples));
    SpO2UserInfo user;
    user.SetName(std::wstring_view(L"Ann"));
    SpO2DeviceInfo device;
    device.SetStorageMode(0);
    const SpO2DateTime start(2024, 3, 5, 9, 7, 2);
    const FolderHandle held = Below::OpenRoot(folder.Path());
    // std::nullopt passes no placed-file identity, so the file is found by its name alone.
    EXPECT_TRUE(RecordingReadsBack(held, "a.SpO2", std::nullopt, user, device, start, 300, samples));

    std::string other = samples;
    // Flips the lowest bit of one sample byte.
    other[17] ^= 1;
    EXPECT_FALSE(RecordingReadsBack(held, "a.SpO2", std::nullopt, user, device, start, 300, other)) << "a changed sample";
    // The start is one second later.
    EXPECT_FALSE(RecordingReadsBack(held, "a.SpO2", std::nullopt, user, device, SpO2DateTime(2024, 3, 5, 9, 7, 3), 300, samples));
    SpO2UserInfo someoneElse;
    // A user info that has no name set.
    EXPECT_FALSE(RecordingReadsBack(held, "a.SpO2", std::nullopt, someoneElse, device, start, 300, samples));

    std::string whole = ReadFileBytes(folder / "a.SpO2");
    // The file is cut two bytes short of the full recording.
    WriteFileBytes(folder / "cut.SpO2", whole.substr(0, whole.size() - 2));
    EXPECT_FALSE(RecordingReadsBack(held, "cut.SpO2", std::nullopt, user, device, start, 300, samples)) << "a file cut short";
    EXPECT_FALSE(RecordingReadsBack(held, "missing.SpO2", std::nullopt, user, device, start, 300, samples));
}

// ---- A folder another user may write ----

// The other user's steps in a folder both may write (as Data is to a group): a file of theirs
// moved over a name, as a rename does it.
bool PutOthersFileOver(const fs::path& folder, const std::string& name, const std::string& bytes)
{
    // The other user writes a file under a name prefixed theirs- and renames it over the target.
    // The name then leads to a different inode owned by the other user, as a rename swap would.
    return OtherUser::Run([&] {
        const fs::path temp = folder / ("theirs-" + name);
        FILE* file = std::fopen(temp.c_str(), "wb");
        if (!file) {
            return false;
        }
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fclose is checked along with the write count, so an error while flushing also fails the
        // step.
        return std::fclose(file) == 0 && written && ::rename(temp.c_str(), (folder / name).c_str()) == 0;
    });
}

uid_t OwnerOf(const fs::path& path)
{
    struct stat st {};
    // lstat does not follow a link. On failure it returns (uid_t)-1, which never equals
    // OtherUser::kUid.
    return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

struct SharedCase {
    const char* name;
    enum { SwappedBeforeUndo, SwappedUnderTheWaitingName, SwappedBeforeReadBack } swap;
};

void PrintTo(const SharedCase& c, std::ostream* out)
{
    *out << c.name;
}

class SharedFolderTest : public ::testing::TestWithParam<SharedCase> {};

// What the other user puts under a name after the set placed or set aside its file stays:
// the set removes and reads back only the files it wrote.
TEST_P(SharedFolderTest, OnlyTheFilesTheSetWroteAreTakenBackOrReadBack)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's files need a test running as root";
    }
    const SharedCase& c = GetParam();
    TempFolder root;
    const fs::path shared = root / "Data";
    fs::create_directory(shared);
    // 0711 lets the other user pass through the root without listing it; Data is writable by all.
    ASSERT_EQ(::chmod(root.Path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    WriteFileBytes(shared / "a.txt", "older text");
    std::string samples;
    const std::string recording = Recording(60, samples);
    SpO2UserInfo user;
    user.SetName(std::wstring_view(L"Ann"));
    SpO2DeviceInfo device;
    device.SetStorageMode(0);
    const SpO2DateTime start(2024, 3, 5, 9, 7, 2);

    SaveFileSet files(Below::OpenRoot(shared));
    files.Add("a.SpO2", std::string(recording));
    files.Add("a.txt", std::string("new text"));
    ASSERT_TRUE(files.Commit(SaveFileSet::Existing::Replace));
    // Placed gives the identity of the file the set wrote under that name, for the read-back check
    // later.
    ASSERT_TRUE(files.Placed("a.SpO2").has_value());

    switch (c.swap) {
    case SharedCase::SwappedBeforeUndo:
        // The other user's file takes the set's a.SpO2 name. Undo must neither delete it nor put
        // the older content over it.
        ASSERT_TRUE(PutOthersFileOver(shared, "a.SpO2", "their recording"));
        files.Undo();
        EXPECT_EQ(ReadFileBytes(shared / "a.SpO2"), "their recording");
        EXPECT_EQ(OwnerOf(shared / "a.SpO2"), OtherUser::kUid);
        // a.txt, which the other user did not touch, is still rolled back.
        EXPECT_EQ(ReadFileBytes(shared / "a.txt"), "older text") << "the set's own file is taken back";
        break;
    case SharedCase::SwappedUnderTheWaitingName: {
        std::string waiting;
        // While the set can still be undone, the older a.txt waits under a name starting with
        // a.txt.old. The loop keeps the last such name found.
        for (const std::string& name : FileNamesIn(shared)) {
            if (name.starts_with("a.txt.old")) {
                waiting = name;
            }
        }
        ASSERT_FALSE(waiting.empty()) << "the older text waits under a name of its own";
        ASSERT_TRUE(PutOthersFileOver(shared, waiting, "their notes"));
        // Keep must not delete what now sits under the waiting name, since it is no longer the
        // set's file.
        files.Keep();
        EXPECT_EQ(ReadFileBytes(shared / waiting), "their notes");
        EXPECT_EQ(ReadFileBytes(shared / "a.txt"), "new text");
        break;
    }
    case SharedCase::SwappedBeforeReadBack:
        // The same bytes, but not the file the set wrote.
        ASSERT_TRUE(PutOthersFileOver(shared, "a.SpO2", recording));
        // With the placed identity given, the same bytes in a file the set did not write do not
        // count as read back.
        EXPECT_FALSE(RecordingReadsBack(files.Folder(), "a.SpO2", files.Placed("a.SpO2"), user, device, start, 60, samples));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Swaps, SharedFolderTest,
                         ::testing::Values(SharedCase{"SwappedBeforeUndo", SharedCase::SwappedBeforeUndo},
                                           SharedCase{"SwappedUnderTheWaitingName", SharedCase::SwappedUnderTheWaitingName},
                                           SharedCase{"SwappedBeforeReadBack", SharedCase::SwappedBeforeReadBack}),
                         [](const auto& info) { return std::string(info.param.name); });

// A link under the recording's name is never read through, whatever it leads to.
TEST(SaveFileSetTest, ARecordingIsNeverReadBackThroughALink)
{
    TempFolder folder;
    std::string samples;
    WriteFileBytes(folder / "elsewhere.SpO2", Recording(30, samples));
    fs::create_symlink(folder / "elsewhere.SpO2", folder / "a.SpO2");
    SpO2UserInfo user;
    user.SetName(std::wstring_view(L"Ann"));
    SpO2DeviceInfo device;
    device.SetStorageMode(0);
    const FolderHandle held = Below::OpenRoot(folder.Path());
    const SpO2DateTime start(2024, 3, 5, 9, 7, 2);
    // The real file reads back under its own name, but the same bytes reached through the link
    // name do not.
    EXPECT_TRUE(RecordingReadsBack(held, "elsewhere.SpO2", std::nullopt, user, device, start, 30, samples));
    EXPECT_FALSE(RecordingReadsBack(held, "a.SpO2", std::nullopt, user, device, start, 30, samples));
}

} // namespace
