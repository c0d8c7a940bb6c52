#include "spo2/links/ThrdComCon.h"

#include "common/base/Clock.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <pthread.h>
#include <system_error>
#include <vector>

ThrdComCon::ThrdComCon(int port, int baud, std::shared_ptr<Receiver> receiver, int sendCapacity)
    : m_port(port), m_baud(baud), m_receiver(std::move(receiver)), m_sendRing(sendCapacity)
{
    // A connection that cannot start says so once, or whoever waits for its outcome would wait
    // for ever.
    if (m_quit.IsValid() && m_write.IsValid()) {
        try {
            m_running = true;
            m_worker = std::thread([this] {
                Run();
                m_running = false;
            });
            return;
        } catch (const std::system_error&) {
            m_running = false;
        }
    }
    if (m_receiver) {
        m_receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
    }
}

ThrdComCon::~ThrdComCon()
{
    if (m_worker.joinable()) {
        m_quit.Set();
        m_worker.join();
    }
}

bool ThrdComCon::isConnected()
{
    return IsOpen();
}

int ThrdComCon::queuedBytes()
{
    return m_sendRing.Size();
}

int ThrdComCon::read(uint8_t* buffer, int length, bool)
{
    return ComConnection::Read(buffer, length);
}

int ThrdComCon::write(const uint8_t* data, int length, bool waitSent)
{
    if (!data || length <= 0 || !m_running) {
        return 0;
    }
    const int taken = m_sendRing.Write(data, length);
    m_write.Set();
    if (waitSent && taken > 0) {
        // A port that takes nothing (flow stopped, cable pulled without a hang-up) must not hold
        // the caller for ever: give up once the ring has not shrunk for one write time-out.
        int left = m_sendRing.Size();
        uint64_t since = Clock::TickMs();
        while (left > 0 && isConnected() && m_running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const int now = m_sendRing.Size();
            if (now < left) {
                left = now;
                since = Clock::TickMs();
            } else if (Clock::TickMs() - since >= static_cast<uint64_t>(WriteTimeoutMs())) {
                break;
            }
        }
    }
    return taken;
}

bool ThrdComCon::Deliver(Receiver& receiver)
{
    std::vector<uint8_t> chunk(ReadChunk);
    bool any = false;
    for (;;) {
        const int got = ComConnection::Read(chunk.data(), ReadChunk);
        if (got > 0) {
            receiver.onData(chunk.data(), static_cast<unsigned>(got));
            any = true;
        }
        if (got < ReadChunk) {
            return any;
        }
    }
}

void ThrdComCon::Run()
{
    ::pthread_setname_np(::pthread_self(), "com-worker");
    // Held for the worker's whole life, whatever the owner does with its own pointer.
    const std::shared_ptr<Receiver> receiver = m_receiver;
    if (!IsOpen() && !Open(m_port, m_baud, 8, 0, 0)) {
        receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
        return;
    }
    receiver->onStatus(LinkStatus::Up, LinkStatusText);

    auto send = [this](const uint8_t* bytes, int count) { return ComConnection::Write(bytes, count); };
    for (;;) {
        if (!IsOpen()) {
            return; // closed by its owner through the transport
        }
        pollfd waits[3] = {{m_quit.Fd(), POLLIN, 0}, {m_write.Fd(), POLLIN, 0}, {Descriptor(), POLLIN, 0}};
        const int ready = ::poll(waits, 3, WakeMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            continue;
        }
        if (ready > 0 && (waits[0].revents & POLLIN)) {
            Flush(m_sendRing, 0, 0, send);
            Close();
            return;
        }
        if (ready > 0 && (waits[1].revents & POLLIN)) {
            Flush(m_sendRing, SendPerWake, 0, send);
            // The event stays set while bytes are queued, so each pass sends the next piece.
            // Reset, then look again: bytes queued between the flush and the reset keep it set.
            if (m_sendRing.Size() == 0) {
                m_write.Reset();
                if (m_sendRing.Size() > 0) {
                    m_write.Set();
                }
            }
            if (!IsGone()) {
                continue;
            }
        }
        const short port = ready > 0 ? waits[2].revents : short{POLLERR};
        const bool received = (port & POLLIN) && Deliver(*receiver);
        if ((port & (POLLHUP | POLLERR | POLLNVAL)) || IsGone()) {
            // The device has gone: once, then the port is closed and the worker ends.
            receiver->onStatus(LinkStatus::Lost, LinkStatusText);
            Close();
            return;
        }
        if ((port & POLLIN) && !received) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}
