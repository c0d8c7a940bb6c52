// The two third-party Bluetooth stacks as the device scan uses them: the IVT stack's binding
// (BsSdkStack) and the Widcomm stack's (CWidcommBt) plug in behind these interfaces; the null
// stacks find nothing. The scan calls them on a worker thread, Stop and CancelScan from the
// user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The stack with the scan of its own that connects serial ports to the devices it finds.
class IvtStack {
public:
    virtual ~IvtStack() = default;
    // Finds the devices and connects a serial port to each; the ports in `ports`. True when
    // any was connected.
    virtual bool BtsdkScanComPorts(std::vector<int>& ports) = 0;
    // Drops the serial link behind a port the scan made.
    virtual void BtsdkReleaseComPort(int port) = 0;
    // Drops every serial link the stack made and lets the stack go.
    virtual void BtsdkShutdown() = 0;
    // Keeps only the link behind `port` (0: keeps none).
    virtual void BtsdkDisconnectOthers(int port) = 0;
    // Asks a scan running on another thread to end soon; it still returns what it connected.
    virtual void CancelScan() {}
};

// The stack with an inquiry-and-discovery cycle.
class WidcommStack {
public:
    using Address = std::array<uint8_t, 6>;   // most significant byte first

    virtual ~WidcommStack() = default;
    virtual void SetPin(const std::wstring& pin) = 0;
    // Runs an inquiry and the service discovery of every device found; returns when the
    // cycle has ended, with the addresses of the devices that offer a serial port.
    virtual std::vector<Address> GetDevices() = 0;
    // The serial ports the last cycle bound.
    virtual std::vector<int> GetComPorts() = 0;
    // Ends a running cycle.
    virtual void Stop() = 0;
};

class NullIvtStack : public IvtStack {
public:
    bool BtsdkScanComPorts(std::vector<int>& ports) override
    {
        ports.clear();
        return false;
    }
    void BtsdkReleaseComPort(int) override {}
    void BtsdkShutdown() override {}
    void BtsdkDisconnectOthers(int) override {}
};

class NullWidcommStack : public WidcommStack {
public:
    void SetPin(const std::wstring&) override {}
    std::vector<Address> GetDevices() override { return {}; }
    std::vector<int> GetComPorts() override { return {}; }
    void Stop() override {}
};
