// Finding a scan's candidates: the link-kind choice, the Bluetooth searches and the old-device
// probe on their workers, and the hand-over of what they found to probing.
#include "spo2/links/ScanEngine.h"

#include "common/files/Log.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

namespace {

bool Contains(const std::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

void WriteScanSetting(const wchar_t* key, const std::wstring& value)
{
    GetSpO2Ini().SetValue(IniName::Scan, key, value, true);
}

// The stack that found devices is the one the next scan asks.
void RememberProvider(const std::wstring& current, const wchar_t* found)
{
    // The setting is written only when the stack differs from the one already stored.
    if (current != found) {
        GetSpO2Ini().SetValue(IniName::General, IniName::BthDriverProvider, found, true);
    }
}

// A stopped search: its thread has ended (1) and its result is dropped.
void LogCancelledSearch()
{
    wchar_t text[96];
    std::swprintf(text, std::size(text), L"等待子线程结束  TerminateThread = %d   WaitForSingleObject", 1);
    WriteLog(text);
}

} // namespace

// Ties a system search's addresses to the scan that launched it; the worker fills addresses, and
// the result is read only after the thread is joined.
struct ScanEngine::SearchJob {
    unsigned generation = 0;
    std::vector<uint64_t> addresses;
};

// The ports are a copy of m_vPorts taken at launch, so later changes to the candidate list do not
// reach the running probe.
struct ScanEngine::ProbeJob {
    unsigned generation = 0;
    std::vector<int> ports;
    OldDeviceProbeResult result;
};

// The inputs are set on the user-interface thread before launch, and the outputs are written by
// the worker and read only after the join. Only cancelled is touched while the worker runs, hence
// atomic.
struct ScanEngine::StackJob {
    unsigned generation = 0;
    bool forced = false;
    std::wstring provider;
    bool systemAddresses = false;   // the system stack's search found devices
    bool widcommTurn = false;       // the Widcomm stack's ports count
    bool widcommCycle = false;      // and its cycle runs
    bool hasPin = false;
    std::wstring pin;
    bool ivtMemoryEmpty = true;
    std::atomic<bool> cancelled{false};   // the scan was stopped: no further stack is asked
    // What the stacks gave.
    std::vector<WidcommStack::Address> devices;
    std::vector<int> widcommPorts;
    bool ivtRan = false;
    bool ivtFound = false;
    std::vector<int> ivtPorts;
};

// The previous scan is stopped and its links released before discovery starts, so the new scan can
// reopen the same ports.
void ScanEngine::Refresh(bool forced)
{
    m_owner.OnScanBegins();
    StopAndClear();
    DiscoverDevices(forced);
}

// Chooses the path to the candidate list. Trying every serial port goes straight to
// FinishDiscovery. Wired collects HID paths and USB serial ports. Manual wireless adds the typed
// port. Automatic wireless either starts the asynchronous system search (returning early) or asks
// the third-party stacks. Every path ends in FinishDiscovery.
void ScanEngine::DiscoverDevices(bool forced)
{
    m_autoSet = ReadAutoSetOptions();
    m_discovery = Discovery{};
    m_discovery.stage = Stage::Probing;
    m_discovery.forced = forced;
    std::vector<int>& ports = m_discovery.ports;
    std::vector<int>& wireless = m_discovery.wireless;

    const ScanLinkChoice choice = m_owner.GetLinkChoice();
    m_bWired = choice.wired;
    m_bWireless = choice.wireless;
    // The auto and manual modes are updated only when wireless is chosen; otherwise the earlier
    // values stay.
    if (m_bWireless) {
        m_bAutoMode = choice.autoMode;
        m_bManualMode = choice.manualMode;
    }
    SetIniBool(IniName::Scan, IniName::Wired, m_bWired, true);
    SetIniBool(IniName::Scan, IniName::Wireless, m_bWireless, true);
    if (m_bWireless) {
        if (m_bAutoMode) {
            WriteScanSetting(IniName::WirelessMode, L"auto");
        }
        if (m_bManualMode) {
            WriteScanSetting(IniName::WirelessMode, L"manual");
        }
    }
    m_bUseDongle = false;

    if (IsTryConnectAllSerialPorts()) {
        // Every listed port, as listed: no HID, Bluetooth or dongle and no presence filter.
        m_machine.GetSerialCommPorts(ports);
        // std::unique drops only repeats that sit next to each other, keeping the listed order.
        ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
        FinishDiscovery();
        return;
    }

    if (m_bWired) {
        m_vHidPaths.clear();
        m_machine.FindHidDevices(m_vHidPaths);
        m_machine.GetUsbSerialPorts(ports, m_vDonglePorts);
    }
    m_vBthAddresses.clear();

    if (m_bWireless) {
        if (!m_bWired) {
            // With wired off, the adapter query runs only to fill m_vDonglePorts; the serial ports
            // it returns are discarded.
            std::vector<int> adapters;
            m_machine.GetUsbSerialPorts(adapters, m_vDonglePorts);
        }
        if (m_bManualMode) {
            if (IsManualAddBthDevice()) {
                m_machine.GetBluetoothComPortsFromRegistry(wireless);
            }
            const std::wstring text = choice.comText.substr(0, 99);
            WriteScanSetting(IniName::Com, text);
            const int typed = LeadingDecimalNumber(text);
            // The typed port becomes a wireless candidate unless it is already a wired port or a
            // dongle port; a dongle port instead switches dongle use on.
            if (!Contains(ports, typed) && !Contains(m_vDonglePorts, typed)) {
                wireless.push_back(typed);
            }
            if (Contains(m_vDonglePorts, typed)) {
                m_bUseDongle = true;
            }
            ports.insert(ports.end(), wireless.begin(), wireless.end());
        } else {
            // Automatic mode always uses the dongle, whatever the searches find.
            m_bUseDongle = true;
            if (CustomScanSwitchIsZero(IniName::WirelessOld7dDevice)) {
                ContinueAfterStacks();
                return;
            }
            ++m_nAutoSearchRounds;
            GetSpO2Ini().GetValue(IniName::General, IniName::BthDriverProvider, m_discovery.provider);
            const std::wstring& provider = m_discovery.provider;
            // The system search runs only when the stored provider is Microsoft or unset, and
            // either the scan is forced or no addresses are remembered. Its result comes back
            // through OnWorkerDone.
            if ((provider == L"Microsoft" || provider.empty()) && (forced || m_memory.bthAddressesSeen.empty())) {
                m_discovery.stage = Stage::Searching;
                StartSearch();
                return;
            }
            // Otherwise the third-party stacks are asked with no system addresses.
            ContinueAfterSearch({});
            return;
        }
    }
    ContinueAfterStacks();
}

// ---- The workers -------------------------------------------------------------------------------

void ScanEngine::LaunchWorker(std::thread& thread, WorkerKind kind, std::function<void()> work)
{
    // The worker posts its kind to the window when the work ends; the thread is joined in
    // OnWorkerDone on the user-interface thread.
    thread = std::thread([token = m_token, kind, work = std::move(work)] {
        work();
        token->Post(WorkerDoneMessage(), kind, 0);
    });
}

bool ScanEngine::InStage(unsigned generation, Stage stage) const
{
    // A worker's result counts only while its scan is still the current one and discovery has not
    // left the stage it was launched in.
    return generation == m_scanGeneration && m_discovery.stage == stage;
}

void ScanEngine::StartSearch()
{
    // A stopped search of an earlier scan is still ending: this one starts when it has.
    m_searchPending = m_searchThread.joinable();
    // The waiting search is started from OnWorkerDone once the old thread is joined, and only if
    // the stage is still Searching.
    if (m_searchPending) {
        return;
    }
    auto job = std::make_shared<SearchJob>();
    job->generation = m_scanGeneration;
    m_searchJob = job;
    // The stop predicate given to the search reads this flag, so clearing it (CloseConnections
    // sets 0) ends the search early.
    SearchRunFlag(1);
    LaunchWorker(m_searchThread, SearchWorker, [job, &machine = m_machine] {
        machine.SearchMsBluetoothDevices(job->addresses, [] { return SearchRunFlag(RunFlagRead) == 0; });
    });
}

void ScanEngine::StartStackWorker(std::shared_ptr<StackJob> job)
{
    // A stopped stack scan of an earlier scan is still ending: this one starts when it has.
    if (m_stackThread.joinable()) {
        // A newer pending job replaces an older one; OnStackWorkerDone starts it after the join if
        // its scan is still in the Stacks stage.
        m_pendingStackJob = std::move(job);
        return;
    }
    m_pendingStackJob.reset();
    m_stackJob = job;
    LaunchWorker(m_stackThread, StackWorker, [job, &machine = m_machine] {
        WidcommStack& widcomm = machine.Widcomm();
        if (job->widcommCycle) {
            if (job->hasPin) {
                widcomm.SetPin(job->pin);
            }
            // The PIN is blanked in the job as soon as it has been handed to the stack.
            std::fill(job->pin.begin(), job->pin.end(), L'\0');
            job->devices = widcomm.GetDevices();
        }
        if (job->widcommTurn) {
            // An unforced scan that skips the cycle still probes the ports the last cycle bound.
            job->widcommPorts = widcomm.GetComPorts();
        }
        // The IVT stack is asked only when the scan is not cancelled, the provider is IVT or unset
        // with no addresses from either search, and the scan is forced or no IVT ports are
        // remembered. For example, with an unset provider, nothing found and an empty memory, the
        // scan runs.
        const bool noAddresses = !job->systemAddresses && job->devices.empty();
        if (!job->cancelled && (job->provider == L"IVT" || (job->provider.empty() && noAddresses)) &&
            (job->forced || job->ivtMemoryEmpty)) {
            // ivtRan is set before scanning, so a stopped scan's ports are still given back by
            // ReleaseIvtAfterWorker.
            job->ivtRan = true;
            job->ivtFound = machine.Ivt().BtsdkScanComPorts(job->ivtPorts);
        }
    });
}

void ScanEngine::StartProbeWorker()
{
    // A stopped probe of an earlier scan may still hold a port: this one starts when it ends.
    m_probePending = m_probeThread.joinable();
    // The waiting probe is started from OnWorkerDone after the join, if the stage is still
    // ProbingOld.
    if (m_probePending) {
        return;
    }
    auto job = std::make_shared<ProbeJob>();
    job->generation = m_scanGeneration;
    job->ports = m_vPorts;
    m_probeJob = job;
    ProbeRunFlag(1);
    LaunchWorker(m_probeThread, ProbeWorker, [job, &machine = m_machine] {
        job->result = ProbeOldDevicesThread(
            job->ports,
            [&machine](int port, int baud, PortOpenFailure& failure) { return machine.OpenProbePort(port, baud, failure); },
            [&machine](int ms) { machine.Sleep(ms); });
    });
}

// The joinable checks make a repeated or late done message for a thread that was already joined do
// nothing.
void ScanEngine::OnWorkerDone(int kind)
{
    if (kind == SearchWorker && m_searchThread.joinable()) {
        m_searchThread.join();
        const std::shared_ptr<SearchJob> job = std::move(m_searchJob);
        // The result is dropped when the job is gone, the scan or stage has changed, or the run
        // flag was cleared.
        if (!job || !InStage(job->generation, Stage::Searching) || SearchRunFlag(RunFlagRead) == 0) {
            // Stopped: the result is dropped.
            LogCancelledSearch();
            // A scan stopped during its search still reports discovery, with a count of 0.
            if (job && InStage(job->generation, Stage::Stopped)) {
                DiscoveryDone(0);
            }
        } else {
            m_discovery.stage = Stage::Probing;
            ContinueAfterSearch(job->addresses);
        }
        if (m_searchPending && m_discovery.stage == Stage::Searching) {
            StartSearch();
        }
    } else if (kind == StackWorker && m_stackThread.joinable()) {
        OnStackWorkerDone();
    } else if (kind == ProbeWorker && m_probeThread.joinable()) {
        m_probeThread.join();
        const std::shared_ptr<ProbeJob> job = std::move(m_probeJob);
        // A probe result is used only while still in ProbingOld with the run flag set; otherwise
        // it is dropped silently.
        if (job && InStage(job->generation, Stage::ProbingOld) && ProbeRunFlag(RunFlagRead) != 0) {
            ContinueAfterOldProbe(job->result);
        }
        if (m_probePending && m_discovery.stage == Stage::ProbingOld) {
            StartProbeWorker();
        }
    }
}

void ScanEngine::OnStackWorkerDone()
{
    m_stackThread.join();
    const std::shared_ptr<StackJob> job = std::move(m_stackJob);
    // Passing no job releases only the ports StopAndClear queued; the worker's own IVT ports stay,
    // since they become candidates.
    if (job && InStage(job->generation, Stage::Stacks)) {
        ReleaseIvtAfterWorker(nullptr);
        m_discovery.stage = Stage::Probing;
        ContinueAfterStackWorker(*job);
    } else {
        // Stopped: what the IVT stack connected meanwhile is given back.
        ReleaseIvtAfterWorker(job.get());
        if (job && InStage(job->generation, Stage::Stopped)) {
            DiscoveryDone(0);
        }
    }
    if (m_pendingStackJob) {
        std::shared_ptr<StackJob> next = std::move(m_pendingStackJob);
        // A pending job whose scan has moved on is dropped without running.
        if (InStage(next->generation, Stage::Stacks)) {
            StartStackWorker(std::move(next));
        }
    }
}

void ScanEngine::ReleaseIvtAfterWorker(const StackJob* job)
{
    const bool connected = job != nullptr && job->ivtRan;
    if (!m_ivtReleasePending && !connected) {
        return;
    }
    // The moved-from vector is cleared explicitly, so it starts empty for the next queue.
    std::vector<int> ports = std::move(m_ivtPortsToRelease);
    m_ivtPortsToRelease.clear();
    if (connected) {
        ports.insert(ports.end(), job->ivtPorts.begin(), job->ivtPorts.end());
    }
    // ReleaseIvtPorts shuts the stack down when no kept ports remain, even when the list is empty.
    ReleaseIvtPorts(ports);
    m_ivtReleasePending = false;
}

void ScanEngine::CancelStackWorker()
{
    if (m_stackThread.joinable()) {
        if (m_stackJob) {
            // The flag keeps the worker from starting the IVT step if it has not reached it;
            // CancelScan interrupts a scan already running.
            m_stackJob->cancelled = true;
        }
        m_machine.Ivt().CancelScan();
    }
    m_machine.Widcomm().Stop();
}

void ScanEngine::JoinWorkers()
{
    // Both workers end soon after their flag: the probe within one 50 ms step, the search as
    // soon as the stack lets it stop.
    if (m_searchThread.joinable()) {
        m_searchThread.join();
        LogCancelledSearch();
    }
    if (m_probeThread.joinable()) {
        m_probeThread.join();
    }
    // The stack calls are cancelled first so the join does not wait for a full inquiry.
    if (m_stackThread.joinable()) {
        m_machine.Ivt().CancelScan();
        m_machine.Widcomm().Stop();
        m_stackThread.join();
    }
    // m_stackJob is still set only when the worker's done message was never handled; its IVT ports
    // are then given back too.
    ReleaseIvtAfterWorker(m_stackJob.get());
}

// ---- Bluetooth ---------------------------------------------------------------------------------

void ScanEngine::ContinueAfterSearch(const std::vector<uint64_t>& addresses)
{
    Discovery& d = m_discovery;
    const std::wstring provider = d.provider;
    // Addresses found by the system search make it the remembered provider, and the COM ports
    // mapped to them join the candidates.
    if (!addresses.empty()) {
        m_vBthAddresses = addresses;
        RememberProvider(provider, L"Microsoft");
        m_machine.MapBluetoothAddressesToComPorts(d.wireless, m_vBthAddresses, m_mapBthAddressPorts);
        d.ports.insert(d.ports.end(), d.wireless.begin(), d.wireless.end());
    }

    // The third-party stacks take an inquiry and a pairing per device: a worker runs them.
    auto job = std::make_shared<StackJob>();
    job->generation = m_scanGeneration;
    job->forced = d.forced;
    job->provider = provider;
    job->systemAddresses = !m_vBthAddresses.empty();
    // Widcomm gets a turn when it is the provider, or the provider is unset and the system search
    // found nothing. Its full cycle runs only when forced or no addresses are remembered;
    // otherwise only the ports bound by the last cycle are read. Example: unset provider, no
    // addresses, not forced, memory non-empty gives a turn without a cycle.
    job->widcommTurn = provider == L"Broadcom" || (provider.empty() && m_vBthAddresses.empty());
    job->widcommCycle = job->widcommTurn && (d.forced || m_memory.bthAddressesSeen.empty());
    job->ivtMemoryEmpty = m_memory.ivtComPorts.empty();
    // Repeats the worker's IVT test without the Widcomm results, so no worker is launched when
    // neither stack can run.
    const bool ivtPossible = (provider == L"IVT" || (provider.empty() && m_vBthAddresses.empty())) &&
                             (d.forced || m_memory.ivtComPorts.empty());
    if (!job->widcommTurn && !ivtPossible) {
        ContinueAfterStacks();
        return;
    }
    if (job->widcommCycle) {
        // The remembered addresses are emptied before a new cycle and refilled from its devices in
        // ContinueAfterStackWorker.
        m_memory.bthAddressesSeen.clear();
        job->hasPin = m_machine.GetBluetoothPin(job->pin);
    }
    d.stage = Stage::Stacks;
    StartStackWorker(std::move(job));
}

void ScanEngine::ContinueAfterStackWorker(const StackJob& job)
{
    Discovery& d = m_discovery;
    const std::wstring& provider = d.provider;
    const auto addStackPorts = [&d](const std::vector<int>& stackPorts) {
        for (const int port : stackPorts) {
            d.wireless.push_back(port);
            d.ports.push_back(port);
        }
    };
    if (job.widcommCycle) {
        if (!job.devices.empty()) {
            RememberProvider(provider, L"Broadcom");
        }
        for (const WidcommStack::Address& address : job.devices) {
            // Widcomm addresses are stored reversed so they share keys with the system stack's
            // addresses.
            const uint64_t key = ReverseBdAddr(address.data());
            ++m_memory.bthAddressesSeen[key];
            m_vBthAddresses.push_back(key);
        }
    }
    addStackPorts(job.widcommPorts);
    if (job.ivtRan) {
        m_bIvtPorts = false;
        // An IVT scan replaces the remembered ports even when it found nothing; its ports become
        // candidates only when it found some.
        m_memory.ivtComPorts = job.ivtPorts;
        if (job.ivtFound) {
            RememberProvider(provider, L"IVT");
            m_bIvtPorts = true;
            addStackPorts(m_memory.ivtComPorts);
        }
    }
    ContinueAfterStacks();
}

void ScanEngine::ContinueAfterStacks()
{
    Discovery& d = m_discovery;
    std::vector<int> manual;
    GetManualBthComPorts(manual);
    // Manual ports always join the wireless list and join the candidates once.
    for (const int port : manual) {
        d.wireless.push_back(port);
        if (!Contains(d.ports, port)) {
            d.ports.push_back(port);
        }
    }
    // Only the wireless list is sorted and deduplicated; the candidate list keeps its order.
    std::sort(d.wireless.begin(), d.wireless.end());
    d.wireless.erase(std::unique(d.wireless.begin(), d.wireless.end()), d.wireless.end());
    std::vector<int> present;
    m_machine.GetSerialCommPorts(present);
    const auto absent = [&present](int port) { return !Contains(present, port); };
    // Ports that are not present as serial ports right now are removed from both lists.
    std::erase_if(d.ports, absent);
    std::erase_if(d.wireless, absent);
    FinishDiscovery();
}

// ---- Old devices and the end of discovery ------------------------------------------------------

void ScanEngine::FinishDiscovery()
{
    m_vPorts = m_discovery.ports;
    // m_vAllPorts keeps the full list for OnComPortChosen; m_vPorts is narrowed later.
    m_vAllPorts = m_discovery.ports;
    m_vWirelessPorts = m_discovery.wireless;
    if (IsManualSelectCom()) {
        m_discovery.stage = Stage::Idle;
        // With manual port selection nothing is probed; the count is serial candidates plus HID
        // paths.
        DiscoveryDone(static_cast<int>(m_vPorts.size() + m_vHidPaths.size()));
        return;
    }
    m_discovery.stage = Stage::ProbingOld;
    RunOldDeviceProbe();
}

void ScanEngine::RunOldDeviceProbe()
{
    if (m_vPorts.empty()) {
        ContinueAfterOldProbe(OldDeviceProbeResult{});
        return;
    }
    // The per-port stream flags and baud rates start at zero, index-aligned with m_vPorts.
    m_vStreamDevice.assign(m_vPorts.size(), 0);
    m_vStreamBaud.assign(m_vPorts.size(), 0);
    m_vUnopenablePorts.clear();
    m_vBusyPorts.clear();
    StartProbeWorker();
}

void ScanEngine::StopOldDeviceProbe()
{
    ProbeRunFlag(0);
    // The probe notices the cleared flag within one of its 50 ms steps; yielding only gives its
    // thread a turn.
    std::this_thread::yield();
}

void ScanEngine::ContinueAfterOldProbe(const OldDeviceProbeResult& result)
{
    if (!m_vPorts.empty()) {
        m_vStreamDevice = result.streamDevice;
        m_vStreamBaud = result.streamBaud;
        m_vUnopenablePorts = result.unopenablePorts;
        m_vBusyPorts = result.busyPorts;
    } else {
        m_vStreamDevice.clear();
        m_vStreamBaud.clear();
    }
    DropUnopenablePorts();
    m_discovery.stage = Stage::Probing;
    // The count is reported first, then the dongle is marked to open after the probe links, then
    // those links open.
    DiscoveryDone(static_cast<int>(m_vPorts.size() + m_vHidPaths.size()));
    m_discovery.openDongleAfterProbeLinks = true;
    OpenProbeConnections();
    // Stream devices are reported by their port, now that the candidates are numbered anew.
    for (size_t c = 0; c < m_vStreamDevice.size() && c < m_vPorts.size(); ++c) {
        if (m_vStreamDevice[c] == 1) {
            OnProbeResult(c, ResultIdentified);
        }
    }
}

// Remembers each stream device as a (port, baud) pair, removes the unopenable ports, and sets the
// flags again at the new indices. Example: ports 3, 5 and 8 with a stream on 8 and 5 unopenable
// give ports 3 and 8, with the flag at index 1.
void ScanEngine::DropUnopenablePorts()
{
    std::vector<std::pair<int, int>> streams;
    for (size_t k = 0; k < m_vPorts.size() && k < m_vStreamDevice.size(); ++k) {
        if (m_vStreamDevice[k] == 1) {
            streams.emplace_back(m_vPorts[k], k < m_vStreamBaud.size() ? m_vStreamBaud[k] : 0);
        }
    }
    for (const int port : m_vUnopenablePorts) {
        const auto mapped = m_mapBthAddressPorts.find(port);
        // A port another program holds is in use, not broken: its pairing stays.
        if (mapped == m_mapBthAddressPorts.end() || Contains(m_vBusyPorts, port)) {
            continue;
        }
        m_machine.RemoveBluetoothDevice(mapped->second);
        wchar_t text[96];
        std::swprintf(text, std::size(text), L"&&&&BluetoothRemoveDevice  com=%d  bthAddr=%d", port,
                      static_cast<int>(static_cast<uint32_t>(mapped->second & 0xFFFFFFFFu)));
        WriteLog(text);
    }
    std::erase_if(m_vPorts, [this](int port) { return Contains(m_vUnopenablePorts, port); });
    m_vStreamDevice.assign(m_vPorts.size(), 0);
    m_vStreamBaud.assign(m_vPorts.size(), 0);
    for (const auto& [port, baud] : streams) {
        for (size_t k = 0; k < m_vPorts.size(); ++k) {
            if (m_vPorts[k] == port) {
                m_vStreamDevice[k] = 1;
                m_vStreamBaud[k] = baud;
            }
        }
    }
    m_vUnopenablePorts.clear();
    m_vBusyPorts.clear();
}

void ScanEngine::DiscoveryDone(int count)
{
    // The dongle counts as a find when it is in use and dongle ports exist, even with no
    // candidates.
    const bool found = count > 0 || (m_bUseDongle && !m_vDonglePorts.empty());
    m_owner.OnScanDiscovered(found, IsManualSelectCom(), m_vAllPorts);
}

void ScanEngine::StopDiscovery()
{
    // Only stages with a worker in flight become Stopped; a stopped search or stack scan then
    // reports DiscoveryDone(0) when it ends, while a stopped probe's result is dropped.
    if (m_discovery.stage == Stage::Searching || m_discovery.stage == Stage::Stacks ||
        m_discovery.stage == Stage::ProbingOld) {
        m_discovery.stage = Stage::Stopped;
    }
    m_discovery.openDongleAfterProbeLinks = false;
    m_searchPending = false;
    m_probePending = false;
    m_pendingStackJob.reset();
}

bool ScanEngine::OnComPortChosen(int index)
{
    // An index outside the full list opens nothing and returns false.
    if (index < 0 || static_cast<size_t>(index) >= m_vAllPorts.size()) {
        return false;
    }
    // The choice narrows probing to that single port, with its stream flag and baud rate reset.
    m_vPorts = {m_vAllPorts[static_cast<size_t>(index)]};
    m_vStreamDevice.assign(1, 0);
    m_vStreamBaud.assign(1, 0);
    OpenProbeConnections();
    return true;
}
