// What the device scan asks of the machine: the present ports and devices, the system
// Bluetooth stack, links to the candidates and the third-party stacks. The program binds it
// to the real ones; tests hand in fakes.
#pragma once

#include "spo2/links/BluetoothStacks.h"
#include "spo2/links/Connection.h"
#include "spo2/links/OldDeviceProbe.h"
#include "spo2/links/Receiver.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ScanMachine {
public:
    virtual ~ScanMachine() = default;

    // The enumeration: HID oximeters, USB-serial adapter ports and the BLE dongle's ports,
    // every present serial port, the Bluetooth serial ports and the ports bound to addresses,
    // and the pairing PIN (false: no pairing).
    virtual bool FindHidDevices(std::vector<std::wstring>& paths) = 0;
    virtual bool GetUsbSerialPorts(std::vector<int>& adapters, std::vector<int>& dongles) = 0;
    virtual bool GetSerialCommPorts(std::vector<int>& ports) = 0;
    virtual bool GetBluetoothComPortsFromRegistry(std::vector<int>& ports) = 0;
    virtual bool MapBluetoothAddressesToComPorts(std::vector<int>& ports, std::vector<uint64_t> addresses,
                                                 std::map<int, uint64_t>& portAddresses) = 0;
    virtual bool GetBluetoothPin(std::wstring& pin) = 0;

    // The system stack's device search, run on a worker thread: finds, pairs and binds serial
    // ports; the addresses found. stopRequested turns true when the scan no longer wants the
    // result, and a search that can end early should then do so.
    virtual bool SearchMsBluetoothDevices(std::vector<uint64_t>& addresses,
                                          const std::function<bool()>& stopRequested) = 0;
    // Forgets a device's pairing in the system stack.
    virtual bool RemoveBluetoothDevice(uint64_t address) = 0;

    // A probe link or the dongle link (a COM port at `baud`) or a HID probe link; the open
    // succeeds or fails later, through the receiver. Null when no link can be made at all.
    virtual std::shared_ptr<MyConnection::Connection> OpenComLink(int port, int baud, std::shared_ptr<Receiver> receiver,
                                                                  int sendCapacity) = 0;
    virtual std::shared_ptr<MyConnection::Connection> OpenHidLink(const std::wstring& path,
                                                                  std::shared_ptr<Receiver> receiver,
                                                                  int sendCapacity) = 0;

    // The old-device probe's direct port access (8 data bits, odd parity, one stop bit) and its
    // waits; both called on the probe's worker thread.
    virtual std::unique_ptr<ProbePort> OpenProbePort(int port, int baud, PortOpenFailure& failure) = 0;
    virtual void Sleep(int ms) = 0;

    virtual IvtStack& Ivt() = 0;
    virtual WidcommStack& Widcomm() = 0;
};

// What the scans of one program run remember between dialogs: how often the inquiry cycle
// reported each address (its emptiness decides whether an unforced scan runs the cycle) and
// the serial ports the IVT stack's scan connected.
struct ScanMemory {
    std::map<uint64_t, int> bthAddressesSeen;
    std::vector<int> ivtComPorts;
};

// The program's own, for the whole run.
ScanMemory& GetScanMemory();
