/*
 * Wraps each connection that the real links open in a tracing connection, so that one shared list
 * records the open, every write with its bytes and the tick it started at, and the release once
 * the session lets go. Wrap gives connections indexes in the order they were opened, and every
 * entry a connection adds carries that index. Add appends under a mutex, so entries from several
 * threads land in one order. Trace hands out a copy of the list, and WritesTo filters that copy.
 */
#include "tests/support/live/TracingSessionLinks.h"

#include "common/base/Clock.h"

namespace {

class TracingConnection : public MyConnection::Connection {
public:
    TracingConnection(SessionLinks::ConnectionPtr inner, TracingSessionLinks& trace, int index)
        : m_inner(std::move(inner)), m_trace(trace), m_index(index)
    {
    }
    // This runs when the last shared owner of the wrapper drops it. Because of that, the release
    // tick always comes after the inner connection has finished shutting down.
    ~TracingConnection() override
    {
        // The inner connection stops and joins its workers here, before the release is noted.
        m_inner.reset();
        m_trace.Add({TracingSessionLinks::Entry::Release, m_index, {}, Clock::TickMs()});
    }

    bool isConnected() override { return m_inner->IsConnected(); }
    int queuedBytes() override { return m_inner->Sending(); }
    int read(uint8_t* buffer, int length, bool blocking) override { return m_inner->read(buffer, length, blocking); }
    // The bytes are recorded before the inner write is called, so a write shows up in the trace
    // even if it fails or blocks, and its tick is the moment the call began.
    int write(const uint8_t* data, int length, bool waitSent) override
    {
        m_trace.Add({TracingSessionLinks::Entry::Write, m_index, std::vector<uint8_t>(data, data + length), Clock::TickMs()});
        return m_inner->Write(data, length, waitSent);
    }

private:
    SessionLinks::ConnectionPtr m_inner;
    TracingSessionLinks& m_trace;
    int m_index;
};

} // namespace

void TracingSessionLinks::Add(Entry entry)
{
    std::lock_guard lock(m_mutex);
    m_trace.push_back(std::move(entry));
}

SessionLinks::ConnectionPtr TracingSessionLinks::Wrap(ConnectionPtr inner)
{
    // The index is taken before the Open entry is added, so the Open entry, the writes and the
    // release of one connection all share it: the first connection opened is 0, the next is 1.
    const int index = m_opened++;
    Add({Entry::Open, index, {}, Clock::TickMs()});
    return std::make_shared<TracingConnection>(std::move(inner), *this, index);
}

// Each Open method passes its arguments through to the wrapped links unchanged and only wraps what
// comes back.
SessionLinks::ConnectionPtr TracingSessionLinks::OpenCom(int port, int baud, ReceiverPtr receiver, int sendCapacity)
{
    return Wrap(m_links.OpenCom(port, baud, std::move(receiver), sendCapacity));
}

SessionLinks::ConnectionPtr TracingSessionLinks::OpenHid(const std::wstring& path, ReceiverPtr receiver, int sendCapacity)
{
    return Wrap(m_links.OpenHid(path, std::move(receiver), sendCapacity));
}

SessionLinks::ConnectionPtr TracingSessionLinks::OpenBluetooth(const BluetoothAddress& address, ReceiverPtr receiver,
                                                               int sendCapacity)
{
    return Wrap(m_links.OpenBluetooth(address, std::move(receiver), sendCapacity));
}

SessionLinks::ConnectionPtr TracingSessionLinks::OpenSocket(int tcpPort, int acceptWaitMs, ReceiverPtr receiver,
                                                            int sendCapacity)
{
    return Wrap(m_links.OpenSocket(tcpPort, acceptWaitMs, std::move(receiver), sendCapacity));
}

// Returning a copy taken under the lock lets a test read the trace while live connections keep
// adding to it.
std::vector<TracingSessionLinks::Entry> TracingSessionLinks::Trace() const
{
    std::lock_guard lock(m_mutex);
    return m_trace;
}

// This filters a snapshot from Trace, so writes added after that call are not included.
std::vector<TracingSessionLinks::Entry> TracingSessionLinks::WritesTo(int connection) const
{
    std::vector<Entry> writes;
    for (const Entry& entry : Trace()) {
        if (entry.kind == Entry::Write && entry.connection == connection) {
            writes.push_back(entry);
        }
    }
    return writes;
}
