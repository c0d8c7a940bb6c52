/*
 * FakeLink stands for an opened probe or dongle link: the test drives its receiver with Open,
 * Fail, Lose and Send, and it logs every write, passing each to an optional peer. FakeScanMachine
 * answers enumeration from its public fields and makes FakeLinks, or forwards to the system
 * machine when realLinks is set. It keeps weak references to the links so ComLink and HidLink find
 * the newest live one. Probe ports either replay scripted replies or wrap real ports, counting
 * starts and reads under the machine's mutex. DeliverPosted and SettleScan pump Qt's posted events
 * until the scan's workers end.
 */
#include "tests/support/links/FakeScan.h"

#include "spo2/device/OldPacketProtocol.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <thread>

FakeLink::FakeLink(std::shared_ptr<Receiver> receiver, std::wstring name)
    : m_receiver(std::move(receiver)), m_name(std::move(name))
{
}

int FakeLink::write(const uint8_t* data, int length, bool waitSent)
{
    const ScanBytes bytes(data, data + length);
    // Logged before the peer runs, so a peer answering through Send already finds its trigger in
    // Writes; the full length is always reported sent.
    m_writes.push_back(bytes);
    if (waitSent) {
        ++m_waitSentWrites;
    }
    if (peer) {
        peer(*this, bytes);
    }
    return length;
}

void FakeLink::Open()
{
    m_open = true;
    // Status goes straight to the receiver on the calling thread; Fail leaves the open flag as it
    // was.
    m_receiver->onStatus(LinkStatus::Up, LinkStatusText);
}

void FakeLink::Fail()
{
    m_receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
}

void FakeLink::Lose()
{
    m_open = false;
    m_receiver->onStatus(LinkStatus::Lost, LinkStatusText);
}

void FakeLink::Send(const ScanBytes& bytes)
{
    // Empty bytes deliver nothing, so the receiver never gets a zero-length onData.
    if (!bytes.empty()) {
        m_receiver->onData(bytes.data(), static_cast<unsigned>(bytes.size()));
    }
}

std::vector<std::string> FakeLink::WrittenTexts() const
{
    std::vector<std::string> texts;
    for (const ScanBytes& bytes : m_writes) {
        texts.emplace_back(bytes.begin(), bytes.end());
    }
    return texts;
}

ScanBytes FakeLink::Written() const
{
    ScanBytes all;
    for (const ScanBytes& bytes : m_writes) {
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

bool FakeIvtStack::BtsdkScanComPorts(std::vector<int>& ports)
{
    ++scans;
    ports = scanPorts;
    // An empty scanPorts reports failure, but the scan is counted either way.
    return !ports.empty();
}

FakeScanMachine::FakeScanMachine() = default;

FakeScanMachine::~FakeScanMachine()
{
    // Releasing a held search here lets a worker still blocked in SearchMsBluetoothDevices return.
    ReleaseSearch();
}

bool FakeScanMachine::FindHidDevices(std::vector<std::wstring>& paths)
{
    paths = hidPaths;
    return !paths.empty();
}

bool FakeScanMachine::GetUsbSerialPorts(std::vector<int>& adapters, std::vector<int>& dongles)
{
    adapters = adapterPorts;
    dongles = donglePorts;
    // Success depends on adapters alone: dongles are handed over even when the call returns false.
    return !adapters.empty();
}

bool FakeScanMachine::GetSerialCommPorts(std::vector<int>& ports)
{
    ports = presentPorts;
    return !ports.empty();
}

bool FakeScanMachine::GetBluetoothComPortsFromRegistry(std::vector<int>& ports)
{
    ports = registryBthPorts;
    return !ports.empty();
}

bool FakeScanMachine::MapBluetoothAddressesToComPorts(std::vector<int>& ports, std::vector<uint64_t> addresses,
                                                      std::map<int, uint64_t>& portAddresses)
{
    ports.clear();
    portAddresses.clear();
    // Only bound ports whose address was asked for are returned, in port order: boundBthPorts {3:
    // A, 5: B} with addresses {B} gives ports {5}.
    for (const auto& [port, address] : boundBthPorts) {
        if (std::find(addresses.begin(), addresses.end(), address) != addresses.end()) {
            ports.push_back(port);
            portAddresses[port] = address;
        }
    }
    return !ports.empty();
}

bool FakeScanMachine::GetBluetoothPin(std::wstring& value)
{
    value = pin;
    // The PIN is copied even when pinGiven is false.
    return pinGiven;
}

bool FakeScanMachine::SearchMsBluetoothDevices(std::vector<uint64_t>& addresses, const std::function<bool()>& stopRequested)
{
    // Counted before the lock is taken, which is why searches is atomic.
    ++searches;
    std::unique_lock lock(m_mutex);
    m_searching = true;
    m_changed.notify_all();
    // With holdSearch the search polls every 2 ms until ReleaseSearch or the scan's stop request;
    // stopRequested runs with the machine's mutex held.
    while (holdSearch && !m_searchReleased) {
        if (stopRequested()) {
            searchStopSeen = true;
            break;
        }
        m_changed.wait_for(lock, std::chrono::milliseconds(2));
    }
    m_searching = false;
    // The scripted addresses are returned however the wait ended, a stop included.
    addresses = searchAddresses;
    return !addresses.empty();
}

void FakeScanMachine::ReleaseSearch()
{
    std::lock_guard lock(m_mutex);
    m_searchReleased = true;
    m_changed.notify_all();
}

bool FakeScanMachine::WaitUntilSearching(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // True only if a search is running when checked; one that already returned counts as not
    // searching, since clearing m_searching wakes nobody.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_searching; });
}

bool FakeScanMachine::RemoveBluetoothDevice(uint64_t address)
{
    removedDevices.push_back(address);
    return true;
}

std::shared_ptr<FakeLink> FakeScanMachine::Latest(const std::wstring& name) const
{
    // Searches newest first and skips links the scan has released, so a reopened port yields its
    // latest FakeLink.
    for (auto link = links.rbegin(); link != links.rend(); ++link) {
        if (std::shared_ptr<FakeLink> alive = link->lock(); alive && alive->Name() == name) {
            return alive;
        }
    }
    return nullptr;
}

std::shared_ptr<FakeLink> FakeScanMachine::ComLink(int port) const
{
    // Built as OpenComLink names COM links: port 4 is L"COM4".
    return Latest(L"COM" + std::to_wstring(port));
}

std::shared_ptr<FakeLink> FakeScanMachine::HidLink(const std::wstring& path) const
{
    return Latest(path);
}

std::shared_ptr<MyConnection::Connection> FakeScanMachine::OpenComLink(int port, int baud,
                                                                       std::shared_ptr<Receiver> receiver, int sendCapacity)
{
    // Real links are not entered in links, so ComLink and HidLink find nothing for them.
    if (realLinks) {
        return m_system.OpenComLink(port, baud, std::move(receiver), sendCapacity);
    }
    auto link = std::make_shared<FakeLink>(std::move(receiver), L"COM" + std::to_wstring(port));
    // The peer is copied onto the link when it is made; changing peers later affects only links
    // opened afterwards.
    if (const auto peer = peers.find(port); peer != peers.end()) {
        link->peer = peer->second;
    }
    // Only a weak_ptr is kept, so the scan alone decides how long the link lives.
    links.push_back(link);
    return link;
}

std::shared_ptr<MyConnection::Connection> FakeScanMachine::OpenHidLink(const std::wstring& path,
                                                                       std::shared_ptr<Receiver> receiver, int sendCapacity)
{
    if (realLinks) {
        return m_system.OpenHidLink(path, std::move(receiver), sendCapacity);
    }
    auto link = std::make_shared<FakeLink>(std::move(receiver), path);
    links.push_back(link);
    return link;
}

namespace {

// Answers 0xF6 with the bytes scripted for its rate, all at once.
class ScriptedProbePort : public ProbePort {
public:
    explicit ScriptedProbePort(ScanBytes reply) : m_reply(std::move(reply)) {}
    int Write(const uint8_t* bytes, int count) override
    {
        // A write containing StreamStart loads the whole reply, replacing any unread remainder;
        // other writes only report their count.
        if (std::find(bytes, bytes + count, StreamStart) != bytes + count) {
            m_pending = m_reply;
        }
        return count;
    }
    int Read(uint8_t* buffer, int count) override
    {
        // Hands back at most count of the pending bytes, and 0 once they are used up, without
        // blocking.
        const int n = std::min(count, static_cast<int>(m_pending.size()));
        std::copy_n(m_pending.begin(), n, buffer);
        m_pending.erase(m_pending.begin(), m_pending.begin() + n);
        return n;
    }

private:
    ScanBytes m_reply;
    ScanBytes m_pending;
};

} // namespace

namespace {

// Counts what goes through a real probe port: each write is a 0xF6, each read is noted.
class CountingProbePort : public ProbePort {
public:
    CountingProbePort(std::unique_ptr<ProbePort> port, std::function<void(bool start, int count)> note)
        : m_port(std::move(port)), m_note(std::move(note))
    {
    }
    int Write(const uint8_t* bytes, int count) override
    {
        // Each write counts as a start whatever bytes it carries; a negative read result is noted
        // as 0 bytes.
        const int written = m_port->Write(bytes, count);
        m_note(true, 0);
        return written;
    }
    int Read(uint8_t* buffer, int count) override
    {
        const int read = m_port->Read(buffer, count);
        m_note(false, std::max(read, 0));
        return read;
    }

private:
    std::unique_ptr<ProbePort> m_port;
    std::function<void(bool start, int count)> m_note;
};

} // namespace

std::unique_ptr<ProbePort> FakeScanMachine::OpenProbePort(int port, int baud, PortOpenFailure& failure)
{
    if (realLinks && realProbePorts) {
        std::unique_ptr<ProbePort> real = m_system.OpenProbePort(port, baud, failure);
        if (!real) {
            return nullptr;
        }
        // Runs under the machine's mutex; a start resets the bytes read since the previous one, so
        // ReadSinceStart counts only the reply to the latest start.
        return std::make_unique<CountingProbePort>(std::move(real), [this, port](bool start, int count) {
            std::lock_guard lock(m_mutex);
            if (start) {
                ++m_startsSent[port];
                m_readSinceStart[port] = 0;
            } else {
                m_readSinceStart[port] += count;
            }
        });
    }
    // A port in unopenable fails with its scripted reason before any open is recorded in
    // streamStarts.
    if (const auto refused = unopenable.find(port); refused != unopenable.end()) {
        failure = refused->second;
        return nullptr;
    }
    // A port or rate with no scripted reply gets an empty one, so the probe reads nothing from it.
    ScanBytes reply;
    if (const auto scripted = streamReplies.find(port); scripted != streamReplies.end()) {
        if (const auto atRate = scripted->second.find(baud); atRate != scripted->second.end()) {
            reply = atRate->second;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        // Records the baud of every fake open, which streamStarts returns per port.
        m_streamStarts[port].push_back(baud);
    }
    return std::make_unique<ScriptedProbePort>(reply);
}

int FakeScanMachine::StartsSent(int port) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_startsSent.find(port);
    return found == m_startsSent.end() ? 0 : found->second;
}

int FakeScanMachine::ReadSinceStart(int port) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_readSinceStart.find(port);
    return found == m_readSinceStart.end() ? 0 : found->second;
}

std::map<int, std::vector<int>> FakeScanMachine::streamStarts() const
{
    std::lock_guard lock(m_mutex);
    return m_streamStarts;
}

void FakeScanMachine::Sleep(int ms)
{
    // The hook comes first; without it, fake runs return at once, and only real links with real
    // probe ports sleep for real.
    if (sleepHook) {
        sleepHook(ms);
    } else if (realLinks && realProbePorts) {
        m_system.Sleep(ms);
    }
}

namespace {

// Counts the events the application delivers.
class DeliveryCounter : public QObject {
public:
    long long count = 0;

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        ++count;
        return false;
    }
};

} // namespace

void DeliverPosted()
{
    // Made and installed once, at the first call, which needs a QCoreApplication; the filter
    // counts every event the application delivers and consumes none.
    static DeliveryCounter* const counter = [] {
        auto* filter = new DeliveryCounter;
        QCoreApplication::instance()->installEventFilter(filter);
        return filter;
    }();
    // Loops until a pass delivers no event, so events posted by handlers during a pass are
    // delivered too.
    for (;;) {
        const long long before = counter->count;
        QCoreApplication::sendPostedEvents();
        if (counter->count == before) {
            return;
        }
    }
}

bool SettleScan(ScanEngine& engine, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        DeliverPosted();
        if (!engine.WorkersRunning()) {
            // One more round delivers what the workers posted as they ended.
            DeliverPosted();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // False means the workers were still running at the deadline.
    return false;
}
