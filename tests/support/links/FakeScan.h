// Fakes for the device scan: links that record what the scan writes and hand the test's bytes
// to the scan's receivers, a machine whose ports, devices and Bluetooth stacks the test sets
// (or whose links are the real ones, for pseudo-terminal tests), and an owner that records
// what the scan tells its dialog.
#pragma once

#include "spo2/links/ScanEngine.h"
#include "spo2/links/ScanMachine.h"
#include "spo2/links/SystemScanMachine.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using ScanBytes = std::vector<uint8_t>;

// A probe or dongle link: the open outcome and the device's bytes come from the test (or from
// a peer that answers every write).
class FakeLink : public MyConnection::Connection {
public:
    FakeLink(std::shared_ptr<Receiver> receiver, std::wstring name);

    bool isConnected() override { return m_open; }
    int queuedBytes() override { return queued; }
    int read(uint8_t*, int, bool) override { return 0; }
    int write(const uint8_t* data, int length, bool waitSent) override;

    // The worker's reports.
    void Open();
    void Fail();
    void Lose();
    // Device bytes, as the worker hands them on.
    void Send(const ScanBytes& bytes);
    void Send(const std::string& text) { Send(ScanBytes(text.begin(), text.end())); }

    const std::wstring& Name() const { return m_name; }
    // Every write, in order, and all written bytes joined.
    const std::vector<ScanBytes>& Writes() const { return m_writes; }
    std::vector<std::string> WrittenTexts() const;
    ScanBytes Written() const;
    void ClearWrites() { m_writes.clear(); }
    int WaitSentWrites() const { return m_waitSentWrites; }

    // Bytes the scan has queued but the worker has not yet sent (what Sending reports).
    int queued = 0;
    // Called with every write; it may answer through Send.
    std::function<void(FakeLink&, const ScanBytes&)> peer;

private:
    std::shared_ptr<Receiver> m_receiver;
    std::wstring m_name;
    bool m_open = false;
    std::vector<ScanBytes> m_writes;
    int m_waitSentWrites = 0;
};

class FakeIvtStack : public IvtStack {
public:
    std::vector<int> scanPorts;   // what a scan connects
    int scans = 0;
    std::vector<int> released;
    int shutdowns = 0;
    std::vector<int> disconnectOthers;

    bool BtsdkScanComPorts(std::vector<int>& ports) override;
    void BtsdkReleaseComPort(int port) override { released.push_back(port); }
    void BtsdkShutdown() override { ++shutdowns; }
    void BtsdkDisconnectOthers(int port) override { disconnectOthers.push_back(port); }
};

class FakeWidcommStack : public WidcommStack {
public:
    std::vector<Address> devices;   // what a cycle finds
    std::vector<int> comPorts;      // the ports the last cycle bound
    std::vector<std::wstring> pins;
    int cycles = 0;
    int portQueries = 0;
    int stops = 0;

    void SetPin(const std::wstring& pin) override { pins.push_back(pin); }
    std::vector<Address> GetDevices() override
    {
        ++cycles;
        return devices;
    }
    std::vector<int> GetComPorts() override
    {
        ++portQueries;
        return comPorts;
    }
    void Stop() override { ++stops; }
};

// The machine of the scan tests. With realLinks the links, probe ports and waits are the
// program's own (pseudo-terminal tests); otherwise links are FakeLinks, probe ports answer
// from streamReplies and waits return at once.
class FakeScanMachine : public ScanMachine {
public:
    FakeScanMachine();
    ~FakeScanMachine() override;

    // Enumeration.
    std::vector<std::wstring> hidPaths;
    std::vector<int> adapterPorts;
    std::vector<int> donglePorts;
    std::vector<int> presentPorts;
    std::vector<int> registryBthPorts;
    std::map<int, uint64_t> boundBthPorts;   // port -> address, for MapBluetoothAddressesToComPorts
    bool pinGiven = true;
    std::wstring pin = L"5903";

    // The system search: the addresses it finds; with holdSearch it does not end before the
    // scan asks it to stop (or ReleaseSearch).
    std::vector<uint64_t> searchAddresses;
    bool holdSearch = false;
    std::atomic<int> searches{0};
    std::atomic<bool> searchStopSeen{false};
    void ReleaseSearch();
    bool WaitUntilSearching(int timeoutMs = 5000);
    std::vector<uint64_t> removedDevices;

    // Probe ports: those that do not open (and why), and the bytes a port answers 0xF6 with at
    // a rate (port -> baud -> bytes); the rate of every 0xF6, per port.
    std::map<int, PortOpenFailure> unopenable;
    std::map<int, std::map<int, ScanBytes>> streamReplies;
    std::map<int, std::vector<int>> streamStarts() const;
    // The 0xF6 bytes the probe has written to a port (real probe ports included), and the
    // bytes it has read from the port since the last of them.
    int StartsSent(int port) const;
    int ReadSinceStart(int port) const;
    std::function<void(int ms)> sleepHook;

    bool realLinks = false;
    // With realLinks: whether the old-device probe opens the real ports too (else it finds
    // every port silent at once).
    bool realProbePorts = true;
    // With fake links: a peer installed on the link of a port as it is made.
    std::map<int, std::function<void(FakeLink&, const ScanBytes&)>> peers;

    // Every fake link made, in order (expired once the scan has released it), and the latest
    // live link of a port or HID path.
    std::vector<std::weak_ptr<FakeLink>> links;
    std::shared_ptr<FakeLink> ComLink(int port) const;
    std::shared_ptr<FakeLink> HidLink(const std::wstring& path) const;
    int LinksMade() const { return static_cast<int>(links.size()); }

    FakeIvtStack ivt;
    FakeWidcommStack widcomm;

    bool FindHidDevices(std::vector<std::wstring>& paths) override;
    bool GetUsbSerialPorts(std::vector<int>& adapters, std::vector<int>& dongles) override;
    bool GetSerialCommPorts(std::vector<int>& ports) override;
    bool GetBluetoothComPortsFromRegistry(std::vector<int>& ports) override;
    bool MapBluetoothAddressesToComPorts(std::vector<int>& ports, std::vector<uint64_t> addresses,
                                         std::map<int, uint64_t>& portAddresses) override;
    bool GetBluetoothPin(std::wstring& pin) override;
    bool SearchMsBluetoothDevices(std::vector<uint64_t>& addresses, const std::function<bool()>& stopRequested) override;
    bool RemoveBluetoothDevice(uint64_t address) override;
    std::shared_ptr<MyConnection::Connection> OpenComLink(int port, int baud, std::shared_ptr<Receiver> receiver,
                                                          int sendCapacity) override;
    std::shared_ptr<MyConnection::Connection> OpenHidLink(const std::wstring& path, std::shared_ptr<Receiver> receiver,
                                                          int sendCapacity) override;
    std::unique_ptr<ProbePort> OpenProbePort(int port, int baud, PortOpenFailure& failure) override;
    void Sleep(int ms) override;
    IvtStack& Ivt() override { return ivt; }
    WidcommStack& Widcomm() override { return widcomm; }

private:
    std::shared_ptr<FakeLink> Latest(const std::wstring& name) const;

    SystemScanMachine m_system;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_searchReleased = false;
    bool m_searching = false;
    std::map<int, std::vector<int>> m_streamStarts;
    std::map<int, int> m_startsSent;
    std::map<int, int> m_readSinceStart;
};

class FakeScanOwner : public ScanOwner {
public:
    struct Discovered {
        bool found;
        bool manualSelect;
        std::vector<int> allPorts;
    };

    ScanLinkChoice choice;
    int begins = 0;
    std::vector<Discovered> discovered;
    std::vector<ScanListState> lists;

    ScanLinkChoice GetLinkChoice() override { return choice; }
    void OnScanBegins() override { ++begins; }
    void OnScanDiscovered(bool found, bool manualSelect, const std::vector<int>& allPorts) override
    {
        discovered.push_back({found, manualSelect, allPorts});
    }
    void OnDeviceListChanged(const ScanListState& list) override { lists.push_back(list); }

    const ScanListState& List() const { return lists.back(); }
};

// Delivers posted events until a round delivers none. (One sendPostedEvents call leaves what
// its own deliveries post for the next call, as an event loop's next pass would take it.)
void DeliverPosted();

// Delivers what has been posted until the scan's workers have ended and nothing is left;
// false after timeoutMs.
bool SettleScan(ScanEngine& engine, int timeoutMs = 5000);
