#include "common/files/AtomicFile.h"

#include "common/files/FolderHandle.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

TEST(AtomicFile, ReplaceRefusesALinkAndWhatIsNoFile)
{
    TempFolder folder;
    WriteFileBytes(folder / "real/target.ini", "old");
    std::filesystem::create_symlink(folder / "real/target.ini", folder / "link.ini");
    errno = 0;
    EXPECT_FALSE(AtomicFile::Replace(folder / "link.ini", "new"));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.ini"));
    EXPECT_EQ(ReadFileBytes(folder / "real/target.ini"), "old");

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
    mode_t folderMode;   // of the folder the report is written into
    bool othersLink;     // planted by another user, else the user's own
    bool throughOwnLink; // the report's name is the user's own link (in a folder of the user's
                         // alone) to the planted one
};

void PrintTo(const PlantedLinkCase& c, std::ostream* out)
{
    *out << c.name;
}

class PlantedLink : public ::testing::TestWithParam<PlantedLinkCase> {};

// No link is followed, whoever placed it and wherever it stands: the write is refused, the
// link and the file it names stay as they were.
TEST_P(PlantedLink, IsNeverFollowedNorReplaced)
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

    errno = 0;
    EXPECT_FALSE(AtomicFile::Replace(written, "report"));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(ReadFileBytes(target), "mine");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_symlink(written));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedLink,
    ::testing::Values(PlantedLinkCase{"OwnLinkInOwnFolder", 0700, false, false},
                      PlantedLinkCase{"OwnLinkInAFolderAnyoneCanWrite", 0777, false, false},
                      PlantedLinkCase{"OwnLinkInAGroupWritableFolder", 0770, false, false},
                      PlantedLinkCase{"OthersLinkInASharedStickyFolder", 01777, true, false},
                      PlantedLinkCase{"OthersLinkInAFolderAnyoneCanWrite", 0777, true, false},
                      PlantedLinkCase{"OwnLinkLeadingToOthersLink", 01777, true, true}),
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

// ---- Temporary files left behind.

namespace {

// The temporary file this process made beside the path, found by its naming; empty when none.
std::string TemporaryOfThisProcess(const std::filesystem::path& path)
{
    const std::string prefix = path.filename().string() + ".tmp" + std::to_string(::getpid()) + "-";
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
        if (entry.path().filename().string().starts_with(prefix)) {
            return entry.path().string();
        }
    }
    return {};
}

// A process that made its temporary file beside the path, wrote half a file into it and was
// then killed, or still runs (another copy of a program in the middle of a write) until the
// object goes.
class TemporaryWriter {
public:
    TemporaryWriter(const std::filesystem::path& path, bool killed)
    {
        int report[2] = {-1, -1};
        int hold[2] = {-1, -1};
        if (::pipe(report) != 0 || ::pipe(hold) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(report[0]);
            ::close(hold[1]);
            Below::TemporaryFile temp(Below::OpenRoot(path.parent_path()), path.filename());
            const std::string temporary = TemporaryOfThisProcess(path);
            const bool made = temp.Write("half a fi") && !temporary.empty() && AtomicFile::WriteAll(report[1], temporary);
            ::close(report[1]);
            if (killed || !made) {
                ::raise(SIGKILL);
            }
            char byte = 0;
            while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        char buffer[256];
        std::string name;
        for (ssize_t n = 0; (n = ::read(report[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                break;
            }
            name.append(buffer, static_cast<size_t>(n));
        }
        ::close(report[0]);
        m_temp = name;
        if (killed) {
            Reap();
        }
    }
    ~TemporaryWriter()
    {
        Reap();
    }
    TemporaryWriter(const TemporaryWriter&) = delete;
    TemporaryWriter& operator=(const TemporaryWriter&) = delete;

    const std::filesystem::path& Temp() const { return m_temp; }

private:
    void Reap()
    {
        if (m_hold >= 0) {
            ::close(m_hold);
            m_hold = -1;
        }
        if (m_pid > 0) {
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    pid_t m_pid = -1;
    int m_hold = -1;
    std::filesystem::path m_temp;
};

// The process id in a temporary file's name ("<name>.tmp<pid>-<counter>").
std::string PidIn(const std::filesystem::path& temp)
{
    const std::string name = temp.filename().string();
    const size_t tmp = name.rfind(".tmp");
    return name.substr(tmp + 4, name.find('-', tmp) - tmp - 4);
}

struct StaleCase {
    const char* name;
    std::function<bool(const std::filesystem::path& folder)> write;
    bool staleGoes;
};

// Test names print the case name, not the bytes.
void PrintTo(const StaleCase& c, std::ostream* os)
{
    *os << c.name;
}

class StaleTemporaries : public ::testing::TestWithParam<StaleCase> {};

} // namespace

// A write killed midway leaves its temporary file; the next write into the same folder takes
// it away. Only a regular file of the user's own under exactly the temporary naming goes, and
// only when the process that made it has gone: another copy's write in progress keeps its
// file.
TEST_P(StaleTemporaries, GoWhenTheFolderIsNextWritten)
{
    const StaleCase& c = GetParam();
    TempFolder folder;
    WriteFileBytes(folder / "report.pdf", "the report");
    const TemporaryWriter running(folder / "report.pdf", false);
    const TemporaryWriter killed(folder / "report.pdf", true);
    ASSERT_FALSE(running.Temp().empty());
    ASSERT_FALSE(killed.Temp().empty());
    ASSERT_TRUE(std::filesystem::exists(killed.Temp()));

    // Names like it that are not one of ours, all with the pid of the killed writer.
    const std::string dead = PidIn(killed.Temp());
    const std::vector<std::string> others = {
        "notes.txt",
        "report.pdf.tmp",
        "report.pdf.tmp" + dead,
        "report.pdf.tmp" + dead + "-",
        "report.pdf.tmp" + dead + "-0.bak",
        "report.pdf.tmp0" + dead + "-0",
        "report.pdf.tmp" + dead + "-01",
        "report.pdf.tmp" + dead + "-x",
        ".tmp" + dead + "-0",
    };
    for (const std::string& name : others) {
        WriteFileBytes(folder / name, name);
    }
    // A link and a folder under the naming are no temporary files of ours either.
    std::filesystem::create_symlink(folder / "notes.txt", folder / ("link.tmp" + dead + "-1"));
    std::filesystem::create_directory(folder / ("folder.tmp" + dead + "-2"));
    std::vector<std::filesystem::path> staying = {running.Temp(), folder / "report.pdf", folder / ("link.tmp" + dead + "-1"),
                                                  folder / ("folder.tmp" + dead + "-2")};
    for (const std::string& name : others) {
        staying.push_back(folder / name);
    }
    if (OtherUser::Possible()) {
        // Another user's file is never ours to take away.
        const std::filesystem::path theirs = folder / ("theirs.tmp" + dead + "-3");
        WriteFileBytes(theirs, "theirs");
        ASSERT_EQ(::chown(theirs.c_str(), OtherUser::kUid, OtherUser::kUid), 0);
        staying.push_back(theirs);
    }

    ASSERT_TRUE(c.write(folder.Path()));
    EXPECT_EQ(std::filesystem::exists(killed.Temp()), !c.staleGoes);
    for (const std::filesystem::path& path : staying) {
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path))) << path;
    }
    EXPECT_EQ(ReadFileBytes(running.Temp()), "half a fi");
}

INSTANTIATE_TEST_SUITE_P(
    Writers, StaleTemporaries,
    ::testing::Values(
        StaleCase{"Replace", [](const std::filesystem::path& f) { return AtomicFile::Replace(f / "report.pdf", "new"); }, true},
        StaleCase{"Create", [](const std::filesystem::path& f) { return AtomicFile::Create(f / "new.ini", "new"); }, true},
        StaleCase{"AWriteIntoAnotherFolder",
                  [](const std::filesystem::path& f) {
                      std::filesystem::create_directory(f / "sub");
                      return AtomicFile::Replace(f / "sub/report.pdf", "new");
                  },
                  false}),
    [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });
