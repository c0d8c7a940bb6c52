/*
 * Runs a HID connection on two threads that share one device. The writer opens the device first,
 * signals m_writerTried either way, then drains the locked send ring in output reports each time
 * m_write is set; on quit it sends everything still queued and closes the device. The reader waits
 * for that signal, opens the device itself if it is still closed, and hands each report to the
 * receiver until a read fails or m_quitting is set. m_quitting is the owner's stop flag, and
 * m_writerRunning decides whether write() accepts bytes.
 */
#include "spo2/links/ThrdHidCon.h"

#include "common/base/Clock.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <pthread.h>
#include <system_error>
#include <vector>

ThrdHidCon::ThrdHidCon(std::wstring path, std::shared_ptr<Receiver> receiver, int sendCapacity,
                       std::shared_ptr<HidBackend> backend)
    : HidConnection(std::move(backend)), m_path(std::move(path)), m_receiver(std::move(receiver)), m_sendRing(sendCapacity)
{
    // A connection that cannot start says so once, or whoever waits for its outcome would wait
    // for ever.
    bool started = false;
    // The reader waits on m_writerTried, so all three events must work before either thread
    // starts.
    if (m_quit.IsValid() && m_write.IsValid() && m_writerTried.IsValid()) {
        try {
            // Set before the writer starts, so it cannot overwrite the false the writer stores
            // when its open fails.
            m_writerRunning = true;
            m_writer = std::thread(&ThrdHidCon::RunWriter, this);
            m_reader = std::thread(&ThrdHidCon::RunReader, this);
            started = true;
        } catch (const std::system_error&) {
            // The reader could not be created: the writer, if it started, is stopped and joined,
            // and the device is closed in case the writer left it open.
            m_quitting = true;
            m_quit.Set();
            if (m_writer.joinable()) {
                m_writer.join();
            }
            CloseConnection();
        }
    }
    if (!started) {
        m_writerRunning = false;
        if (m_receiver) {
            m_receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
        }
    }
}

ThrdHidCon::~ThrdHidCon()
{
    // Set before the quit event, so a reader still waiting on m_writerTried, or in its read loop,
    // ends without reopening the device or reporting.
    m_quitting = true;
    if (m_writer.joinable()) {
        m_quit.Set();
        m_writer.join();
    }
    // The writer closed the device unless it never opened it; the reader may have.
    CloseConnection();
    // The reader sees m_quitting within one WakeMs read, or its read fails on the closed device;
    // either way it ends without a status.
    if (m_reader.joinable()) {
        m_reader.join();
    }
}

bool ThrdHidCon::isConnected()
{
    return IsOpen();
}

int ThrdHidCon::queuedBytes()
{
    return m_sendRing.Size();
}

int ThrdHidCon::read(uint8_t* buffer, int length, bool)
{
    if (!buffer || length <= 0) {
        return 0;
    }
    // Sized to one input report, and at least 1 byte so that data() is usable when the report
    // length is 0.
    std::vector<uint8_t> payload(static_cast<size_t>(std::max(InputReportLength(), 1)));
    const int got = HidConnection::Read(payload.data(), m_writeTimeoutMs);
    // A failed read (negative) or a timed-out read (0) yields 0. For a 65-byte report and a length
    // of 10, 10 bytes are copied and the rest of the report is dropped.
    const int copied = std::min(got, length);
    if (copied <= 0) {
        return 0;
    }
    std::memcpy(buffer, payload.data(), static_cast<size_t>(copied));
    return copied;
}

int ThrdHidCon::write(const uint8_t* data, int length, bool waitSent)
{
    // Refuses bytes before the writer has started and after it has stopped, since nothing would
    // send them.
    if (!data || length <= 0 || !m_writerRunning) {
        return 0;
    }
    const int taken = m_sendRing.Write(data, length);
    m_write.Set();
    if (waitSent && taken > 0) {
        int left = m_sendRing.Size();
        uint64_t since = Clock::TickMs();
        // The timer restarts each time the ring shrinks. With the default of 5000 ms, a ring stuck
        // at 172 bytes ends the wait 5 s after its last change. The return value is what was
        // queued, not what was sent.
        while (left > 0 && isConnected() && m_writerRunning) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const int now = m_sendRing.Size();
            if (now < left) {
                left = now;
                since = Clock::TickMs();
            } else if (Clock::TickMs() - since >= static_cast<uint64_t>(m_writeTimeoutMs.load())) {
                break;
            }
        }
    }
    return taken;
}

int ThrdHidCon::FlushReports(int maximum)
{
    // Each report carries one byte fewer than the output report length; for example, 65 gives
    // 64-byte pieces. A length of 0 or 1 sends nothing.
    const int piece = OutputReportLength() - 1;
    if (piece <= 0) {
        return 0;
    }
    return Flush(m_sendRing, maximum, piece, [this](const uint8_t* bytes, int count) { return HidConnection::Write(bytes, count); });
}

void ThrdHidCon::RunWriter()
{
    ::pthread_setname_np(::pthread_self(), "hid-writer");
    const std::shared_ptr<Receiver> receiver = m_receiver;
    // A device that is already open is used as it is.
    const bool opened = IsOpen() || InitConnection(m_path);
    // Set whether or not the open worked, so the reader never waits for ever; when the open
    // failed, the reader tries the open itself.
    m_writerTried.Set();
    if (!opened) {
        m_writerRunning = false;
        receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
        return;
    }
    receiver->onStatus(LinkStatus::Up, LinkStatusText);
    for (;;) {
        // 0 is the quit event and 1 the write event; any other result, such as a WakeMs timeout,
        // only starts the next pass.
        const int which = LinkEvent::WaitAny({&m_quit, &m_write}, WakeMs);
        if (which == 0) {
            if (IsOpen()) {
                FlushReports(0);
            }
            // Cleared before closing, so write() stops queuing bytes that nobody will send.
            m_writerRunning = false;
            CloseConnection();
            return;
        }
        if (which == 1) {
            // Reset first: a write queued during the flush sets it again for the next pass.
            m_write.Reset();
            // Ends when the ring is empty or a flush sends nothing. At 128 bytes per flush, 300
            // queued bytes go out as 128, 128 and 44.
            while (FlushReports(SendPerWake) > 0 && m_sendRing.Size() > 0) {
            }
        }
    }
}

void ThrdHidCon::RunReader()
{
    ::pthread_setname_np(::pthread_self(), "hid-reader");
    const std::shared_ptr<Receiver> receiver = m_receiver;
    // A stop before the writer got anywhere ends the reader silently.
    if (LinkEvent::WaitAny({&m_quit, &m_writerTried}, -1) != 1 || m_quitting) {
        return;
    }
    if (!IsOpen() && !InitConnection(m_path)) {
        receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
        return;
    }
    receiver->onStatus(LinkStatus::Up, LinkStatusText);
    std::vector<uint8_t> buffer(ReadBufferSize);
    while (!m_quitting) {
        // The WakeMs wait bounds how long the loop takes to notice m_quitting; a result of 0 is a
        // timeout.
        const int got = HidConnection::Read(buffer.data(), WakeMs);
        if (got > 0) {
            receiver->onData(buffer.data(), static_cast<unsigned>(got));
            // Never reopen once the owner is closing: that would leave the device open behind it.
            if (!IsOpen() && !m_quitting && !InitConnection(m_path)) {
                receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
                return;
            }
            continue;
        }
        if (got == 0) {
            continue;
        }
        // The read failed: the owner closed the device, or the device has gone.
        if (!m_quitting) {
            receiver->onStatus(LinkStatus::Lost, LinkStatusText);
            // Closing makes isConnected() false, which also ends any write() that is waiting with
            // waitSent.
            CloseConnection();
        }
        return;
    }
}
