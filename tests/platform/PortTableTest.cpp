/*
 * Tests PortTable, which maps serial device nodes to numbers from 1 to MaxPort. A new node takes
 * the lowest free number, and a node reached through a by-id link is kept by that link, so its
 * number follows the device to another node. An attached Store replaces the entries and receives
 * each change as it happens. The fixture builds dev and by-id folders inside a temporary folder
 * and builds the table on the by-id folder.
 */
#include "platform/PortTable.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Device nodes are plain files in a folder of the test's own; by-id links point at them as
// udev's do.
class PortTableTest : public ::testing::Test {
protected:
    // The folders must exist before any test plugs a node or creates a link into by-id.
    PortTableTest()
    {
        std::filesystem::create_directories(m_folder / "dev");
        std::filesystem::create_directories(m_byId);
    }

    // Writes a file holding one newline as the node and, when a link name is given, a symlink in
    // by-id pointing at it; returns the node's path.
    std::string Plug(const std::string& node, const std::string& link = {})
    {
        const std::filesystem::path path = m_folder / "dev" / node;
        std::ofstream(path).put('\n');
        if (!link.empty()) {
            std::filesystem::create_symlink(path, m_byId / link);
        }
        return path.string();
    }

    void Unplug(const std::string& node, const std::string& link = {})
    {
        std::filesystem::remove(m_folder / "dev" / node);
        if (!link.empty()) {
            std::filesystem::remove(m_byId / link);
        }
    }

    std::string Link(const std::string& link) const { return (m_byId / link).string(); }

    TempFolder m_folder;
    // Members initialise in declaration order: m_byId is derived from m_folder and the table from
    // m_byId, so this order must stay.
    std::filesystem::path m_byId = m_folder / "by-id";
    PortTable m_table{m_byId};
};

// Numbers go 1, 2, 3 in order of registration. After Remove(2), the next new node fills the gap at
// 2; NodeOf on an unused number gives "" and an empty path registers as 0.
TEST_F(PortTableTest, NewNodesTakeTheLowestFreeNumber)
{
    const std::string a = Plug("ttyUSB0"), b = Plug("ttyUSB1"), c = Plug("ttyACM0");
    EXPECT_EQ(m_table.Register(a), 1);
    EXPECT_EQ(m_table.Register(b), 2);
    EXPECT_EQ(m_table.Register(c), 3);
    EXPECT_EQ(m_table.Register(a), 1); // known: its own number again

    m_table.Remove(2);
    EXPECT_EQ(m_table.NumberOf(b), 0);
    EXPECT_EQ(m_table.Register(Plug("rfcomm0")), 2);
    EXPECT_EQ(m_table.NodeOf(3), c);
    EXPECT_EQ(m_table.NodeOf(4), "");
    EXPECT_EQ(m_table.Register(""), 0);
}

// Names only are registered here and need not exist; once 1..255 are taken, the next node gets 0
// and is not recorded.
TEST_F(PortTableTest, NothingAbove255)
{
    for (int i = 1; i <= PortTable::MaxPort; ++i) {
        ASSERT_EQ(m_table.Register("/dev/ttyS" + std::to_string(i)), i);
    }
    EXPECT_EQ(m_table.Register("/dev/ttyUSB9"), 0);
    EXPECT_EQ(m_table.NumberOf("/dev/ttyUSB9"), 0);
    EXPECT_EQ(m_table.Entries().size(), 255u);
}

// The adapter comes back under another node: its by-id link finds its old number; while it is
// unplugged its number leads nowhere.
TEST_F(PortTableTest, NumberStaysWithItsDeviceAcrossReplugging)
{
    const std::string link = "usb-Silicon_Labs_CP2102_0001-if00-port0";
    EXPECT_EQ(m_table.Register(Plug("ttyUSB0", link)), 1);
    EXPECT_EQ(m_table.Entries().at(1), Link(link));

    Unplug("ttyUSB0", link);
    EXPECT_EQ(m_table.NodeOf(1), "");
    const std::string other = Plug("ttyUSB0"); // another adapter, without a link
    EXPECT_EQ(m_table.Register(other), 2);

    const std::string back = Plug("ttyUSB1", link);
    EXPECT_EQ(m_table.NumberOf(back), 1);
    EXPECT_EQ(m_table.Register(back), 1);
    EXPECT_EQ(m_table.NodeOf(1), std::filesystem::canonical(back).string());
    EXPECT_EQ(m_table.NodeOf(2), other);
}

// A store held in memory: Load returns the map it was given, and Save appends each (number, key)
// to the caller's vector, held by reference, so that vector must outlive the store.
class MemoryStore : public PortTable::Store {
public:
    explicit MemoryStore(std::map<int, std::string> entries, std::vector<std::pair<int, std::string>>& saved)
        : m_entries(std::move(entries)), m_saved(saved)
    {
    }
    std::map<int, std::string> Load() override { return m_entries; }
    void Save(int number, const std::string& key) override { m_saved.emplace_back(number, key); }

private:
    std::map<int, std::string> m_entries;
    std::vector<std::pair<int, std::string>>& m_saved;
};

// Entries named by hand come in as they stand; changes go out one by one.
TEST_F(PortTableTest, AttachedStoreGivesTheEntriesAndKeepsEveryChange)
{
    std::vector<std::pair<int, std::string>> saved;
    m_table.Register(Plug("ttyUSB5")); // replaced by what the store holds
    m_table.Attach(std::make_unique<MemoryStore>(
        std::map<int, std::string>{{0, "/dev/ttyS0"}, {1, "/dev/ttyXRUSB0"}, {4, ""}, {256, "/dev/ttyS1"}}, saved));
    // Of the loaded entries, number 0, number 256 and the empty key at 4 are dropped; only 1
    // survives, and it replaces the node registered before Attach.
    EXPECT_EQ(m_table.Entries(), (std::map<int, std::string>{{1, "/dev/ttyXRUSB0"}}));
    EXPECT_EQ(m_table.NodeOf(1), "/dev/ttyXRUSB0");

    const std::string node = Plug("ttyACM0");
    EXPECT_EQ(m_table.Register(node), 2);
    m_table.Register(node); // known: nothing to save
    m_table.Remove(1);
    m_table.Remove(9); // unknown: nothing to save
    // Only real changes are saved: the new registration as {2, node} and the removal as {1, ""}.
    EXPECT_EQ(saved, (std::vector<std::pair<int, std::string>>{{2, node}, {1, ""}}));
}

struct NodeNameCase {
    const char* node;
    bool serial;
};

// Test names print the case name, not the bytes.
void PrintTo(const NodeNameCase& c, std::ostream* os)
{
    *os << c.node;
}

class SerialNodeNames : public ::testing::TestWithParam<NodeNameCase> {};

// Accepted names are ttyUSB, ttyACM, rfcomm and ttyS followed by digits only; no digits, a
// trailing letter, pts or bare tty are rejected.
TEST_P(SerialNodeNames, KnownKindsWithANumber)
{
    EXPECT_EQ(PortTable::IsSerialNodeName(GetParam().node), GetParam().serial) << GetParam().node;
}

INSTANTIATE_TEST_SUITE_P(Table, SerialNodeNames,
                         ::testing::Values(NodeNameCase{"/dev/ttyUSB0", true}, NodeNameCase{"/dev/ttyACM12", true},
                                           NodeNameCase{"/dev/rfcomm3", true}, NodeNameCase{"/dev/ttyS31", true},
                                           NodeNameCase{"/dev/ttyUSB", false}, NodeNameCase{"/dev/ttyS1a", false},
                                           NodeNameCase{"/dev/pts/4", false}, NodeNameCase{"/dev/tty1", false}),
                         [](const ::testing::TestParamInfo<NodeNameCase>& info) {
                             // Test names may hold only letters, digits and underscores:
                             // "/dev/pts/4" becomes "pts_4".
                             std::string name = std::string(info.param.node).substr(5); // after "/dev/"
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

} // namespace
