/*
 * Implements the scan machine on this computer, mostly by handing each query to the global
 * function of the same name. It creates threaded COM and HID connections, opens a probe port on
 * the caller's thread, and reaches Bluetooth removal and the third-party stacks through
 * program-wide accessors. The class holds no state of its own, so each call stands on its own.
 */
#include "spo2/links/SystemScanMachine.h"

#include "spo2/links/BsSdk.h"
#include "spo2/links/BthConnect.h"
#include "spo2/links/ComConnection.h"
#include "spo2/links/PortEnumeration.h"
#include "spo2/links/ThrdComCon.h"
#include "spo2/links/ThrdHidCon.h"
#include "spo2/links/WidcommBt.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

// A plain serial port for probing, with no worker: reads and writes go straight to the
// ComConnection on the caller's thread.
class ComProbePort : public ProbePort {
public:
    bool Open(int port, int baud, PortOpenFailure& failure)
    {
        // Cleared first so that a failure which sets no errno is reported as Other, not as a stale
        // EBUSY left by an earlier call.
        errno = 0;
        // 8 data bits, odd parity (1), one stop bit (0).
        if (m_port.Open(port, baud, 8, 1, 0)) {
            return true;
        }
        // An exclusive open that another program holds fails with EBUSY.
        failure = errno == EBUSY ? PortOpenFailure::Busy : PortOpenFailure::Other;
        return false;
    }
    int Write(const uint8_t* bytes, int count) override { return m_port.Write(bytes, count); }
    int Read(uint8_t* buffer, int count) override { return m_port.Read(buffer, count); }

private:
    ComConnection m_port;
};

} // namespace

bool SystemScanMachine::FindHidDevices(std::vector<std::wstring>& paths)
{
    // The leading :: picks the global function; without it the call would resolve to this member
    // and recurse.
    return ::FindHidDevices(paths);
}

bool SystemScanMachine::GetUsbSerialPorts(std::vector<int>& adapters, std::vector<int>& dongles)
{
    return ::GetUsbSerialPorts(adapters, dongles);
}

bool SystemScanMachine::GetSerialCommPorts(std::vector<int>& ports)
{
    return ::GetSerialCommPorts(ports);
}

bool SystemScanMachine::GetBluetoothComPortsFromRegistry(std::vector<int>& ports)
{
    return ::GetBluetoothComPortsFromRegistry(ports);
}

bool SystemScanMachine::MapBluetoothAddressesToComPorts(std::vector<int>& ports, std::vector<uint64_t> addresses,
                                                        std::map<int, uint64_t>& portAddresses)
{
    // The addresses arrive by value and are moved on, so the caller's vector is never changed.
    return ::MapBluetoothAddressesToComPorts(ports, std::move(addresses), portAddresses);
}

bool SystemScanMachine::GetBluetoothPin(std::wstring& pin)
{
    return ::GetBluetoothPin(pin);
}

bool SystemScanMachine::SearchMsBluetoothDevices(std::vector<uint64_t>& addresses, const std::function<bool()>&)
{
    return ::SearchMsBluetoothDevices(addresses);
}

bool SystemScanMachine::RemoveBluetoothDevice(uint64_t address)
{
    return GetBluetoothBackEnd().RemoveDevice(address);
}

std::shared_ptr<MyConnection::Connection> SystemScanMachine::OpenComLink(int port, int baud,
                                                                         std::shared_ptr<Receiver> receiver,
                                                                         int sendCapacity)
{
    // Returns before the port is open: the connection's worker opens it and reports Up or
    // OpenFailed to the receiver.
    return std::make_shared<ThrdComCon>(port, baud, std::move(receiver), sendCapacity);
}

std::shared_ptr<MyConnection::Connection> SystemScanMachine::OpenHidLink(const std::wstring& path,
                                                                         std::shared_ptr<Receiver> receiver,
                                                                         int sendCapacity)
{
    return std::make_shared<ThrdHidCon>(path, std::move(receiver), sendCapacity);
}

std::unique_ptr<ProbePort> SystemScanMachine::OpenProbePort(int port, int baud, PortOpenFailure& failure)
{
    auto link = std::make_unique<ComProbePort>();
    // On failure the port object is destroyed here, `failure` holds Busy or Other, and the caller
    // gets null.
    if (!link->Open(port, baud, failure)) {
        return nullptr;
    }
    // The pointer to ComProbePort converts implicitly to the base ProbePort pointer.
    return link;
}

void SystemScanMachine::Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

IvtStack& SystemScanMachine::Ivt()
{
    return GetBsSdkStack();
}

WidcommStack& SystemScanMachine::Widcomm()
{
    return GetWidcommBt();
}
