// What the Bluetooth and TCP connections' workers share once their socket is up: one wait
// in poll on the socket and on two eventfds (bytes queued, quit), sends of at most 1024
// bytes a pass that take out of the send ring only what the socket accepted, receives of
// up to 1024 bytes handed to the receiver, and the final flush when the owner stops it.
#pragma once

#include "common/base/Lock.h"
#include "spo2/links/LinkEvent.h"

#include <cstdint>

class LockedByteRing;
class Receiver;

// The socket side a worker drives.
class SocketLink {
public:
    virtual int LinkSocket() = 0;                                // -1 when closed
    virtual bool LinkOpen() = 0;
    virtual int LinkSendAvailable(const uint8_t* data, int length) = 0; // count, 0 full, -1 failed
    virtual bool LinkReceive(uint8_t* buffer, int* length, int polls) = 0; // polls of 10 µs, then one receive

protected:
    ~SocketLink() = default;
};

// The two wake-ups of a worker: bytes were queued, or its owner wants it to end. The quit
// flag itself is the locked value; the quit eventfd only ends a wait at once.
class WorkerWakeups {
public:
    // False when an event could not be created.
    bool IsValid() const { return m_wake.IsValid() && m_quitEvent.IsValid(); }

    void BytesQueued() { m_wake.Set(); }
    void Quit()
    {
        m_quit.Set(1);
        m_quitEvent.Set();
    }
    bool Quitting() { return m_quit.Get() != 0; }

    int WakeFd() const { return m_wake.Fd(); }
    int QuitFd() const { return m_quitEvent.Fd(); }
    void DrainWake() { m_wake.Reset(); }

private:
    LinkEvent m_wake;
    LinkEvent m_quitEvent;
    CSLockValue m_quit{0};
};

// Bytes per pass each way.
inline constexpr int kSocketPassBytes = 1024;

// The connections' direct read: one receive of up to length bytes after one short poll;
// blocking repeats it (with 10 ms of polls each time) until bytes come or the link fails.
// The count, or 0 when the receive failed.
int ReadDirect(SocketLink& link, uint8_t* buffer, int length, bool blocking);

// The connections' write: queues what fits in the send ring and wakes the worker; 0 without
// data or without a worker.
int QueueForSending(LockedByteRing& sendRing, WorkerWakeups& wakeups, bool workerRunning, const uint8_t* data,
                    int length);

// Runs a link that is up until its owner quits (then sends what is left, for at most
// finalFlushMs) or the link is lost (then reports LinkStatus::Lost once).
void PumpSocketLink(SocketLink& link, LockedByteRing& sendRing, Receiver& receiver, WorkerWakeups& wakeups,
                    int finalFlushMs = 1000);
