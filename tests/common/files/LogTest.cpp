#include "common/base/Clock.h"
#include "common/text/CodePage.h"
#include "common/files/FileHandle.h"
#include "common/base/Lock.h"
#include "common/files/Log.h"

#include "tests/support/LocalTimePoint.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(m_folder / "log"); }
    void TearDown() override { Clock::SetNowSource({}); }
    TempProgramFolder m_folder;
};

} // namespace

TEST_F(LogTest, FirstEntryOfTheDayHasMarkStampAndText)
{
    Clock::SetNowSource([] { return LocalTimePoint(2024, 3, 5, 7, 8, 9); });
    WriteLog(L"line one\r\nline two");
    WriteLog(L"second");
    const std::string expected = std::string("\xFF\xFE", 2) +
        CodePage::WideToUtf16Le(L"2024-03-05 07:08:09\r\nline one\r\nline two\r\n"
                                L"2024-03-05 07:08:09\r\nsecond\r\n");
    EXPECT_EQ(ReadFileBytes(m_folder / "log/2024-03-05.txt"), expected);
}

TEST_F(LogTest, EntryJustBeforeMidnightStaysInThatDaysFile)
{
    Clock::SetNowSource([] { return LocalTimePoint(2024, 12, 31, 23, 59, 59) + std::chrono::milliseconds(900); });
    WriteLog(L"late");
    EXPECT_TRUE(std::filesystem::exists(m_folder / "log/2024-12-31.txt"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "log/2025-01-01.txt"));
}

TEST_F(LogTest, MissingFolderLosesTheEntrySilently)
{
    std::filesystem::remove_all(m_folder / "log");
    WriteLog(L"lost");
    EXPECT_FALSE(std::filesystem::exists(m_folder / "log"));
}

TEST_F(LogTest, ManyThreadsNeitherLoseNorInterleaveEntries)
{
    Clock::SetNowSource([] { return LocalTimePoint(2024, 3, 5, 1, 2, 3); });
    constexpr int kThreads = 8;
    constexpr int kEntries = 200;
    CSLockValue counter;
    CSLockValues perThread;
    for (int t = 0; t < kThreads; ++t) {
        perThread.emplace_back(0);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEntries; ++i) {
                WriteLog(L"thread " + std::to_wstring(t) + L" entry " + std::to_wstring(i) + std::wstring(50, L'x'));
                CSLockGuard guard(counter);
                counter.Set(counter.Get() + 1);
                perThread[static_cast<size_t>(t)].Set(i + 1);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(counter.Get(), kThreads * kEntries);
    for (auto& value : perThread) {
        EXPECT_EQ(value.Get(), kEntries);
    }

    const std::string bytes = ReadFileBytes(m_folder / "log/2024-03-05.txt");
    ASSERT_GE(bytes.size(), 2u);
    const std::wstring text = CodePage::Utf16LeToWide(bytes.substr(2));
    // Every entry is the stamp line followed by one whole text line.
    size_t pos = 0;
    int entries = 0;
    std::vector<int> seen(kThreads, 0);
    const std::wstring stamp = L"2024-03-05 01:02:03\r\n";
    while (pos < text.size()) {
        ASSERT_EQ(text.compare(pos, stamp.size(), stamp), 0) << "at " << pos;
        pos += stamp.size();
        const size_t end = text.find(L"\r\n", pos);
        ASSERT_NE(end, std::wstring::npos);
        const std::wstring line = text.substr(pos, end - pos);
        int t = -1;
        int i = -1;
        ASSERT_EQ(swscanf(line.c_str(), L"thread %d entry %d", &t, &i), 2) << "interleaved: " << line.size();
        ASSERT_EQ(line.size(), line.find(L'x') + 50);
        EXPECT_EQ(i, seen[static_cast<size_t>(t)]++);  // each thread's entries in order
        pos = end + 2;
        ++entries;
    }
    EXPECT_EQ(entries, kThreads * kEntries);
}

// What stands under the day's log name when an entry comes, and what the name holds afterwards:
// the log goes only into a file no one but the user may open. A file of the user's others may
// read gives way to a new file of the user's alone that keeps its entries; a link, a second
// name or a pipe gives way to a new one of its own; a folder takes no entry.
struct FoundLog {
    const char* name;
    // Puts it under `log` (beside it, the user's private notes at `notes`).
    void (*plant)(const std::filesystem::path& log, const std::filesystem::path& notes);
    bool entryWritten;
    bool oldEntriesKept;
};

void PrintTo(const FoundLog& found, std::ostream* os)
{
    *os << found.name;
}

const std::string kOldEntries = std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(L"2024-03-05 06:00:00\r\nolder\r\n");

// The user's own log of earlier entries, with the bits given.
template <mode_t Mode>
void OwnLog(const std::filesystem::path& log, const std::filesystem::path&)
{
    WriteFileBytes(log, kOldEntries);
    ::chmod(log.c_str(), Mode);
}

const FoundLog kFoundLogs[] = {
    {"PrivateFile", OwnLog<0600>, true, true},
    {"FileOthersMayRead", OwnLog<0644>, true, true},
    {"FileOthersMayWrite", OwnLog<0606>, true, true},
    {"LinkToNotes",
     [](const std::filesystem::path& log, const std::filesystem::path& notes) {
         std::filesystem::create_symlink(notes, log);
     },
     true, false},
    {"SecondNameOfNotes",
     [](const std::filesystem::path& log, const std::filesystem::path& notes) {
         std::filesystem::create_hard_link(notes, log);
     },
     true, false},
    {"Pipe", [](const std::filesystem::path& log, const std::filesystem::path&) { ::mkfifo(log.c_str(), 0644); }, true,
     false},
    {"Folder", [](const std::filesystem::path& log, const std::filesystem::path&) { std::filesystem::create_directory(log); },
     false, false},
};

class FoundDayLog : public LogTest, public ::testing::WithParamInterface<FoundLog> {};

TEST_P(FoundDayLog, TakesTheEntryOnlyIntoAFileOfTheUsersAlone)
{
    const FoundLog& found = GetParam();
    Clock::SetNowSource([] { return LocalTimePoint(2024, 3, 5, 7, 8, 9); });
    const std::filesystem::path log = m_folder / "log/2024-03-05.txt";
    const std::filesystem::path notes = m_folder / "notes.txt";
    WriteFileBytes(notes, "the user's notes");
    ::chmod(notes.c_str(), 0600);
    found.plant(log, notes);
    struct stat planted {};
    ASSERT_EQ(::lstat(log.c_str(), &planted), 0);
    // Whoever opened what was planted while they could keeps reading it through that.
    const int heldBefore = S_ISREG(planted.st_mode) ? ::open(log.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    const std::string plantedBytes = S_ISREG(planted.st_mode) ? ReadFileBytes(log) : std::string();

    WriteLog(L"Mara Lind's recording");

    EXPECT_EQ(ReadFileBytes(notes), "the user's notes");
    EXPECT_EQ(FileNamesIn(m_folder / "log"), std::vector<std::string>{"2024-03-05.txt"}) << "a temporary was left";
    const std::string entry = CodePage::WideToUtf16Le(L"2024-03-05 07:08:09\r\nMara Lind's recording\r\n");
    struct stat now {};
    ASSERT_EQ(::lstat(log.c_str(), &now), 0);
    if (!found.entryWritten) {
        EXPECT_EQ(now.st_ino, planted.st_ino);
        EXPECT_TRUE(S_ISDIR(now.st_mode));
        return;
    }
    ASSERT_TRUE(S_ISREG(now.st_mode));
    EXPECT_EQ(now.st_mode & 07777, 0600u);
    EXPECT_EQ(now.st_uid, ::geteuid());
    EXPECT_EQ(now.st_nlink, 1u);
    const std::string expected = (found.oldEntriesKept ? kOldEntries : std::string("\xFF\xFE", 2)) + entry;
    EXPECT_EQ(ReadFileBytes(log), expected);
    if (heldBefore >= 0) {
        // What was open before took the entry only where it is the user's alone: the same file.
        const bool same = now.st_ino == planted.st_ino;
        std::string held(static_cast<size_t>(::lseek(heldBefore, 0, SEEK_END)), '\0');
        ASSERT_EQ(::pread(heldBefore, held.data(), held.size(), 0), static_cast<ssize_t>(held.size()));
        EXPECT_EQ(held, same ? expected : plantedBytes);
        EXPECT_EQ(same, std::string(found.name) == "PrivateFile");
        ::close(heldBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(UnderTheName, FoundDayLog, ::testing::ValuesIn(kFoundLogs),
                         [](const ::testing::TestParamInfo<FoundLog>& info) { return std::string(info.param.name); });

TEST(FileHandle, LastCopyClosesTheStream)
{
    TempProgramFolder folder;
    FileHandle first = OpenFileHandle(L"out.bin", L"wb");
    ASSERT_TRUE(first);
    std::weak_ptr<FILE> watch = first;
    {
        FileHandle second = first;
        first.reset();
        EXPECT_FALSE(watch.expired());
        std::fputs("x", second.get());
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(ReadFileBytes(folder / "out.bin"), "x");
    EXPECT_FALSE(OpenFileHandle(L"missing\\nowhere.bin", L"rb"));
}

// "r+b" writes into the regular file under the name, in place; a link there, a FIFO or no
// file at all gives no stream, and the link's target keeps its bytes.
TEST(FileHandle, UpdatesOnlyARegularFileInPlace)
{
    TempProgramFolder folder;
    WriteFileBytes(folder / "night.bin", "abcdef");
    {
        const FileHandle file = OpenFileHandle(L"night.bin", L"r+b");
        ASSERT_TRUE(file);
        ASSERT_EQ(std::fseek(file.get(), 2, SEEK_SET), 0);
        std::fputs("XY", file.get());
    }
    EXPECT_EQ(ReadFileBytes(folder / "night.bin"), "abXYef");

    std::filesystem::create_symlink(folder / "night.bin", folder / "link.bin");
    errno = 0;
    EXPECT_FALSE(OpenFileHandle(L"link.bin", L"r+b"));
    EXPECT_EQ(errno, ELOOP);
    ASSERT_EQ(::mkfifo((folder / "fifo.bin").c_str(), 0600), 0);
    errno = 0;
    EXPECT_FALSE(OpenFileHandle(L"fifo.bin", L"r+b"));
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_FALSE(OpenFileHandle(L"missing.bin", L"r+b"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ReadFileBytes(folder / "night.bin"), "abXYef");
}

TEST(Lock, ValueSetOnOneThreadIsSeenOnAnother)
{
    CSLockValue value;
    std::thread([&] { value.Set(42); }).join();
    EXPECT_EQ(value.Get(), 42);
    // The lock is recursive, as the programs expect.
    CSLockGuard outer(value);
    CSLockGuard inner(value);
    value.Set(7);
    EXPECT_EQ(value.Get(), 7);
}
