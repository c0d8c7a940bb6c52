/*
 * Tests MapDeviceEvent, which turns a kernel device event into a DeviceChange or into nothing, and
 * the DeviceChanges monitor that delivers those changes to a callback. For tty events, one of the
 * event's links or its node is looked up in a table from port number to path, and that number
 * becomes the "COMn" name. hidraw events are reported by their node alone, with no port name. The
 * monitor tests check that only the watched kinds reach the callback, and that Start and Stop can
 * be repeated whether or not the system lets the monitor listen.
 */
#include "platform/DeviceChanges.h"

#include "platform/Diagnostics.h"
#include "platform/PortTable.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Action = DeviceChange::Action;

TEST(DeviceChanges, SerialNodesAddedOrRemovedAreReportedUnderTheirPortNames)
{
    const std::string byId = "/dev/serial/by-id/usb-Maker_Oximeter_0001-if00-port0";
    // Port 3 is known only by its by-id link, while 5 and 7 are known by their nodes. A table
    // entry may hold either kind of path.
    const std::map<int, std::string> entries{{3, byId}, {5, "/dev/ttyUSB1"}, {7, "/dev/rfcomm0"}};
    struct Case {
        const char* name;
        DeviceEvent event;
        std::optional<DeviceChange> expected;
    };
    // A link in the event's list is tried before the node: in "a link wins", /dev/ttyUSB1 is in
    // the table as 5, yet the by-id link gives COM3. Nodes missing from the table (ttyACM0, tty5),
    // actions other than add and remove, other subsystems and an empty node all give nothing.
    const Case cases[] = {
        {"removed, found by its by-id link", {"remove", "tty", "/dev/ttyUSB0", {"/dev/serial/by-path/x", byId}},
         DeviceChange{Action::Removal, DeviceChange::Kind::Port, L"COM3", "/dev/ttyUSB0"}},
        {"arrived, found by its by-id link", {"add", "tty", "/dev/ttyUSB4", {byId}},
         DeviceChange{Action::Arrival, DeviceChange::Kind::Port, L"COM3", "/dev/ttyUSB4"}},
        {"removed, kept under its node", {"remove", "tty", "/dev/ttyUSB1", {}},
         DeviceChange{Action::Removal, DeviceChange::Kind::Port, L"COM5", "/dev/ttyUSB1"}},
        {"a Bluetooth port", {"add", "tty", "/dev/rfcomm0", {}},
         DeviceChange{Action::Arrival, DeviceChange::Kind::Port, L"COM7", "/dev/rfcomm0"}},
        {"a link wins over a node the table also holds", {"remove", "tty", "/dev/ttyUSB1", {byId}},
         DeviceChange{Action::Removal, DeviceChange::Kind::Port, L"COM3", "/dev/ttyUSB1"}},
        {"a node without a number", {"remove", "tty", "/dev/ttyACM0", {}}, std::nullopt},
        {"a change, not an arrival or removal", {"change", "tty", "/dev/ttyUSB1", {}}, std::nullopt},
        {"bind events", {"bind", "tty", "/dev/ttyUSB1", {}}, std::nullopt},
        {"another subsystem", {"remove", "input", "/dev/ttyUSB1", {}}, std::nullopt},
        {"a terminal that is no serial port", {"remove", "tty", "/dev/tty5", {}}, std::nullopt},
        {"no node", {"remove", "tty", "", {byId}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MapDeviceEvent(c.event, entries), c.expected);
    }
    // With an empty table, no tty event maps to a port.
    EXPECT_EQ(MapDeviceEvent({"remove", "tty", "/dev/ttyUSB1", {}}, {}), std::nullopt) << "an empty table";
}

TEST(DeviceChanges, HidDevicesAreReportedByTheirPath)
{
    struct Case {
        const char* name;
        DeviceEvent event;
        std::optional<DeviceChange> expected;
    };
    // HID changes carry an empty port name, and links in the event do not change the result.
    const Case cases[] = {
        {"arrived", {"add", "hidraw", "/dev/hidraw3", {}},
         DeviceChange{Action::Arrival, DeviceChange::Kind::Hid, L"", "/dev/hidraw3"}},
        {"removed", {"remove", "hidraw", "/dev/hidraw3", {"/dev/x"}},
         DeviceChange{Action::Removal, DeviceChange::Kind::Hid, L"", "/dev/hidraw3"}},
        {"changed", {"change", "hidraw", "/dev/hidraw3", {}}, std::nullopt},
        {"no node", {"add", "hidraw", "", {}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MapDeviceEvent(c.event, {}), c.expected);
    }
}

TEST(DeviceChanges, EachMonitorHearsOnlyTheKindsItWatches)
{
    TestApp();
    // The by-id folder does not exist, so the table holds only what Register adds.
    PortTable table("/nonexistent/by-id");
    const DeviceEvent hid{"add", "hidraw", "/dev/hidraw1", {}};
    const DeviceEvent port{"remove", "tty", "/dev/ttyUSB0", {}};
    struct Case {
        unsigned watch;
        std::vector<DeviceChange::Kind> heard;
    };
    // The expected kinds follow delivery order. The HID event is delivered first, so with both
    // watched, Hid comes before Port.
    const Case cases[] = {
        {DeviceChanges::Ports, {DeviceChange::Kind::Port}},
        {DeviceChanges::HidDevices, {DeviceChange::Kind::Hid}},
        {DeviceChanges::Ports | DeviceChanges::HidDevices, {DeviceChange::Kind::Hid, DeviceChange::Kind::Port}},
    };
    // Registers ttyUSB0 so the port event can map; a positive result is taken as its port number.
    ASSERT_GT(table.Register("/dev/ttyUSB0"), 0);
    for (const Case& c : cases) {
        std::vector<DeviceChange::Kind> heard;
        // A fresh monitor for each case, so heard starts empty and each watch mask is tested
        // alone.
        DeviceChanges monitor([&](const DeviceChange& change) { heard.push_back(change.kind); }, c.watch);
        // Start's result is not checked. The events are fed through Deliver by hand, so the case
        // is expected to hold even where the monitor cannot listen.
        monitor.Start(&table);
        monitor.Deliver(hid);
        monitor.Deliver(port);
        EXPECT_EQ(heard, c.heard) << c.watch;
    }
}

TEST(DeviceChanges, TheMonitorStartsAndStops)
{
    TestApp();
    std::vector<std::wstring> log;
    // Captures platform log lines: a failed start must log at least one line, and a successful one
    // none.
    SetPlatformLogSink([&](const std::wstring& line) { log.push_back(line); });
    PortTable table("/nonexistent/by-id");
    std::vector<DeviceChange> changes;
    {
        DeviceChanges monitor([&](const DeviceChange& change) { changes.push_back(change); });
        EXPECT_FALSE(monitor.IsRunning());
        // Containers may keep the kernel's device events away; then the start fails cleanly.
        const bool started = monitor.Start(&table);
        EXPECT_EQ(monitor.IsRunning(), started);
        EXPECT_EQ(log.empty(), started);
        // Starting again replaces the running monitor.
        EXPECT_EQ(monitor.Start(&table), started);
        monitor.Stop();
        EXPECT_FALSE(monitor.IsRunning());
        // A second Stop on a stopped monitor is expected to do no harm, and Start must work again
        // after it.
        monitor.Stop();
        EXPECT_EQ(monitor.Start(&table), started);
    } // ends running
    SetPlatformLogSink({});
    // No events were delivered by hand here, so the callback is expected never to have fired.
    EXPECT_TRUE(changes.empty());
}

} // namespace
