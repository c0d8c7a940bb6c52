// Arrivals and removals of devices, from the kernel's device events through libudev, read on
// the user-interface thread: serial nodes are reported under their port names (COM<n>) from
// the port table, HID devices (hidraw) by their node's path, in place of the system's
// device-change broadcast.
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
    // A serial port (with its port name) or a HID device (its node is its path).
    enum class Kind { Port, Hid };

    Action action = Action::Arrival;
    Kind kind = Kind::Port;
    std::wstring portName;  // "COM5"; empty for a HID device
    std::string node;       // the device node, "/dev/hidraw3" for a HID device

    bool operator==(const DeviceChange&) const = default;
};

// The change an event stands for, given the port table's entries (number -> key): a serial
// node that was added or removed and has a number, found by the node itself or by one of
// its links (a removed device's by-id link is gone from the disk, but the event still names
// it). A hidraw node that was added or removed is a HID change by its path. Nothing for other
// events.
std::optional<DeviceChange> MapDeviceEvent(const DeviceEvent& event, const std::map<int, std::string>& portEntries);

// The udev monitor. Changes arrive through the handler on the thread that started it (its
// event loop must run). One per program.
class DeviceChanges {
public:
    using Handler = std::function<void(const DeviceChange&)>;
    // The kinds a monitor reports.
    enum Watch : unsigned { Ports = 1, HidDevices = 2 };

    explicit DeviceChanges(Handler handler, unsigned watch = Ports);
    ~DeviceChanges();
    DeviceChanges(const DeviceChanges&) = delete;
    DeviceChanges& operator=(const DeviceChanges&) = delete;

    // Starts listening; false (a line in the log) when udev cannot be reached. Numbers come
    // from the table given (none: the program's).
    bool Start(PortTable* table = nullptr);
    void Stop();
    bool IsRunning() const;

    // Hands an event to the handler as one from udev would be (the tests' way in).
    void Deliver(const DeviceEvent& event);

private:
    void ReadEvents();

    struct Monitor;
    Handler m_handler;
    unsigned m_watch = Ports;
    PortTable* m_table = nullptr;
    std::unique_ptr<Monitor> m_monitor;
};
