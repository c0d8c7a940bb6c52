// Session links for fuzz targets and benchmarks that drive a session core without a device:
// every connection opens at once and is held by the caller, which feeds its receiver itself.
#pragma once

#include "platform/TimerService.h"
#include "spo2/links/Connection.h"
#include "spo2/links/Receiver.h"
#include "spo2/live/SessionLinks.h"

#include <QCoreApplication>

#include <memory>
#include <string>
#include <utility>

// A connection that takes every write and answers nothing.
class LoopbackConnection : public MyConnection::Connection {
public:
    explicit LoopbackConnection(std::shared_ptr<Receiver> receiver) : receiver(std::move(receiver)) {}
    bool isConnected() override { return true; }
    int queuedBytes() override { return 0; }
    int read(uint8_t*, int, bool) override { return 0; }
    int write(const uint8_t*, int length, bool) override { return length; }
    std::shared_ptr<Receiver> receiver;
};

// Opens a ConnectionT (constructed from the receiver) for every link kind; the last one opened
// is kept for the caller.
template <class ConnectionT>
class HeldLinks : public SessionLinks {
public:
    ConnectionPtr OpenCom(int, int, ReceiverPtr receiver, int) override { return Make(receiver); }
    ConnectionPtr OpenHid(const std::wstring&, ReceiverPtr receiver, int) override { return Make(receiver); }
    ConnectionPtr OpenBluetooth(const BluetoothAddress&, ReceiverPtr receiver, int) override { return Make(receiver); }
    ConnectionPtr OpenSocket(int, int, ReceiverPtr receiver, int) override { return Make(receiver); }
    void ShutDownIvtStack() override {}
    std::shared_ptr<ConnectionT> last;

private:
    ConnectionPtr Make(const ReceiverPtr& receiver)
    {
        last = std::make_shared<ConnectionT>(receiver);
        return last;
    }
};

// Timers that are never due: the caller decides when anything times out.
class InertTimers : public TimerService {
    class Inert : public TimerSet {
    public:
        void Set(int, int, TimerAccuracy) override {}
        void Kill(int) override {}
        bool IsSet(int) const override { return false; }
        int PeriodOf(int) const override { return 0; }
    };

public:
    std::unique_ptr<TimerSet> CreateTimerSet(Handler) override { return std::make_unique<Inert>(); }
};

// The one application of a program that drives a session core without a device, with timers
// that are never due installed; made on first use and kept to the end.
inline void InertCoreApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = new QCoreApplication(argc, argv);
    static InertTimers timers;
    static ScopedTimerService installed(timers);
    (void)app;
}

// Hands over what is posted, and what that posts in turn, a few rounds deep.
inline void DeliverPostedRounds(int rounds = 4)
{
    for (int round = 0; round < rounds; ++round) {
        QCoreApplication::sendPostedEvents();
    }
}
