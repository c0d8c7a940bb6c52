// The program's real links with a trace around them: every open, every write (with the tick
// count it happened at) and every release of a connection by the session, in one ordered list.
#pragma once

#include "spo2/links/Connection.h"
#include "spo2/live/SessionLinks.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TracingSessionLinks : public SessionLinks {
public:
    struct Entry {
        enum Kind { Open, Write, Release } kind;
        int connection;              // index of the connection, in the order opened
        std::vector<uint8_t> bytes;  // Write
        uint64_t tick = 0;           // Clock::TickMs()
    };

    explicit TracingSessionLinks(SessionLinks& links = GetProgramSessionLinks()) : m_links(links) {}

    ConnectionPtr OpenCom(int port, int baud, ReceiverPtr receiver, int sendCapacity) override;
    ConnectionPtr OpenHid(const std::wstring& path, ReceiverPtr receiver, int sendCapacity) override;
    ConnectionPtr OpenBluetooth(const BluetoothAddress& address, ReceiverPtr receiver, int sendCapacity) override;
    ConnectionPtr OpenSocket(int tcpPort, int acceptWaitMs, ReceiverPtr receiver, int sendCapacity) override;
    void ShutDownIvtStack() override { m_links.ShutDownIvtStack(); }

    std::vector<Entry> Trace() const;
    // The writes to one connection, in order.
    std::vector<Entry> WritesTo(int connection) const;

    // Called by the connections it hands out.
    void Add(Entry entry);

private:
    ConnectionPtr Wrap(ConnectionPtr inner);

    SessionLinks& m_links;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_trace;
    int m_opened = 0;
};
