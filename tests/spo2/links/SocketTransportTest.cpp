// The two socket transports side by side: what Send and Receive do over a real loopback
// connection, the TCP listener's rules and the RFCOMM connect with its time-out.
#include "spo2/links/BthConnect.h"
#include "spo2/links/LoopbackPeer.h"
#include "spo2/links/SocketConnect.h"

#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/support/LogOn.h"
#include "tests/support/links/Loopback.h"
#include "tests/support/links/OtherUserClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Byte i is (31·i + 7) mod 256, starting 7, 38, 69, with i = 9 wrapping to 286 & 0xFF = 30. The
// 40-byte check below relies on any count giving the same prefix.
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
    // Lets one table of cases run against both transports; peer is the far socket the cases write
    // to, close or reset.
    virtual ~ConnectedLink() = default;
    virtual bool Send(const uint8_t* data, int length) = 0;
    // Per the cases, *length carries the buffer capacity in and the count received out. The call
    // returns true with 0 when nothing arrived within polls, and false on a closed or reset peer
    // or bad arguments.
    virtual bool Receive(uint8_t* buffer, int* length, int polls) = 0;
    virtual bool IsOpen() = 0;
    ScopedFd peer;
};

class TcpLink : public ConnectedLink {
public:
    // Opens on a system-chosen port, connects a loopback client to it, waits up to 5 s for that
    // client and accepts it. EXPECT is used because a constructor cannot return early; a failure
    // surfaces again in the test's IsOpen check.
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
    // device is declared before link, so it already exists when the factory is given its port. The
    // constructor connects with a 5 s limit and keeps the accepted end as peer.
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
    // Repeats Receive with 10 polls while it succeeds with no bytes, for up to 5 s. length is
    // reset to capacity before each call because Receive overwrites it. result keeps the last
    // return, so a false ends the loop at once.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int length = 0;
    do {
        length = capacity;
        result = link.Receive(buffer, &length, 10);
    } while (result && length == 0 && Clock::now() < deadline);
    return length;
}

// A case is a name plus a body run on an already open link; TransportParam pairs it with a
// transport, giving names such as Tcp_PeerClosedIsFalseAndTheLinkIsClosed.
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

// Each instance builds a fresh link, so cases that close or reset the peer cannot affect later
// ones.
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
         // 100 bytes are sent but the buffer holds 40: Receive must stop at the requested length,
         // and those 40 must be the first 40 sent.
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
         // A normal close: the receive sees end of stream, returns false and the link must mark
         // itself closed.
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
         // Each bad input is refused without touching the connection: null buffer, null length,
         // zero capacity, null data, zero or negative length. The link stays open afterwards.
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
         // The reader starts before Send because Send only returns once all 8 MiB are out, which
         // needs the peer to keep draining its buffer meanwhile.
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

// Crosses every case with both transports: 7 cases give 14 instances, the TCP ones first.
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

// Before Open or Connect every call fails: SocketConnect has no client to send to, receive from or
// accept, and a BthConnect over NoBluetoothFactory is never open.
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
    // Binding port 0 must still leave a real, non-zero port in the reported address.
    EXPECT_NE(address->sin_port, 0);
}

TEST(SocketConnect, APortInUseFailsTheOpenAndLeavesNothingOpen)
{
    LoopbackListener other;
    SocketConnect server(10);
    // The port is taken, so Open fails and no listener address remains. The Open(0) afterwards
    // shows the failed attempt left nothing holding the server.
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
    // After Close the port refuses connections, and a wait returns Woken instead of running its 5
    // s.
    server.Close();
    EXPECT_FALSE(server.ListenerAddress().has_value());
    EXPECT_FALSE(ConnectLoopback(port).Get() >= 0);
    EXPECT_EQ(server.WaitForClient(5000), SocketConnect::WaitResult::Woken);
}

TEST(SocketConnect, AWaitEndsOnAClientOnAWakeOrAfterItsTime)
{
    SocketConnect server(10);
    ASSERT_TRUE(server.Open(0));
    // 20 ms without a client is TimedOut. A wake before the wait makes the next wait Woken, but a
    // wake set before a new Open is dropped, so the following wait reports the client as Incoming.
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

// --- who may connect -------------------------------------------------------------------

// The two ends of a client's connection as its server sees them.
struct Ends {
    // local is the server's end of the connection and peer the client's, as the server would see
    // them.
    sockaddr_in local{};
    sockaddr_in peer{};
};
// The fields are crossed on purpose. getsockname gives the client's own address, which is the
// server's peer. getpeername gives the listening address, which is the server's local end.
Ends EndsOf(const ScopedFd& client)
{
    Ends ends;
    socklen_t size = sizeof ends.peer;
    EXPECT_EQ(::getsockname(client.Get(), reinterpret_cast<sockaddr*>(&ends.peer), &size), 0);
    size = sizeof ends.local;
    EXPECT_EQ(::getpeername(client.Get(), reinterpret_cast<sockaddr*>(&ends.local), &size), 0);
    return ends;
}

std::string ReadText(const char* path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// True when the server has closed its end: the client reads the end of the stream.
bool ClosedByServer(const ScopedFd& client)
{
    // Waits up to 5 s for the client to become readable. A recv of 0 (end of stream) or an error
    // such as a reset counts as closed; a byte arriving or no event in time counts as not closed.
    pollfd entry{client.Get(), POLLIN, 0};
    if (::poll(&entry, 1, 5000) != 1) {
        return false;
    }
    char byte = 0;
    return ::recv(client.Get(), &byte, 1, 0) <= 0;
}

TEST(SocketConnect, OnLoopbackAClientOfThisUserIsAccepted)
{
    SocketConnect server(10);
    ASSERT_TRUE(server.Open(0));
    ScopedFd client = ConnectLoopback(ntohs(server.ListenerAddress()->sin_port));
    ASSERT_EQ(server.WaitForClient(5000), SocketConnect::WaitResult::Incoming);
    EXPECT_TRUE(server.Accept());
    EXPECT_TRUE(server.HasClient());
}

TEST(SocketConnect, TheOwnerOfALoopbackClientIsFoundByItsEnds)
{
    LoopbackListener listener;
    ScopedFd client = ConnectLoopback(listener.Port());
    ASSERT_GE(client.Get(), 0);
    const Ends ends = EndsOf(client);
    // A loopback client made by this process must resolve to this process's effective user, both
    // by the lookup and by parsing the table text directly.
    EXPECT_EQ(LoopbackPeerUid(ends.local, ends.peer), std::optional<uid_t>(::geteuid()));
    // The same from the socket table the system shows in /proc.
    EXPECT_EQ(PeerUidFromTcpTable(ReadText("/proc/net/tcp"), false, ends.local, ends.peer),
              std::optional<uid_t>(::geteuid()));
    // No socket has those ends: nobody.
    Ends nobody = ends;
    // Changing the client port to 1 gives ends no socket has, so the lookup must find no owner.
    nobody.peer.sin_port = htons(1);
    EXPECT_EQ(LoopbackPeerUid(nobody.local, nobody.peer), std::nullopt);
}

// table is text in the /proc/net/tcp layout, ipv6 selects the tcp6 layout, and owner is the
// expected answer, with nullopt meaning not found.
struct TableCase {
    const char* name;
    std::string table;
    bool ipv6;
    std::optional<uid_t> owner;
    friend void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }
};

class TcpTableLookup : public ::testing::TestWithParam<TableCase> {};

// The lookup must pick the line whose local end is the client and whose remote is the server. In
// ClientLine that is the only line carrying the expected 1000; the listening line and the
// server-side line with uid 0 must not match.
TEST_P(TcpTableLookup, FindsTheSocketWithBothEnds)
{
    // The server at 127.0.0.1:8888, the client at 127.0.0.2:40000.
    sockaddr_in local{};
    local.sin_addr.s_addr = inet_addr("127.0.0.1");
    local.sin_port = htons(8888);
    sockaddr_in peer{};
    peer.sin_addr.s_addr = inet_addr("127.0.0.2");
    peer.sin_port = htons(40000);
    EXPECT_EQ(PeerUidFromTcpTable(GetParam().table, GetParam().ipv6, local, peer), GetParam().owner);
}

// The heading row of the table file; tables with rows start with it, so the parser must skip it
// rather than read it as a socket.
const std::string kTitles =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
const std::string kTitles6 = "  sl  local_address                         remote_address                        st "
                             "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

// OnlyTheServersEnd keeps just the server-side line, so a line matching the ends in the wrong
// direction must not count. MappedClientInTcp6 has the client in IPv4-mapped IPv6 form. Empty has
// no heading row at all.
INSTANTIATE_TEST_SUITE_P(
    Tables, TcpTableLookup,
    ::testing::Values(
        TableCase{"ClientLine", kTitles +
                                    "   0: 0100007F:22B8 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
                                    "   1: 0100007F:22B8 0200007F:9C40 01 00000000:00000000 00:00000000 00000000     0        0 2 1\n"
                                    "   2: 0200007F:9C40 0100007F:22B8 01 00000000:00000000 00:00000000 00000000  1000        0 3 1\n",
                  false, 1000},
        TableCase{"OnlyTheServersEnd", kTitles +
                                           "   1: 0100007F:22B8 0200007F:9C40 01 00000000:00000000 00:00000000 00000000     0        0 2 1\n",
                  false, std::nullopt},
        TableCase{"MappedClientInTcp6", kTitles6 +
                                            "   0: 0000000000000000FFFF00000200007F:9C40 0000000000000000FFFF00000100007F:22B8 01 "
                                            "00000000:00000000 00:00000000 00000000  1001        0 4 1\n",
                  true, 1001},
        TableCase{"OtherPort", kTitles +
                                   "   2: 0200007F:9C41 0100007F:22B8 01 00000000:00000000 00:00000000 00000000  1000        0 3 1\n",
                  false, std::nullopt},
        TableCase{"Empty", "", false, std::nullopt}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

// ownerKnown decides whether the injected lookup returns a user; logged is the log text expected
// when it does not.
struct RefusalCase {
    const char* name;
    bool ownerKnown;
    std::wstring logged;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class LoopbackRefusal : public ::testing::TestWithParam<RefusalCase> {
protected:
    LogOn m_log;
};

TEST_P(LoopbackRefusal, AClientOfAnotherUserIsClosedWithALogLineAndTheListenerStays)
{
    // One more than this process's user differs from it, so the listener must refuse the client.
    const uid_t other = ::geteuid() + 1;
    SocketConnect server(10);
    std::vector<std::pair<uint16_t, uint16_t>> asked;
    bool known = GetParam().ownerKnown;
    uid_t owner = other;
    // The injected lookup records the ports it is asked about and answers owner, or no one when
    // known is false. Both are captured by reference so the second half of the test can switch the
    // answer to this user.
    server.SetPeerUidLookup([&](const sockaddr_in& local, const sockaddr_in& peer) -> std::optional<uid_t> {
        asked.emplace_back(ntohs(local.sin_port), ntohs(peer.sin_port));
        return known ? std::optional<uid_t>(owner) : std::nullopt;
    });
    ASSERT_TRUE(server.Open(0));
    const int port = ntohs(server.ListenerAddress()->sin_port);
    ScopedFd intruder = ConnectLoopback(port);
    ASSERT_EQ(server.WaitForClient(5000), SocketConnect::WaitResult::Incoming);
    EXPECT_FALSE(server.Accept());
    EXPECT_FALSE(server.HasClient());
    EXPECT_TRUE(ClosedByServer(intruder));
    // The lookup is asked exactly once, with the listener's port as the local end and the
    // intruder's own port as the peer.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(static_cast<uint16_t>(port), static_cast<uint16_t>(ntohs(EndsOf(intruder).peer.sin_port))));
    const std::wstring log = m_log.Text();
    EXPECT_NE(log.find(L"TCP bridge refused a client from 127.0.0.1:"), std::wstring::npos) << log;
    // A known owner must be logged by user id; an unknown one by the case's text.
    const std::wstring who = GetParam().ownerKnown ? L"of user " + std::to_wstring(other) : GetParam().logged;
    EXPECT_NE(log.find(who), std::wstring::npos) << log;

    // The listener still waits for the expected client.
    known = true;
    // With the lookup now naming this user, the same listener must accept the next client, showing
    // the refusal did not close it.
    owner = ::geteuid();
    ScopedFd expected = ConnectLoopback(port);
    ASSERT_EQ(server.WaitForClient(5000), SocketConnect::WaitResult::Incoming);
    EXPECT_TRUE(server.Accept());
    EXPECT_TRUE(server.HasClient());
}

INSTANTIATE_TEST_SUITE_P(Owners, LoopbackRefusal,
                         ::testing::Values(RefusalCase{"AnotherUser", true, L""},
                                           RefusalCase{"AnOwnerThatCannotBeFound", false, L"of an unknown user"}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(SocketConnect, AClientOfAnotherRealUserIsRefused)
{
    if (!OtherUserClient::Possible()) {
        GTEST_SKIP() << "only a test run as root can connect as another user";
    }
    LogOn log;
    SocketConnect server(10);
    ASSERT_TRUE(server.Open(0));
    // A client of another real account, checked through the default lookup rather than an injected
    // one; the log must name that account's id.
    OtherUserClient intruder(ntohs(server.ListenerAddress()->sin_port));
    ASSERT_TRUE(intruder.Connected());
    ASSERT_EQ(server.WaitForClient(5000), SocketConnect::WaitResult::Incoming);
    EXPECT_FALSE(server.Accept());
    EXPECT_FALSE(server.HasClient());
    EXPECT_NE(log.Text().find(L"of user " + std::to_wstring(OtherUserClient::kUid)), std::wstring::npos) << log.Text();
}

TEST(SocketConnect, AListenAddressBeyondLoopbackIsLoggedAtOpenAndItsClientsAreNotAsked)
{
    LogOn log;
    int lookups = 0;
    {
        // A listener on the default address must not log the notice, so the later search finds
        // only the one the INADDR_ANY listener writes.
        SocketConnect loopback(10);
        ASSERT_TRUE(loopback.Open(0));
    }
    EXPECT_EQ(log.Text().find(L"not on loopback"), std::wstring::npos);

    SocketConnect server(10);
    // The address must be set before Open, which is when the notice is logged.
    server.SetListenAddress(htonl(INADDR_ANY));
    server.SetPeerUidLookup([&](const sockaddr_in&, const sockaddr_in&) -> std::optional<uid_t> {
        ++lookups;
        return std::nullopt;
    });
    ASSERT_TRUE(server.Open(0));
    const int port = ntohs(server.ListenerAddress()->sin_port);
    const std::wstring line = L"TCP bridge listens on 0.0.0.0:" + std::to_wstring(port) + L", not on loopback";
    const std::wstring text = log.Text();
    const size_t at = text.find(line);
    ASSERT_NE(at, std::wstring::npos) << text;
    // The notice appears exactly once: no second copy after the first.
    EXPECT_EQ(text.find(line, at + 1), std::wstring::npos);
    ScopedFd client = ConnectLoopback(port);
    ASSERT_EQ(server.WaitForClient(5000), SocketConnect::WaitResult::Incoming);
    EXPECT_TRUE(server.Accept());
    // A client of a listener that is not on loopback is never checked for its owner, and logs
    // nothing further.
    EXPECT_EQ(lookups, 0);
    // Nothing more is logged for the client.
    EXPECT_EQ(log.Text(), text);
}

// SetUp reads the settings file and TearDown writes it back. Store creates the section before
// setting the key, so the first Store works on an empty file.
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
    // True when O_NONBLOCK is clear on the descriptor.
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

// Zero and negative limits both mean a plain blocking connect. Every case must leave the socket
// blocking afterwards, whether or not the connect was timed.
TEST_P(RfcommConnect, ConnectsOnChannelOneAndLeavesTheSocketBlocking)
{
    LoopbackListener device;
    auto factory = std::make_shared<LoopbackRfcommFactory>(device.Port());
    BthConnect link(10, factory);
    const std::uint64_t address = 0x001A7DDA7113ULL;
    ASSERT_TRUE(link.Connect(&address, GetParam().timeoutMs));
    EXPECT_TRUE(link.IsOpen());
    // Address reports the device address passed to a successful Connect.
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
    // first connects at construction and is never accepted, so it occupies the queue; member order
    // ensures device exists before first connects.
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
    // With a 300 ms limit the connect must last at least about that long, 290 ms allowing timer
    // slack, and end well under 4 s.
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
    // An eventfd created with counter 1 is already readable, so the stop is signalled before
    // Connect starts; Connect must see it instead of waiting up to 60 s.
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
    // Both the timed and the plain blocking connect must report the refusal, and the link stays
    // closed.
    EXPECT_FALSE(link.Connect(&address, 1000));
    EXPECT_FALSE(link.Connect(&address, 0));
    EXPECT_FALSE(link.IsOpen());
}

TEST(RfcommConnect, WithoutBluetoothTheLogSaysSoOnce)
{
    LogOn log;
    // ResetNoBluetoothNotice re-arms the once-only notice so an earlier test cannot have used it
    // up; two failing connects must then log it exactly once.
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
    // Without a factory the machine's own stack is used. A device answering at the test address is
    // possible, so that case skips instead of failing.
    BthConnect link(10);
    const std::uint64_t address = 0x001A7DDA7113ULL;
    if (link.Connect(&address, 100)) {
        GTEST_SKIP() << "a device answered at the test address";
    }
    EXPECT_FALSE(link.IsOpen());
}

} // namespace
