/*
 * Finds the ports and devices an oximeter may be reached through by scanning the serial nodes
 * under the sources' sys and dev roots, the HID back-end, the options and SpO2.ini. Each serial
 * scan hands device paths to a port table, which numbers them COM-style; a node the table leaves
 * at 0 stays out of every port list. The USB search runs several filtered passes over friendly
 * names, then keeps only ports that the plain serial scan also reports. Each entry point without a
 * sources argument forwards to SystemSources(), so tests can swap /sys, /dev, the table and the
 * HID back-end.
 */
#include "spo2/links/PortEnumeration.h"

#include "common/text/CodePage.h"
#include "common/text/TextCase.h"
#include "platform/HidDevice.h"
#include "platform/PortTable.h"
#include "platform/SerialNodes.h"
#include "spo2/app/Options.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/links/BthConnect.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <system_error>

namespace {

PortTable& TableOf(const EnumerationSources& sources)
{
    // With a null portTable, every scan registers into and reads from the one process-wide table.
    return sources.portTable ? *sources.portTable : GetPortTable();
}

void SortUnique(std::vector<int>& ports)
{
    // std::unique only drops neighbouring repeats, so the sort must come first: {5, 3, 5} becomes
    // {3, 5}.
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
}

bool Contains(const std::vector<int>& ports, int port)
{
    return std::find(ports.begin(), ports.end(), port) != ports.end();
}

// A filter matches when it is empty or found in the text, case ignored.
bool Matches(const std::wstring& text, const std::wstring& filter)
{
    // ContainsNoCase returns a position, so a match at the very start (0) still counts.
    return filter.empty() || ContainsNoCase(text, filter) >= 0;
}

std::wstring HexId(std::uint16_t id)
{
    wchar_t text[8];
    // Four upper-case hex digits, zero-padded: 0x483 gives "0483"; eight wide characters leave
    // room for the terminator.
    std::swprintf(text, 8, L"%04X", static_cast<unsigned>(id));
    return text;
}

std::wstring OrEmpty(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

// What identifies a port to a user and to the adapter rules: the adapter's product string,
// else its driver's name, with the port number behind it.
std::wstring FriendlyName(const SerialNode& node, int port)
{
    // Node strings are UTF-8 and are widened here. Port 0, which the table gives when it has no
    // number, leaves the name without "(COMn)", so PortNumberFromFriendlyName later returns 0 for
    // it.
    std::wstring name = CodePage::Utf8ToWide(node.product.empty() ? node.driver : node.product);
    if (port > 0) {
        name += L" (COM" + std::to_wstring(port) + L")";
    }
    return name;
}

} // namespace

const EnumerationSources& SystemSources()
{
    // Built once, on first use, from the member defaults: /sys, /dev, a null table and a null HID
    // back-end, all of which stand for the machine's own sources.
    static const EnumerationSources sources;
    return sources;
}

int ComNumberFromPortName(const std::wstring& name)
{
    // A length of 4 to 6 allows one to three digits after "COM". "COM007" still reads as 7. "COM0"
    // and "COM256" fall outside 1-255 and give 0, and so does any non-digit, as in "COM1a".
    if (name.size() < 4 || name.size() > 6 || name.compare(0, 3, L"COM") != 0) {
        return 0;
    }
    int number = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        if (name[i] < L'0' || name[i] > L'9') {
            return 0;
        }
        number = number * 10 + (name[i] - L'0');
    }
    return number >= 1 && number <= 255 ? number : 0;
}

int PortNumberFromFriendlyName(const std::wstring& friendlyName)
{
    // The number stands last, as "(COM5)"; a product string may hold brackets of its own.
    const size_t open = friendlyName.rfind(L"(COM");
    // rfind takes the last "(COM", so "Dev (COM) (COM5)" still yields 5. back() is reached only
    // after rfind found something, so an empty name never calls it.
    if (open == std::wstring::npos || friendlyName.back() != L')') {
        return 0;
    }
    // The substring runs from just after "(" to just before the final ")". In "X (COM5)", open is
    // 2 and size is 8, so it takes 4 characters from index 3, which gives "COM5".
    return ComNumberFromPortName(friendlyName.substr(open + 1, friendlyName.size() - open - 2));
}

int ContainsNoCase(const std::wstring& text, const std::wstring& part)
{
    // Both strings are lowered, so the position returned is one in the lowered text; an empty part
    // is found at 0.
    const size_t found = TextCase::Lower(text).find(TextCase::Lower(part));
    return found == std::wstring::npos ? -1 : static_cast<int>(found);
}

bool GetSerialCommPorts(std::vector<int>& ports)
{
    return GetSerialCommPorts(SystemSources(), ports);
}

bool GetSerialCommPorts(const EnumerationSources& sources, std::vector<int>& ports)
{
    ports.clear();
    PortTable& table = TableOf(sources);
    std::set<std::string> scanned;
    // Every scanned path is remembered, even one the table does not number, so the loop over table
    // entries cannot add it again.
    for (const SerialNode& node : ScanSerialNodes(sources.sysRoot, sources.devRoot)) {
        scanned.insert(node.devicePath);
        if (const int port = table.Register(node.devicePath)) {
            ports.push_back(port);
        }
    }
    // Paths named in the settings (any device node the user chose) count while they exist;
    // entries of the usual serial names that the scan did not see are unplugged.
    for (const auto& [port, key] : table.Entries()) {
        const std::string node = table.NodeOf(port);
        std::error_code error;
        // An entry is skipped when it has no node, when the scan already saw it, or when it has a
        // usual serial name, since those come only from the scan and an unplugged one stays out.
        // It is also skipped when its path does not exist, where the error_code overload stops a
        // failing check from throwing, or when the port is already listed.
        if (node.empty() || scanned.count(node) || PortTable::IsSerialNodeName(node) ||
            !std::filesystem::exists(node, error) || Contains(ports, port)) {
            continue;
        }
        ports.push_back(port);
    }
    return !ports.empty();
}

std::vector<std::wstring> EnumUsbSerialPortNames(const EnumerationSources& sources, const std::wstring& vendor,
                                                 const std::wstring& product, const std::wstring& name)
{
    std::vector<std::wstring> names;
    PortTable& table = TableOf(sources);
    for (const SerialNode& node : ScanSerialNodes(sources.sysRoot, sources.devRoot)) {
        // Only USB-backed nodes take part; Bluetooth serial nodes and other kinds are passed over.
        if (node.kind != SerialNode::Kind::Usb) {
            continue;
        }
        // The id is rebuilt as "USB\VID_xxxx&PID_xxxx" from the node's ids, and both the vendor
        // and the product filter are searched in this whole string.
        const std::wstring hardwareId = L"USB\\VID_" + HexId(node.vendorId) + L"&PID_" + HexId(node.productId);
        if (!Matches(hardwareId, vendor) || !Matches(hardwareId, product)) {
            continue;
        }
        // Register runs for every id match before the name filter is applied, so a node rejected
        // by name still gets a table number.
        const std::wstring friendly = FriendlyName(node, table.Register(node.devicePath));
        if (!Matches(friendly, name)) {
            continue;
        }
        names.push_back(friendly);
    }
    return names;
}

int AppendUsbSerialPorts(const EnumerationSources& sources, const std::wstring& vendor, const std::wstring& product,
                         const std::wstring& name, std::vector<int>& out, bool append)
{
    if (!append) {
        out.clear();
    }
    int added = 0;
    for (const std::wstring& friendly : EnumUsbSerialPortNames(sources, vendor, product, name)) {
        // A name without a port number gives no port.
        if (const int port = PortNumberFromFriendlyName(friendly)) {
            out.push_back(port);
            ++added;
        }
    }
    return added;
}

bool GetUsbSerialPorts(std::vector<int>& adapters, std::vector<int>& dongles)
{
    return GetUsbSerialPorts(SystemSources(), adapters, dongles);
}

bool GetUsbSerialPorts(const EnumerationSources& sources, std::vector<int>& adapters, std::vector<int>& dongles)
{
    adapters.clear();
    std::vector<int> adapterWork;
    // All adapter passes append into one list, so a port found by several passes appears more than
    // once until SortUnique. The last pass keeps any friendly name containing "usb", with case
    // ignored.
    AppendUsbSerialPorts(sources, L"VID_10C4", L"PID_EA60", L"", adapterWork, true);
    AppendUsbSerialPorts(sources, L"VID_1CBE", L"PID_0002", L"", adapterWork, true);
    AppendUsbSerialPorts(sources, L"", L"", L"STM32", adapterWork, true);
    AppendUsbSerialPorts(sources, L"VID_0483", L"PID_5740", L"", adapterWork, true);
    AppendUsbSerialPorts(sources, L"", L"", L"USB", adapterWork, true);
    std::vector<int> dongleWork;
    // The dongle pass starts its list afresh (append false).
    AppendUsbSerialPorts(sources, L"VID_0451", L"PID_16AA", L"", dongleWork, false);
    SortUnique(adapterWork);
    SortUnique(dongleWork);

    // Adapter matches are cut down to ports that the general serial scan reports, and they keep
    // that scan's order, not the sorted order.
    std::vector<int> present;
    GetSerialCommPorts(sources, present);
    std::vector<int> matched;
    for (int port : present) {
        if (Contains(adapterWork, port)) {
            matched.push_back(port);
        }
    }
    // A dongle port is reported only when it is also an adapter match.
    dongles.clear();
    for (int port : dongleWork) {
        if (Contains(matched, port)) {
            dongles.push_back(port);
        }
    }
    // Adapters are the matched ports minus the dongle ports, so a port in both lists is reported
    // only as a dongle.
    for (int port : matched) {
        if (!Contains(dongles, port)) {
            adapters.push_back(port);
        }
    }
    return !adapters.empty();
}

bool GetBluetoothComPortsFromRegistry(std::vector<int>& ports)
{
    return GetBluetoothComPortsFromRegistry(SystemSources(), ports);
}

bool GetBluetoothComPortsFromRegistry(const EnumerationSources& sources, std::vector<int>& ports)
{
    ports.clear();
    PortTable& table = TableOf(sources);
    for (const SerialNode& node : ScanSerialNodes(sources.sysRoot, sources.devRoot)) {
        // Only RFCOMM nodes count, whatever address they are bound to.
        if (node.kind != SerialNode::Kind::Rfcomm) {
            continue;
        }
        if (const int port = table.Register(node.devicePath)) {
            ports.push_back(port);
        }
    }
    SortUnique(ports);
    return !ports.empty();
}

bool MapBluetoothAddressesToComPorts(std::vector<int>& ports, std::vector<std::uint64_t> addresses,
                                     std::map<int, std::uint64_t>& portAddresses)
{
    return MapBluetoothAddressesToComPorts(SystemSources(), ports, std::move(addresses), portAddresses);
}

bool MapBluetoothAddressesToComPorts(const EnumerationSources& sources, std::vector<int>& ports,
                                     std::vector<std::uint64_t> addresses,
                                     std::map<int, std::uint64_t>& portAddresses)
{
    ports.clear();
    portAddresses.clear();
    PortTable& table = TableOf(sources);
    for (const SerialNode& node : ScanSerialNodes(sources.sysRoot, sources.devRoot)) {
        // A node bound to an address that is not in the list is skipped.
        if (node.kind != SerialNode::Kind::Rfcomm ||
            std::find(addresses.begin(), addresses.end(), node.bluetoothAddress) == addresses.end()) {
            continue;
        }
        if (const int port = table.Register(node.devicePath)) {
            ports.push_back(port);
            // Only ports the table numbered get an address entry.
            portAddresses[port] = node.bluetoothAddress;
        }
    }
    SortUnique(ports);
    return !ports.empty();
}

bool GetBluetoothPin(std::wstring& pin)
{
    // Starts from the built-in PIN, so a path that finds no other value still returns with one
    // set.
    pin = kBuiltInBluetoothPin;
    const std::wstring option = GetOptions().Value(L"btauth");
    if (!option.empty()) {
        // The option's "[none]" means no pairing: the PIN is emptied and false is returned without
        // consulting the ini file.
        if (option == L"[none]") {
            pin.clear();
            return false;
        }
        pin = option;
        return true;
    }
    // "[none]" in the settings is a PIN like any other text.
    std::wstring configured;
    // An absent or empty ini value keeps the built-in PIN.
    GetSpO2Ini().GetValue(IniName::General, IniName::BtAuth, configured);
    if (!configured.empty()) {
        pin = configured;
    }
    return true;
}

bool IsBluetoothSearchDisabled()
{
    return GetOptions().IsTrue(L"disablebt");
}

int BluetoothSearchMajorClass()
{
    // 31: "uncategorised" in the Bluetooth assigned numbers, what the oximeters announce.
    return GetOptions().Value(L"scanlimit") == L"none" ? -1 : 31;
}

bool SearchMsBluetoothDevices(std::vector<std::uint64_t>& addresses)
{
    return SearchMsBluetoothDevices(GetBluetoothBackEnd(), addresses);
}

bool SearchMsBluetoothDevices(BluetoothBackEnd& backEnd, std::vector<std::uint64_t>& addresses)
{
    addresses.clear();
    // With the search disabled, no back-end call is made and addresses stays empty.
    if (IsBluetoothSearchDisabled()) {
        return false;
    }
    std::wstring pin;
    const bool pair = GetBluetoothPin(pin);
    const bool found = BthConnect::SearchDevice(backEnd, L"", addresses, pair, pin, BluetoothSearchMajorClass());
    // The PIN text is overwritten with zero characters once the search returns, so this copy does
    // not hold it after the call.
    std::fill(pin.begin(), pin.end(), L'\0');
    return found;
}

std::vector<std::wstring> EnumHidDevices(const wchar_t* vendor, const wchar_t* product, const wchar_t* productString)
{
    return EnumHidDevices(SystemSources(), vendor, product, productString);
}

std::vector<std::wstring> EnumHidDevices(const EnumerationSources& sources, const wchar_t* vendor,
                                         const wchar_t* product, const wchar_t* productString)
{
    std::vector<std::wstring> paths;
    // A null hid in the sources falls back to the system back-end.
    const std::shared_ptr<HidBackend> hid = sources.hid ? sources.hid : SystemHidBackend();
    for (const HidDeviceInfo& device : hid->Enumerate()) {
        // The ids are compared as four upper-case hex digits, by containment and ignoring case; a
        // null or empty filter passes every id.
        if (!Matches(HexId(device.vendorId), OrEmpty(vendor)) || !Matches(HexId(device.productId), OrEmpty(product))) {
            continue;
        }
        // A device that does not tell its product string is not one of ours.
        if (!device.hasProduct || !Matches(device.product, OrEmpty(productString))) {
            continue;
        }
        paths.push_back(CodePage::Utf8ToWide(device.path));
    }
    return paths;
}

int AppendHidDevices(const EnumerationSources& sources, const wchar_t* vendor, const wchar_t* product,
                     const wchar_t* productString, std::vector<std::wstring>& out, bool append)
{
    if (!append) {
        out.clear();
    }
    const std::vector<std::wstring> found = EnumHidDevices(sources, vendor, product, productString);
    out.insert(out.end(), found.begin(), found.end());
    return static_cast<int>(found.size());
}

bool FindHidDevices(std::vector<std::wstring>& paths)
{
    return FindHidDevices(SystemSources(), paths);
}

bool FindHidDevices(const EnumerationSources& sources, std::vector<std::wstring>& paths)
{
    // The first call clears paths (append false) and the second appends, so nothing carries over
    // from earlier calls. True when either id pair found a device.
    const int first = AppendHidDevices(sources, L"0483", L"5751", nullptr, paths, false);
    const int second = AppendHidDevices(sources, L"28E9", L"028A", nullptr, paths, true);
    return first + second > 0;
}
