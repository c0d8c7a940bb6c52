// The Bluetooth transport: an RFCOMM stream socket to a device on channel 1, connected
// with a time-out, and the device search that finds, pairs and gives serial ports to
// devices by name and major device class.
#pragma once

#include "platform/BluetoothBackEnd.h"

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Makes the sockets a BthConnect connects. The BlueZ factory makes RFCOMM sockets; tests
// hand in one that makes local sockets, so the same connect, send and receive code runs
// without a radio.
class RfcommSocketFactory {
public:
    virtual ~RfcommSocketFactory() = default;
    // A new unconnected stream socket; -1 with errno set when none can be made (ENODEV,
    // EAFNOSUPPORT or EPROTONOSUPPORT: this machine has no Bluetooth).
    virtual int CreateSocket() = 0;
    // The peer address of the device's channel; its size.
    virtual socklen_t PeerAddress(std::uint64_t address, int channel, sockaddr_storage& peer) = 0;
};

// RFCOMM over BlueZ; a machine without an adapter gets no socket (ENODEV).
std::shared_ptr<RfcommSocketFactory> BlueZSocketFactory();

// The process-wide Bluetooth back-end over BlueZ, logging to the daily log.
BluetoothBackEnd& GetBluetoothBackEnd();

// Writes "no Bluetooth" to the log, once per process (again after a reset, which tests use
// to start afresh).
void LogNoBluetooth();
void ResetNoBluetoothNotice();

class BthConnect {
public:
    static constexpr int kChannel = 1;

    // pollMicroseconds: how long one receive poll waits. A null factory means BlueZ.
    explicit BthConnect(int pollMicroseconds, std::shared_ptr<RfcommSocketFactory> factory = nullptr);
    virtual ~BthConnect();
    BthConnect(const BthConnect&) = delete;
    BthConnect& operator=(const BthConnect&) = delete;

    // Connects to the device on channel 1. timeoutMs 0 or less: a plain blocking connect;
    // otherwise the attempt gives up after timeoutMs, or as soon as stopFd (when given)
    // becomes readable. The socket is blocking afterwards.
    bool Connect(const std::uint64_t* address, int timeoutMs, int stopFd = -1);
    void Close();
    bool IsOpen() const;

    // Sends every byte; false when there is no socket or a send fails.
    bool Send(const uint8_t* data, int length);
    // Polls up to `polls` times for bytes, then reads up to *length. True with *length 0
    // when nothing came. False on failure: the peer's close and every error but an
    // interrupted call also close the socket.
    bool Receive(uint8_t* buffer, int* length, int polls);

    std::uint64_t Address() const { return m_address; }

    // Finds devices (an inquiry of 3 × 1.28 s plus the remembered ones) whose name equals
    // `name` exactly (empty: any) and whose major class equals majorClass (-1: any); pairs
    // those not yet paired with the passkey when authenticate is set (leaving out those
    // that refuse); gives every listed device a serial port unless it has one. Appends
    // the addresses; true when the list is not empty.
    static bool SearchDevice(const std::wstring& name, std::vector<std::uint64_t>& addresses, bool authenticate,
                             const std::wstring& passkey, int majorClass);
    static bool SearchDevice(BluetoothBackEnd& backEnd, const std::wstring& name,
                             std::vector<std::uint64_t>& addresses, bool authenticate, const std::wstring& passkey,
                             int majorClass);

protected:
    // The socket for a worker's poll; -1 when closed.
    int Socket() const;
    // Sends what the socket takes now: a count, 0 when it is full, -1 on failure (the
    // socket is then closed).
    int SendAvailable(const uint8_t* data, int length);

private:
    void CloseLocked();

    mutable std::mutex m_mutex;
    int m_socket = -1;
    std::uint64_t m_address = 0;
    const int m_pollMicroseconds;
    std::shared_ptr<RfcommSocketFactory> m_factory;
};
