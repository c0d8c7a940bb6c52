// The serial device nodes of this machine as sysfs shows them: USB-serial adapters with
// their USB ids, product string and driver, Bluetooth serial nodes with the address they
// are bound to, and built-in ports that have hardware behind them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct SerialNode {
    enum class Kind { Usb, Rfcomm, Builtin };

    std::string name;       // "ttyUSB0"
    std::string devicePath; // "/dev/ttyUSB0"
    Kind kind = Kind::Builtin;
    // USB only: the ids of the USB device the node belongs to, its product string (empty
    // when it has none) and the name of the node's driver ("cp210x", "cdc_acm").
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string product;
    std::string driver;
    // Rfcomm only: the device address (first written byte in bits 40-47) and channel.
    std::uint64_t bluetoothAddress = 0;
    int channel = 0;
};

// Every serial node under sysRoot/class/tty (sysRoot is "/sys" on a running system; tests
// hand in a tree of their own), sorted by name with numbers compared as numbers
// (ttyACM2 before ttyACM10). Device paths are formed under devRoot. Terminals without
// hardware (virtual consoles, ptys, ttyS ports whose type is 0) are left out.
std::vector<SerialNode> ScanSerialNodes(const std::filesystem::path& sysRoot = "/sys",
                                        const std::filesystem::path& devRoot = "/dev");

// a < b with digit runs compared by value.
bool NaturalLess(const std::string& a, const std::string& b);
