// Where a device may be, read from a sysfs tree of a made-up machine (tests/spo2/links/
// sysfs/machine) with a port table of the test's own and a scripted HID list.
#include "spo2/links/PortEnumeration.h"

#include "platform/PortTable.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/links/FakeHid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Numbers kept from earlier runs.
class MemoryStore : public PortTable::Store {
public:
    // Keeps number-to-key entries in memory; Save replaces whatever key a number already held.
    explicit MemoryStore(std::map<int, std::string> entries) : m_entries(std::move(entries)) {}
    std::map<int, std::string> Load() override { return m_entries; }
    void Save(int number, const std::string& key) override { m_entries[number] = key; }

private:
    std::map<int, std::string> m_entries;
};

// The machine's ports and the numbers they end up with: ttyUSB0 and ttyACM0 kept 1 and 12
// from earlier runs, 5 belongs to an adapter that is unplugged now, 13 to an unplugged node
// without a by-id link, 14 to a path named by hand; new nodes take the lowest free numbers
// in the order the scan meets them.
constexpr int kRfcomm0 = 2, kRfcomm1 = 3, kAcm0 = 12, kAcm1 = 4, kAcm2 = 6, kAcm3 = 7, kAcm10 = 8, kS0 = 9, kUsb0 = 1,
              kUsb1 = 10, kUsb2 = 11, kUnplugged = 5, kUnpluggedNode = 13, kNamedPath = 14;

class PortEnumerationTest : public ::testing::Test {
protected:
    PortEnumerationTest()
    {
        // The by-id folder and the named-path file must exist before the table and the scan use
        // them.
        fs::create_directories(m_byId);
        std::ofstream(m_namedPath).put('\n');
        // Keys are device nodes, a by-id link or a plain path; numbers 5 and 13 refer to nothing
        // present in the sysfs tree, so they must stay out of every present list.
        m_table.Attach(std::make_unique<MemoryStore>(std::map<int, std::string>{
            {kUsb0, Dev("ttyUSB0")},
            {kAcm0, Dev("ttyACM0")},
            {kUnplugged, (m_byId / "usb-Silicon_Labs_CP2102_0002-if00-port0").string()},
            {kUnpluggedNode, Dev("ttyUSB7")},
            {kNamedPath, m_namedPath.string()},
        }));
        // The sysfs tree lives under the source folder, while device nodes resolve under the
        // temporary folder's dev directory.
        m_sources.sysRoot = SourceFolder() / "tests" / "spo2" / "links" / "sysfs" / "machine";
        m_sources.devRoot = m_folder / "dev";
        m_sources.portTable = &m_table;
        m_sources.hid = m_hid;
        // The scan numbers the nodes it meets in its order.
        std::vector<int> present;
        // This first scan hands out the lowest free numbers, 2, 3, 4 and upward, in scan order, so
        // the k constants hold before any test runs and later scans see the same numbers.
        GetSerialCommPorts(m_sources, present);
    }

    // The path a node has under the temporary dev folder, as the table stores it.
    std::string Dev(const std::string& node) const { return (m_folder / "dev" / node).string(); }

    TempFolder m_folder;
    fs::path m_byId = m_folder / "by-id";
    fs::path m_namedPath = m_folder / "bridge-port";
    // Declared after m_folder and m_byId, which it and the constructor use, so they are built
    // first.
    PortTable m_table{m_byId};
    std::shared_ptr<FakeHidBackend> m_hid = std::make_shared<FakeHidBackend>();
    EnumerationSources m_sources;
};

TEST_F(PortEnumerationTest, PresentPortsInTheMachinesOrderThenNamedPaths)
{
    std::vector<int> ports;
    EXPECT_TRUE(GetSerialCommPorts(m_sources, ports));
    // rfcomm, ttyACM, ttyS and ttyUSB nodes come first and the hand-named path last; ttyACM10
    // follows ttyACM3, and the unplugged numbers 5 and 13 are missing.
    EXPECT_EQ(ports, (std::vector<int>{kRfcomm0, kRfcomm1, kAcm0, kAcm1, kAcm2, kAcm3, kAcm10, kS0, kUsb0, kUsb1, kUsb2,
                                       kNamedPath}));
    // The number the first scan gave ttyUSB1 now resolves to its node.
    EXPECT_EQ(m_table.NodeOf(kUsb1), Dev("ttyUSB1"));
}

TEST_F(PortEnumerationTest, AdaptersInPresentOrderAndTheDongleOnlyInItsList)
{
    std::vector<int> adapters;
    std::vector<int> dongles;
    EXPECT_TRUE(GetUsbSerialPorts(m_sources, adapters, dongles));
    // Present order (not sorted), each once although ttyUSB0 matches two rules, without the
    // unplugged adapter that still has its number.
    EXPECT_EQ(adapters, (std::vector<int>{kAcm0, kAcm2, kAcm3, kUsb0, kUsb1}));
    // The dongle, on ttyACM1, is kept out of the adapter list.
    EXPECT_EQ(dongles, std::vector<int>{kAcm1});
}

// vendor and product are VID_ and PID_ texts, nameFilter a substring of the friendly name, and
// names the expected friendly names in match order.
struct RuleCase {
    std::string name;
    std::wstring vendor;
    std::wstring product;
    std::wstring nameFilter;
    std::vector<std::wstring> names;
};

// Test names print the case name, not the bytes.
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

class UsbSerialRules : public PortEnumerationTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(UsbSerialRules, FriendlyNamesByIdAndByName)
{
    const RuleCase& c = GetParam();
    EXPECT_EQ(EnumUsbSerialPortNames(m_sources, c.vendor, c.product, c.nameFilter), c.names);
}

// Each friendly name ends with the port's table number as COMn, e.g. ttyUSB0 kept 1 and shows as
// COM1, ttyACM0 kept 12 and shows as COM12; a name filter matches case-insensitively, an empty id
// matches any, and a device without a product string shows its driver name.
INSTANTIATE_TEST_SUITE_P(
    IdTable, UsbSerialRules,
    ::testing::Values(
        RuleCase{"SiliconLabs10C4EA60", L"VID_10C4", L"PID_EA60", L"", {L"CP2102 USB to UART Bridge Controller (COM1)"}},
        RuleCase{"Tiva1CBE0002", L"VID_1CBE", L"PID_0002", L"", {L"In-Circuit Debug Interface (COM6)"}},
        RuleCase{"St04835740", L"VID_0483", L"PID_5740", L"", {L"STM32 Virtual ComPort (COM12)"}},
        RuleCase{"Dongle045116AA", L"VID_0451", L"PID_16AA", L"", {L"TI CC2540 USB CDC (COM4)"}},
        RuleCase{"Stm32InTheName", L"", L"", L"STM32", {L"STM32 Virtual ComPort (COM12)", L"STM32 Oximeter Port (COM7)"}},
        RuleCase{"UsbInTheName",
                 L"",
                 L"",
                 L"USB",
                 {L"TI CC2540 USB CDC (COM4)", L"CP2102 USB to UART Bridge Controller (COM1)", L"FT232R USB UART (COM10)"}},
        RuleCase{"NameRuleIgnoresCase", L"vid_10c4", L"", L"usb", {L"CP2102 USB to UART Bridge Controller (COM1)"}},
        RuleCase{"DriverNameWithoutAProductString", L"VID_1A86", L"", L"", {L"ch341-uart (COM11)"}},
        RuleCase{"UnknownIdsMatchNothing", L"VID_FFFF", L"", L"", {}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

TEST_F(PortEnumerationTest, AppendingKeepsWhatIsThereUnlessToldOtherwise)
{
    std::vector<int> ports{99};
    // Keeping the existing entries appends the one CP2102 port after 99 and returns how many were
    // added.
    EXPECT_EQ(AppendUsbSerialPorts(m_sources, L"VID_10C4", L"", L"", ports, true), 1);
    EXPECT_EQ(ports, (std::vector<int>{99, kUsb0}));
    // Passing false clears the list first, leaving just the two STM32 ports.
    EXPECT_EQ(AppendUsbSerialPorts(m_sources, L"", L"", L"STM32", ports, false), 2);
    EXPECT_EQ(ports, (std::vector<int>{kAcm0, kAcm3}));
}

TEST_F(PortEnumerationTest, BluetoothPortsFromTheBoundNodes)
{
    std::vector<int> ports;
    EXPECT_TRUE(GetBluetoothComPortsFromRegistry(m_sources, ports));
    EXPECT_EQ(ports, (std::vector<int>{kRfcomm0, kRfcomm1}));

    // The map starts with a stale entry to show it is rebuilt, not merged.
    std::map<int, std::uint64_t> map{{77, 1}};
    EXPECT_TRUE(MapBluetoothAddressesToComPorts(m_sources, ports, {0x001A7DDA7114ULL, 0x0000DEADBEEFULL}, map));
    // Only rfcomm1 is bound to one of the given addresses, so the port list is narrowed to it and
    // the map pairs it with that address.
    EXPECT_EQ(ports, std::vector<int>{kRfcomm1});
    EXPECT_EQ(map, (std::map<int, std::uint64_t>{{kRfcomm1, 0x001A7DDA7114ULL}}));

    // With no bound address among those given, the call fails and empties both the list and the
    // map.
    EXPECT_FALSE(MapBluetoothAddressesToComPorts(m_sources, ports, {0x0000DEADBEEFULL}, map));
    EXPECT_TRUE(ports.empty());
    EXPECT_TRUE(map.empty());
}

TEST_F(PortEnumerationTest, HidOximetersNeedTheirIdsAndAProductString)
{
    // Only hidraw1 and hidraw3 carry an accepted id pair and a product string; hidraw0 has the ids
    // of hidraw1 but no readable product string, and hidraw4 shares only the vendor.
    m_hid->SetListing({
        {"/dev/hidraw0", 0x0483, 0x5751, false, L""},            // cannot tell its product string
        {"/dev/hidraw1", 0x0483, 0x5751, true, L"SpO2 HID"},
        {"/dev/hidraw2", 0x046D, 0xC52B, true, L"USB Receiver"}, // a mouse receiver
        {"/dev/hidraw3", 0x28E9, 0x028A, true, L"Oximeter"},
        {"/dev/hidraw4", 0x0483, 0x5750, true, L"Other ST device"},
    });
    auto skipped = std::make_shared<FakeHidDevice>();
    auto listed = std::make_shared<FakeHidDevice>();
    m_hid->Add("/dev/hidraw2", skipped);
    m_hid->Add("/dev/hidraw3", listed);
    // The stale entry shows the list is replaced.
    std::vector<std::wstring> paths{L"stale"};
    EXPECT_TRUE(FindHidDevices(m_sources, paths));
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/dev/hidraw1", L"/dev/hidraw3"}));
    // Listing opens nothing, neither what it keeps nor what it skips.
    EXPECT_EQ(skipped->Opens() + listed->Opens(), 0);

    // Ids match as hex text regardless of case, the product text as a case-insensitive substring,
    // and nullptr leaves a field unfiltered.
    EXPECT_EQ(EnumHidDevices(m_sources, L"0483", nullptr, L"spo2"), std::vector<std::wstring>{L"/dev/hidraw1"});
    EXPECT_EQ(EnumHidDevices(m_sources, nullptr, L"c52b", nullptr), std::vector<std::wstring>{L"/dev/hidraw2"});

    m_hid->SetListing({});
    // An empty listing fails and clears the list.
    EXPECT_FALSE(FindHidDevices(m_sources, paths));
    EXPECT_TRUE(paths.empty());
}

TEST_F(PortEnumerationTest, AnEmptyMachineHasNoPorts)
{
    TempFolder empty;
    EnumerationSources sources = m_sources;
    // A sysfs root with nothing in it makes every lookup fail and clears the output lists.
    sources.sysRoot = empty.Path();
    std::vector<int> adapters{1};
    std::vector<int> dongles{2};
    EXPECT_FALSE(GetUsbSerialPorts(sources, adapters, dongles));
    EXPECT_TRUE(adapters.empty());
    EXPECT_TRUE(dongles.empty());
    EXPECT_FALSE(GetBluetoothComPortsFromRegistry(sources, adapters));
}

struct NameCase {
    std::wstring text;
    int port;
};

// Turns a row into a gtest-safe name by replacing each non-alphanumeric character with an
// underscore, e.g. COM-1 with port 0 becomes COM_1_is_0.
std::string CaseName(const NameCase& c)
{
    std::string name;
    for (wchar_t ch : c.text) {
        name += std::isalnum(static_cast<int>(ch)) ? static_cast<char>(ch) : '_';
    }
    return name + "_is_" + std::to_string(c.port);
}

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << CaseName(c);
}

class PortNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PortNames, OnlyComFollowedByDigitsGivesAPort)
{
    EXPECT_EQ(ComNumberFromPortName(GetParam().text), GetParam().port);
    // The same text wrapped as a friendly name must give the same number.
    EXPECT_EQ(PortNumberFromFriendlyName(L"Adapter (" + GetParam().text + L")"), GetParam().port);
}

// Only upper-case COM followed by digits for 1 to 255 counts; zero, 256, letters, a sign, lower
// case and leading zeros all give 0.
INSTANTIATE_TEST_SUITE_P(Table, PortNames,
                         ::testing::Values(NameCase{L"COM7", 7}, NameCase{L"COM12", 12}, NameCase{L"COM255", 255},
                                           NameCase{L"COM256", 0}, NameCase{L"COM0", 0}, NameCase{L"COM", 0},
                                           NameCase{L"COMX", 0}, NameCase{L"COM7a", 0}, NameCase{L"COM-1", 0},
                                           NameCase{L"com7", 0}, NameCase{L"LPT1", 0}, NameCase{L"COM0000012", 0}),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return CaseName(info.param); });

TEST(FriendlyNames, TheNumberStandsLast)
{
    EXPECT_EQ(PortNumberFromFriendlyName(L"USB Serial Port (COM5)"), 5);
    // Only a (COMn) that closes the whole name counts, so the last one wins and anything after it
    // gives 0.
    EXPECT_EQ(PortNumberFromFriendlyName(L"Bridge (COM3) (COM4)"), 4);
    EXPECT_EQ(PortNumberFromFriendlyName(L"Bridge (COM5) spare"), 0);
    EXPECT_EQ(PortNumberFromFriendlyName(L"Bridge (COM5"), 0);
    EXPECT_EQ(PortNumberFromFriendlyName(L"No number"), 0);
    EXPECT_EQ(PortNumberFromFriendlyName(L""), 0);
}

TEST(FriendlyNames, ContainsIgnoringCase)
{
    // The result is the index of the first match, e.g. usb at 7 in FT232R USB UART; -1 means no
    // match, and an empty needle matches at 0.
    EXPECT_EQ(ContainsNoCase(L"FT232R USB UART", L"usb"), 7);
    EXPECT_EQ(ContainsNoCase(L"STM32 Virtual ComPort", L"stm32"), 0);
    EXPECT_EQ(ContainsNoCase(L"Arduino Uno", L"USB"), -1);
    EXPECT_EQ(ContainsNoCase(L"anything", L""), 0);
}

// --- the machine itself, where it has ports or HID devices ------------------------------

TEST(RealMachine, SerialPorts)
{
    std::vector<int> ports;
    // These overloads read the live machine and the global port table, so the test skips when
    // there is nothing to check.
    if (!GetSerialCommPorts(ports)) {
        GTEST_SKIP() << "this machine has no serial ports";
    }
    for (int port : ports) {
        EXPECT_GE(port, 1);
        EXPECT_LE(port, 255);
        // Each live port number lies in 1 to 255 and resolves to a node.
        EXPECT_FALSE(GetPortTable().NodeOf(port).empty());
    }
    std::vector<int> adapters;
    std::vector<int> dongles;
    GetUsbSerialPorts(adapters, dongles);
    for (int port : adapters) {
        // Every adapter must also be among the serial ports.
        EXPECT_NE(std::find(ports.begin(), ports.end(), port), ports.end());
    }
}

TEST(RealMachine, HidDevices)
{
    // Null filters list every HID device with a product string; each oximeter found must be one of
    // them.
    const std::vector<std::wstring> all = EnumHidDevices(nullptr, nullptr, nullptr);
    if (all.empty()) {
        GTEST_SKIP() << "this machine has no HID devices with a product string";
    }
    std::vector<std::wstring> oximeters;
    FindHidDevices(oximeters);
    for (const std::wstring& path : oximeters) {
        EXPECT_NE(std::find(all.begin(), all.end(), path), all.end());
    }
}

} // namespace
