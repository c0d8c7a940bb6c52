// COM port numbers for serial device nodes: callers name serial ports by number (1-255), as
// the programs always have; this table says which device node each number stands for.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// An entry maps a number to a key: the device's link under /dev/serial/by-id when it has one
// (so the number stays with the device when it is plugged in again and comes back under
// another node), else the node's path. Entries can also name any path by hand in the store
// the table is attached to. Safe from any thread.
class PortTable {
public:
    static constexpr int MinPort = 1;
    static constexpr int MaxPort = 255;

    // Keeps the entries between runs.
    class Store {
    public:
        virtual ~Store() = default;
        // Number -> key of every stored entry.
        virtual std::map<int, std::string> Load() = 0;
        // Stores one entry; an empty key forgets the number.
        virtual void Save(int number, const std::string& key) = 0;
    };

    explicit PortTable(std::filesystem::path byIdFolder = "/dev/serial/by-id");

    // Takes the store's entries (numbers outside 1-255 and empty keys are ignored) in place
    // of the table's, and writes every later change through to it.
    void Attach(std::unique_ptr<Store> store);

    // The number of a device node; a node without one gets the lowest free number. 0 when
    // the path is empty or all 255 numbers are taken.
    int Register(const std::string& node);
    // The number of a device node, or 0 when it has none.
    int NumberOf(const std::string& node) const;
    // The device node a number stands for now (a by-id link followed to its node); empty
    // when the number has no entry or its link is gone (the device is unplugged).
    std::string NodeOf(int number) const;
    // Forgets a number.
    void Remove(int number);

    std::map<int, std::string> Entries() const;

    // The key a node is kept under: its by-id link when one points to it, else its path.
    std::string KeyOf(const std::string& node) const;

    // Node names that serial ports take: ttyUSB*, ttyACM*, rfcomm*, ttyS*.
    static bool IsSerialNodeName(const std::string& node);

private:
    int FindLocked(const std::string& node, const std::string& key) const;

    std::filesystem::path m_byIdFolder;
    mutable std::mutex m_mutex;
    std::map<int, std::string> m_entries;
    std::unique_ptr<Store> m_store;
};

// The process-wide table; unattached (memory only) until start-up attaches a store.
PortTable& GetPortTable();
