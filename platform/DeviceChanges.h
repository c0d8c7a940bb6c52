// Arrivals and removals of devices, from the kernel's device events through libudev, read on
// the user-interface thread: serial nodes are reported under their port names (COM<n>) from
// the port table, in place of the system's device-change broadcast.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PortTable;

// One device event as udev reports it.
struct DeviceEvent {
    std::string action;              // "add", "remove", ...
    std::string subsystem;           // "tty", ...
    std::string node;                // the device node, "/dev/ttyUSB0"
    std::vector<std::string> links;  // its links (DEVLINKS), by-id names among them
};

// What the program hears of it.
struct DeviceChange {
    enum class Action { Arrival, Removal };
    // Only serial ports are reported for now; HID nodes would come with their path.
    enum class Kind { Port };

    Action action = Action::Arrival;
    Kind kind = Kind::Port;
    std::wstring portName;  // "COM5"
    std::string node;       // the device node

    bool operator==(const DeviceChange&) const = default;
};

// The change an event stands for, given the port table's entries (number -> key): a serial
// node that was added or removed and has a number, found by the node itself or by one of
// its links (a removed device's by-id link is gone from the disk, but the event still names
// it). Nothing for other events.
std::optional<DeviceChange> MapDeviceEvent(const DeviceEvent& event, const std::map<int, std::string>& portEntries);

// The udev monitor. Changes arrive through the handler on the thread that started it (its
// event loop must run). One per program.
class DeviceChanges {
public:
    using Handler = std::function<void(const DeviceChange&)>;

    explicit DeviceChanges(Handler handler);
    ~DeviceChanges();
    DeviceChanges(const DeviceChanges&) = delete;
    DeviceChanges& operator=(const DeviceChanges&) = delete;

    // Starts listening; false (a line in the log) when udev cannot be reached. Numbers come
    // from the table given (none: the program's).
    bool Start(PortTable* table = nullptr);
    void Stop();
    bool IsRunning() const;

private:
    void ReadEvents();

    struct Monitor;
    Handler m_handler;
    PortTable* m_table = nullptr;
    std::unique_ptr<Monitor> m_monitor;
};
