// The program's link factory hands the live session the real transports of every link kind.
#include "spo2/live/SessionLinks.h"
#include "spo2/links/Connection.h"
#include "spo2/links/ThrdBthCon.h"
#include "spo2/links/ThrdSocketCon.h"
#include "tests/support/links/Loopback.h"
#include "tests/support/links/RecordingReceiver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <thread>

namespace {

TEST(ProgramSessionLinks, TheBridgeCodeOpensATcpServerThatCarriesBytes)
{
    auto receiver = std::make_shared<RecordingReceiver>();
    // The first argument 0 leaves the listening port to be found later through ListenerAddress,
    // and 5000 and 1024 are passed through unchanged; the dynamic_cast below checks that a TCP
    // link was built.
    auto connection = GetProgramSessionLinks().OpenSocket(0, 5000, receiver, 1024);
    auto* server = dynamic_cast<ThrdSocketCon*>(connection.get());
    ASSERT_NE(server, nullptr);

    int port = 0;
    // The listener may not be bound yet when OpenSocket returns, so its address is polled once a
    // millisecond, up to 5000 tries, until a nonzero port shows up.
    for (int i = 0; i < 5000 && port == 0; ++i) {
        if (const auto address = server->ListenerAddress()) {
            // sin_port is held in network byte order; ntohs turns it into the host number that
            // ConnectLoopback expects.
            port = ntohs(address->sin_port);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_NE(port, 0);
    ScopedFd client = ConnectLoopback(port);
    ASSERT_GE(client.Get(), 0);
    // Accepting the client produces the first status report, which must be 0.
    ASSERT_TRUE(receiver->WaitForStatuses(1));
    EXPECT_EQ(receiver->Statuses().front(), 0);

    ASSERT_TRUE(SendAllBytes(client.Get(), {0x80, 0x01, 0x02}));
    ASSERT_TRUE(receiver->WaitForBytes(3));
    EXPECT_EQ(receiver->Bytes(), (std::vector<uint8_t>{0x80, 0x01, 0x02}));

    const uint8_t command[] = {0xA1, 0x02};
    EXPECT_EQ(connection->write(command, 2, false), 2);
    EXPECT_EQ(ReceiveFor(client.Get(), 2), (std::vector<uint8_t>{0xA1, 0x02}));
}

TEST(ProgramSessionLinks, TheBluetoothCodeOpensAnRfcommLink)
{
    auto receiver = std::make_shared<RecordingReceiver>();
    const BluetoothAddress address{};
    auto connection = GetProgramSessionLinks().OpenBluetooth(address, receiver, 1024);
    // Only the dynamic type of the returned link is checked; no bytes go over it.
    EXPECT_NE(dynamic_cast<ThrdBthCon*>(connection.get()), nullptr);
}

} // namespace
