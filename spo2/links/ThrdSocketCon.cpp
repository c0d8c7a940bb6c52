#include "spo2/links/ThrdSocketCon.h"

#include "spo2/links/Receiver.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <system_error>

namespace {
// One receive poll of the transport, in microseconds.
constexpr int kPollMicroseconds = 10;
} // namespace

ThrdSocketCon::ThrdSocketCon(int port, int acceptWaitMs, std::shared_ptr<Receiver> receiver, int sendCapacity)
    : SocketConnect(kPollMicroseconds),
      m_port(port),
      m_acceptWaitMs(acceptWaitMs),
      m_receiver(std::move(receiver)),
      m_sendRing(sendCapacity)
{
    SetListenAddress(ListenAddressFromSettings());
    // A connection that cannot start says so once, or whoever waits for its outcome would
    // wait for ever.
    if (m_wakeups.IsValid()) {
        try {
            m_worker = std::thread(&ThrdSocketCon::Run, this);
            return;
        } catch (const std::system_error&) {
        }
    }
    if (m_receiver) {
        m_receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
    }
}

ThrdSocketCon::~ThrdSocketCon()
{
    if (m_worker.joinable()) {
        m_wakeups.Quit();
        WakeAcceptWait();
        m_worker.join();
    }
}

void ThrdSocketCon::Run()
{
    Close();
    // A port that cannot be had lets no client arrive: say so now rather than after the wait.
    if (!Open(m_port)) {
        m_receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
        return;
    }
    // A client that is refused leaves the rest of the wait to the one that is expected.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(m_acceptWaitMs, 0));
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (WaitForClient(static_cast<int>(std::max<int64_t>(left.count(), 0))) != WaitResult::Incoming ||
            m_wakeups.Quitting() || Accept() || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
    }
    // No client: the wait timed out, failed or was ended by the owner.
    if (!HasClient()) {
        m_receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
        return;
    }
    m_receiver->onStatus(LinkStatus::Up, LinkStatusText);
    PumpSocketLink(*this, m_sendRing, *m_receiver, m_wakeups);
}

bool ThrdSocketCon::isConnected()
{
    return HasClient();
}

int ThrdSocketCon::queuedBytes()
{
    return m_sendRing.Size();
}

int ThrdSocketCon::read(uint8_t* buffer, int length, bool blocking)
{
    return ReadDirect(*this, buffer, length, blocking);
}

int ThrdSocketCon::write(const uint8_t* data, int length, bool)
{
    return QueueForSending(m_sendRing, m_wakeups, m_worker.joinable(), data, length);
}
