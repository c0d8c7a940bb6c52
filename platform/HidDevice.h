// The HID interface of the programs: a device opened by its path exchanges reports (the first
// byte of an output report is its report id) and gives its report descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One open device. Write and Read may run at the same time on two threads; Close may come from
// a third. The device is released when the object goes.
class HidDevice {
public:
    virtual ~HidDevice() = default;

    // Sends one output report; the bytes written, or -1 when it failed.
    virtual int Write(const uint8_t* report, size_t length) = 0;
    // Receives one input report as the system delivers it (numbered reports start with their
    // id, unnumbered ones have none), waiting at most timeoutMs (-1: no limit); the bytes
    // received, 0 when none came in time, -1 when the read failed (the device has gone) or
    // the device was closed.
    virtual int Read(uint8_t* buffer, size_t length, int timeoutMs) = 0;
    // The report descriptor; empty when the system cannot give it.
    virtual std::vector<uint8_t> ReportDescriptor() = 0;
    // Ends every wait in Read; every later call fails.
    virtual void Close() = 0;
};

// One device as the system lists it.
struct HidDeviceInfo {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool hasProduct = false; // the device told its product string
    std::wstring product;

    bool operator==(const HidDeviceInfo&) const = default;
};

// Lists devices and opens them by path.
class HidBackend {
public:
    virtual ~HidBackend() = default;
    // Null when the device cannot be opened.
    virtual std::unique_ptr<HidDevice> Open(const std::string& path) = 0;
    // Every device the system knows, with the ids and product string it already read;
    // nothing is opened.
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;
};

// The system's HID devices (hidapi over hidraw; paths are /dev/hidrawN).
std::shared_ptr<HidBackend> SystemHidBackend();

// Report lengths in bytes, each counting the report id byte in front (also for devices whose
// reports carry none), as the longest report of each kind; 0 when there is none of a kind.
struct HidReportLengths {
    int input = 0;
    int output = 0;
    bool numbered = false; // the device's reports carry ids

    bool operator==(const HidReportLengths&) const = default;
};

// Reads the lengths from a report descriptor; false when the descriptor is cut off inside an
// item.
bool ParseHidReportLengths(const uint8_t* descriptor, size_t size, HidReportLengths& lengths);
