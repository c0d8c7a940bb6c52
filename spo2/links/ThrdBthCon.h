// A Bluetooth device connection: an RFCOMM link to a device address with one worker that
// connects, then moves bytes both ways between the link, the send ring and the receiver.
#pragma once

#include "spo2/links/BthConnect.h"
#include "spo2/links/Connection.h"
#include "spo2/links/SocketWorker.h"
#include "spo2/device/ByteRing.h"

#include <cstdint>
#include <memory>
#include <thread>

class Receiver;

class ThrdBthCon : public MyConnection::Connection, public BthConnect, private SocketLink {
public:
    // How long the worker waits for the device to answer the connect.
    static constexpr int kConnectTimeoutMs = 5000;

    // The address is copied. A null factory means BlueZ.
    ThrdBthCon(const std::uint64_t* address, std::shared_ptr<Receiver> receiver, int sendCapacity,
               std::shared_ptr<RfcommSocketFactory> factory = nullptr);
    // Stops the worker (a connect in progress gives up at once) and waits for it.
    ~ThrdBthCon() override;

    bool isConnected() override;
    int queuedBytes() override;
    // Straight from the socket on the caller's thread; bytes taken here never reach the
    // receiver.
    int read(uint8_t* buffer, int length, bool blocking) override;
    // Queues what fits and wakes the worker, which sends it on its next pass; waitSent has
    // no effect.
    int write(const uint8_t* data, int length, bool waitSent) override;

private:
    void Run();

    int LinkSocket() override { return Socket(); }
    bool LinkOpen() override { return IsOpen(); }
    int LinkSendAvailable(const uint8_t* data, int length) override { return SendAvailable(data, length); }
    bool LinkReceive(uint8_t* buffer, int* length, int polls) override { return Receive(buffer, length, polls); }

    std::uint64_t m_deviceAddress;
    std::shared_ptr<Receiver> m_receiver;
    LockedByteRing m_sendRing;
    WorkerWakeups m_wakeups;
    std::thread m_worker; // last: started when everything else exists
};
