/*
 * Runs a fake streaming device on its own thread, started by the constructor and stopped by the
 * destructor, which sets m_stop and joins. The loop polls the pseudo-terminal master. Each read
 * that holds a StreamStart byte records the slave's current output rate in m_starts and, only when
 * that rate equals m_baud, writes the scripted reply. m_handled and m_lastReplyLength let
 * WaitAnswered, on a test thread, tell when a start has been dealt with and its reply is queued on
 * the slave side.
 */
#include "tests/support/links/FakeStreamDevice.h"

#include "spo2/device/OldPacketProtocol.h"
#include "tests/support/OldPacketBuilder.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

// m_thread is declared last in the class, so the thread starts only after the port, reply, mutex
// and counters it uses are constructed.
FakeStreamDevice::FakeStreamDevice(int baud, Bytes reply)
    : m_baud(baud), m_reply(std::move(reply)), m_thread([this] { Loop(); })
{
}

FakeStreamDevice::~FakeStreamDevice()
{
    // Loop checks m_stop on every turn and poll waits at most 2 ms, so the join does not hang on
    // an idle port.
    m_stop = true;
    m_thread.join();
}

std::vector<int> FakeStreamDevice::StartRates() const
{
    // Loop appends to m_starts on the device thread, so the copy is taken under the lock.
    std::lock_guard lock(m_mutex);
    return m_starts;
}

FakeStreamDevice::Bytes FakeStreamDevice::Frames(int bytes)
{
    Bytes stream;
    OldPackets::Live live;
    // Whole frames are appended until the length reaches or passes `bytes`, then the tail is cut:
    // with five-byte frames, bytes = 12 takes three frames (15 bytes) and keeps 12, leaving the
    // last frame partial.
    while (static_cast<int>(stream.size()) < bytes) {
        // The wave value steps by 7 and is kept in 0..127 by the mask, e.g. 126 + 7 = 133, and 133
        // & 0x7F = 5.
        live.wave = static_cast<uint8_t>((live.wave + 7) & 0x7F);
        OldPackets::Append(stream, OldPackets::StreamLive(live));
    }
    stream.resize(static_cast<size_t>(bytes));
    return stream;
}

bool FakeStreamDevice::WaitAnswered(int starts, int alreadyRead, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // If the ioctl fails, queued stays 0.
        int queued = 0;
        ::ioctl(m_port.SlaveFd(), FIONREAD, &queued);
        // Done once at least `starts` starts were handled and the bytes already read plus those
        // still queued cover the last reply, capped at 99. An ignored start sets the length to 0,
        // so then only the count matters.
        if (m_handled.load() >= starts && alreadyRead + queued >= std::min(m_lastReplyLength.load(), 99)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        ::usleep(500);
    }
}

int FakeStreamDevice::CurrentBaud() const
{
    termios settings{};
    // 0 when the slave's settings cannot be read; Loop records that 0, and the reply is sent only
    // if m_baud is also 0.
    if (::tcgetattr(m_port.SlaveFd(), &settings) != 0) {
        return 0;
    }
    // Only the output speed is read; any rate not listed gives 0.
    switch (::cfgetospeed(&settings)) {
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B115200:
        return 115200;
    default:
        return 0;
    }
}

void FakeStreamDevice::Loop()
{
    uint8_t buffer[256];
    while (!m_stop) {
        pollfd descriptor{m_port.MasterFd(), POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, 2);
        // Covers timeout, error, or an event other than input. When ready > 0 (for instance
        // POLLHUP with no slave open) poll would return at once, so the sleep keeps the loop from
        // spinning.
        if (ready <= 0 || !(descriptor.revents & POLLIN)) {
            if (ready > 0) {
                ::usleep(2000);
            }
            continue;
        }
        const ssize_t got = ::read(m_port.MasterFd(), buffer, sizeof buffer);
        // A read without a start byte is dropped whole, and a read holding several start bytes
        // counts as one start.
        if (got <= 0 || std::find(buffer, buffer + got, StreamStart) == buffer + got) {
            continue;
        }
        const int baud = CurrentBaud();
        {
            std::lock_guard lock(m_mutex);
            m_starts.push_back(baud);
        }
        size_t written = 0;
        // Set before writing, and 0 when the rate differs, since then nothing will be sent.
        m_lastReplyLength = baud == m_baud ? static_cast<int>(m_reply.size()) : 0;
        // Repeats over short writes; a failed write abandons the rest of the reply, and m_stop
        // cuts it short on destruction.
        while (baud == m_baud && written < m_reply.size() && !m_stop) {
            const ssize_t put = ::write(m_port.MasterFd(), m_reply.data() + written, m_reply.size() - written);
            if (put <= 0) {
                break;
            }
            written += static_cast<size_t>(put);
        }
        // Incremented only after the reply is written, so once WaitAnswered sees the count,
        // m_lastReplyLength belongs to that start.
        ++m_handled;
    }
}
