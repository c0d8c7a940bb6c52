// Where an oximeter may be: serial ports of the known USB-serial adapters, the BLE serial
// dongle's port, Bluetooth serial ports and the devices behind them, HID devices of the
// known ids, and the PIN to pair Bluetooth devices with. Every function returns a fresh
// list; none keeps state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <memory>

class PortTable;
class BluetoothBackEnd;
class HidBackend;

// What the enumeration reads. Tests hand in sysfs trees of their own, a port table of
// their own and a scripted HID back-end.
struct EnumerationSources {
    std::filesystem::path sysRoot = "/sys";
    std::filesystem::path devRoot = "/dev";
    PortTable* portTable = nullptr;   // null: the process-wide table
    std::shared_ptr<HidBackend> hid; // null: the system's HID devices
};

// The machine's own: /sys, /dev, the process-wide port table and the HID library.
const EnumerationSources& SystemSources();

// The number of a port name of the form COM followed by digits ("COM12" is 12); 0 for any
// other text and for numbers outside 1-255.
int ComNumberFromPortName(const std::wstring& name);
// The port number in a friendly name such as "CP2102 USB to UART Bridge (COM5)": "(COM",
// digits and ")" at the end; 0 when it has none.
int PortNumberFromFriendlyName(const std::wstring& friendlyName);
// Where part appears in text, both lowered; -1 when it does not.
int ContainsNoCase(const std::wstring& text, const std::wstring& part);

// Every present serial port, in the machine's order of its nodes (new nodes are numbered
// by the port table), then ports named by hand in the table that exist. True when any.
bool GetSerialCommPorts(std::vector<int>& ports);
bool GetSerialCommPorts(const EnumerationSources& sources, std::vector<int>& ports);

// Friendly names of the USB serial ports whose hardware id ("USB\VID_10C4&PID_EA60")
// contains the vendor and product filters and whose name contains the name filter (each
// ignoring case; empty filters match everything).
std::vector<std::wstring> EnumUsbSerialPortNames(const EnumerationSources& sources, const std::wstring& vendor,
                                                 const std::wstring& product, const std::wstring& name);
// Adds the port numbers of those names to out (cleared first unless append); the count added.
int AppendUsbSerialPorts(const EnumerationSources& sources, const std::wstring& vendor, const std::wstring& product,
                         const std::wstring& name, std::vector<int>& out, bool append);

// Present ports of the known USB-serial adapters (without the dongle's) and of the BLE
// serial dongle; true when there are adapter ports.
bool GetUsbSerialPorts(std::vector<int>& adapters, std::vector<int>& dongles);
bool GetUsbSerialPorts(const EnumerationSources& sources, std::vector<int>& adapters, std::vector<int>& dongles);

// Ports of the Bluetooth serial nodes bound to devices, ascending.
bool GetBluetoothComPortsFromRegistry(std::vector<int>& ports);
bool GetBluetoothComPortsFromRegistry(const EnumerationSources& sources, std::vector<int>& ports);

// Ports of the Bluetooth serial nodes bound to any of the addresses, ascending, with the
// address of each.
bool MapBluetoothAddressesToComPorts(std::vector<int>& ports, std::vector<std::uint64_t> addresses,
                                     std::map<int, std::uint64_t>& portAddresses);
bool MapBluetoothAddressesToComPorts(const EnumerationSources& sources, std::vector<int>& ports,
                                     std::vector<std::uint64_t> addresses,
                                     std::map<int, std::uint64_t>& portAddresses);

// The Bluetooth PIN: option "btauth" ("[none]": no pairing, false), else SpO2.ini [General]
// "btauth", else the built-in one. True when devices are to be paired.
bool GetBluetoothPin(std::wstring& pin);
// The built-in pairing PIN the devices expect.
inline constexpr const wchar_t* kBuiltInBluetoothPin = L"5903";

// Option "disablebt" is "true": no Bluetooth search at all.
bool IsBluetoothSearchDisabled();
// The major device class a search keeps: 31 (uncategorised), or -1 (any) with option
// "scanlimit" set to "none".
int BluetoothSearchMajorClass();

// Finds, pairs and gives serial ports to the oximeters in Bluetooth range; true when any.
bool SearchMsBluetoothDevices(std::vector<std::uint64_t>& addresses);
bool SearchMsBluetoothDevices(BluetoothBackEnd& backEnd, std::vector<std::uint64_t>& addresses);

// Paths of the HID devices whose vendor and product ids ("%04X") contain the filters and
// whose product string contains the product-string filter (null or empty: any); a device
// that does not tell its product string is never listed. Nothing is opened.
std::vector<std::wstring> EnumHidDevices(const wchar_t* vendor, const wchar_t* product, const wchar_t* productString);
std::vector<std::wstring> EnumHidDevices(const EnumerationSources& sources, const wchar_t* vendor,
                                         const wchar_t* product, const wchar_t* productString);
int AppendHidDevices(const EnumerationSources& sources, const wchar_t* vendor, const wchar_t* product,
                     const wchar_t* productString, std::vector<std::wstring>& out, bool append);
// The HID oximeters (0483:5751, then 28E9:028A); true when any.
bool FindHidDevices(std::vector<std::wstring>& paths);
bool FindHidDevices(const EnumerationSources& sources, std::vector<std::wstring>& paths);
