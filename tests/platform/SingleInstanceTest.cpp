#include "platform/SingleInstance.h"

#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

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

TEST_F(SingleInstanceTest, SendFailsWithoutARunningCopy)
{
    EXPECT_FALSE(SingleInstance::Send(Name(), {0x406, 0, 0, L""}, 200));
}

} // namespace
