// Loopback TCP sockets for link tests: a listener standing in for a device's RFCOMM server
// or the bridge's client side, and a socket factory that hands the Bluetooth transport
// TCP sockets aimed at such a listener, so its connect, send and receive run unchanged.
#pragma once

#include "spo2/links/BthConnect.h"

#include <cstdint>
#include <mutex>
#include <vector>

// A descriptor closed when it goes out of scope.
class ScopedFd {
public:
    explicit ScopedFd(int fd = -1) : m_fd(fd) {}
    ~ScopedFd() { Reset(); }
    ScopedFd(ScopedFd&& other) noexcept : m_fd(other.Release()) {}
    ScopedFd& operator=(ScopedFd&& other) noexcept
    {
        Reset(other.Release());
        return *this;
    }
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd = -1);

private:
    int m_fd;
};

// Listens on 127.0.0.1 at a port the system chooses.
class LoopbackListener {
public:
    // receiveBuffer > 0 sets the accepted sockets' receive buffer, so a test can fill it.
    explicit LoopbackListener(int backlog = 1, int receiveBuffer = 0);
    int Port() const { return m_port; }
    // The next client, or an invalid descriptor after timeoutMs.
    ScopedFd Accept(int timeoutMs = 5000);

private:
    ScopedFd m_fd;
    int m_port = 0;
};

// A client connected to 127.0.0.1:port; invalid when the connect failed.
ScopedFd ConnectLoopback(int port);

// Makes the peer's close a reset instead of an orderly close, then closes.
void ResetAndClose(ScopedFd& fd);

// All bytes, waiting as long as needed; false when the socket failed.
bool SendAllBytes(int fd, const std::vector<uint8_t>& bytes);
// Reads until count bytes arrived or timeoutMs passed.
std::vector<uint8_t> ReceiveFor(int fd, size_t count, int timeoutMs = 5000);

// Sockets for the Bluetooth transport that connect to a loopback port instead.
class LoopbackRfcommFactory : public RfcommSocketFactory {
public:
    explicit LoopbackRfcommFactory(int port) : m_port(port) {}
    int CreateSocket() override;
    socklen_t PeerAddress(std::uint64_t address, int channel, sockaddr_storage& peer) override;

    // The last socket made (the connection's, once it connected) and the channel asked for.
    int LastSocket() const;
    int LastChannel() const;

private:
    int m_port;
    mutable std::mutex m_mutex;
    int m_lastSocket = -1;
    int m_lastChannel = 0;
};

// A factory for a machine without Bluetooth: every socket fails with EAFNOSUPPORT.
class NoBluetoothFactory : public RfcommSocketFactory {
public:
    int CreateSocket() override;
    socklen_t PeerAddress(std::uint64_t address, int channel, sockaddr_storage& peer) override;
};
