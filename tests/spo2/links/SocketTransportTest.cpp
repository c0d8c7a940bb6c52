// The two socket transports side by side: what Send and Receive do over a real loopback
// connection, the TCP listener's rules and the RFCOMM connect with its time-out.
#include "spo2/links/BthConnect.h"
#include "spo2/links/SocketConnect.h"

#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/support/LogOn.h"
#include "tests/support/links/Loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> Pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 31 + 7) & 0xFF);
    }
    return bytes;
}

// One connected transport and the socket at the other end.
class ConnectedLink {
public:
    virtual ~ConnectedLink() = default;
    virtual bool Send(const uint8_t* data, int length) = 0;
    virtual bool Receive(uint8_t* buffer, int* length, int polls) = 0;
    virtual bool IsOpen() = 0;
    ScopedFd peer;
};

class TcpLink : public ConnectedLink {
public:
    TcpLink()
    {
        EXPECT_TRUE(server.Open(0));
        peer = ConnectLoopback(ntohs(server.ListenerAddress()->sin_port));
        EXPECT_EQ(server.WaitForClient(5000), SocketConnect::WaitResult::Incoming);
        EXPECT_TRUE(server.Accept());
    }
    bool Send(const uint8_t* data, int length) override { return server.Send(data, length); }
    bool Receive(uint8_t* buffer, int* length, int polls) override { return server.Receive(buffer, length, polls); }
    bool IsOpen() override { return server.HasClient(); }
    SocketConnect server{10};
};

class RfcommLink : public ConnectedLink {
public:
    RfcommLink() : link(10, std::make_shared<LoopbackRfcommFactory>(device.Port()))
    {
        const std::uint64_t address = 0x001A7DDA7113ULL;
        EXPECT_TRUE(link.Connect(&address, 5000));
        peer = device.Accept();
    }
    bool Send(const uint8_t* data, int length) override { return link.Send(data, length); }
    bool Receive(uint8_t* buffer, int* length, int polls) override { return link.Receive(buffer, length, polls); }
    bool IsOpen() override { return link.IsOpen(); }
    LoopbackListener device;
    BthConnect link;
};

enum class Kind { Tcp, Rfcomm };

std::unique_ptr<ConnectedLink> MakeLink(Kind kind)
{
    if (kind == Kind::Tcp) {
        return std::make_unique<TcpLink>();
    }
    return std::make_unique<RfcommLink>();
}

// Receives until bytes arrive (or 5 s pass); the polls of one call are only microseconds.
int ReceiveSome(ConnectedLink& link, uint8_t* buffer, int capacity, bool& result)
{
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int length = 0;
    do {
        length = capacity;
        result = link.Receive(buffer, &length, 10);
    } while (result && length == 0 && Clock::now() < deadline);
    return length;
}

struct TransportCase {
    std::string name;
    std::function<void(ConnectedLink&)> run;
};

struct TransportParam {
    Kind kind;
    TransportCase c;
};

// Test names print the case name, not the bytes.
std::string CaseName(const TransportParam& c)
{
    return std::string(c.kind == Kind::Tcp ? "Tcp_" : "Rfcomm_") + c.c.name;
}

void PrintTo(const TransportParam& c, std::ostream* os)
{
    *os << CaseName(c);
}

class SocketTransports : public ::testing::TestWithParam<TransportParam> {};

TEST_P(SocketTransports, SendAndReceive)
{
    auto link = MakeLink(GetParam().kind);
    ASSERT_TRUE(link->IsOpen());
    ASSERT_GE(link->peer.Get(), 0);
    GetParam().c.run(*link);
}

const TransportCase kTransportCases[] = {
    {"NothingWithinThePollsIsTrueWithLengthZero",
     [](ConnectedLink& link) {
         uint8_t buffer[64];
         int length = 64;
         EXPECT_TRUE(link.Receive(buffer, &length, 10));
         EXPECT_EQ(length, 0);
         EXPECT_TRUE(link.IsOpen());
     }},
    {"BytesArriveUpToTheRequestedLength",
     [](ConnectedLink& link) {
         ASSERT_TRUE(SendAllBytes(link.peer.Get(), Pattern(100)));
         uint8_t buffer[40];
         bool result = false;
         const int length = ReceiveSome(link, buffer, 40, result);
         EXPECT_TRUE(result);
         ASSERT_EQ(length, 40);
         EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 40), std::vector<uint8_t>(Pattern(40)));
     }},
    {"PeerClosedIsFalseAndTheLinkIsClosed",
     [](ConnectedLink& link) {
         link.peer.Reset();
         uint8_t buffer[16];
         bool result = true;
         ReceiveSome(link, buffer, 16, result);
         EXPECT_FALSE(result);
         EXPECT_FALSE(link.IsOpen());
     }},
    {"PeerResetIsFalseAndTheLinkIsClosed",
     [](ConnectedLink& link) {
         ResetAndClose(link.peer);
         uint8_t buffer[16];
         bool result = true;
         ReceiveSome(link, buffer, 16, result);
         EXPECT_FALSE(result);
         EXPECT_FALSE(link.IsOpen());
     }},
    {"BadArgumentsAreFalseAndLeaveTheLinkOpen",
     [](ConnectedLink& link) {
         uint8_t buffer[16];
         int length = 16;
         int zero = 0;
         EXPECT_FALSE(link.Receive(nullptr, &length, 1));
         EXPECT_FALSE(link.Receive(buffer, nullptr, 1));
         EXPECT_FALSE(link.Receive(buffer, &zero, 1));
         EXPECT_FALSE(link.Send(nullptr, 4));
         EXPECT_FALSE(link.Send(buffer, 0));
         EXPECT_FALSE(link.Send(buffer, -1));
         EXPECT_TRUE(link.IsOpen());
     }},
    {"ALargeSendGoesOutInPartsUntilEverythingIsSent",
     [](ConnectedLink& link) {
         // Far more than the socket buffers hold: send returns partial counts and Send
         // keeps going while the peer reads.
         const std::vector<uint8_t> bytes = Pattern(8 << 20);
         std::vector<uint8_t> received;
         std::thread reader([&] { received = ReceiveFor(link.peer.Get(), bytes.size(), 20000); });
         EXPECT_TRUE(link.Send(bytes.data(), static_cast<int>(bytes.size())));
         reader.join();
         EXPECT_EQ(received.size(), bytes.size());
         EXPECT_TRUE(received == bytes);
     }},
    {"SendToAPeerThatWentAwayFails",
     [](ConnectedLink& link) {
         ResetAndClose(link.peer);
         const std::vector<uint8_t> bytes = Pattern(64);
         bool sent = true;
         // The first send may still be taken before the reset is seen; a later one fails.
         for (int i = 0; i < 100 && sent; ++i) {
             sent = link.Send(bytes.data(), 64);
         }
         EXPECT_FALSE(sent);
     }},
};

std::vector<TransportParam> AllTransportCases()
{
    std::vector<TransportParam> params;
    for (Kind kind : {Kind::Tcp, Kind::Rfcomm}) {
        for (const TransportCase& c : kTransportCases) {
            params.push_back({kind, c});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Table, SocketTransports, ::testing::ValuesIn(AllTransportCases()),
                         [](const ::testing::TestParamInfo<TransportParam>& info) { return CaseName(info.param); });

TEST(SocketTransports, WithoutAConnectionNothingIsSentOrReceived)
{
    uint8_t buffer[8] = {};
    int length = 8;
    SocketConnect server(10);
    EXPECT_FALSE(server.HasClient());
    EXPECT_FALSE(server.Send(buffer, 8));
    EXPECT_FALSE(server.Receive(buffer, &length, 1));
    EXPECT_FALSE(server.Accept());
    BthConnect link(10, std::make_shared<NoBluetoothFactory>());
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.Send(buffer, 8));
    EXPECT_FALSE(link.Receive(buffer, &length, 1));
}

// --- the TCP listener ------------------------------------------------------------------

TEST(SocketConnect, ListensOnLoopbackOnly)
{
    SocketConnect server(10);
    ASSERT_TRUE(server.Open(0));
    const auto address = server.ListenerAddress();
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_NE(address->sin_port, 0);
}

TEST(SocketConnect, APortInUseFailsTheOpenAndLeavesNothingOpen)
{
    LoopbackListener other;
    SocketConnect server(10);
    EXPECT_FALSE(server.Open(other.Port()));
    EXPECT_FALSE(server.ListenerAddress().has_value());
    // The failed open held nothing: a free port opens at once afterwards.
    EXPECT_TRUE(server.Open(0));
}

TEST(SocketConnect, CloseEndsTheListenerAndWakesAWait)
{
    SocketConnect server(10);
    ASSERT_TRUE(server.Open(0));
    const int port = ntohs(server.ListenerAddress()->sin_port);
    server.Close();
    EXPECT_FALSE(server.ListenerAddress().has_value());
    EXPECT_FALSE(ConnectLoopback(port).Get() >= 0);
    EXPECT_EQ(server.WaitForClient(5000), SocketConnect::WaitResult::Woken);
}

TEST(SocketConnect, AWaitEndsOnAClientOnAWakeOrAfterItsTime)
{
    SocketConnect server(10);
    ASSERT_TRUE(server.Open(0));
    EXPECT_EQ(server.WaitForClient(20), SocketConnect::WaitResult::TimedOut);
    server.WakeAcceptWait();
    EXPECT_EQ(server.WaitForClient(5000), SocketConnect::WaitResult::Woken);
    // Opening again forgets an old wake.
    server.WakeAcceptWait();
    ASSERT_TRUE(server.Open(0));
    ScopedFd client = ConnectLoopback(ntohs(server.ListenerAddress()->sin_port));
    EXPECT_EQ(server.WaitForClient(5000), SocketConnect::WaitResult::Incoming);
    EXPECT_TRUE(server.Accept());
    EXPECT_TRUE(server.HasClient());
}

class ListenAddressSetting : public ::testing::Test {
protected:
    void SetUp() override { GetSpO2Ini().Parse(); }
    void TearDown() override { GetSpO2Ini().Save(); }
    void Store(const wchar_t* value)
    {
        GetSpO2Ini().AddSection(IniName::BleSocket);
        GetSpO2Ini().SetValue(IniName::BleSocket, kListenAddressKey, value, true);
    }
    LogOn m_log; // also a program folder of its own
};

TEST_F(ListenAddressSetting, LoopbackUnlessTheSettingNamesAnAddress)
{
    EXPECT_EQ(ListenAddressFromSettings(), htonl(INADDR_LOOPBACK));
    Store(L"0.0.0.0");
    EXPECT_EQ(ListenAddressFromSettings(), htonl(INADDR_ANY));
    Store(L"192.168.1.20");
    EXPECT_EQ(ListenAddressFromSettings(), inet_addr("192.168.1.20"));
    Store(L"any host");
    EXPECT_EQ(ListenAddressFromSettings(), htonl(INADDR_LOOPBACK));
    EXPECT_NE(m_log.Text().find(L"Listen Address is not an IPv4 address"), std::wstring::npos);
}

// --- the RFCOMM connect ------------------------------------------------------------------

bool IsBlocking(int fd)
{
    return (::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0;
}

struct ConnectCase {
    std::string name;
    int timeoutMs;
};

void PrintTo(const ConnectCase& c, std::ostream* os)
{
    *os << c.name;
}

class RfcommConnect : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(RfcommConnect, ConnectsOnChannelOneAndLeavesTheSocketBlocking)
{
    LoopbackListener device;
    auto factory = std::make_shared<LoopbackRfcommFactory>(device.Port());
    BthConnect link(10, factory);
    const std::uint64_t address = 0x001A7DDA7113ULL;
    ASSERT_TRUE(link.Connect(&address, GetParam().timeoutMs));
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(link.Address(), address);
    EXPECT_EQ(factory->LastChannel(), 1);
    EXPECT_TRUE(IsBlocking(factory->LastSocket()));
    EXPECT_GE(device.Accept().Get(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RfcommConnect,
                         ::testing::Values(ConnectCase{"TimeOutZeroIsAPlainBlockingConnect", 0},
                                           ConnectCase{"NegativeTimeOutIsAPlainBlockingConnect", -1},
                                           ConnectCase{"TimedConnect", 5000}),
                         [](const ::testing::TestParamInfo<ConnectCase>& info) { return info.param.name; });

// A listener whose accept queue is full drops further connection requests unanswered.
struct Unanswering {
    Unanswering() : device(0), first(ConnectLoopback(device.Port())) {}
    LoopbackListener device;
    ScopedFd first;
};

TEST(RfcommConnect, AnUnansweredConnectFailsWithinTheTimeOut)
{
    Unanswering device;
    BthConnect link(10, std::make_shared<LoopbackRfcommFactory>(device.device.Port()));
    const std::uint64_t address = 1;
    const auto start = Clock::now();
    EXPECT_FALSE(link.Connect(&address, 300));
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(290));
    EXPECT_LT(took, std::chrono::seconds(4)); // well before any TCP give-up of its own
    EXPECT_FALSE(link.IsOpen());
}

TEST(RfcommConnect, AStopSignalEndsAConnectAtOnce)
{
    Unanswering device;
    BthConnect link(10, std::make_shared<LoopbackRfcommFactory>(device.device.Port()));
    ScopedFd stop(::eventfd(1, EFD_CLOEXEC));
    const std::uint64_t address = 1;
    const auto start = Clock::now();
    EXPECT_FALSE(link.Connect(&address, 60000, stop.Get()));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST(RfcommConnect, RefusedConnectFails)
{
    int port = 0;
    {
        LoopbackListener closed;
        port = closed.Port();
    }
    BthConnect link(10, std::make_shared<LoopbackRfcommFactory>(port));
    const std::uint64_t address = 1;
    EXPECT_FALSE(link.Connect(&address, 1000));
    EXPECT_FALSE(link.Connect(&address, 0));
    EXPECT_FALSE(link.IsOpen());
}

TEST(RfcommConnect, WithoutBluetoothTheLogSaysSoOnce)
{
    LogOn log;
    ResetNoBluetoothNotice();
    BthConnect link(10, std::make_shared<NoBluetoothFactory>());
    const std::uint64_t address = 1;
    EXPECT_FALSE(link.Connect(&address, 5000));
    EXPECT_FALSE(link.Connect(&address, 0));
    const std::wstring text = log.Text();
    const size_t first = text.find(L"no Bluetooth");
    ASSERT_NE(first, std::wstring::npos);
    EXPECT_EQ(text.find(L"no Bluetooth", first + 1), std::wstring::npos);
}

// The machine's own stack: without an adapter (the usual case here) the connect fails.
TEST(RfcommConnect, RealStack)
{
    BthConnect link(10);
    const std::uint64_t address = 0x001A7DDA7113ULL;
    if (link.Connect(&address, 100)) {
        GTEST_SKIP() << "a device answered at the test address";
    }
    EXPECT_FALSE(link.IsOpen());
}

} // namespace
