// A connection over a USB HID device with two threads: a writer that sends what the
// user-interface thread queued, and a reader that hands received reports to the receiver.
#pragma once

#include "spo2/links/Connection.h"
#include "spo2/links/HidConnection.h"
#include "spo2/links/LinkEvent.h"
#include "spo2/links/Receiver.h"
#include "spo2/device/ByteRing.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

// Both threads open the device, the writer first (the reader then finds it open, or tries
// itself when the writer could not), and each reports 0 once it is open or -2 when it cannot
// open it. A read that fails while the owner is
// not closing means the device has gone: -1 once, and the device is closed. The reader's reads
// time out, so it notices a stop; the owner's stop reports nothing.
class ThrdHidCon : public MyConnection::Connection, protected HidConnection {
public:
    static constexpr int WakeMs = 20;        // the writer's longest wait; the reader's read wait
    static constexpr int SendPerWake = 128;  // bytes per flush while more are queued
    static constexpr int ReadBufferSize = 1024;
    // With waitSent, a write gives up once nothing has left the ring for this long.
    static constexpr int DefaultWriteTimeoutMs = 5000;

    // Opens the device at `path` on the threads; returns at once.
    ThrdHidCon(std::wstring path, std::shared_ptr<Receiver> receiver, int sendCapacity,
               std::shared_ptr<HidBackend> backend = SystemHidBackend());
    // Stops the writer (which sends what is queued and closes the device), closes the device
    // should the reader still hold it, and waits for both threads.
    ~ThrdHidCon() override;

    using MyConnection::Connection::Write;
    using HidConnection::InputReportLength;
    using HidConnection::OutputReportLength;

    bool isConnected() override;
    int queuedBytes() override;
    // One report's payload, at most length bytes of it, waiting up to the write time-out;
    // blocking is ignored.
    int read(uint8_t* buffer, int length, bool blocking) override;
    // Queues what fits and wakes the writer; 0 while no writer runs. With waitSent, returns
    // once the ring is empty, the device has closed, or nothing has left the ring for one
    // write time-out.
    int write(const uint8_t* data, int length, bool waitSent) override;

    void SetWriteTimeout(int milliseconds) { m_writeTimeoutMs = milliseconds; }

private:
    void RunWriter();
    void RunReader();
    // Sends up to `maximum` bytes (0: all) in output reports.
    int FlushReports(int maximum);

    std::wstring m_path;
    std::shared_ptr<Receiver> m_receiver;
    LinkEvent m_quit;
    LinkEvent m_write;
    LinkEvent m_writerTried; // the writer's open attempt is over
    std::atomic<bool> m_quitting{false};
    std::atomic<bool> m_writerRunning{false};
    std::atomic<int> m_writeTimeoutMs{DefaultWriteTimeoutMs};
    LockedByteRing m_sendRing;
    std::thread m_writer;
    std::thread m_reader;
};
