/*
 * Lists serial device nodes by walking sysfs's tty class folder. Each entry becomes a SerialNode
 * named after its folder, with a device path under devRoot. An rfcomm entry is kept only when it
 * holds a Bluetooth address that parses. Any other entry needs a device link, and then gets its
 * driver name and, when a USB device lies above it, its vendor id, product id and product name. A
 * ttyS port that reports UART type 0 is dropped. The list is sorted with NaturalLess, so ttyUSB2
 * comes before ttyUSB10.
 */
#include "platform/SerialNodes.h"

#include "platform/BluetoothAddress.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The first line of a sysfs attribute without its line end; nothing when it is missing.
std::optional<std::string> ReadAttribute(const fs::path& file)
{
    // A missing or unreadable attribute gives nothing, not an empty string.
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    std::string line;
    std::getline(in, line);
    // Trailing carriage returns and spaces are stripped as well, so "2341\r" reads as "2341".
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

std::optional<std::uint16_t> ReadHexId(const fs::path& file)
{
    const auto text = ReadAttribute(file);
    // One to four hex digits, which always fits 16 bits: both "" and "12345" give nothing.
    if (!text || text->empty() || text->size() > 4) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char c : *text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        // "0403" builds up as 0, 4, 64, 1027 (0x403).
        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                      ? c - '0'
                                                      : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    return static_cast<std::uint16_t>(value);
}

// The canonical form of a sysfs link, or nothing when it does not lead anywhere.
std::optional<fs::path> Resolve(const fs::path& link)
{
    std::error_code error;
    fs::path target = fs::canonical(link, error);
    if (error) {
        return std::nullopt;
    }
    return target;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    // True only when the prefix sits at position 0.
    return text.rfind(prefix, 0) == 0;
}

// The USB device a node's device belongs to is the nearest folder above it holding the
// vendor and product ids; the climb stops at the devices folder.
void FillUsbDetails(const fs::path& device, const fs::path& devicesRoot, SerialNode& node)
{
    // The climb ends at the devices folder, at the root, or on an empty path. When the devices
    // folder did not resolve, it is passed as empty and the climb goes on up to the root.
    for (fs::path folder = device; !folder.empty() && folder != devicesRoot && folder != folder.root_path();
         folder = folder.parent_path()) {
        const auto vendor = ReadHexId(folder / "idVendor");
        const auto product = ReadHexId(folder / "idProduct");
        // The nearest folder with both ids wins. A missing product name leaves it empty.
        if (vendor && product) {
            node.kind = SerialNode::Kind::Usb;
            node.vendorId = *vendor;
            node.productId = *product;
            node.product = ReadAttribute(folder / "product").value_or("");
            return;
        }
    }
}

} // namespace

// Runs of digits compare by numeric value, and other characters by their char value. For "ttyUSB2"
// and "ttyUSB10", the run "2" is shorter than "10", so the result is true.
bool NaturalLess(const std::string& a, const std::string& b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool digitB = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (digitA && digitB) {
            size_t endA = i;
            size_t endB = j;
            while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) {
                ++endA;
            }
            while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) {
                ++endB;
            }
            // Compare by value: drop leading zeros, then the longer run is larger.
            size_t startA = i;
            size_t startB = j;
            // At least one digit is kept, so "000" compares as "0", and "ttyS01" ties with
            // "ttyS1".
            while (startA + 1 < endA && a[startA] == '0') {
                ++startA;
            }
            while (startB + 1 < endB && b[startB] == '0') {
                ++startB;
            }
            const std::string_view runA(a.data() + startA, endA - startA);
            const std::string_view runB(b.data() + startB, endB - startB);
            if (runA.size() != runB.size()) {
                return runA.size() < runB.size();
            }
            if (runA != runB) {
                return runA < runB;
            }
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) {
            return a[i] < b[j];
        }
        ++i;
        ++j;
    }
    // When one string is a prefix of the other, the one with less left over is smaller: "tty"
    // comes before "ttyS". Equal strings give false.
    return a.size() - i < b.size() - j;
}

std::vector<SerialNode> ScanSerialNodes(const fs::path& sysRoot, const fs::path& devRoot)
{
    std::vector<SerialNode> nodes;
    std::error_code error;
    const fs::path classFolder = sysRoot / "class" / "tty";
    const auto devicesRoot = Resolve(sysRoot / "devices");
    // A missing class folder sets the error and yields no entries.
    for (const auto& entry : fs::directory_iterator(classFolder, error)) {
        const std::string name = entry.path().filename().string();
        SerialNode node;
        node.name = name;
        // Built from the name alone; the node's existence under devRoot is not checked.
        node.devicePath = (devRoot / name).string();

        if (StartsWith(name, "rfcomm")) {
            // A bound Bluetooth node tells its device's address; without one it is not ours.
            const auto address = ReadAttribute(entry.path() / "address");
            const auto parsed = address ? ParseBluetoothAddress(*address) : std::nullopt;
            if (!parsed) {
                continue;
            }
            node.kind = SerialNode::Kind::Rfcomm;
            node.bluetoothAddress = *parsed;
            // A missing or non-numeric channel gives 0.
            node.channel = std::atoi(ReadAttribute(entry.path() / "channel").value_or("0").c_str());
            nodes.push_back(std::move(node));
            continue;
        }

        // Hardware ports have a device behind them; consoles and ptys do not.
        const auto device = Resolve(entry.path() / "device");
        if (!device) {
            continue;
        }
        if (const auto driver = Resolve(*device / "driver")) {
            // The driver is the last part of the resolved driver link.
            node.driver = driver->filename().string();
        }
        FillUsbDetails(*device, devicesRoot.value_or(fs::path()), node);
        // Only ttyS nodes that FillUsbDetails left as Builtin are checked for a UART type; a
        // missing type file also drops the node.
        if (node.kind == SerialNode::Kind::Builtin && StartsWith(name, "ttyS")) {
            // The serial core lists every possible 8250 port; type 0 means no UART answered.
            const auto type = ReadAttribute(entry.path() / "type");
            if (!type || *type == "0") {
                continue;
            }
        }
        nodes.push_back(std::move(node));
    }
    // Sorted by name alone, whatever each node's kind.
    std::sort(nodes.begin(), nodes.end(),
              [](const SerialNode& a, const SerialNode& b) { return NaturalLess(a.name, b.name); });
    return nodes;
}
