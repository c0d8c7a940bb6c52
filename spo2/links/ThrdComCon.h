// A connection over a serial port with one worker thread that opens the port, sends what the
// user-interface thread queued and hands what it reads to the receiver.
#pragma once

#include "spo2/links/ComConnection.h"
#include "spo2/links/Connection.h"
#include "spo2/links/LinkEvent.h"
#include "spo2/links/Receiver.h"
#include "spo2/device/ByteRing.h"

#include <atomic>
#include <memory>
#include <thread>

// The worker waits in one poll on its quit event, its write event and the port, lowest first:
// a quit ends it, a queued write outranks received bytes (which wait in the port's input
// queue until the send ring is empty). Status to the receiver: 0 once the port is open, -2
// when it cannot be opened (or the worker cannot be started), -1 when the port is gone (the
// port is then closed). A stop by the owner reports nothing.
class ThrdComCon : public MyConnection::Connection, protected ComConnection {
public:
    static constexpr int WakeMs = 20;       // the longest wait of one pass
    static constexpr int SendPerWake = 128; // bytes sent per pass while more are queued
    static constexpr int ReadChunk = 1024;  // bytes read per call while the port has more

    // Opens port `port` (8N1 at `baud`) on the worker; returns at once.
    ThrdComCon(int port, int baud, std::shared_ptr<Receiver> receiver, int sendCapacity);
    // Stops the worker, which sends what is still queued and closes the port, and waits for it.
    ~ThrdComCon() override;

    // Callers queue through the connection; the port's own write is the worker's.
    using MyConnection::Connection::Write;
    // What a caller may ask of the port directly.
    using ComConnection::BytesQueued;
    using ComConnection::SetTrace;
    using ComConnection::SetWriteTimeout;
    using ComConnection::WriteTimeoutMs;

    bool isConnected() override;
    int queuedBytes() override;
    // What the port has queued now, at most length bytes; blocking is ignored.
    int read(uint8_t* buffer, int length, bool blocking) override;
    // Queues what fits and wakes the worker; 0 while no worker runs (it could not start, or it
    // has ended). With waitSent, returns once the ring is empty, the port has closed, or no
    // byte has left the ring for one write time-out.
    int write(const uint8_t* data, int length, bool waitSent) override;

private:
    void Run();
    // Reads chunks while they come back full and hands them on; false when nothing came.
    bool Deliver(Receiver& receiver);

    int m_port;
    int m_baud;
    std::shared_ptr<Receiver> m_receiver;
    LinkEvent m_quit;
    LinkEvent m_write;
    LockedByteRing m_sendRing;
    std::atomic<bool> m_running{false};
    std::thread m_worker;
};
