#include "spo2/live/SessionLinks.h"

#include "spo2/links/Connection.h"
#include "spo2/links/Receiver.h"
#include "spo2/links/ThrdComCon.h"
#include "spo2/links/ThrdHidCon.h"

namespace {

// A link this build has no transport for: it reports once that it could not be opened and
// takes no bytes, as a transport that fails to open does.
class UnavailableConnection : public MyConnection::Connection {
public:
    explicit UnavailableConnection(const SessionLinks::ReceiverPtr& receiver)
    {
        if (receiver) {
            receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
        }
    }
    bool isConnected() override { return false; }
    int queuedBytes() override { return 0; }
    int read(uint8_t*, int, bool) override { return 0; }
    int write(const uint8_t*, int, bool) override { return 0; }
};

class ProgramSessionLinks : public SessionLinks {
public:
    ConnectionPtr OpenCom(int port, int baud, ReceiverPtr receiver, int sendCapacity) override
    {
        return std::make_shared<ThrdComCon>(port, baud, std::move(receiver), sendCapacity);
    }
    ConnectionPtr OpenHid(const std::wstring& path, ReceiverPtr receiver, int sendCapacity) override
    {
        return std::make_shared<ThrdHidCon>(path, std::move(receiver), sendCapacity);
    }
    // Bluetooth RFCOMM and the TCP bridge come with their transports.
    ConnectionPtr OpenBluetooth(const BluetoothAddress&, ReceiverPtr receiver, int) override
    {
        return std::make_shared<UnavailableConnection>(receiver);
    }
    ConnectionPtr OpenSocket(int, int, ReceiverPtr receiver, int) override
    {
        return std::make_shared<UnavailableConnection>(receiver);
    }
};

} // namespace

SessionLinks& GetProgramSessionLinks()
{
    static ProgramSessionLinks links;
    return links;
}
