// What the program asks of the Bluetooth stack: find devices, pair with one, give one a
// serial port, list the serial ports bound to devices, forget a device. The BlueZ
// implementation lives beside this interface; tests use a scripted fake.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct BluetoothDeviceRecord {
    std::uint64_t address = 0;       // first written byte in bits 40-47
    std::wstring name;               // empty when the device did not tell it
    std::uint32_t classOfDevice = 0; // service, major and minor class bits as broadcast
    bool paired = false;

    bool operator==(const BluetoothDeviceRecord&) const = default;
};

// The major class of a class of device: bits 8 to 12.
inline int MajorClassOf(std::uint32_t classOfDevice)
{
    return static_cast<int>((classOfDevice & 0x1F00) >> 8);
}

enum class BluetoothSearchResult {
    Done,      // the list holds what was found (maybe nothing)
    NoAdapter, // no radio, or no Bluetooth support in this system at all
    Failed,    // the radio is there but the search could not run
};

// Outcomes of a pairing, numbered as the device search has always told them apart.
namespace PairOutcome {
inline constexpr int Succeeded = 0;
inline constexpr int AlreadyPaired = 259;
inline constexpr int Refused = 1244;  // the device or the user refused, or the PIN was wrong
inline constexpr int NotFound = 1168; // the stack does not know the device
inline constexpr int Failed = 1;      // anything else (no stack, time-out)
} // namespace PairOutcome

// The longest PIN legacy pairing carries, in bytes.
inline constexpr size_t kMaxBluetoothPinBytes = 16;

class BluetoothBackEnd {
public:
    virtual ~BluetoothBackEnd() = default;

    // The devices that answered an inquiry of inquiryUnits × 1.28 s, then every device the
    // stack remembers that did not answer; each address once.
    virtual BluetoothSearchResult FindDevices(int inquiryUnits, std::vector<BluetoothDeviceRecord>& devices) = 0;

    // Pairs with the device, offering the PIN (UTF-8) to it and to no other device; one of
    // PairOutcome. The PIN is never written anywhere.
    virtual int PairDevice(std::uint64_t address, const std::string& pin) = 0;

    // Binds a serial node to the device's RFCOMM channel 1; the node ("/dev/rfcomm0") or
    // empty when it could not be made.
    virtual std::string BindSerialPort(std::uint64_t address) = 0;

    // Every bound serial node with the address of its device.
    virtual std::map<std::string, std::uint64_t> BoundSerialPorts() = 0;

    // Forgets the device's pairing and releases its serial nodes; false when the stack
    // refused.
    virtual bool RemoveDevice(std::uint64_t address) = 0;
};
