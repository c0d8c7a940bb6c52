// The BLE socket bridge's connection: a TCP server on a local port whose one worker waits
// for the bridge to connect, then moves bytes both ways between the client, the send ring
// and the receiver.
#pragma once

#include "spo2/links/Connection.h"
#include "spo2/links/SocketConnect.h"
#include "spo2/links/SocketWorker.h"
#include "spo2/device/ByteRing.h"

#include <memory>
#include <thread>

class Receiver;

class ThrdSocketCon : public MyConnection::Connection, public SocketConnect, private SocketLink {
public:
    // Listens on the port at the address SpO2.ini names (loopback by default) and waits
    // acceptWaitMs for the client; on loopback, clients of other users are refused and the
    // wait goes on.
    ThrdSocketCon(int port, int acceptWaitMs, std::shared_ptr<Receiver> receiver, int sendCapacity);
    // Stops the worker (a wait for the client ends at once, reporting OpenFailed) and waits
    // for it.
    ~ThrdSocketCon() override;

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

    int LinkSocket() override { return ClientSocket(); }
    bool LinkOpen() override { return HasClient(); }
    int LinkSendAvailable(const uint8_t* data, int length) override { return SendAvailable(data, length); }
    bool LinkReceive(uint8_t* buffer, int* length, int polls) override { return Receive(buffer, length, polls); }

    int m_port;
    int m_acceptWaitMs;
    std::shared_ptr<Receiver> m_receiver;
    LockedByteRing m_sendRing;
    WorkerWakeups m_wakeups;
    std::thread m_worker; // last: started when everything else exists
};
