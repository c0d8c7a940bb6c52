// After every failure of a merge, every segment and every earlier output is byte for byte
// what it was, or renamed as the rules say: bad and cut segments at the scan, overlapped
// ones only by a merge that succeeds.
#include "tests/merge/MergeFixture.h"

#include "common/files/AtomicFile.h"
#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "merge/MergeDataFolder.h"
#include "tests/support/FileRights.h"
#include "tests/support/FullDisk.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path WithExtension(fs::path path, const char* tail)
{
    path.replace_extension();
    path += tail;
    return path;
}

class MergeSafety : public MergeFixture {
protected:
    void SetUp() override
    {
        MergeFixture::SetUp();
        // Three good segments, the first overlapped by the second; a segment without samples
        // and one cut short.
        Segment overlapped = Segment::FourByte(100, {2021, 6, 1, 8, 0, 0}, 1);
        Segment second = Segment::FourByte(100, {2021, 6, 1, 8, 1, 0}, 2);
        second.dataIndex = 2;
        Segment third = Segment::FourByte(100, {2021, 6, 1, 8, 3, 0}, 3);
        third.dataIndex = 3;
        m_overlapped = overlapped.Write(DataFolder());
        second.Write(DataFolder());
        third.Write(DataFolder());
        Segment empty = Segment::FourByte(0, {2021, 6, 1, 9, 0, 0});
        empty.dataIndex = 4;
        m_empty = empty.Write(DataFolder());
        Segment cut = Segment::FourByte(100, {2021, 6, 1, 10, 0, 0});
        cut.dataIndex = 5;
        m_cut = DataFolder() / Paths::FromWide(cut.FileName());
        WriteFileBytes(m_cut, cut.Bytes().substr(0, 1200));
        // Outputs of an earlier run.
        WriteFileBytes(DataFolder() / "Seg.ini", "[JointNum]\r\ntotal=1\r\n[Joint1]\r\nnum=0\r\n");
        WriteFileBytes(m_root.Path() / "A" / "Bob_1_0_Seg-20240101000000joint.SpO2", "earlier joint");
    }

    // Scans and parses (the bad and cut segments are set aside here), then notes every file.
    std::unique_ptr<CSegmentMerge> Prepared()
    {
        auto merge = Scanned();
        EXPECT_EQ(merge->Records().size(), 3u);
        m_before = FolderSnapshot(m_root.Path());
        return merge;
    }

    // The scan's renames: the only changes a failed merge leaves.
    void ExpectSetAsideAtTheScan() const
    {
        for (const auto& [path, suffix] : {std::pair{m_empty, ".data_err"}, std::pair{m_cut, ".data_err"}}) {
            fs::path renamed = path;
            renamed += suffix;
            EXPECT_FALSE(fs::exists(path));
            EXPECT_TRUE(fs::exists(renamed));
        }
    }

    fs::path m_overlapped;
    fs::path m_empty;
    fs::path m_cut;
    std::map<std::string, std::string> m_before;
};

TEST_F(MergeSafety, AMergeThatSucceedsSetsTheOverlappedSegmentAside)
{
    auto merge = Prepared();
    ExpectSetAsideAtTheScan();
    fs::path joint;
    ASSERT_EQ(merge->Merge(1, L"2021-06-01", 1, &joint), MergeOutcome::Succeeded);
    fs::path renamed = m_overlapped;
    renamed += ".overlap_err";
    EXPECT_FALSE(fs::exists(m_overlapped));
    EXPECT_TRUE(fs::exists(renamed));
    EXPECT_EQ(merge->Selection().size(), 2u);
    EXPECT_EQ(ReadFileBytes(joint).size(), 1084u + 4u * 220u);
    for (const char* tail : {".txt", "_60.csv", ".csv"})
        EXPECT_TRUE(fs::exists(WithExtension(joint, tail))) << tail;
    EXPECT_NE(ReadFileBytes(DataFolder() / "Seg.ini"), m_before.at("A/Seg/Seg.ini"));
    EXPECT_EQ(ReadFileBytes(m_root.Path() / "A" / "Bob_1_0_Seg-20240101000000joint.SpO2"), "earlier joint");
    // Overlaps are set aside without a log entry.
    EXPECT_EQ(LogLines().size(), 4u) << "two per bad segment";
}

// Each failure while writing: a write that fails, or a disk that is full. The merge fails, keeps
// which file and why, and leaves nothing behind: no new file, no renamed segment, the joint
// list as it was.
TEST_F(MergeSafety, AFailedMergeLeavesEverythingAsItWas)
{
    struct Case {
        const char* what;
        int failingCreate;       // the n-th file creation fails (0 = joint), -1 none
        rlim_t fileSizeLimit;    // a real short write past this size, 0 none
        const char* failingTail; // the output the failure names
        const wchar_t* reason;   // what is said of it
    };
    const Case cases[] = {
        {"joint write fails", 0, 0, "joint.SpO2", L"Input/output error"},
        {"text write fails", 1, 0, "joint.txt", L"Input/output error"},
        {"minute CSV write fails", 2, 0, "joint_60.csv", L"Input/output error"},
        {"second CSV write fails", 3, 0, "joint.csv", L"Input/output error"},
        {"disk full in the joint", -1, 1500, "joint.SpO2", L"File too large"},
        {"disk full in the second CSV", -1, 4000, "joint.csv", L"File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto merge = Prepared();
        const fs::path joint = Joint();
        int creates = 0;
        if (c.failingCreate >= 0) {
            merge->SetFileCreator([&](const FolderHandle& folder, const fs::path& name,
                                      std::span<const std::string_view> pieces) -> std::optional<FileIdentity> {
                if (creates++ == c.failingCreate) {
                    errno = EIO;
                    return std::nullopt;
                }
                return Below::WriteThenMove(folder, name, pieces, 0600, Below::Move::NeverOver, Below::Durable::Yes);
            });
        }
        MergeOutcome outcome = MergeOutcome::Succeeded;
        if (c.fileSizeLimit != 0) {
            FullDisk disk(c.fileSizeLimit);
            outcome = merge->Merge(1, L"2021-06-01", 1, nullptr);
        } else {
            outcome = merge->Merge(1, L"2021-06-01", 1, nullptr);
        }

        EXPECT_EQ(outcome, MergeOutcome::Failed);
        EXPECT_EQ(merge->Failure().path, WithExtension(joint, std::string(c.failingTail).substr(5).c_str()));
        EXPECT_EQ(SystemErrorText(merge->Failure().error), c.reason);
        EXPECT_EQ(FolderSnapshot(m_root.Path()), m_before);
        ExpectSetAsideAtTheScan();
        EXPECT_TRUE(fs::exists(m_overlapped)) << "no segment is renamed by a failed merge";
        EXPECT_TRUE(merge->JointSamples4().empty()) << "the joint samples are let go";
    }
}

// Another user may have taken any name of the joint recording's set in a folder both write
// (or the same merge ran twice in a second): the merge goes to the next set of names, all
// free, and what holds the taken name stays as it was.
TEST_F(MergeSafety, ATakenNameMergesUnderTheNextFreeSet)
{
    for (const char* taken : {"joint.SpO2", "joint.txt", "joint_60.csv", "joint.csv"}) {
        SCOPED_TRACE(taken);
        const fs::path theirs = WithExtension(Joint(), std::string(taken).substr(5).c_str());
        WriteFileBytes(theirs, "someone else's");
        auto merge = Prepared();
        for (const auto& entry : fs::directory_iterator(m_program.Path() / "log"))
            fs::remove(entry.path());

        fs::path joint;
        ASSERT_EQ(merge->Merge(1, L"2021-06-01", 1, &joint), MergeOutcome::Succeeded);
        const std::string stem = Joint().stem().string() + "-";
        const std::string name = joint.filename().string();
        EXPECT_EQ(joint.parent_path(), Joint().parent_path());
        ASSERT_TRUE(name.starts_with(stem) && name.ends_with(".SpO2") && name.size() == stem.size() + 6 + 5) << name;
        EXPECT_EQ(ReadFileBytes(theirs), "someone else's");
        // The new set whole; of the first set only the file that was there.
        auto after = FolderSnapshot(m_root.Path());
        for (const char* tail : {".SpO2", ".txt", "_60.csv", ".csv"}) {
            const fs::path mine = WithExtension(joint, tail);
            EXPECT_EQ(after.erase(fs::relative(mine, m_root.Path()).string()), 1u) << tail;
            EXPECT_EQ(fs::status(mine).permissions(), fs::perms::owner_read | fs::perms::owner_write) << tail;
        }
        EXPECT_EQ(ReadFileBytes(joint).size(), 1084u + 4u * 220u);
        after.erase("A/Seg/Seg.ini");
        auto before = m_before;
        before.erase("A/Seg/Seg.ini");
        before.erase(fs::relative(m_overlapped, m_root.Path()).string());
        after.erase(fs::relative(m_overlapped, m_root.Path()).string() + ".overlap_err");
        EXPECT_EQ(after, before);
        // The joint list names the file written.
        EXPECT_NE(ReadFileBytes(DataFolder() / "Seg.ini").find(name), std::string::npos);
        const std::vector<std::wstring> log = LogLines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), L"Name taken, the next one is tried. filename=" + Wide(theirs));

        fs::rename(m_overlapped.string() + ".overlap_err", m_overlapped);
        for (const auto& entry : fs::directory_iterator(m_root.Path() / "A"))
            if (entry.path().filename().string().starts_with("Bob_1_0_Seg-2024030514"))
                fs::remove(entry.path());
    }
}

// A name taken after it was looked at, while the set is written: what the merge made of that
// set goes again, the taken name keeps what holds it, and the next set is written.
TEST_F(MergeSafety, ANameTakenWhileTheSetIsWrittenMovesToTheNextSet)
{
    auto merge = Prepared();
    const fs::path text = WithExtension(Joint(), ".txt");
    merge->SetFileCreator([&](const FolderHandle& folder, const fs::path& name, std::span<const std::string_view> pieces) {
        if (folder.Path() / name == text)
            WriteFileBytes(text, "someone else's");
        return Below::WriteThenMove(folder, name, pieces, 0600, Below::Move::NeverOver, Below::Durable::Yes);
    });
    fs::path joint;
    ASSERT_EQ(merge->Merge(1, L"2021-06-01", 1, &joint), MergeOutcome::Succeeded);
    EXPECT_NE(joint, Joint());
    EXPECT_FALSE(fs::exists(Joint())) << "the first set's joint recording went again";
    EXPECT_EQ(ReadFileBytes(text), "someone else's");
    for (const char* tail : {".txt", "_60.csv", ".csv"})
        EXPECT_TRUE(fs::exists(WithExtension(joint, tail))) << tail;
    const std::vector<std::wstring> log = LogLines();
    const std::vector<std::wstring> expected = {
        L"Create file failed. filename=" + Wide(text) + L" reason=File exists",
        L"Removed, the merge did not finish. filename=" + Wide(Joint()),
    };
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(std::vector<std::wstring>(log.end() - 2, log.end()), expected);
}

// A failed merge takes back only the files it made: a file put under the name of one of them
// since stays.
TEST_F(MergeSafety, AFailedMergeRemovesOnlyTheFilesItMade)
{
    auto merge = Prepared();
    const fs::path joint = Joint();
    merge->SetFileCreator([&](const FolderHandle& folder, const fs::path& name,
                              std::span<const std::string_view> pieces) -> std::optional<FileIdentity> {
        if (name.extension() == ".txt") {
            // Someone else's file in the place of the joint recording made a moment ago.
            fs::rename(joint, joint.string() + ".moved");
            WriteFileBytes(joint, "someone else's");
            errno = EIO;
            return std::nullopt;
        }
        return Below::WriteThenMove(folder, name, pieces, 0600, Below::Move::NeverOver, Below::Durable::Yes);
    });
    EXPECT_EQ(merge->Merge(1, L"2021-06-01", 1, nullptr), MergeOutcome::Failed);
    EXPECT_EQ(ReadFileBytes(joint), "someone else's");
    const std::vector<std::wstring> log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), L"Remove file failed. filename=" + Wide(joint) + L" reason=" + SystemErrorText(ESTALE));
    fs::remove(joint.string() + ".moved");
}

// A failed step says why, in the log and to the user: no write right, no room left.
TEST_F(MergeSafety, AFailedStepLogsTheSystemsReason)
{
    struct Case {
        const char* what;
        int error;
    };
    const Case cases[] = {{"read-only parent", EACCES}, {"disk full", EFBIG}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto merge = Prepared();
        const fs::path parent = m_root.Path() / "A";
        const fs::path joint = Joint();
        // A log of this merge only: under the size limit it must hold the line whole.
        for (const auto& entry : fs::directory_iterator(m_program.Path() / "log"))
            fs::remove(entry.path());
        MergeOutcome outcome = MergeOutcome::Succeeded;
        if (c.error == EACCES) {
            fs::permissions(parent, fs::perms::owner_read | fs::perms::owner_exec);
            OrdinaryFileRights rights;
            outcome = merge->Merge(1, L"2021-06-01", 1, nullptr);
        } else if (c.error == EFBIG) {
            FullDisk disk(1500);
            outcome = merge->Merge(1, L"2021-06-01", 1, nullptr);
        }
        fs::permissions(parent, fs::perms::owner_all);
        EXPECT_EQ(outcome, MergeOutcome::Failed);
        EXPECT_EQ(merge->Failure().path, joint);
        EXPECT_EQ(merge->Failure().error, c.error);
        const std::vector<std::wstring> log = LogLines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), L"Create file failed. filename=" + Wide(joint) + L" reason="
                                  + CodePage::Utf8ToWide(std::strerror(c.error)));
    }
}

// A file-size limit met mid-write: a process that the signal kills leaves no cut file under
// a final name, and one that ignores the signal, as every program does from its start,
// fails the merge and leaves nothing at all.
TEST_F(MergeSafety, AFileSizeLimitLeavesNoCutFileUnderAFinalName)
{
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "signal ignored" : "killed by the signal");
        auto merge = Prepared();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (ignored)
                AtomicFile::FailWritesPastSizeLimit();
            // The joint recording, its text file and the minute CSV fit; the second CSV does not.
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 4000;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const MergeOutcome outcome = merge->Merge(1, L"2021-06-01", 1, nullptr);
            ::_exit(outcome == MergeOutcome::Failed ? 3 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const fs::path joint = Joint();
        if (ignored) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 3);
            EXPECT_EQ(FolderSnapshot(m_root.Path()), m_before);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
            // The files finished before the limit may stand, whole; the one cut stands nowhere.
            EXPECT_FALSE(fs::exists(WithExtension(joint, ".csv")));
            if (fs::exists(joint)) {
                EXPECT_EQ(ReadFileBytes(joint).size(), 1084u + 4u * 220u);
            }
        }
        for (const auto& entry : fs::directory_iterator(m_root.Path() / "A"))
            if (entry.path().filename().string().starts_with("Bob_1_0_Seg-2024030514"))
                fs::remove(entry.path());
    }
}

// A merge that succeeds, but the overlapped segment's new name is taken: it stays as it is,
// the log says so, and the file of that name is not touched.
TEST_F(MergeSafety, AnOverlapRenameOntoAnExistingNameLeavesBothFiles)
{
    fs::path taken = m_overlapped;
    taken += ".overlap_err";
    WriteFileBytes(taken, "earlier");
    const std::string overlappedBytes = ReadFileBytes(m_overlapped);
    auto merge = Prepared();
    ASSERT_EQ(merge->Merge(1, L"2021-06-01", 1, nullptr), MergeOutcome::Succeeded);
    EXPECT_EQ(ReadFileBytes(m_overlapped), overlappedBytes);
    EXPECT_EQ(ReadFileBytes(taken), "earlier");
    const std::vector<std::wstring> log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), L"Rename failed, the file stays as it is. filename=" + Wide(m_overlapped) + L" newname="
                              + Wide(taken) + L" reason=" + CodePage::Utf8ToWide(std::strerror(EEXIST)));
}

// A record set with nothing to gather writes nothing: no count-0 joint recording and no
// empty side files.
TEST_F(MergeSafety, NothingGatheredNothingWritten)
{
    auto merge = Prepared();
    merge->BuildStartTimeMap(1);
    merge->SelectRecords(L"2021-06-01", 86400, true, true);
    fs::path joint = Joint();
    EXPECT_FALSE(merge->MergeRecords(L"2021-06-01 07:00:00", 86400, joint));
    EXPECT_EQ(FolderSnapshot(m_root.Path()), m_before);
    EXPECT_TRUE(merge->Failure().path.empty()) << "no file to name";
}

// Merlix handed its data folder held, as SpO2 starts it ("/proc/self/fd/<n>"), or named by a
// plain path, as by hand: from its start it works on that folder and the one it lies in,
// whatever is renamed on their way since. After the folder holding both is swapped with a copy,
// the segments are read and set aside, the joint recording made and the joint list written in
// the started folders, the copy stays as it was, and every path Merlix names is the folder's
// own as it was at the start, never the descriptor's.
class HeldDataFolder : public MergeSafety, public ::testing::WithParamInterface<bool> {};

TEST_P(HeldDataFolder, IsWorkedOnWhateverIsRenamedSince)
{
    const bool handed = GetParam();
    const fs::path started = m_root.Path() / "A";
    const fs::path copy = m_root.Path() / "A copy";
    fs::copy(started, copy, fs::copy_options::recursive);
    // As a program that starts Merlix hands it: open, and kept across the start.
    const int fd = ::open(DataFolder().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::wstring given = handed ? L"/proc/self/fd/" + std::to_wstring(fd) : Wide(DataFolder());
    const std::wstring shown = HoldMergeDataFolder(given);
    EXPECT_EQ(shown, Wide(handed ? fs::canonical(DataFolder()) : DataFolder()));
    if (handed) {
        EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "the descriptor handed goes to nothing Merlix starts";
    }
    ::close(fd);
    ASSERT_EQ(::renameat2(AT_FDCWD, started.c_str(), AT_FDCWD, copy.c_str(), RENAME_EXCHANGE), 0);
    const auto before = FolderSnapshot(started);

    CSegmentMerge merge(shown);
    merge.ScanPartFiles(merge.DataFolder());
    merge.ParsePartFiles(true, true, true);
    EXPECT_EQ(merge.Records().size(), 3u);
    fs::path joint;
    ASSERT_EQ(merge.Merge(1, L"2021-06-01", 1, &joint), MergeOutcome::Succeeded);

    const fs::path shownFolder = Paths::FromWide(shown);
    EXPECT_EQ(joint, shownFolder.parent_path() / "Bob_1_0_Seg-20240305140709joint.SpO2");
    // Under the copy's name now: the folders Merlix started on.
    EXPECT_EQ(ReadFileBytes(copy / joint.filename()).size(), 1084u + 4u * 220u);
    for (const fs::path& aside : {m_empty, m_cut}) {
        fs::path renamed = copy / "Seg" / aside.filename();
        renamed += ".data_err";
        EXPECT_TRUE(fs::exists(renamed)) << renamed;
    }
    // The joint list names the joint recording by the path the user knows.
    EXPECT_NE(ReadFileBytes(copy / "Seg" / "Seg.ini").find("jointFilename=" + joint.string() + "\r\n"), std::string::npos);
    EXPECT_EQ(FolderSnapshot(started), before) << "the copy changed";
    // Named as the folder was named at the start.
    for (const MergeRecordRef& record : merge.Records()) {
        EXPECT_EQ(record->path.parent_path(), shownFolder);
    }
    for (const SetAsideFile& file : merge.SetAsideFiles()) {
        EXPECT_EQ(file.path.parent_path(), shownFolder);
    }
    Paths::HoldFolder(shownFolder, {});
    Paths::HoldFolder(shownFolder.parent_path(), {});
}

INSTANTIATE_TEST_SUITE_P(FromTheStart, HeldDataFolder, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "HandedAsADescriptor" : "NamedByAPlainPath");
                         });

} // namespace
