/*
 * Runs a one-client TCP server for the bridge. Open binds and listens on the configured address,
 * WaitForClient sleeps in poll on the listener and an eventfd, and Accept takes the waiting
 * client. On a loopback address, Accept keeps that client only when the peer-uid lookup gives this
 * process's effective user. Send, SendAvailable and Receive then move bytes through SocketIo under
 * one mutex; a reset, an orderly close or a failed SendAvailable closes both the client and the
 * listener through CloseLocked. Close and WakeAcceptWait write the eventfd so a waiting thread
 * returns Woken, and Open drains any such leftover wake before it listens again.
 */
#include "spo2/links/SocketConnect.h"

#include "common/files/Log.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/links/LoopbackPeer.h"
#include "spo2/links/SocketIo.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

// Does no work; the constructor calls it, so every instance passes through this one start-up
// point.
void InitWinsockOnce()
{
    static const bool started = true;
    (void)started;
}

in_addr_t ListenAddressFromSettings()
{
    std::wstring value;
    GetSpO2Ini().GetValue(IniName::BleSocket, kListenAddressKey, value);
    // An unset or empty setting keeps the bridge on loopback.
    if (value.empty()) {
        return htonl(INADDR_LOOPBACK);
    }
    // Each wchar_t is narrowed to char, but the text is only used after the loop below has shown
    // every character is below 0x80, so none is altered.
    const std::string text(value.begin(), value.end());
    in_addr address{};
    bool plain = true;
    for (wchar_t c : value) {
        plain = plain && c < 0x80;
    }
    if (!plain || ::inet_pton(AF_INET, text.c_str(), &address) != 1) {
        WriteLog(L"[BLE Socket] Listen Address is not an IPv4 address, listening on loopback only");
        return htonl(INADDR_LOOPBACK);
    }
    // s_addr is already in network byte order, matching htonl(INADDR_LOOPBACK) above and what Open
    // writes into sin_addr.
    return address.s_addr;
}

// eventfd may fail and leave m_acceptEvent at -1; every later use checks for a negative value
// first.
SocketConnect::SocketConnect(int pollMicroseconds)
    : m_pollMicroseconds(pollMicroseconds),
      m_acceptEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_listenAddress(htonl(INADDR_LOOPBACK)),
      m_peerUid(LoopbackPeerUid)
{
    InitWinsockOnce();
}

SocketConnect::~SocketConnect()
{
    Close();
    SocketIo::CloseSocket(m_acceptEvent);
}

bool SocketConnect::Open(int port)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Only the listener is replaced; a client accepted earlier stays connected.
    SocketIo::CloseSocket(m_listener);
    m_listening = false;
    // Port 0 passes the check, and the kernel then picks a free port, which ListenerAddress
    // reports.
    if (port < 0 || port > 65535) {
        return false;
    }
    // Non-blocking, so an Accept after a client gave up returns instead of waiting.
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listener < 0) {
        return false;
    }
    // A port left in TIME_WAIT by the last session may be taken again at once; a port
    // another program listens on still refuses the bind.
    const int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = m_listenAddress;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 1) != 0) {
        SocketIo::CloseSocket(m_listener);
        return false;
    }
    if (!IsLoopbackAddress(m_listenAddress)) {
        // The user opened the bridge beyond this machine; clients from there cannot be told
        // apart by user.
        sockaddr_in bound = address;
        socklen_t boundSize = sizeof bound;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&bound), &boundSize);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &bound.sin_addr, text, sizeof text);
        const std::string where = std::string(text) + ":" + std::to_string(ntohs(bound.sin_port));
        WriteLog(L"TCP bridge listens on " + std::wstring(where.begin(), where.end()) +
                 L", not on loopback: clients are accepted from any user and host");
    }
    // A wake left over from an earlier Close must not end the next wait.
    uint64_t drained = 0;
    // The eventfd is non-blocking and not a semaphore, so the first read resets its counter to
    // zero and the next fails with EAGAIN, ending the loop.
    while (m_acceptEvent >= 0 && ::read(m_acceptEvent, &drained, sizeof drained) > 0) {
    }
    m_listening = true;
    return true;
}

bool SocketConnect::Accept()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_listening) {
        return false;
    }
    // The client stays blocking, so Send waits while it is full; the worker's own sends
    // and every receive ask not to wait.
    sockaddr_in peer{};
    socklen_t peerSize = sizeof peer;
    // The listener is non-blocking, so this returns -1 with EAGAIN when the knocking client has
    // already gone.
    int client = ::accept4(m_listener, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_CLOEXEC);
    if (client < 0) {
        return false;
    }
    // Only a loopback listen address is checked; any other address accepts every client.
    if (IsLoopbackAddress(m_listenAddress) && !IsOwnUser(client, peer)) {
        SocketIo::CloseSocket(client);
        return false;
    }
    // The old client is dropped only after the new one passed the check, so a refused connection
    // leaves the current client in place.
    SocketIo::CloseSocket(m_client);
    m_client = client;
    return true;
}

bool SocketConnect::IsOwnUser(int client, const sockaddr_in& peer) const
{
    sockaddr_in local{};
    socklen_t localSize = sizeof local;
    std::optional<uid_t> uid;
    // uid stays empty when getsockname fails or no lookup is set, and such a client is refused.
    if (::getsockname(client, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 && m_peerUid) {
        uid = m_peerUid(local, peer);
    }
    // The peer's uid is compared with the effective uid, not the real one.
    if (uid && *uid == ::geteuid()) {
        return true;
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    const std::string from = std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
    const std::string who = uid ? "user " + std::to_string(*uid) : std::string("an unknown user");
    const std::string line = "TCP bridge refused a client from " + from + " of " + who +
                             ": only this program's own user may connect";
    WriteLog(std::wstring(line.begin(), line.end()));
    return false;
}

void SocketConnect::SetPeerUidLookup(PeerUidLookup lookup)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_peerUid = std::move(lookup);
}

bool SocketConnect::HasClient() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_client >= 0;
}

int SocketConnect::ClientSocket() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_client;
}

void SocketConnect::Close()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    CloseLocked();
}

// Requires m_mutex to be held.
void SocketConnect::CloseLocked()
{
    SocketIo::CloseSocket(m_client);
    // The wake is written only while listening, because only then can a thread be waiting in
    // WaitForClient.
    if (m_listening) {
        const uint64_t one = 1;
        if (m_acceptEvent >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(m_acceptEvent, &one, sizeof one);
        }
    }
    // Also a listener whose bind failed: nothing of a failed Open stays open.
    SocketIo::CloseSocket(m_listener);
    m_listening = false;
}

bool SocketConnect::Send(const uint8_t* data, int length)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // A zero length is refused rather than sent as an empty write.
    if (!data || length <= 0 || m_client < 0) {
        return false;
    }
    // A failed SendAll leaves the client open, unlike a failed SendAvailable.
    return SocketIo::SendAll(m_client, data, length);
}

int SocketConnect::SendAvailable(const uint8_t* data, int length)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_client < 0) {
        return -1;
    }
    const int sent = SocketIo::SendAvailable(m_client, data, length);
    if (sent < 0) {
        // A failure of the socket itself closes the client and the listener; 0 for a full buffer
        // does not.
        CloseLocked();
    }
    return sent;
}

bool SocketConnect::Receive(uint8_t* buffer, int* length, int polls)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!buffer || !length || *length <= 0 || m_client < 0) {
        return false;
    }
    int error = 0;
    switch (SocketIo::ReceivePolled(m_client, buffer, *length, polls, m_pollMicroseconds, error)) {
    case SocketIo::Received::Data:
    case SocketIo::Received::Nothing:
        // ReceivePolled has set *length, to 0 for Nothing, so the caller can tell an empty poll
        // from data.
        return true;
    case SocketIo::Received::PeerClosed:
        CloseLocked();
        return false;
    case SocketIo::Received::Error:
        // Errors other than a reset keep the client for the next call.
        if (error == ECONNRESET) {
            CloseLocked();
        }
        return false;
    case SocketIo::Received::Interrupted:
        return false;
    }
    return false;
}

std::optional<sockaddr_in> SocketConnect::ListenerAddress() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_listening) {
        return std::nullopt;
    }
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return std::nullopt;
    }
    return address;
}

SocketConnect::WaitResult SocketConnect::WaitForClient(int timeoutMs)
{
    int listener;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The listener is read under the lock, but the poll runs without it so Close can proceed.
        // When not listening it is -1, which poll ignores, so only a wake or the timeout ends the
        // wait.
        listener = m_listening ? m_listener : -1;
    }
    pollfd entries[2] = {{m_acceptEvent, POLLIN, 0}, {listener, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(entries, 2, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || m_acceptEvent < 0) {
            return WaitResult::Failed;
        }
        if (ready == 0) {
            return WaitResult::TimedOut;
        }
        // A wake outranks a knocking client: the owner is going.
        if (entries[0].revents != 0) {
            return WaitResult::Woken;
        }
        // An error or hang-up on the listener without POLLIN falls through to Failed.
        if (entries[1].revents & POLLIN) {
            return WaitResult::Incoming;
        }
        return WaitResult::Failed;
    }
}

void SocketConnect::WakeAcceptWait()
{
    const uint64_t one = 1;
    // Writes add to the counter, so several wakes before a drain leave the eventfd readable just
    // once.
    if (m_acceptEvent >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(m_acceptEvent, &one, sizeof one);
    }
}
