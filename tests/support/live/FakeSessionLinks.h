// Links for live-session tests that need no transport: every open is recorded with its
// arguments and returns a connection that records what is written to it and reports link
// states and received bytes to the session's receiver when the test says so.
#pragma once

#include "common/base/Clock.h"
#include "spo2/links/Connection.h"
#include "spo2/links/Receiver.h"
#include "spo2/live/SessionLinks.h"

#include <memory>
#include <string>
#include <vector>

class FakeConnection : public MyConnection::Connection {
public:
    explicit FakeConnection(std::shared_ptr<Receiver> receiver) : m_receiver(std::move(receiver)) {}

    bool isConnected() override { return true; }
    int queuedBytes() override { return 0; }
    int read(uint8_t*, int, bool) override { return 0; }
    int write(const uint8_t* data, int length, bool) override
    {
        m_writes.emplace_back(data, data + length);
        m_writeTicks.push_back(Clock::TickMs());
        return length;
    }

    // Every write, one entry per call.
    const std::vector<std::vector<uint8_t>>& Writes() const { return m_writes; }
    // The tick count (Clock::TickMs) of each write.
    const std::vector<uint64_t>& WriteTicks() const { return m_writeTicks; }
    // As the link's worker would: bytes read from the device, a state of the link.
    void Deliver(const std::vector<uint8_t>& bytes) { m_receiver->onData(bytes.data(), static_cast<unsigned>(bytes.size())); }
    void Report(int status) { m_receiver->onStatus(status, LinkStatusText); }

private:
    std::shared_ptr<Receiver> m_receiver;
    std::vector<std::vector<uint8_t>> m_writes;
    std::vector<uint64_t> m_writeTicks;
};

class FakeSessionLinks : public SessionLinks {
public:
    enum class Kind { Com, Hid, Bluetooth, Socket };
    struct Opened {
        Kind kind;
        int port = 0;             // COM number or TCP port
        int baud = 0;
        int acceptWaitMs = 0;
        std::wstring path;
        BluetoothAddress address{};
        int sendCapacity = 0;
        // The session still held the connection opened before this one.
        bool previousHeld = false;
    };

    ConnectionPtr OpenCom(int port, int baud, ReceiverPtr receiver, int sendCapacity) override;
    ConnectionPtr OpenHid(const std::wstring& path, ReceiverPtr receiver, int sendCapacity) override;
    ConnectionPtr OpenBluetooth(const BluetoothAddress& address, ReceiverPtr receiver, int sendCapacity) override;
    ConnectionPtr OpenSocket(int tcpPort, int acceptWaitMs, ReceiverPtr receiver, int sendCapacity) override;
    void ShutDownIvtStack() override { ++m_ivtShutdowns; }

    // Every open, in order.
    const std::vector<Opened>& Opens() const { return m_opens; }
    // The connections, in the order opened. They are kept here after the session let them
    // go, so what was written stays readable; tests hold no copies of their own, so that a
    // release by the session shows.
    FakeConnection& Connection(size_t index) { return *m_connections.at(index); }
    FakeConnection& Last() { return *m_connections.back(); }
    // The session no longer holds the connection opened last.
    bool LastReleased() const { return m_connections.empty() || m_connections.back().use_count() == 1; }
    // How often the session shut the first Bluetooth stack down.
    int IvtShutdowns() const { return m_ivtShutdowns; }

private:
    Opened& Record(Kind kind, const ReceiverPtr& receiver, int sendCapacity);

    std::vector<Opened> m_opens;
    std::vector<std::shared_ptr<FakeConnection>> m_connections;
    int m_ivtShutdowns = 0;
};

// What the session wrote to the device since the last Take; a newly opened connection starts
// afresh.
class FreshWrites {
public:
    std::vector<std::vector<uint8_t>> Take(FakeSessionLinks& links)
    {
        if (&links.Last() != m_of) {
            m_of = &links.Last();
            m_seen = 0;
        }
        const auto& writes = links.Last().Writes();
        std::vector<std::vector<uint8_t>> fresh(writes.begin() + static_cast<std::ptrdiff_t>(m_seen), writes.end());
        m_seen = writes.size();
        return fresh;
    }

private:
    const FakeConnection* m_of = nullptr;
    size_t m_seen = 0;
};
