// The scan's machine on this computer: serial ports, HID devices and Bluetooth through the
// enumeration and the link classes; the third-party stacks through the program's bindings,
// which find nothing unless the settings name their libraries.
#pragma once

#include "spo2/links/ScanMachine.h"

class SystemScanMachine : public ScanMachine {
public:
    bool FindHidDevices(std::vector<std::wstring>& paths) override;
    bool GetUsbSerialPorts(std::vector<int>& adapters, std::vector<int>& dongles) override;
    bool GetSerialCommPorts(std::vector<int>& ports) override;
    bool GetBluetoothComPortsFromRegistry(std::vector<int>& ports) override;
    bool MapBluetoothAddressesToComPorts(std::vector<int>& ports, std::vector<uint64_t> addresses,
                                         std::map<int, uint64_t>& portAddresses) override;
    bool GetBluetoothPin(std::wstring& pin) override;
    // The system search runs its inquiry to the end; a stopped scan drops what it found.
    bool SearchMsBluetoothDevices(std::vector<uint64_t>& addresses, const std::function<bool()>& stopRequested) override;
    bool RemoveBluetoothDevice(uint64_t address) override;
    std::shared_ptr<MyConnection::Connection> OpenComLink(int port, int baud, std::shared_ptr<Receiver> receiver,
                                                          int sendCapacity) override;
    std::shared_ptr<MyConnection::Connection> OpenHidLink(const std::wstring& path, std::shared_ptr<Receiver> receiver,
                                                          int sendCapacity) override;
    std::unique_ptr<ProbePort> OpenProbePort(int port, int baud, PortOpenFailure& failure) override;
    void Sleep(int ms) override;
    IvtStack& Ivt() override;
    WidcommStack& Widcomm() override;
};
