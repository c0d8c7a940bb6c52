// A scripted Bluetooth stack for the device search: the devices a search finds, how each
// pairing ends, and a record of every pairing and serial-port binding asked for.
#pragma once

#include "platform/BluetoothBackEnd.h"

#include <map>
#include <string>
#include <vector>

class FakeBluetoothBackEnd : public BluetoothBackEnd {
public:
    struct Pairing {
        std::uint64_t address;
        std::string pin;
    };

    // What the next searches report.
    BluetoothSearchResult searchResult = BluetoothSearchResult::Done;
    std::vector<BluetoothDeviceRecord> devices;
    // PairOutcome per address; a missing address pairs successfully.
    std::map<std::uint64_t, int> pairOutcomes;
    // Nodes already bound, and whether binding new ones works (false: as without the
    // right to bind).
    std::map<std::string, std::uint64_t> bound;
    bool canBind = true;

    // What was asked.
    std::vector<int> inquiries; // the inquiry length of each search
    std::vector<Pairing> pairings;
    std::vector<std::uint64_t> bindings;
    std::vector<std::uint64_t> removals;

    BluetoothSearchResult FindDevices(int inquiryUnits, std::vector<BluetoothDeviceRecord>& found) override;
    int PairDevice(std::uint64_t address, const std::string& pin) override;
    std::string BindSerialPort(std::uint64_t address) override;
    std::map<std::string, std::uint64_t> BoundSerialPorts() override { return bound; }
    bool RemoveDevice(std::uint64_t address) override;
};
