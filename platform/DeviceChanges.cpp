/*
 * Turns udev device events into port and HID changes for the program. Start opens a udev netlink
 * monitor filtered to the watched subsystems and ties its socket to a QSocketNotifier, so
 * ReadEvents runs on the thread whose event loop owns the notifier. Each event is copied into a
 * DeviceEvent and passed to Deliver, which maps it with MapDeviceEvent against the port table's
 * entries and calls the handler only for a watched kind. Stop destroys the Monitor, which drops
 * the notifier before releasing the udev objects.
 */
#include "platform/DeviceChanges.h"

#include "platform/Diagnostics.h"
#include "platform/PortTable.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <algorithm>
#include <sstream>

namespace {

constexpr char kTty[] = "tty";
constexpr char kHidraw[] = "hidraw";

// DEVLINKS is one space-separated string; a missing property yields no links.
std::vector<std::string> SplitLinks(const char* text)
{
    std::vector<std::string> links;
    if (!text) {
        return links;
    }
    std::istringstream words(text);
    for (std::string link; words >> link;) {
        links.push_back(link);
    }
    return links;
}

std::string Text(const char* text)
{
    return text ? std::string(text) : std::string();
}

} // namespace

std::optional<DeviceChange> MapDeviceEvent(const DeviceEvent& event, const std::map<int, std::string>& portEntries)
{
    DeviceChange change;
    if (event.action == "add") {
        change.action = DeviceChange::Action::Arrival;
    } else if (event.action == "remove") {
        change.action = DeviceChange::Action::Removal;
    } else {
        return std::nullopt;
    }
    // A hidraw change is returned whatever is watched; Deliver drops it when HID devices are not
    // watched.
    if (event.subsystem == kHidraw) {
        if (event.node.empty()) {
            return std::nullopt;
        }
        change.kind = DeviceChange::Kind::Hid;
        change.node = event.node;
        return change;
    }
    if (event.subsystem != kTty || event.node.empty() || !PortTable::IsSerialNodeName(event.node)) {
        return std::nullopt;
    }
    // The table keeps a device under its by-id link when it has one, else under its node.
    int number = 0;
    for (const auto& [entry, key] : portEntries) {
        // A link match wins over a node match, so a device kept under its by-id name is found even
        // when its node name changed.
        if (std::find(event.links.begin(), event.links.end(), key) != event.links.end()) {
            number = entry;
            break;
        }
    }
    // Zero means nothing was found, so an entry numbered 0 never matches.
    if (number == 0) {
        for (const auto& [entry, key] : portEntries) {
            if (key == event.node) {
                number = entry;
                break;
            }
        }
    }
    if (number == 0) {
        return std::nullopt;
    }
    change.kind = DeviceChange::Kind::Port;
    // Entry 5 gives "COM5".
    change.portName = L"COM" + std::to_wstring(number);
    change.node = event.node;
    return change;
}

struct DeviceChanges::Monitor {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Monitor()
    {
        // The notifier goes first so it stops watching the socket before the monitor owning that
        // socket is released.
        notifier.reset();
        if (monitor) {
            udev_monitor_unref(monitor);
        }
        if (context) {
            udev_unref(context);
        }
    }
};

DeviceChanges::DeviceChanges(Handler handler, unsigned watch) : m_handler(std::move(handler)), m_watch(watch) {}

DeviceChanges::~DeviceChanges()
{
    Stop();
}

bool DeviceChanges::Start(PortTable* table)
{
    // A second Start replaces the running monitor instead of leaving two.
    Stop();
    m_table = table ? table : &GetPortTable();
    auto monitor = std::make_unique<Monitor>();
    monitor->context = udev_new();
    if (monitor->context) {
        // Events as udev hands them on, after its rules made the by-id links.
        monitor->monitor = udev_monitor_new_from_netlink(monitor->context, "udev");
    }
    // Any failed step leaves filtered false; Start then logs and returns, and the partly built
    // Monitor is freed by its unique_ptr.
    bool filtered = monitor->monitor != nullptr;
    if (filtered && (m_watch & Ports)) {
        filtered = udev_monitor_filter_add_match_subsystem_devtype(monitor->monitor, kTty, nullptr) >= 0;
    }
    if (filtered && (m_watch & HidDevices)) {
        filtered = udev_monitor_filter_add_match_subsystem_devtype(monitor->monitor, kHidraw, nullptr) >= 0;
    }
    if (!filtered || udev_monitor_enable_receiving(monitor->monitor) < 0) {
        PlatformLog(L"Device changes cannot be watched: udev is not reachable.");
        return false;
    }
    monitor->notifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor->monitor), QSocketNotifier::Read);
    QObject::connect(monitor->notifier.get(), &QSocketNotifier::activated, [this] { ReadEvents(); });
    // Stored only once every step succeeded, so IsRunning is true only for a working monitor.
    m_monitor = std::move(monitor);
    return true;
}

void DeviceChanges::Stop()
{
    m_monitor.reset();
}

bool DeviceChanges::IsRunning() const
{
    return m_monitor != nullptr;
}

void DeviceChanges::ReadEvents()
{
    // The socket is non-blocking: every waiting event is taken, then the loop ends.
    while (m_monitor) {
        udev_device* device = udev_monitor_receive_device(m_monitor->monitor);
        if (!device) {
            return;
        }
        DeviceEvent event;
        event.action = Text(udev_device_get_action(device));
        event.subsystem = Text(udev_device_get_subsystem(device));
        event.node = Text(udev_device_get_devnode(device));
        event.links = SplitLinks(udev_device_get_property_value(device, "DEVLINKS"));
        // Every field was copied out, so the device is released before the handler runs.
        udev_device_unref(device);
        // The handler may stop the monitor.
        Deliver(event);
    }
}

void DeviceChanges::Deliver(const DeviceEvent& event)
{
    // Without Ports watched the table is not consulted, so every tty event finds no number and is
    // dropped.
    static const std::map<int, std::string> kNoPorts;
    const bool ports = (m_watch & Ports) != 0;
    const std::map<int, std::string>& entries =
        ports ? (m_table ? m_table->Entries() : GetPortTable().Entries()) : kNoPorts;
    const std::optional<DeviceChange> change = MapDeviceEvent(event, entries);
    if (!change) {
        return;
    }
    // This check matters for events fed in through Deliver directly, since MapDeviceEvent reports
    // hidraw changes regardless of the watch.
    const unsigned kind = change->kind == DeviceChange::Kind::Hid ? HidDevices : Ports;
    if (m_watch & kind) {
        m_handler(*change);
    }
}
