#include "platform/Launcher.h"

#include "platform/Diagnostics.h"
#include "tests/support/FakeLauncher.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunUntil.h"
#include "tests/support/TempFolder.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <stdio.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class LauncherTest : public ::testing::Test {
protected:
    LauncherTest()
    {
        TestApp();
        SetPlatformLogSink([this](const std::wstring& line) { m_log.push_back(line); });
        fs::create_directories(m_folder / "bin");
        fs::create_directories(m_folder / "work");
    }
    ~LauncherTest() override { SetPlatformLogSink({}); }

    // A program that writes its arguments and working folder, one a line, into "seen".
    fs::path Recorder(const std::string& extra = {})
    {
        const fs::path program = m_folder / "bin" / "recorder";
        WriteFileBytes(program, "#!/bin/sh\n" + extra + "printf '%s\\n' \"$@\" \"$(pwd)\" > seen.tmp\nmv seen.tmp seen\n");
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }

    TempFolder m_folder;
    std::vector<std::wstring> m_log;
};

TEST_F(LauncherTest, StartsTheProgramInItsFolderWithTheArgumentsAsTheyAre)
{
    const LaunchRequest request{Recorder(), {L"1", L"3", L"two words", L"\"quoted\""}, m_folder / "work"};
    ProcessLauncher launcher;
    ASSERT_TRUE(launcher.Start(request));
    const fs::path seen = m_folder / "work" / "seen";
    ASSERT_TRUE(RunUntil([&] { return fs::exists(seen); }, 10000));
    EXPECT_EQ(ReadFileBytes(seen), "1\n3\ntwo words\n\"quoted\"\n" + fs::canonical(m_folder / "work").string() + "\n");
    EXPECT_TRUE(m_log.empty());
}

TEST_F(LauncherTest, WaitingReturnsAfterTheProgramEndedWithTheEventLoopRunning)
{
    // The program lives until the test lets it end: the marker is made by a timer, which
    // only fires when events run during the wait.
    const fs::path marker = m_folder / "work" / "go";
    const LaunchRequest request{Recorder("while [ ! -e go ]; do sleep 0.02; done\n"), {L"a"}, m_folder / "work"};
    bool timerRan = false;
    QTimer::singleShot(100, [&] {
        timerRan = true;
        WriteFileBytes(marker, "");
    });
    ProcessLauncher launcher;
    EXPECT_TRUE(launcher.StartAndWait(request));
    EXPECT_TRUE(timerRan);
    EXPECT_TRUE(fs::exists(m_folder / "work" / "seen")) << "returned only once the program had ended";
    EXPECT_TRUE(m_log.empty());
}

TEST_F(LauncherTest, AFailedStartIsLoggedAndAnsweredFalse)
{
    struct Case {
        const char* name;
        bool programThere;
        bool folderThere;
    };
    const Case cases[] = {
        {"missing program", false, true},
        {"missing folder", true, false},
    };
    const fs::path recorder = Recorder();
    enum class How { Detached, Watched, Waited };
    for (const Case& c : cases) {
        for (const How how : {How::Detached, How::Watched, How::Waited}) {
            SCOPED_TRACE(std::string(c.name) + (how == How::Waited    ? ", waited"
                                                : how == How::Watched ? ", watched"
                                                                      : ", detached"));
            m_log.clear();
            const LaunchRequest request{c.programThere ? recorder : m_folder / "bin" / "absent",
                                        {L"x"},
                                        c.folderThere ? m_folder / "work" : m_folder / "gone"};
            ProcessLauncher launcher;
            bool ended = false;
            EXPECT_FALSE(how == How::Waited    ? launcher.StartAndWait(request)
                         : how == How::Watched ? launcher.StartWatched(request, [&ended](bool) { ended = true; })
                                               : launcher.Start(request));
            QCoreApplication::processEvents();
            EXPECT_FALSE(ended) << "a start that failed has no end to tell";
            ASSERT_EQ(m_log.size(), 1u);
            EXPECT_TRUE(m_log[0].starts_with(L"Could not start " + request.program.wstring() + L" in " +
                                             request.folder.wstring() + L": "))
                << std::string(m_log[0].begin(), m_log[0].end());
        }
    }
}

// A watched program: the start returns while the program runs, and its end comes later
// through the event loop, with whether it ended well; a failure is logged with how it ended.
TEST_F(LauncherTest, AWatchedProgramsEndComesThroughTheEventLoop)
{
    struct Case {
        const char* name;
        const char* end;        // the script's last line
        bool succeeded;
        const wchar_t* logged;  // after the program's path; empty: nothing logged
    };
    const Case cases[] = {
        {"ends well", "exit 0", true, L""},
        {"no method available", "echo 'xdg-open: no method available for opening' >&2; exit 3", false,
         L" ended with exit status 3"},
        {"killed", "kill -9 $$", false, L" ended by a signal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        const fs::path go = m_folder / "work" / "go";
        fs::remove(go);
        const fs::path program = m_folder / "bin" / "watched";
        WriteFileBytes(program, std::string("#!/bin/sh\nwhile [ ! -e go ]; do sleep 0.02; done\n") + c.end + "\n");
        fs::permissions(program, fs::perms::owner_all);
        std::vector<bool> ends;
        ProcessLauncher launcher;
        ASSERT_TRUE(launcher.StartWatched({program, {}, m_folder / "work"}, [&ends](bool succeeded) { ends.push_back(succeeded); }));
        // The program waits for the marker, so nothing has ended when the start returns.
        QCoreApplication::processEvents();
        EXPECT_TRUE(ends.empty());
        WriteFileBytes(go, "");
        ASSERT_TRUE(RunUntil([&] { return !ends.empty(); }, 20000));
        EXPECT_EQ(ends, std::vector<bool>{c.succeeded});
        if (*c.logged) {
            EXPECT_EQ(m_log, std::vector<std::wstring>{program.wstring() + c.logged});
        } else {
            EXPECT_TRUE(m_log.empty());
        }
    }
}

// A program reached through a folder held open: after that folder was swapped with a copy
// holding a program of another's under the same name, the held folder's program runs, in that
// folder, and reads the folder handed to it as its descriptor; the copy's never runs. However
// it is started, and whether it is a script, which its interpreter opens by the path it was
// started by. The descriptors stay closed on exec here.
TEST_F(LauncherTest, AProgramReachedThroughAHeldFolderRunsFromItAfterASwap)
{
    enum class How { Detached, Watched, Waited };
    for (const How how : {How::Detached, How::Watched, How::Waited}) {
        SCOPED_TRACE(how == How::Waited ? "waited" : how == How::Watched ? "watched" : "detached");
        TempFolder root;
        for (const char* which : {"app", "copy"}) {
            const fs::path folder = root / (std::string(which) == "app" ? "app" : "app copy");
            fs::create_directories(folder);
            WriteFileBytes(folder / "prog", std::string("#!/bin/sh\nprintf '%s\\n' ") + which +
                                                " \"$@\" \"$(cat \"$1/which\")\" \"$(pwd -P)\" > ran.tmp\nmv ran.tmp ran\n");
            fs::permissions(folder / "prog", fs::perms::owner_all);
        }
        WriteFileBytes(root / "data" / "which", "handed");
        const int app = ::open((root / "app").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int data = ::open((root / "data").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(app, 0);
        ASSERT_GE(data, 0);
        ASSERT_EQ(::renameat2(AT_FDCWD, (root / "app").c_str(), AT_FDCWD, (root / "app copy").c_str(), RENAME_EXCHANGE), 0);
        const std::string handed = "/proc/self/fd/" + std::to_string(data);
        LaunchRequest request = LaunchInHeldFolder(app, root / "app", "prog", {std::wstring(handed.begin(), handed.end())});
        request.inherited.push_back(data);
        EXPECT_EQ(request.program, root / "app" / "prog");
        EXPECT_EQ(request.folder, root / "app");
        ProcessLauncher launcher;
        bool ended = false;
        ASSERT_TRUE(how == How::Waited    ? launcher.StartAndWait(request)
                    : how == How::Watched ? launcher.StartWatched(request, [&ended](bool) { ended = true; })
                                          : launcher.Start(request));
        // The started folder is under the copy's name now.
        const fs::path ran = root / "app copy" / "ran";
        ASSERT_TRUE(RunUntil([&] { return fs::exists(ran); }, 20000)) << "the held folder's program never ran";
        EXPECT_EQ(ReadFileBytes(ran), "app\n" + handed + "\nhanded\n" + fs::canonical(root / "app copy").string() + "\n");
        EXPECT_FALSE(fs::exists(root / "app" / "ran")) << "the copy's program ran";
        for (const int fd : {app, data}) {
            EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "only the child keeps " << fd;
        }
        if (how == How::Watched) {
            EXPECT_TRUE(RunUntil([&] { return ended; }, 20000));
        }
        EXPECT_TRUE(m_log.empty());
        ::close(app);
        ::close(data);
    }
}

// A start through a held folder that fails is logged with the paths the user knows.
TEST_F(LauncherTest, AFailedStartThroughAHeldFolderIsLoggedWithThePathsTheUserKnows)
{
    const int folder = ::open((m_folder / "bin").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ProcessLauncher launcher;
    EXPECT_FALSE(launcher.Start(LaunchInHeldFolder(folder, m_folder / "bin", "absent", {})));
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_TRUE(m_log[0].starts_with(L"Could not start " + (m_folder / "bin" / "absent").wstring() + L" in " +
                                     (m_folder / "bin").wstring() + L": "))
        << std::string(m_log[0].begin(), m_log[0].end());
    ::close(folder);
}

TEST_F(LauncherTest, AScopedLauncherStandsInWhileItLives)
{
    Launcher* const real = &GetLauncher();
    EXPECT_NE(dynamic_cast<ProcessLauncher*>(real), nullptr);
    FakeLauncher outer;
    {
        ScopedLauncher scopeOuter(outer);
        EXPECT_EQ(&GetLauncher(), &outer);
        FakeLauncher inner;
        {
            ScopedLauncher scopeInner(inner);
            EXPECT_EQ(&GetLauncher(), &inner);
            EXPECT_TRUE(GetLauncher().Start({"p", {L"1"}, "f"}));
        }
        EXPECT_EQ(&GetLauncher(), &outer);
        EXPECT_EQ(inner.Launches(), (std::vector<FakeLauncher::Launch>{{{"p", {L"1"}, "f"}, false}}));
    }
    EXPECT_EQ(&GetLauncher(), real);
    EXPECT_TRUE(outer.Launches().empty());
}

} // namespace
