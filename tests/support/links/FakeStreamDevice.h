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

    // Waits (up to timeoutMs) until the device has answered or ignored `starts` 0xF6 bytes and
    // its last answer has reached the port, of which `alreadyRead` bytes have been taken: a
    // probe's wait then cannot end before a slow test machine has let the answer through.
    bool WaitAnswered(int starts, int alreadyRead, int timeoutMs = 5000) const;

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
    std::atomic<int> m_handled{0};
    std::atomic<int> m_lastReplyLength{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
