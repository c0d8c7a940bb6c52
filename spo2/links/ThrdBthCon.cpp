#include "spo2/links/ThrdBthCon.h"

#include "spo2/links/Receiver.h"

#include <system_error>

namespace {
// One receive poll of the transport, in microseconds.
constexpr int kPollMicroseconds = 10;
} // namespace

ThrdBthCon::ThrdBthCon(const std::uint64_t* address, std::shared_ptr<Receiver> receiver, int sendCapacity,
                       std::shared_ptr<RfcommSocketFactory> factory)
    : BthConnect(kPollMicroseconds, std::move(factory)),
      m_deviceAddress(address ? *address : 0),
      m_receiver(std::move(receiver)),
      m_sendRing(sendCapacity)
{
    // A connection that cannot start says so once, or whoever waits for its outcome would
    // wait for ever.
    if (m_wakeups.IsValid()) {
        try {
            m_worker = std::thread(&ThrdBthCon::Run, this);
            return;
        } catch (const std::system_error&) {
        }
    }
    if (m_receiver) {
        m_receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
    }
}

ThrdBthCon::~ThrdBthCon()
{
    if (m_worker.joinable()) {
        m_wakeups.Quit();
        m_worker.join();
    }
}

void ThrdBthCon::Run()
{
    // The quit eventfd also ends a connect that is still waiting for the device.
    if (!Connect(&m_deviceAddress, kConnectTimeoutMs, m_wakeups.QuitFd())) {
        m_receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
        return;
    }
    m_receiver->onStatus(LinkStatus::Up, LinkStatusText);
    PumpSocketLink(*this, m_sendRing, *m_receiver, m_wakeups);
}

bool ThrdBthCon::isConnected()
{
    return IsOpen();
}

int ThrdBthCon::queuedBytes()
{
    return m_sendRing.Size();
}

int ThrdBthCon::read(uint8_t* buffer, int length, bool blocking)
{
    return ReadDirect(*this, buffer, length, blocking);
}

int ThrdBthCon::write(const uint8_t* data, int length, bool)
{
    return QueueForSending(m_sendRing, m_wakeups, m_worker.joinable(), data, length);
}
