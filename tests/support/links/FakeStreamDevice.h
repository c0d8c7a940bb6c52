// An older oximeter on a pseudo-terminal's master end: after each 0xF6 it sends its scripted
// bytes (five-byte live frames), but only while the port runs at its own rate, which it reads
// from the terminal settings the program under test put on the slave end.
#pragma once

#include "tests/support/links/PtyPort.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class FakeStreamDevice {
public:
    using Bytes = std::vector<uint8_t>;

    FakeStreamDevice(int baud, Bytes reply);
    ~FakeStreamDevice();
    FakeStreamDevice(const FakeStreamDevice&) = delete;
    FakeStreamDevice& operator=(const FakeStreamDevice&) = delete;

    int Number() const { return m_port.Number(); }
    PtyPort& Port() { return m_port; }
    // The rate the port ran at when each 0xF6 arrived (0 for a rate without a number here).
    std::vector<int> StartRates() const;

    // Waits until the device has read everything sent to it and answered (up to timeoutMs):
    // a probe's wait can then not end before a slow test machine has let the device reply.
    bool WaitIdle(int timeoutMs = 5000) const;

    // Live frames, cut to `bytes` bytes.
    static Bytes Frames(int bytes);

private:
    void Loop();
    int CurrentBaud() const;

    PtyPort m_port;
    int m_baud;
    Bytes m_reply;
    mutable std::mutex m_mutex;
    std::vector<int> m_starts;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
