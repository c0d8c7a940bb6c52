#include "tests/support/links/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

void ScopedFd::Reset(int fd)
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

LoopbackListener::LoopbackListener(int backlog, int receiveBuffer)
    : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    // Set before listen so accepted sockets inherit the buffer size; a value of 0 or less keeps
    // the system default. The setsockopt result is not checked.
    if (receiveBuffer > 0) {
        ::setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The zeroed port lets the system choose one, and getsockname reads back which. If bind,
    // listen or getsockname fails, m_port stays 0.
    if (::bind(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(m_fd.Get(), backlog) == 0 &&
        ::getsockname(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        m_port = ntohs(address.sin_port);
    }
}

ScopedFd LoopbackListener::Accept(int timeoutMs)
{
    pollfd entry{m_fd.Get(), POLLIN, 0};
    // A timeout and a poll error both give an invalid ScopedFd; a failing accept4 gives
    // ScopedFd(-1) as well.
    if (::poll(&entry, 1, timeoutMs) <= 0) {
        return ScopedFd();
    }
    return ScopedFd(::accept4(m_fd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
}

ScopedFd ConnectLoopback(int port)
{
    ScopedFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // The connect blocks. On failure, fd's destructor closes the socket. A failed socket() leaves
    // fd at -1, and connect then fails too.
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return ScopedFd();
    }
    return fd;
}

void ResetAndClose(ScopedFd& fd)
{
    // l_onoff 1 with l_linger 0 makes close discard unsent data and send a reset to the peer.
    const linger abort{1, 0};
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    fd.Reset();
}

bool SendAllBytes(int fd, const std::vector<uint8_t>& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // EINTR retries: n is -1, so nothing is added to sent.
        if (n < 0 && errno != EINTR) {
            return false;
        }
        sent += n > 0 ? static_cast<size_t>(n) : 0;
    }
    return true;
}

std::vector<uint8_t> ReceiveFor(int fd, size_t count, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<uint8_t> bytes;
    while (bytes.size() < count) {
        // The remaining time is recomputed on each turn, so the whole call never waits past
        // timeoutMs. A timeout, poll error, recv error or peer close ends it with whatever
        // arrived, possibly fewer than count bytes.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            break;
        }
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left)) <= 0) {
            break;
        }
        uint8_t chunk[4096];
        // Never asks for more than is still missing, so no byte past count is taken from the
        // socket.
        const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, count - bytes.size()), 0);
        if (n <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

int LoopbackRfcommFactory::CreateSocket()
{
    // A failed socket() is recorded and returned as -1, with errno as socket set it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lastSocket = fd;
    return fd;
}

socklen_t LoopbackRfcommFactory::PeerAddress(std::uint64_t, int channel, sockaddr_storage& peer)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lastChannel = channel;
    }
    peer = {};
    auto* address = reinterpret_cast<sockaddr_in*>(&peer);
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address->sin_port = htons(static_cast<uint16_t>(m_port));
    return sizeof(sockaddr_in);
}

int LoopbackRfcommFactory::LastSocket() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_lastSocket;
}

int LoopbackRfcommFactory::LastChannel() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_lastChannel;
}

int NoBluetoothFactory::CreateSocket()
{
    // errno is set before returning -1, so the caller sees the same failure socket() gives for an
    // unsupported address family.
    errno = EAFNOSUPPORT;
    return -1;
}

socklen_t NoBluetoothFactory::PeerAddress(std::uint64_t, int, sockaddr_storage& peer)
{
    peer = {};
    return sizeof(sockaddr_in);
}
