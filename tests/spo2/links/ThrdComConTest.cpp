/*
 * Tests for ThrdComCon, a serial connection whose worker thread runs over a pseudo-terminal or a
 * scripted fake device. Each test builds a connection, waits for its first status, then writes
 * from the owner's thread while reading, pausing or closing the far end of the pty to see what the
 * worker sends, delivers and reports. RecordingReceiver keeps statuses, data chunks and notes in
 * one ordered event list, which lets a test check how sending and delivery interleave. Pausing pty
 * output with tcflow keeps bytes in the send ring, and closing the master end stands for a lost
 * device.
 */
#include "spo2/links/ThrdComCon.h"

#include "platform/PortTable.h"
#include "tests/support/Eventually.h"
#include "tests/support/links/PtyPort.h"
#include "tests/support/links/RecordingReceiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <vector>

namespace {

// Byte i is i*11+3 truncated to 8 bits, so i=0 gives 3, i=1 gives 14 and i=23 gives 256, which
// wraps to 0. Because 11 is odd, any 256 consecutive bytes are all different, so a dropped,
// repeated or shifted byte makes the comparison fail.
std::vector<uint8_t> Pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 11 + 3);
    }
    return bytes;
}

// Each test gets a fresh pty and a fresh receiver, so statuses and bytes recorded by one test
// never leak into another.
class ThrdComConTest : public ::testing::Test {
protected:
    // A connection on the pty that has reported itself up.
    std::unique_ptr<ThrdComCon> Connect(int sendCapacity = 1024)
    {
        // sendCapacity sets the size of the send ring. Exactly one status, Up, is expected before
        // the caller sees the connection, so later status checks start from that Up.
        auto connection = std::make_unique<ThrdComCon>(m_port.Number(), 115200, m_receiver, sendCapacity);
        EXPECT_TRUE(m_receiver->WaitForStatuses(1));
        EXPECT_EQ(m_receiver->Statuses(), std::vector<int>{LinkStatus::Up});
        return connection;
    }

    PtyPort m_port;
    std::shared_ptr<RecordingReceiver> m_receiver = std::make_shared<RecordingReceiver>();
};

TEST(ThrdComConDevice, ExchangesBytesWithAScriptedDevice)
{
    FakeSerialDevice device;
    // The fake device checks that the three command bytes arrive, answers with three bytes and
    // then sends one more. The receiver must see all four in order, however they are chunked.
    device.Device().Expect({0x7D, 0x81, 0xA7}).Reply({0x01, 0x02, 0x03}).Then({0x04}, 5);
    device.Start();
    auto receiver = std::make_shared<RecordingReceiver>();
    ThrdComCon connection(device.Number(), 115200, receiver, 1024);
    ASSERT_TRUE(receiver->WaitForStatuses(1));
    EXPECT_TRUE(connection.IsConnected());

    const uint8_t command[] = {0x7D, 0x81, 0xA7};
    EXPECT_EQ(connection.Write(command, 3), 3);
    ASSERT_TRUE(receiver->WaitForBytes(4));
    EXPECT_EQ(receiver->Bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(device.Device().ScriptDone());
    EXPECT_EQ(receiver->Statuses(), std::vector<int>{LinkStatus::Up});
    EXPECT_EQ(receiver->StatusTexts(), std::vector<std::wstring>{L"error"});
}

// withData false passes a null pointer. expected is the count Write must return, which is also how
// many bytes must reach the master end.
struct WriteCase {
    std::string name;
    bool withData;
    int length;
    int expected;
};

// Test names print the case name, not the bytes.
void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class ThrdComConWrite : public ThrdComConTest, public ::testing::WithParamInterface<WriteCase> {};

// Send ring of 16 bytes, empty at the start.
TEST_P(ThrdComConWrite, QueuesWhatTheSendRingTakes)
{
    auto connection = Connect(16);
    const std::vector<uint8_t> bytes = Pattern(40);
    const WriteCase& c = GetParam();
    EXPECT_EQ(connection->Write(c.withData ? bytes.data() : nullptr, c.length), c.expected);
    if (c.expected > 0) {
        // The bytes the ring took must arrive as the first c.expected pattern bytes, in order,
        // within 2000 ms.
        EXPECT_EQ(ReadFor(m_port.MasterFd(), static_cast<size_t>(c.expected), 2000),
                  std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.expected));
    }
    // Nothing beyond the accepted bytes may follow within 50 ms. For MoreThanTheFreeSpace, 40
    // bytes are offered and 16 taken, and the other 24 must never appear.
    EXPECT_TRUE(ReadFor(m_port.MasterFd(), 1, 50).empty());
}

// The lambda names each instance after its case, so a failure reads as
// Table/ThrdComConWrite.NullData and not as an index.
INSTANTIATE_TEST_SUITE_P(Table, ThrdComConWrite,
                         ::testing::Values(WriteCase{"NullData", false, 4, 0}, WriteCase{"ZeroLength", true, 0, 0},
                                           WriteCase{"NegativeLength", true, -1, 0},
                                           WriteCase{"MoreThanTheFreeSpace", true, 40, 16}),
                         [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// The worker is held inside onData while 300 bytes are queued and two bytes arrive: queued
// bytes outrank received ones, 128 per pass.
TEST_F(ThrdComConTest, QueuedWriteLeavesIn128ByteStepsBeforeBytesReceivedMeanwhile)
{
    auto connection = Connect();
    // Sent passes become "sent N" notes in the receiver's event list, so they are ordered against
    // data deliveries.
    connection->SetTrace([receiver = m_receiver](bool sent, const uint8_t*, int count) {
        if (sent) {
            receiver->Note("sent " + std::to_string(count));
        }
    });
    // The worker blocks inside onData for the single byte 0xA0, which lets the write and the next
    // two bytes pile up before it moves on.
    m_receiver->HoldNextData();
    ASSERT_TRUE(WriteAll(m_port.MasterFd(), {0xA0}));
    ASSERT_TRUE(m_receiver->WaitUntilHeld());

    const std::vector<uint8_t> command = Pattern(300);
    EXPECT_EQ(connection->Write(command.data(), 300), 300);
    ASSERT_TRUE(WriteAll(m_port.MasterFd(), {0xB0, 0xB1}));
    // The test waits until the connection reports two bytes queued, so both bytes are present
    // before the worker resumes.
    ASSERT_TRUE(Eventually([&] { return connection->BytesQueued() == 2; }));
    m_receiver->Release();

    ASSERT_TRUE(m_receiver->WaitForBytes(3));
    EXPECT_EQ(ReadFor(m_port.MasterFd(), 300, 2000), command);
    std::vector<std::string> order;
    for (const RecordingReceiver::Event& event : m_receiver->Events()) {
        if (event.kind == RecordingReceiver::Event::Data) {
            order.push_back("data " + std::to_string(event.bytes.size()));
        } else if (event.kind == RecordingReceiver::Event::Note) {
            order.push_back(event.note);
        }
    }
    // The 300 queued bytes leave as 128 + 128 + 44, all before the two bytes that arrived
    // meanwhile are delivered as one chunk.
    EXPECT_EQ(order, (std::vector<std::string>{"data 1", "sent 128", "sent 128", "sent 44", "data 2"}));
    EXPECT_EQ(m_receiver->Bytes(), (std::vector<uint8_t>{0xA0, 0xB0, 0xB1}));
}

TEST_F(ThrdComConTest, PortThatCannotBeOpenedReportsOpenFailedOnce)
{
    // The search scans down from PortTable::MaxPort to the highest number that has no device node,
    // so opening that port fails.
    int unknown = PortTable::MaxPort;
    while (!GetPortTable().NodeOf(unknown).empty()) {
        --unknown;
    }
    {
        ThrdComCon connection(unknown, 115200, m_receiver, 1024);
        ASSERT_TRUE(m_receiver->WaitForStatuses(1));
        EXPECT_FALSE(connection.IsConnected());
        const uint8_t byte = 1;
        // The write is polled because the worker may not have finished giving up when the status
        // arrives.
        EXPECT_TRUE(Eventually([&] { return connection.Write(&byte, 1) == 0; })); // nobody would send it
    } // the worker has ended: destruction does not wait
    EXPECT_EQ(m_receiver->Statuses(), std::vector<int>{LinkStatus::OpenFailed});
}

TEST_F(ThrdComConTest, DeviceEndClosedReportsLostExactlyOnceAndClosesThePort)
{
    auto connection = Connect();
    // Closing the master end makes the slave side fail, as an unplugged device would.
    m_port.CloseMaster();
    ASSERT_TRUE(m_receiver->WaitForStatuses(2));
    EXPECT_TRUE(Eventually([&] { return !connection->IsConnected(); }));
    const uint8_t byte = 1;
    EXPECT_TRUE(Eventually([&] { return connection->Write(&byte, 1) == 0; }));
    // Three wake periods give the worker time to report Lost a second time, if it were going to.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * ThrdComCon::WakeMs)); // room for a repeat
    connection.reset();
    EXPECT_EQ(m_receiver->Statuses(), (std::vector<int>{LinkStatus::Up, LinkStatus::Lost}));
}

TEST_F(ThrdComConTest, WaitSentReturnsOnceTheRingIsEmpty)
{
    auto connection = Connect();
    // The reader starts before the blocking Write, so the master end is already being drained
    // while Write waits for the ring to empty.
    auto reader = std::async(std::launch::async, [&] { return ReadFor(m_port.MasterFd(), 1000, 5000); });
    const std::vector<uint8_t> bytes = Pattern(1000);
    // The third argument makes Write wait until the ring is empty, so Sending is already 0 when it
    // returns.
    EXPECT_EQ(connection->Write(bytes.data(), 1000, true), 1000);
    EXPECT_EQ(connection->Sending(), 0);
    EXPECT_EQ(reader.get(), bytes);
}

TEST_F(ThrdComConTest, WaitSentReturnsWhenThePortCloses)
{
    auto connection = Connect();
    // Output on the slave is suspended, so all 200 bytes stay in the send ring.
    ASSERT_EQ(::tcflow(m_port.SlaveFd(), TCOOFF), 0); // nothing leaves
    auto writer = std::async(std::launch::async, [&] {
        const std::vector<uint8_t> bytes = Pattern(200);
        return connection->Write(bytes.data(), 200, true);
    });
    ASSERT_TRUE(Eventually([&] { return connection->Sending() == 200; }));
    m_port.CloseMaster();
    // Write still returns the full count it queued, even though the port closed before anything
    // left.
    EXPECT_EQ(writer.get(), 200);
    EXPECT_FALSE(connection->IsConnected());
}

// A port that accepts nothing: the caller gets its count back after one write time-out
// without progress, and the bytes stay queued for when the line frees.
TEST_F(ThrdComConTest, WaitSentGivesUpWhenNothingLeavesForOneWriteTimeout)
{
    auto connection = Connect();
    connection->SetWriteTimeout(150);
    ASSERT_EQ(::tcflow(m_port.SlaveFd(), TCOOFF), 0);
    const std::vector<uint8_t> bytes = Pattern(200);
    EXPECT_EQ(connection->Write(bytes.data(), 200, true), 200);
    EXPECT_TRUE(connection->IsConnected());
    // After the 150 ms time-out the bytes are still queued. Resuming output below must then
    // deliver all 200.
    EXPECT_EQ(connection->Sending(), 200);

    ::tcflow(m_port.SlaveFd(), TCOON);
    EXPECT_EQ(ReadFor(m_port.MasterFd(), 200, 3000), bytes);
}

TEST_F(ThrdComConTest, DestructionSendsWhatIsStillQueuedThenClosesSilently)
{
    auto connection = Connect();
    ASSERT_EQ(::tcflow(m_port.SlaveFd(), TCOOFF), 0); // keep the bytes queued until the stop
    const std::vector<uint8_t> bytes = Pattern(700);
    // With the default 1024-byte ring, all 700 bytes are taken while output is paused.
    EXPECT_EQ(connection->Write(bytes.data(), 700), 700);
    auto reader = std::async(std::launch::async, [&] { return ReadFor(m_port.MasterFd(), 700, 5000); });
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::tcflow(m_port.SlaveFd(), TCOON);
    });
    // reset blocks until the queue drains, which only happens once the release thread resumes
    // output 50 ms later.
    connection.reset();
    release.join();
    EXPECT_EQ(reader.get(), bytes);
    // A deliberate close adds no Lost status.
    EXPECT_EQ(m_receiver->Statuses(), std::vector<int>{LinkStatus::Up});
}

// Without descriptors the wake-up events cannot be made: the connection says so once, takes
// no bytes and has nothing to wait for when destroyed. UndefinedBehaviorSanitizer's check of
// a virtual call needs a pipe of its own (it tries whether memory can be read), which a
// process without descriptors cannot make: under it the case steps aside.
TEST(ThrdComConStart, ConnectionThatCannotStartReportsOpenFailedOnce)
{
#if defined(__has_feature)
#if __has_feature(undefined_behavior_sanitizer)
    GTEST_SKIP() << "the sanitizer's own checks need file descriptors";
#endif
#endif
    // In the threadsafe style, gtest runs the death-test child by re-executing the test binary
    // rather than forking a process that may already hold threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child sets its open-file soft limit to 0, so no new descriptor can be made. It reports
    // through its exit code, and std::_Exit skips destructors and atexit handlers in the crippled
    // process.
    EXPECT_EXIT(
        {
            auto receiver = std::make_shared<RecordingReceiver>();
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = 0;
            ::setrlimit(RLIMIT_NOFILE, &limit);
            bool ok = false;
            {
                ThrdComCon connection(1, 115200, receiver, 16);
                const uint8_t byte = 1;
                ok = receiver->Statuses() == std::vector<int>{LinkStatus::OpenFailed} && connection.Write(&byte, 1) == 0
                     && !connection.IsConnected();
            }
            std::_Exit(ok && receiver->Statuses().size() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
