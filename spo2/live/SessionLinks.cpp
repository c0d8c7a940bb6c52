/*
 * Supplies the program's SessionLinks: each Open method builds the matching threaded connection
 * with the given receiver and send capacity, and GetProgramSessionLinks returns one shared
 * instance held in a function-local static.
 */
#include "spo2/live/SessionLinks.h"

#include "spo2/links/BsSdk.h"
#include "spo2/links/Connection.h"
#include "spo2/links/Receiver.h"
#include "spo2/links/ThrdBthCon.h"
#include "spo2/links/ThrdComCon.h"
#include "spo2/links/ThrdHidCon.h"
#include "spo2/links/ThrdSocketCon.h"

#include <cstdint>
#include <cstring>

namespace {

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
    ConnectionPtr OpenBluetooth(const BluetoothAddress& address, ReceiverPtr receiver, int sendCapacity) override
    {
        // The address travels as the eight bytes of its 64-bit value.
        std::uint64_t value = 0;
        // The eight bytes are copied in memory order, so the 64-bit number they form follows the
        // host's byte order.
        std::memcpy(&value, address.data(), sizeof value);
        return std::make_shared<ThrdBthCon>(&value, std::move(receiver), sendCapacity);
    }
    ConnectionPtr OpenSocket(int tcpPort, int acceptWaitMs, ReceiverPtr receiver, int sendCapacity) override
    {
        return std::make_shared<ThrdSocketCon>(tcpPort, acceptWaitMs, std::move(receiver), sendCapacity);
    }
    // Calls shutdown on the stack object that GetBsSdkStack returns.
    void ShutDownIvtStack() override { GetBsSdkStack().BtsdkShutdown(); }
};

} // namespace

SessionLinks& GetProgramSessionLinks()
{
    // Constructed once, on the first call, and kept until the program ends.
    static ProgramSessionLinks links;
    return links;
}
