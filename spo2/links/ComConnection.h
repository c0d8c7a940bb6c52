// A serial port (USB-serial adapter, Bluetooth serial port, BLE serial dongle) opened on the
// device node that the port table gives for its COM number, in raw mode with the caller's
// settings; the settings found at open are put back when it closes.
#pragma once

#include "common/base/Lock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <termios.h>

// The termios settings for a port: raw, no flow control, receiver on, modem lines ignored,
// reads returning at once. parity as the programs give it (0 none, 1 odd, 2 even), stop bits
// 0 one, 2 two; one and a half stop bits (1), other byte sizes than 5-8 and rates without a
// termios speed have no form here: false.
bool MakeSerialSettings(const termios& current, int baud, uint8_t byteSize, uint8_t parity, uint8_t stopBits,
                        termios& settings);

// Never blocks beyond its I/O: Read takes only what is queued, Write waits at most the write
// time-out. Read, Write, BytesQueued, Open and Close are serialised on the object's lock, so
// a read from another thread waits while a write completes.
class ComConnection {
public:
    static constexpr int DefaultWriteTimeoutMs = 5000;
    // USB-serial adapters settle after a change of settings.
    static constexpr int SettleMs = 60;

    // Called with every chunk that went out (sent) or came in, under the port's lock.
    using Trace = std::function<void(bool sent, const uint8_t* bytes, int count)>;

    ComConnection();
    ComConnection(int port, int baud, uint8_t byteSize, uint8_t parity, uint8_t stopBits);
    ~ComConnection();
    ComConnection(const ComConnection&) = delete;
    ComConnection& operator=(const ComConnection&) = delete;

    bool IsOpen() const { return m_fd.load() >= 0; }
    // Opens the node of that port number: non-blocking, not as controlling terminal, exclusive,
    // both queues emptied. An open port is closed first. False when the number has no node,
    // the node cannot be opened (missing, in use) or the settings cannot be applied.
    bool Open(int port, int baud, uint8_t byteSize, uint8_t parity, uint8_t stopBits);
    // Puts the settings found at open back and closes the descriptor (also for a device that
    // has gone). Nothing when closed.
    void Close();

    // Writes until everything has gone or the write time-out passes; the count written.
    int Write(const uint8_t* data, int length);
    // Reads at most what is queued at the port now (never waits); the count read.
    int Read(uint8_t* buffer, int length);
    // Bytes in the port's input queue.
    int BytesQueued();

    // True once an I/O error said the device is gone (unplugged, hung up).
    bool IsGone() const { return m_gone.load(); }
    // The open descriptor, for a worker that waits on it; -1 when closed.
    int Descriptor() const { return m_fd.load(); }

    void SetWriteTimeout(int milliseconds) { m_writeTimeoutMs = milliseconds; }
    int WriteTimeoutMs() const { return m_writeTimeoutMs.load(); }
    void SetTrace(Trace trace);

private:
    void NoteError(int error);

    CSLock m_lock;
    std::atomic<int> m_fd{-1};
    termios m_saved{};
    std::atomic<bool> m_gone{false};
    std::atomic<int> m_writeTimeoutMs{DefaultWriteTimeoutMs};
    Trace m_trace;
};

// The errors that say a port's device has gone.
bool IsPortGoneError(int error);
