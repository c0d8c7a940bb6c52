#include "platform/SingleInstance.h"

#include "tests/support/FileRights.h"
#include "tests/support/OtherUser.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A Unix socket address for a path; false when the path does not fit.
bool SocketAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    return true;
}

// Another process: connects to the server at a path, sends the bytes and closes at once.
class SendingProcess {
public:
    SendingProcess(const std::string& path, const QByteArray& bytes)
    {
        sockaddr_un address;
        SocketAddress(path, address);
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            int status = 1;
            if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size()) {
                status = 0;
            }
            ::close(fd);
            ::_exit(status);
        }
    }
    ~SendingProcess() { Wait(); }
    SendingProcess(const SendingProcess&) = delete;
    SendingProcess& operator=(const SendingProcess&) = delete;

    // True when it sent everything.
    bool Wait()
    {
        if (m_pid > 0) {
            ::waitpid(m_pid, &m_status, 0);
            m_pid = -1;
        }
        return WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0;
    }

private:
    pid_t m_pid = -1;
    int m_status = -1;
};

// Serves a listening socket until the stop pipe closes, then takes in what had come by then:
// the bytes all its connections brought.
int Serve(int listening, int stop)
{
    int received = 0;
    bool stopping = false;
    // Waits until fd can be read; false once stopped and nothing more is waiting.
    const auto readable = [&](int fd) {
        for (;;) {
            pollfd wait[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
            const int ready = ::poll(wait, stopping ? 1 : 2, stopping ? 0 : -1);
            if (ready < 0) {
                return false;
            }
            if (wait[0].revents != 0) {
                return true;
            }
            if (stopping) {
                return false;
            }
            stopping = true;
        }
    };
    while (readable(listening)) {
        const int peer = ::accept(listening, nullptr, nullptr);
        char buffer[256];
        ssize_t got = 0;
        while (peer >= 0 && readable(peer) && (got = ::read(peer, buffer, sizeof buffer)) > 0) {
            received += static_cast<int>(got);
        }
        ::close(peer);
    }
    return received;
}

// A server of another user ("nobody") at a path: a child process that gives up root, runs
// the prepare step as that user (when there is one; the server listens only after it
// succeeded), tries to listen there, and counts the bytes its connections bring until Stop.
// Only a test running as root can make one (OtherUser::Possible).
class OtherUserServer {
public:
    explicit OtherUserServer(const std::string& path, const std::function<bool()>& prepare = {})
    {
        sockaddr_un address;
        int ready[2];
        if (!SocketAddress(path, address) || ::pipe(ready) != 0) {
            return;
        }
        if (::pipe(m_stop) != 0 || ::pipe(m_result) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(m_stop[1]);
            ::close(m_result[0]);
            const uid_t nobody = OtherUser::kUid;
            const int fd = ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0 &&
                                   (!prepare || prepare())
                               ? ::socket(AF_UNIX, SOCK_STREAM, 0)
                               : -1;
            const bool listening = fd >= 0 &&
                                   ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                                   ::listen(fd, 4) == 0;
            const char said = listening ? '1' : '0';
            [[maybe_unused]] ssize_t written = ::write(ready[1], &said, 1);
            const int received = listening ? Serve(fd, m_stop[0]) : -1;
            written = ::write(m_result[1], &received, sizeof received);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_stop[0]);
        ::close(m_result[1]);
        char said = '0';
        m_listening = m_pid > 0 && ::read(ready[0], &said, 1) == 1 && said == '1';
        ::close(ready[0]);
    }
    ~OtherUserServer() { Stop(); }
    OtherUserServer(const OtherUserServer&) = delete;
    OtherUserServer& operator=(const OtherUserServer&) = delete;

    bool Listening() const { return m_listening; }
    // Ends it; the bytes its connections brought (-1: it never listened, or unknown).
    int Stop()
    {
        if (m_pid <= 0) {
            return -1;
        }
        ::close(m_stop[1]);
        int received = -1;
        if (::read(m_result[0], &received, sizeof received) != sizeof received) {
            received = -1;
        }
        ::close(m_result[0]);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return received;
    }

private:
    pid_t m_pid = -1;
    int m_stop[2] = {-1, -1};
    int m_result[2] = {-1, -1};
    bool m_listening = false;
};

// What another user who came first to a shared temporary folder did there: made the runtime
// folder that a copy of ours would make there, and holds a lock at the fixed name that a copy
// without a runtime folder once fell back to in the shared folder itself (its server then
// serves the socket beside it). A prepare step for OtherUserServer.
std::function<bool()> SquatRuntimeFolderAndLock(const std::string& shared, const std::string& serverName,
                                                mode_t lockMode)
{
    // Named here, before the child takes the other user's name: our runtime folder's name.
    const std::string runtime = shared + "/" + OtherUser::RuntimeFolderName();
    const std::string lock = shared + "/" + serverName + ".lock";
    return [runtime, lock, lockMode] {
        if (::mkdir(runtime.c_str(), 0700) != 0) {
            return false;
        }
        // Held open (and so locked) as long as the server runs.
        const int lockFd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL, lockMode);
        return lockFd >= 0 && ::fchmod(lockFd, lockMode) == 0 && ::flock(lockFd, LOCK_EX) == 0;
    };
}

class SingleInstanceTest : public ::testing::Test {
protected:
    // A socket path of this test's own, so a running SpO2 is never disturbed.
    QString Name() const { return QString::fromStdString((m_folder / "instance").string()); }

    // Runs the event loop until the condition holds or two seconds have passed.
    template <typename Condition>
    bool SpinUntil(Condition condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return condition();
    }

    // The program's one application: an application of the fixture's own would, once gone,
    // leave the tests after it without any.
    SingleInstanceTest() { TestApp(); }

    TempFolder m_folder;
};

TEST(InstanceRecord, ByteLayout)
{
    const QByteArray bytes = InstanceRecord::Encode({0x407, 2, -3, L"a\u00e9"});
    const QByteArray expected = QByteArray::fromHex(
        "17000000"          // 23 bytes follow
        "07040000"          // WM_USER+7
        "0200000000000000"  // wParam
        "fdffffffffffffff"  // lParam -3
        "61c3a9");          // "a" U+00E9 in UTF-8
    EXPECT_EQ(bytes.toHex(), expected.toHex());
}

TEST(InstanceRecord, DecodesPieceByPieceAndBackToBack)
{
    const InstanceMessage first{0x406, 1024 + 7, 0, L""};
    const InstanceMessage second{0x407, 0, 42, L"/home/u/\u4e2d.SpO2"};
    const QByteArray wire = InstanceRecord::Encode(first) + InstanceRecord::Encode(second);

    QByteArray buffer;
    std::vector<InstanceMessage> got;
    for (char c : wire) {
        buffer.append(c);
        InstanceMessage m;
        while (InstanceRecord::Decode(buffer, m) == InstanceRecord::Result::Complete) {
            got.push_back(m);
        }
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], first);
    EXPECT_EQ(got[1], second);
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(InstanceRecord, RejectsBadLengthsAndText)
{
    struct Case {
        const char* hex;
        InstanceRecord::Result result;
    };
    const Case cases[] = {
        {"", InstanceRecord::Result::Incomplete},
        {"140000", InstanceRecord::Result::Incomplete},
        {"13000000", InstanceRecord::Result::Malformed},                 // shorter than the header
        {"01000100", InstanceRecord::Result::Malformed},                 // over 64 KB
        {"14000000" "07040000" "0000000000000000" "00000000000000", InstanceRecord::Result::Incomplete},
        {"15000000" "07040000" "0000000000000000" "0000000000000000" "ff", InstanceRecord::Result::Malformed}, // not UTF-8
    };
    for (const auto& c : cases) {
        QByteArray buffer = QByteArray::fromHex(c.hex);
        InstanceMessage m;
        EXPECT_EQ(InstanceRecord::Decode(buffer, m), c.result) << c.hex;
    }
}

TEST(SingleInstanceName, PerUserUnlessOverridden)
{
    ::unsetenv("SUITE_TEST_INSTANCE");
    const QString name = SingleInstance::ServerName("tolvek_ble_spo2", "SUITE_TEST_INSTANCE");
    EXPECT_TRUE(name.endsWith(QStringLiteral("tolvek_ble_spo2-%1").arg(::getuid()))) << name.toStdString();
    ::setenv("SUITE_TEST_INSTANCE", "/tmp/elsewhere", 1);
    EXPECT_EQ(SingleInstance::ServerName("tolvek_ble_spo2", "SUITE_TEST_INSTANCE"), "/tmp/elsewhere");
    ::unsetenv("SUITE_TEST_INSTANCE");
}

TEST_F(SingleInstanceTest, RunningOnlyWhileServed)
{
    EXPECT_FALSE(SingleInstance::IsRunning(Name(), 200));
    {
        SingleInstance first(Name());
        ASSERT_TRUE(first.Listen());
        EXPECT_TRUE(SingleInstance::IsRunning(Name()));
        SingleInstance second(Name());
        EXPECT_FALSE(second.Listen()); // the name is taken while the first copy runs
    }
    EXPECT_FALSE(SingleInstance::IsRunning(Name(), 200));
}

TEST_F(SingleInstanceTest, SocketLeftByACrashedCopyIsReplaced)
{
    // A bound and closed socket file answers nobody, like the one of a killed process.
    const std::string path = Name().toStdString();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    SingleInstance instance(Name());
    EXPECT_TRUE(instance.Listen());
    EXPECT_TRUE(SingleInstance::IsRunning(Name()));
}

TEST_F(SingleInstanceTest, MessagesReachTheHandlerInOrder)
{
    SingleInstance instance(Name());
    std::vector<InstanceMessage> got;
    instance.SetHandler([&got](const InstanceMessage& m) { got.push_back(m); });
    ASSERT_TRUE(instance.Listen());

    const InstanceMessage connect{0x406, 3, 0, L""};
    const InstanceMessage open{0x407, 0, 0, L"/data/\u00c5se.SpO2"};
    EXPECT_TRUE(SingleInstance::Send(Name(), connect));
    ASSERT_TRUE(SpinUntil([&] { return got.size() == 1; }));
    EXPECT_TRUE(SingleInstance::Send(Name(), open));
    ASSERT_TRUE(SpinUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[0], connect);
    EXPECT_EQ(got[1], open);
}

TEST_F(SingleInstanceTest, MalformedRecordDropsThatPeerOnly)
{
    SingleInstance instance(Name());
    std::vector<InstanceMessage> got;
    instance.SetHandler([&got](const InstanceMessage& m) { got.push_back(m); });
    ASSERT_TRUE(instance.Listen());

    QLocalSocket bad;
    bad.connectToServer(Name());
    ASSERT_TRUE(bad.waitForConnected(1000));
    bad.write(QByteArray::fromHex("ffffffff"));
    bad.flush();
    EXPECT_TRUE(SpinUntil([&] { return bad.state() == QLocalSocket::UnconnectedState; }));

    EXPECT_TRUE(SingleInstance::Send(Name(), {0x407, 0, 0, L"ok"}));
    ASSERT_TRUE(SpinUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].text, L"ok");
}

TEST_F(SingleInstanceTest, OneClaimAtATimeAndALeftLockFileBlocksNothing)
{
    EXPECT_EQ(InstanceClaim::LockFilePath(Name()), Name() + QStringLiteral(".lock"));
    // A lock file left behind (by a copy that crashed, say) holds no lock.
    WriteFileBytes(m_folder / "instance.lock", "");
    {
        const InstanceClaim first(Name());
        EXPECT_TRUE(first.IsHeld());
        const InstanceClaim second(Name());
        EXPECT_FALSE(second.IsHeld());
        EXPECT_FALSE(second.LacksPrivateFolder()); // another copy runs: nothing to explain
        // Claims of other names are separate.
        EXPECT_TRUE(InstanceClaim(Name() + QStringLiteral("-other")).IsHeld());
    }
    EXPECT_TRUE(InstanceClaim(Name()).IsHeld()); // the claim went with the first copy
}

TEST_F(SingleInstanceTest, AClaimWaitsForTheHolderUpToItsTimeOut)
{
    auto holder = std::make_unique<InstanceClaim>(Name());
    ASSERT_TRUE(holder->IsHeld());
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(InstanceClaim(Name(), 300).IsHeld());
    EXPECT_GE(timer.elapsed(), 300);
    // The holder ends while the next copy waits: the waiting copy gets the claim.
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.reset();
    });
    timer.restart();
    const InstanceClaim waiting(Name(), 5000);
    release.join();
    EXPECT_TRUE(waiting.IsHeld());
    EXPECT_LT(timer.elapsed(), 4000);
}

TEST(InstanceClaimPath, APlainNameLivesInTheUsersRuntimeFolder)
{
    const QString path = InstanceClaim::LockFilePath(QStringLiteral("tolvek_ble_spo2-7"));
    EXPECT_TRUE(QDir::isAbsolutePath(path)) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/tolvek_ble_spo2-7.lock"))) << path.toStdString();
}

// A handler may run a modal dialog, that is a nested event loop, while the process that sent
// the message goes away and its connection's socket with it; nothing may touch that socket
// after the handler returns, and the channel serves on.
TEST_F(SingleInstanceTest, ASenderThatLeavesWhileTheHandlerRunsANestedLoop)
{
    SingleInstance instance(Name());
    std::vector<InstanceMessage> got;
    instance.SetHandler([&got](const InstanceMessage& m) {
        got.push_back(m);
        if (got.size() == 1) {
            QEventLoop dialog;
            QTimer::singleShot(500, &dialog, &QEventLoop::quit);
            dialog.exec();
        }
    });
    ASSERT_TRUE(instance.Listen());

    const InstanceMessage connect{0x406, 0, 0, L""};
    SendingProcess sender(Name().toStdString(), InstanceRecord::Encode(connect));
    ASSERT_TRUE(sender.Wait());
    ASSERT_TRUE(SpinUntil([&] { return got.size() == 1; }));
    // Past the nested loop and the deletions it left.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 700) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(got[0], connect);

    const InstanceMessage open{0x407, 0, 0, L"after"};
    EXPECT_TRUE(SingleInstance::Send(Name(), open));
    ASSERT_TRUE(SpinUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[1], open);
}

// Without a session's runtime folder the default name still lies where only its user can
// serve it, and a copy never sends to a server that another user runs on the name it asks
// for (that user would receive what the copy sends).
TEST_F(SingleInstanceTest, AnotherUsersServerNeverReceivesOurRequests)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "only root can act as a second user";
    }
    // A shared temporary folder, as /tmp is: everyone may make files, only in their own name.
    ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0711), 0);
    const std::string shared = (m_folder / "tmp").string();
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const ScopedEnvironment tmp("TMPDIR", shared);
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment noOverride("SUITE_TEST_INSTANCE", std::nullopt);

    struct Case {
        const char* name;
        QString serverName;
        bool otherUserCanServe;
    };
    const Case cases[] = {
        {"the default name", SingleInstance::ServerName("suite_squat_test", "SUITE_TEST_INSTANCE"), false},
        {"a name in the shared folder", QString::fromStdString(shared + "/squat"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir::isAbsolutePath(c.serverName) ? c.serverName : QDir(QDir::tempPath()).filePath(c.serverName);
        OtherUserServer squatter(path.toStdString());
        EXPECT_EQ(squatter.Listening(), c.otherUserCanServe) << path.toStdString();
        EXPECT_FALSE(SingleInstance::IsRunning(c.serverName, 500));
        EXPECT_FALSE(SingleInstance::Send(c.serverName, {0x407, 0, 0, L"/home/u/Data/night.SpO2"}, 500));
        EXPECT_LE(squatter.Stop(), 0) << "another user received a request";
    }

    // The default name, and the claim's lock beside it, are in a folder of the user's alone;
    // the user's own copy serves it.
    const QString name = cases[0].serverName;
    const QFileInfo folder(QFileInfo(name).absolutePath());
    EXPECT_EQ(folder.ownerId(), ::getuid());
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_EQ(InstanceClaim::LockFilePath(name).toStdString(), name.toStdString() + ".lock");
    SingleInstance own(name);
    std::vector<InstanceMessage> got;
    own.SetHandler([&got](const InstanceMessage& m) { got.push_back(m); });
    ASSERT_TRUE(own.Listen());
    EXPECT_TRUE(SingleInstance::IsRunning(name));
    EXPECT_TRUE(SingleInstance::Send(name, {0x406, 0, 0, L""}));
    EXPECT_TRUE(SpinUntil([&] { return got.size() == 1; }));
}

// Without the session's runtime folder the user's own is runtime-<user name> in the temporary
// folder, which anybody may make first. Only a folder that is the user's alone serves; with
// none there is no runtime folder, and the problem names the folders refused.
TEST_F(SingleInstanceTest, OnlyAFolderOfTheUsersAloneServesAsTheRuntimeFolder)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "only root can act as a second user";
    }
    enum class Session { Unset, Private, OtherUsers, OpenToOthers };
    enum class Own { Missing, Private, OpenToOthers, OtherUsers, OtherUsersLinkToAPrivateOne, OtherUsersFile };
    enum class Serves { Session, Own, None };
    enum class Refused { Session, Own };
    struct Case {
        const char* name;
        Session session;
        Own own;
        Serves serves;
        // What the problem says of each folder refused.
        std::vector<std::pair<Refused, const char*>> problems;
    };
    const Case cases[] = {
        {"made when missing", Session::Unset, Own::Missing, Serves::Own, {}},
        {"the user's own, made before", Session::Unset, Own::Private, Serves::Own, {}},
        {"the user's own, open to others", Session::Unset, Own::OpenToOthers, Serves::None,
         {{Refused::Own, " is open to other users (mode 0755)"}}},
        {"made first by another user", Session::Unset, Own::OtherUsers, Serves::None,
         {{Refused::Own, " belongs to another user, nobody"}}},
        {"another user's link to a folder of the user's", Session::Unset, Own::OtherUsersLinkToAPrivateOne,
         Serves::None, {{Refused::Own, " is not a folder"}}},
        {"another user's file", Session::Unset, Own::OtherUsersFile, Serves::None, {{Refused::Own, " is not a folder"}}},
        {"the session's, whatever the other", Session::Private, Own::OtherUsers, Serves::Session, {}},
        {"the session's is another user's", Session::OtherUsers, Own::Missing, Serves::Own, {}},
        {"neither", Session::OpenToOthers, Own::OtherUsers, Serves::None,
         {{Refused::Session, " is open to other users (mode 0755)"}, {Refused::Own, " belongs to another user, nobody"}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path shared = OtherUser::MakeSharedFolder(m_folder.Path(), "tmp" + std::to_string(index++));
        ASSERT_FALSE(shared.empty());
        const std::string session = (shared / "session").string();
        const std::string own = (shared / OtherUser::RuntimeFolderName()).string();
        const std::string elsewhere = (shared / "elsewhere").string();
        ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
        switch (c.session) {
        case Session::Unset:
            break;
        case Session::Private:
            ASSERT_EQ(::mkdir(session.c_str(), 0700), 0);
            break;
        case Session::OtherUsers:
            ASSERT_TRUE(OtherUser::Run([&] { return ::mkdir(session.c_str(), 0700) == 0; }));
            break;
        case Session::OpenToOthers:
            ASSERT_EQ(::mkdir(session.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(session.c_str(), 0755), 0);
            break;
        }
        switch (c.own) {
        case Own::Missing:
            break;
        case Own::Private:
            ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
            break;
        case Own::OpenToOthers:
            ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
            break;
        case Own::OtherUsers:
            ASSERT_TRUE(OtherUser::Run([&] { return ::mkdir(own.c_str(), 0700) == 0; }));
            break;
        case Own::OtherUsersLinkToAPrivateOne:
            ASSERT_TRUE(OtherUser::Run([&] { return ::symlink(elsewhere.c_str(), own.c_str()) == 0; }));
            break;
        case Own::OtherUsersFile:
            ASSERT_TRUE(OtherUser::Run([&] {
                const int fd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                return fd >= 0 && ::close(fd) == 0;
            }));
            break;
        }
        const ScopedEnvironment tmp("TMPDIR", shared.string());
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR",
                                        c.session == Session::Unset ? std::nullopt : std::optional<std::string>(session));

        const RuntimeFolder found = PrivateRuntimeFolder();
        switch (c.serves) {
        case Serves::Session:
            EXPECT_EQ(found.path.toStdString(), session);
            break;
        case Serves::Own:
            EXPECT_EQ(found.path.toStdString(), own);
            break;
        case Serves::None:
            EXPECT_TRUE(found.path.isEmpty()) << found.path.toStdString();
            break;
        }
        EXPECT_EQ(found.refused.empty(), c.serves != Serves::None) << found.Problem().toStdString();
        for (const auto& [folder, says] : c.problems) {
            EXPECT_THAT(found.Problem().toStdString(),
                        ::testing::HasSubstr((folder == Refused::Own ? own : session) + says));
        }
        if (c.serves == Serves::Own) {
            struct stat info {};
            ASSERT_EQ(::lstat(own.c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_uid, ::geteuid());
            EXPECT_EQ(info.st_mode & 07777, 0700u);
        }
        // Nothing refused was changed.
        if (c.own == Own::OpenToOthers) {
            struct stat info {};
            ASSERT_EQ(::stat(own.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0755u);
        }
    }
}

// Another user made the runtime folder first and holds a lock and serves a socket at the
// fixed names in the shared folder: the copy neither leaves as if another copy of its own
// ran, nor runs beside one, nor talks to that user's socket. It has no name to serve and
// its claim says why, for the user.
TEST_F(SingleInstanceTest, ARuntimeFolderTakenByAnotherUserLeavesNoNameAndNoClaim)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "only root can act as a second user";
    }
    const std::string serverName = "suite_squat_test-" + std::to_string(::getuid());
    struct Case {
        const char* name;
        mode_t lockMode;
    };
    const Case cases[] = {
        {"a lock others may read", 0644},
        {"a lock for its owner alone", 0600},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path shared = OtherUser::MakeSharedFolder(m_folder.Path(), "tmp" + std::to_string(index++));
        ASSERT_FALSE(shared.empty());
        const ScopedEnvironment tmp("TMPDIR", shared.string());
        const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
        const ScopedEnvironment noOverride("SUITE_TEST_INSTANCE", std::nullopt);
        OtherUserServer squatter((shared / serverName).string(),
                                 SquatRuntimeFolderAndLock(shared.string(), serverName, c.lockMode));
        ASSERT_TRUE(squatter.Listening());
        // The other user's files are closed to us as they would be to any ordinary user.
        const OrdinaryFileRights rights;

        const QString name = SingleInstance::ServerName("suite_squat_test", "SUITE_TEST_INSTANCE");
        EXPECT_TRUE(name.isEmpty()) << name.toStdString();
        EXPECT_TRUE(InstanceClaim::LockFilePath(name).isEmpty());
        const InstanceClaim claim(name);
        EXPECT_EQ(claim.GetState(), InstanceClaim::State::NoPrivateFolder);
        EXPECT_FALSE(claim.IsHeld());
        const std::string folder = (shared / OtherUser::RuntimeFolderName()).string();
        EXPECT_THAT(claim.Problem().toStdString(), ::testing::HasSubstr(folder + " belongs to another user"));
        EXPECT_THAT(claim.Explanation().toStdString(), ::testing::HasSubstr(claim.Problem().toStdString()));
        EXPECT_TRUE(claim.LacksPrivateFolder());
        // What a program started from a terminal reads before the program's box.
        ::testing::internal::CaptureStderr();
        claim.SayOnStandardError("SpO2");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "SpO2: " + claim.Explanation().toLocal8Bit().toStdString() + "\n");

        SingleInstance own(name);
        EXPECT_FALSE(own.Listen());
        EXPECT_FALSE(SingleInstance::IsRunning(name, 500));
        EXPECT_FALSE(SingleInstance::Send(name, {0x407, 0, 0, L"/home/u/Data/night.SpO2"}, 500));
        EXPECT_EQ(squatter.Stop(), 0) << "another user received a request";
    }
}

TEST_F(SingleInstanceTest, SendFailsWithoutARunningCopy)
{
    EXPECT_FALSE(SingleInstance::Send(Name(), {0x406, 0, 0, L""}, 200));
}

} // namespace
