/*
 * Each override first logs the request in its public record, then answers from the scripted
 * fields; bound serial-port nodes live in one map that BindSerialPort fills and RemoveDevice
 * empties by address.
 */
#include "tests/support/links/FakeBluetoothBackEnd.h"

BluetoothSearchResult FakeBluetoothBackEnd::FindDevices(int inquiryUnits, std::vector<BluetoothDeviceRecord>& found)
{
    inquiries.push_back(inquiryUnits);
    found.clear();
    // Only a Done search hands over the scripted devices; any other result leaves found empty.
    if (searchResult == BluetoothSearchResult::Done) {
        found = devices;
    }
    return searchResult;
}

int FakeBluetoothBackEnd::PairDevice(std::uint64_t address, const std::string& pin)
{
    pairings.push_back({address, pin});
    const auto outcome = pairOutcomes.find(address);
    return outcome == pairOutcomes.end() ? PairOutcome::Succeeded : outcome->second;
}

std::string FakeBluetoothBackEnd::BindSerialPort(std::uint64_t address)
{
    bindings.push_back(address);
    if (!canBind) {
        return {};
    }
    // The node number is the count of nodes already bound: with two bound, the next is
    // /dev/rfcomm2.
    const std::string node = "/dev/rfcomm" + std::to_string(bound.size());
    bound[node] = address;
    return node;
}

bool FakeBluetoothBackEnd::RemoveDevice(std::uint64_t address)
{
    removals.push_back(address);
    for (auto it = bound.begin(); it != bound.end();) {
        it = it->second == address ? bound.erase(it) : std::next(it);
    }
    return true;
}
