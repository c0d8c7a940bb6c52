/*
 * Tests ScanSerialNodes against a fixed fixture tree in the source folder, with device root
 * "/devroot", and one test scans the real machine. The fixture tests check which ports are listed
 * and in what order, and the USB, Bluetooth and built-in details of chosen nodes. NaturalLess is
 * tested on its own. The scanning tests each call ScanSerialNodes afresh and share no state.
 */
#include "platform/SerialNodes.h"

#include "tests/support/SourceFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The fixture tree lives in the source checkout, so these results do not depend on the hardware of
// the machine running the tests.
fs::path MachineTree()
{
    return SourceFolder() / "tests" / "spo2" / "links" / "sysfs" / "machine";
}

// Linear search by name that returns nullptr when the name is absent, so callers must ASSERT
// before dereferencing; the pointer is valid only while nodes lives.
const SerialNode* Find(const std::vector<SerialNode>& nodes, const std::string& name)
{
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const SerialNode& n) { return n.name == name; });
    return found == nodes.end() ? nullptr : &*found;
}

// ttyACM10 coming after ttyACM3 shows that numeric suffixes are ordered by value, not as text.
TEST(SerialNodes, ListsPortsWithHardwareInNaturalOrder)
{
    std::vector<std::string> names;
    // The second argument is the device root that devicePath is built on, giving
    // "/devroot/ttyUSB0" for example.
    for (const SerialNode& node : ScanSerialNodes(MachineTree(), "/devroot")) {
        names.push_back(node.name);
    }
    // Consoles, the pty master and a ttyS port without a UART are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"rfcomm0", "rfcomm1", "ttyACM0", "ttyACM1", "ttyACM2", "ttyACM3", "ttyACM10",
                                               "ttyS0", "ttyUSB0", "ttyUSB1", "ttyUSB2"}));
}

// One expected USB port; an empty productString, as for ttyUSB2, expects empty product text.
struct UsbCase {
    std::string node;
    std::uint16_t vendor;
    std::uint16_t product;
    std::string productString;
    std::string driver;
};

// Test names print the case name, not the bytes.
void PrintTo(const UsbCase& c, std::ostream* os)
{
    *os << c.node;
}

class SerialNodesUsb : public ::testing::TestWithParam<UsbCase> {};

TEST_P(SerialNodesUsb, ReadsTheIdsOfTheNearestUsbDevice)
{
    const auto nodes = ScanSerialNodes(MachineTree(), "/devroot");
    const SerialNode* node = Find(nodes, GetParam().node);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->kind, SerialNode::Kind::Usb);
    EXPECT_EQ(node->devicePath, "/devroot/" + GetParam().node);
    EXPECT_EQ(node->vendorId, GetParam().vendor);
    EXPECT_EQ(node->productId, GetParam().product);
    EXPECT_EQ(node->product, GetParam().productString);
    EXPECT_EQ(node->driver, GetParam().driver);
}

// The last lambda names each instance after its node, so node names must be valid test-name
// characters.
INSTANTIATE_TEST_SUITE_P(
    Machine, SerialNodesUsb,
    ::testing::Values(UsbCase{"ttyUSB0", 0x10C4, 0xEA60, "CP2102 USB to UART Bridge Controller", "cp210x"},
                      UsbCase{"ttyUSB2", 0x1A86, 0x7523, "", "ch341-uart"},
                      UsbCase{"ttyACM0", 0x0483, 0x5740, "STM32 Virtual ComPort", "cdc_acm"},
                      UsbCase{"ttyACM1", 0x0451, 0x16AA, "TI CC2540 USB CDC", "cdc_acm"}),
    [](const ::testing::TestParamInfo<UsbCase>& info) { return info.param.node; });

TEST(SerialNodes, BluetoothNodesCarryTheirDeviceAddress)
{
    const auto nodes = ScanSerialNodes(MachineTree(), "/devroot");
    const SerialNode* upper = Find(nodes, "rfcomm0");
    const SerialNode* lower = Find(nodes, "rfcomm1");
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(upper->kind, SerialNode::Kind::Rfcomm);
    EXPECT_EQ(upper->bluetoothAddress, 0x001A7DDA7113ULL);
    EXPECT_EQ(upper->channel, 1);
    EXPECT_EQ(lower->bluetoothAddress, 0x001A7DDA7114ULL); // written in lower case
}

TEST(SerialNodes, BuiltInPortIsNeitherUsbNorBluetooth)
{
    const auto nodes = ScanSerialNodes(MachineTree(), "/devroot");
    const SerialNode* builtin = Find(nodes, "ttyS0");
    ASSERT_NE(builtin, nullptr);
    EXPECT_EQ(builtin->kind, SerialNode::Kind::Builtin);
    EXPECT_EQ(builtin->driver, "serial8250");
}

TEST(SerialNodes, MissingTreeGivesNothing)
{
    // A missing root gives an empty list rather than an error.
    EXPECT_TRUE(ScanSerialNodes("/nonexistent-sysfs-root").empty());
}

TEST(SerialNodes, NaturalOrderComparesNumbersByValue)
{
    EXPECT_TRUE(NaturalLess("ttyACM2", "ttyACM10"));
    EXPECT_FALSE(NaturalLess("ttyACM10", "ttyACM2"));
    // The letters 'S' and 'U' differ before any digits are reached, so the numbers play no part.
    EXPECT_TRUE(NaturalLess("ttyS9", "ttyUSB0"));
    // A string that is a prefix of the other sorts first.
    EXPECT_TRUE(NaturalLess("ttyUSB", "ttyUSB0"));
    EXPECT_FALSE(NaturalLess("ttyUSB1", "ttyUSB1"));
    // The digits "01" are valued 1, which is less than 2.
    EXPECT_TRUE(NaturalLess("ttyUSB01", "ttyUSB2"));
}

// On a machine with serial hardware, the real tree reads without surprises.
TEST(SerialNodes, RealMachine)
{
    // With the default arguments the scan reads the live tree and the device root is /dev, as the
    // loop below expects.
    const auto nodes = ScanSerialNodes();
    if (nodes.empty()) {
        GTEST_SKIP() << "this machine has no serial ports";
    }
    for (const SerialNode& node : nodes) {
        EXPECT_EQ(node.devicePath, "/dev/" + node.name);
        if (node.kind == SerialNode::Kind::Usb) {
            EXPECT_NE(node.vendorId, 0) << node.name;
        }
    }
}

} // namespace
