// The Bluetooth and TCP connections end to end: a worker each, a real peer on loopback.
#include "spo2/links/ThrdBthCon.h"
#include "spo2/links/ThrdSocketCon.h"

#include "tests/support/LogOn.h"
#include "tests/support/links/Loopback.h"
#include "tests/support/links/OtherUserClient.h"
#include "tests/support/links/RecordingReceiver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Passed as the fourth constructor argument of both connection classes. The 6 MiB tests queue far
// more than this, which is why QueueAll retries whenever Write reports taking less than offered.
constexpr int kSendCapacity = 10240;
// Status sequences the receiver should record: Up alone while connected, Up then a single Lost
// when the far end drops, and OpenFailed alone when no connection was ever made.
const std::vector<int> kUp{LinkStatus::Up};
const std::vector<int> kUpThenLost{LinkStatus::Up, LinkStatus::Lost};
const std::vector<int> kOpenFailed{LinkStatus::OpenFailed};

// Byte i is (13·i + seed) mod 256, so a lost, doubled or reordered byte changes the comparison and
// each seed gives a different stream; with seed 3 it starts 3, 16, 29, and i = 20 gives 263 & 0xFF
// = 7.
std::vector<uint8_t> Pattern(size_t count, int seed = 3)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 13 + static_cast<size_t>(seed)) & 0xFF);
    }
    return bytes;
}

// Waits for the worker to listen; the port it got.
int ListeningPort(ThrdSocketCon& connection)
{
    // The worker binds port 0, so the real port is only known once ListenerAddress reports it;
    // this polls every millisecond for up to 5 s and returns 0 on time-out, which callers assert
    // against.
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
        if (const auto address = connection.ListenerAddress()) {
            return ntohs(address->sin_port);
        }
        std::this_thread::sleep_for(1ms);
    }
    return 0;
}

// Returns true as soon as condition holds and false once limit has passed; condition is always
// evaluated at least once before the deadline is checked.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s)
{
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Queues all bytes, waiting while the send ring is full.
void QueueAll(MyConnection::Connection& connection, const std::vector<uint8_t>& bytes)
{
    // Offers at most 4096 bytes per Write and advances by the count Write returns, sleeping 1 ms
    // between tries so the worker can drain. After 20 s it gives up without a report, leaving the
    // caller's size comparison to fail.
    size_t queued = 0;
    const auto deadline = Clock::now() + 20s;
    while (queued < bytes.size() && Clock::now() < deadline) {
        queued += static_cast<size_t>(
            connection.Write(bytes.data() + queued, static_cast<int>(std::min<size_t>(bytes.size() - queued, 4096))));
        if (queued < bytes.size()) {
            std::this_thread::sleep_for(1ms);
        }
    }
}

// A TCP connection with its bridge client connected.
struct TcpSession {
    // Port 0 lets the system pick a free port. The second argument is the client wait in
    // milliseconds, as the tests below use it: 30 gives OpenFailed quickly, 600000 is ten minutes.
    // The client connects only after ListeningPort has seen the listener.
    TcpSession() : receiver(std::make_shared<RecordingReceiver>())
    {
        connection = std::make_unique<ThrdSocketCon>(0, 5000, receiver, kSendCapacity);
        client = ConnectLoopback(ListeningPort(*connection));
    }
    std::shared_ptr<RecordingReceiver> receiver;
    std::unique_ptr<ThrdSocketCon> connection;
    ScopedFd client;
};

// A Bluetooth connection with the device end accepted.
struct RfcommSession {
    // Members initialise in declaration order, so device exists before factory is given its port.
    // The connection reaches that loopback listener through the factory, and Accept hands the
    // accepted end to peer.
    RfcommSession()
        : receiver(std::make_shared<RecordingReceiver>()), factory(std::make_shared<LoopbackRfcommFactory>(device.Port()))
    {
        const std::uint64_t address = 0x001A7DDA7113ULL;
        connection = std::make_unique<ThrdBthCon>(&address, receiver, kSendCapacity, factory);
        peer = device.Accept();
    }
    LoopbackListener device;
    std::shared_ptr<RecordingReceiver> receiver;
    std::shared_ptr<LoopbackRfcommFactory> factory;
    std::unique_ptr<ThrdBthCon> connection;
    ScopedFd peer;
};

// --- TCP -------------------------------------------------------------------------------

TEST(ThrdSocketCon, BytesFlowBothWaysWithARealClient)
{
    // The first recorded status must be Up. Data then goes each way with different seeds, and
    // Sending() returning to 0 shows the queue empties once the client has read everything.
    TcpSession session;
    ASSERT_GE(session.client.Get(), 0);
    ASSERT_TRUE(session.receiver->WaitForStatuses(1));
    EXPECT_EQ(session.receiver->Statuses(), kUp);
    EXPECT_EQ(session.receiver->StatusTexts(), std::vector<std::wstring>{L"error"});
    EXPECT_TRUE(session.connection->IsConnected());

    const std::vector<uint8_t> fromDevice = Pattern(3000, 1);
    ASSERT_TRUE(SendAllBytes(session.client.Get(), fromDevice));
    ASSERT_TRUE(session.receiver->WaitForBytes(fromDevice.size()));
    EXPECT_EQ(session.receiver->Bytes(), fromDevice);

    const std::vector<uint8_t> toDevice = Pattern(2500, 2);
    EXPECT_EQ(session.connection->Write(toDevice.data(), static_cast<int>(toDevice.size())), 2500);
    EXPECT_EQ(ReceiveFor(session.client.Get(), toDevice.size()), toDevice);
    EXPECT_TRUE(WaitUntil([&] { return session.connection->Sending() == 0; }));
}

TEST(ThrdSocketCon, AClientOfAnotherUserIsRefusedAndTheWaitGoesOnForOurs)
{
    // OtherUserClient connects from a different user id, which only root can arrange; other runs
    // skip.
    if (!OtherUserClient::Possible()) {
        GTEST_SKIP() << "only a test run as root can connect as another user";
    }
    LogOn log;
    auto receiver = std::make_shared<RecordingReceiver>();
    ThrdSocketCon connection(0, 5000, receiver, kSendCapacity);
    const int port = ListeningPort(connection);
    ASSERT_NE(port, 0);
    {
        // The intruder lives only in this block. After its refusal is logged, no status has been
        // reported and the connection is still unconnected, so the later client of this user is
        // the first to bring Up.
        OtherUserClient intruder(port);
        ASSERT_TRUE(intruder.Connected());
        ASSERT_TRUE(WaitUntil([&] { return log.Text().find(L"TCP bridge refused") != std::wstring::npos; }));
    }
    EXPECT_TRUE(receiver->Statuses().empty());
    EXPECT_FALSE(connection.IsConnected());
    ScopedFd client = ConnectLoopback(port);
    ASSERT_TRUE(receiver->WaitForStatuses(1));
    EXPECT_EQ(receiver->Statuses(), kUp);
    const std::vector<uint8_t> fromDevice = Pattern(100, 4);
    ASSERT_TRUE(SendAllBytes(client.Get(), fromDevice));
    ASSERT_TRUE(receiver->WaitForBytes(fromDevice.size()));
    EXPECT_EQ(receiver->Bytes(), fromDevice);
}

TEST(ThrdSocketCon, NoClientWithinTheWaitIsOpenFailed)
{
    auto receiver = std::make_shared<RecordingReceiver>();
    // A 30 ms wait with no client ends the worker with exactly one OpenFailed status.
    ThrdSocketCon connection(0, 30, receiver, kSendCapacity);
    ASSERT_TRUE(receiver->WaitForStatuses(1));
    EXPECT_EQ(receiver->Statuses(), kOpenFailed);
    EXPECT_FALSE(connection.IsConnected());
}

TEST(ThrdSocketCon, DestructionDuringTheWaitEndsItAtOnce)
{
    auto receiver = std::make_shared<RecordingReceiver>();
    // With a ten-minute wait, destruction must wake the worker instead of waiting it out, and must
    // still report OpenFailed.
    auto connection = std::make_unique<ThrdSocketCon>(0, 600000, receiver, kSendCapacity);
    ASSERT_NE(ListeningPort(*connection), 0);
    const auto start = Clock::now();
    connection.reset();
    EXPECT_LT(Clock::now() - start, 5s); // the wait itself would last ten minutes
    EXPECT_EQ(receiver->Statuses(), kOpenFailed);
}

TEST(ThrdSocketCon, ClientResetIsLostOnceWithBothSocketsClosed)
{
    TcpSession session;
    ASSERT_TRUE(session.receiver->WaitForStatuses(1));
    // ResetAndClose aborts the client. The connection must report Lost and close both the client
    // socket and the listener, so ListenerAddress is empty. The 20 ms pause gives a second Lost
    // time to appear before the sequence is checked.
    ResetAndClose(session.client);
    ASSERT_TRUE(session.receiver->WaitForStatuses(2));
    EXPECT_FALSE(session.connection->IsConnected());
    EXPECT_FALSE(session.connection->ListenerAddress().has_value());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(session.receiver->Statuses(), kUpThenLost);
}

TEST(ThrdSocketCon, ClientCloseIsLostOnce)
{
    TcpSession session;
    ASSERT_TRUE(session.receiver->WaitForStatuses(1));
    session.client.Reset();
    ASSERT_TRUE(session.receiver->WaitForStatuses(2));
    EXPECT_FALSE(session.connection->IsConnected());
    EXPECT_EQ(session.receiver->Statuses(), kUpThenLost);
}

TEST(ThrdSocketCon, APortInUseFailsAtOnce)
{
    // other already holds the port, so the bind fails and OpenFailed arrives at once despite the
    // ten-minute wait.
    LoopbackListener other;
    auto receiver = std::make_shared<RecordingReceiver>();
    ThrdSocketCon connection(other.Port(), 600000, receiver, kSendCapacity);
    ASSERT_TRUE(receiver->WaitForStatuses(1));
    EXPECT_EQ(receiver->Statuses(), kOpenFailed);
}

TEST(ThrdSocketCon, ListensOnLoopback)
{
    auto receiver = std::make_shared<RecordingReceiver>();
    ThrdSocketCon connection(0, 600000, receiver, kSendCapacity);
    ASSERT_NE(ListeningPort(connection), 0);
    // s_addr is in network order, hence htonl on the constant.
    EXPECT_EQ(connection.ListenerAddress()->sin_addr.s_addr, htonl(INADDR_LOOPBACK));
}

TEST(ThrdSocketCon, ASlowClientLosesNothing)
{
    // The client reads nothing at first, so the socket fills and sends take part of a
    // pass; what they did not take stays queued and follows in order.
    TcpSession session;
    ASSERT_TRUE(session.receiver->WaitForStatuses(1));
    // 6 << 20 is 6 MiB. The comparison uses received == bytes rather than EXPECT_EQ so a failure
    // does not print millions of bytes. The reader allows itself 30 s.
    const std::vector<uint8_t> bytes = Pattern(6 << 20, 5);
    std::vector<uint8_t> received;
    std::thread client([&] {
        std::this_thread::sleep_for(200ms);
        received = ReceiveFor(session.client.Get(), bytes.size(), 30000);
    });
    QueueAll(*session.connection, bytes);
    client.join();
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes);
}

// --- Bluetooth -------------------------------------------------------------------------

TEST(ThrdBthCon, ConnectsOnChannelOneAndBytesFlowBothWays)
{
    RfcommSession session;
    ASSERT_GE(session.peer.Get(), 0);
    ASSERT_TRUE(session.receiver->WaitForStatuses(1));
    EXPECT_EQ(session.receiver->Statuses(), kUp);
    // The factory records the channel it was asked for; the connection must always use channel 1.
    EXPECT_EQ(session.factory->LastChannel(), 1);
    EXPECT_TRUE(session.connection->IsConnected());

    const std::vector<uint8_t> fromDevice = Pattern(5000, 7);
    ASSERT_TRUE(SendAllBytes(session.peer.Get(), fromDevice));
    ASSERT_TRUE(session.receiver->WaitForBytes(fromDevice.size()));
    EXPECT_EQ(session.receiver->Bytes(), fromDevice);

    const std::vector<uint8_t> toDevice = Pattern(1500, 8);
    EXPECT_EQ(session.connection->Write(toDevice.data(), 1500), 1500);
    EXPECT_EQ(ReceiveFor(session.peer.Get(), toDevice.size()), toDevice);
}

TEST(ThrdBthCon, AFailedConnectIsOpenFailed)
{
    // The listener closes at the end of this block, so its port has nothing behind it and the
    // connect is refused.
    int port = 0;
    {
        LoopbackListener closed;
        port = closed.Port();
    }
    auto receiver = std::make_shared<RecordingReceiver>();
    const std::uint64_t address = 2;
    ThrdBthCon connection(&address, receiver, kSendCapacity, std::make_shared<LoopbackRfcommFactory>(port));
    ASSERT_TRUE(receiver->WaitForStatuses(1));
    EXPECT_EQ(receiver->Statuses(), kOpenFailed);
    EXPECT_FALSE(connection.IsConnected());
}

TEST(ThrdBthCon, WithoutBluetoothTheOpenFails)
{
    auto receiver = std::make_shared<RecordingReceiver>();
    const std::uint64_t address = 2;
    // NoBluetoothFactory stands for a machine with no Bluetooth; opening must fail with a single
    // OpenFailed.
    ThrdBthCon connection(&address, receiver, kSendCapacity, std::make_shared<NoBluetoothFactory>());
    ASSERT_TRUE(receiver->WaitForStatuses(1));
    EXPECT_EQ(receiver->Statuses(), kOpenFailed);
}

TEST(ThrdBthCon, DestructionWhileConnectingReturnsPromptly)
{
    // The listener is built with 0, and first is then connected and never accepted; per the
    // accept-queue note in the transport tests, a further connect gets no answer.
    LoopbackListener device(0);
    ScopedFd first = ConnectLoopback(device.Port()); // the accept queue is now full
    auto receiver = std::make_shared<RecordingReceiver>();
    const std::uint64_t address = 2;
    auto connection =
        std::make_unique<ThrdBthCon>(&address, receiver, kSendCapacity, std::make_shared<LoopbackRfcommFactory>(device.Port()));
    // The pause lets the worker start its connect, so the reset interrupts a connect already in
    // progress.
    std::this_thread::sleep_for(50ms);
    const auto start = Clock::now();
    connection.reset();
    EXPECT_LT(Clock::now() - start, 3s); // the connect alone would wait 5 s
    EXPECT_EQ(receiver->Statuses(), kOpenFailed);
}

TEST(ThrdBthCon, AReceiveErrorIsLostOnceAndClosesTheSocket)
{
    RfcommSession session;
    ASSERT_TRUE(session.receiver->WaitForStatuses(1));
    // The abortive close makes the worker's receive fail. It must report Lost once and drop the
    // connection, and the 20 ms pause checks that no second Lost follows.
    ResetAndClose(session.peer);
    ASSERT_TRUE(session.receiver->WaitForStatuses(2));
    EXPECT_FALSE(session.connection->IsConnected());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(session.receiver->Statuses(), kUpThenLost);
}

TEST(ThrdBthCon, ThePeersCloseIsLostOnce)
{
    RfcommSession session;
    ASSERT_TRUE(session.receiver->WaitForStatuses(1));
    session.peer.Reset();
    ASSERT_TRUE(session.receiver->WaitForStatuses(2));
    EXPECT_FALSE(session.connection->IsConnected());
    EXPECT_EQ(session.receiver->Statuses(), kUpThenLost);
}

TEST(ThrdBthCon, AFailedSendKeepsTheBytesAndIsLostOnce)
{
    RfcommSession session;
    ASSERT_TRUE(session.receiver->WaitForStatuses(1));
    // Our end can no longer send, while receiving still works: only the send fails.
    ASSERT_EQ(::shutdown(session.factory->LastSocket(), SHUT_WR), 0);
    const uint8_t command[3] = {0x7D, 0x81, 0xA1};
    // Write still returns 3 because it only queues. The failure comes later, when the worker tries
    // to send.
    EXPECT_EQ(session.connection->Write(command, 3), 3);
    ASSERT_TRUE(session.receiver->WaitForStatuses(2));
    EXPECT_EQ(session.receiver->Statuses(), kUpThenLost);
    EXPECT_FALSE(session.connection->IsConnected());
    EXPECT_EQ(session.connection->Sending(), 3); // nothing was taken out of the ring
}

TEST(ThrdBthCon, ASlowDeviceLosesNothing)
{
    RfcommSession session;
    ASSERT_TRUE(session.receiver->WaitForStatuses(1));
    const std::vector<uint8_t> bytes = Pattern(6 << 20, 9);
    std::vector<uint8_t> received;
    std::thread device([&] {
        std::this_thread::sleep_for(200ms);
        received = ReceiveFor(session.peer.Get(), bytes.size(), 30000);
    });
    // QueueAll runs on this thread while the device thread starts reading 200 ms late, so the send
    // side must hold what the socket cannot take yet.
    QueueAll(*session.connection, bytes);
    device.join();
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes);
}

TEST(ThrdBthCon, WhatIsQueuedWhenTheOwnerStopsStillGoesOut)
{
    RfcommSession session;
    ASSERT_TRUE(session.receiver->WaitForStatuses(1));
    const std::vector<uint8_t> bytes = Pattern(200, 4);
    // The bytes are queued and the connection destroyed straight away. The destructor must still
    // send them, and a stop by the owner adds no Lost, so only Up is recorded.
    session.connection->Write(bytes.data(), 200);
    session.connection.reset();
    EXPECT_EQ(ReceiveFor(session.peer.Get(), bytes.size()), bytes);
    EXPECT_EQ(session.receiver->Statuses(), kUp);
}

TEST(ThrdBthCon, DirectReadsAndTheWorkerShareTheBytesWithoutLossOrDoubles)
{
    RfcommSession session;
    ASSERT_TRUE(session.receiver->WaitForStatuses(1));
    uint8_t buffer[64];
    EXPECT_EQ(session.connection->read(buffer, 64, false), 0); // nothing waiting: at once

    const std::vector<uint8_t> bytes = Pattern(4000, 6);
    ASSERT_TRUE(SendAllBytes(session.peer.Get(), bytes));
    size_t direct = 0;
    const auto deadline = Clock::now() + 5s;
    // Direct reads and the worker compete for the same 4000 bytes. The loop stops once the two
    // together account for all of them, and each byte must land in exactly one place. The pause
    // afterwards lets a late delivery from the worker show up as a double count.
    while (direct + session.receiver->Bytes().size() < bytes.size() && Clock::now() < deadline) {
        direct += static_cast<size_t>(session.connection->read(buffer, 64, false));
    }
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(direct + session.receiver->Bytes().size(), bytes.size());
}

} // namespace
