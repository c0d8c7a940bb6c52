#include "spo2/links/ScanEngine.h"

#include "common/base/Clock.h"
#include "common/files/Log.h"
#include "platform/PrivateMessages.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// A link's tag carries its index in the low bits and the number of the pass that made it above.
constexpr int TagShift = 10;
constexpr WPARAM TagIndexMask = (WPARAM{1} << TagShift) - 1;
constexpr unsigned TagGenerationMask = (1u << 20) - 1;


// Posted by the workers when they end; taken from the program's counter on first use.
unsigned WorkerDoneMessage()
{
    static const unsigned id = NextPrivateMessageId();
    return id;
}

bool Contains(const std::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

void WriteScanSetting(const wchar_t* key, const std::wstring& value)
{
    GetSpO2Ini().SetValue(IniName::Scan, key, value, true);
}

// A stopped search: its thread has ended (1) and its result is dropped.
void LogCancelledSearch()
{
    wchar_t text[96];
    std::swprintf(text, std::size(text), L"等待子线程结束  TerminateThread = %d   WaitForSingleObject", 1);
    WriteLog(text);
}

} // namespace

struct ScanEngine::SearchJob {
    unsigned generation = 0;
    std::vector<uint64_t> addresses;
};

struct ScanEngine::ProbeJob {
    unsigned generation = 0;
    std::vector<int> ports;
    OldDeviceProbeResult result;
};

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

ScanMemory& GetScanMemory()
{
    static ScanMemory memory;
    return memory;
}

ScanEngine::ScanEngine(ScanOwner& owner, ScanMachine& machine) : ScanEngine(owner, machine, GetScanMemory()) {}

ScanEngine::ScanEngine(ScanOwner& owner, ScanMachine& machine, ScanMemory& memory)
    : m_owner(owner), m_machine(machine), m_memory(memory), m_token(WindowToken::For(this, WindowDelivery::Batched)),
      m_dongleBuffer(DongleBufferCapacity)
{
    m_timers = GetTimerService().CreateTimerSet([this](int id) { OnTimer(id); });
    m_steps = GetTimerService().CreateTimerSet([this](int id) { OnStepTimer(id); });
    WorkerDoneMessage();
}

ScanEngine::~ScanEngine()
{
    m_token->Invalidate();
    m_timers.reset();
    m_steps.reset();
    SearchRunFlag(0);
    ProbeRunFlag(0);
    m_connects.clear();
    m_dongleLink.reset();
    m_retiringDongle.reset();
    WaitLinksReleased();
    // Both workers end soon after their flag: the probe within one 50 ms step, the search as
    // soon as the stack lets it stop.
    if (m_searchThread.joinable()) {
        m_searchThread.join();
        LogCancelledSearch();
    }
    if (m_probeThread.joinable()) {
        m_probeThread.join();
    }
    if (m_stackThread.joinable()) {
        m_machine.Ivt().CancelScan();
        m_machine.Widcomm().Stop();
        m_stackThread.join();
        if (m_stackJob && m_stackJob->ivtRan) {
            m_ivtReleasePending = true;
        }
    }
    if (m_ivtReleasePending) {
        ReleaseIvtAfterWorker(m_stackJob.get());
    }
}

// ---- Messages and timers ---------------------------------------------------------------------

int ScanEngine::MakeTag(unsigned generation, int index) const
{
    return static_cast<int>(((generation & TagGenerationMask) << TagShift) | static_cast<unsigned>(index));
}

bool ScanEngine::TagIsCurrent(WPARAM tag, unsigned generation) const
{
    return (tag >> TagShift) == (generation & TagGenerationMask);
}

void ScanEngine::customEvent(QEvent* event)
{
    if (const WindowMessage* message = WindowMessage::From(event)) {
        HandleMessage(message->Message(), message->WParam(), message->LParam());
    }
}

void ScanEngine::HandleMessage(unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SCAN_PROBE_DATA) {
        // Bytes and states of an earlier pass's links are not this pass's business.
        if (TagIsCurrent(wParam, m_probeLinkGeneration)) {
            OnProbeData(static_cast<unsigned>(wParam & TagIndexMask), lParam);
        }
    } else if (message == WM_SCAN_DONGLE_DATA) {
        if (TagIsCurrent(wParam, m_dongleLinkGeneration)) {
            OnDongleData(wParam & TagIndexMask, lParam);
        }
    } else if (message == WM_SCAN_PROBE_RESULT) {
        OnProbeResult(wParam, lParam);
    } else if (message == WM_SCAN_REFRESH) {
        Refresh(false);
    } else if (message == WorkerDoneMessage()) {
        OnWorkerDone(static_cast<int>(wParam));
    }
}

void ScanEngine::PostRefresh()
{
    m_token->Post(WM_SCAN_REFRESH, 0, 0);
}

std::tm ScanEngine::LocalNow(int& milliseconds)
{
    const Clock::TimePoint now = Clock::Now();
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    milliseconds = static_cast<int>(((sinceEpoch % 1000) + 1000) % 1000);
    return Clock::LocalTime(now);
}

void ScanEngine::OnTimer(int id)
{
    if (id < DongleTimer) {
        const size_t i = static_cast<size_t>(id);
        if (i < m_vProbeState.size() && m_vProbeState[i].Get() == 0) {
            OnProbeResult(i, ResultNotIdentified);
        }
    } else if (id == DongleTimer) {
        if (m_vBleDangleDeviceName.empty()) {
            OnProbeResult(DongleTag, ResultNotIdentified);
        }
    } else if (id >= DongleDeviceTimerBase) {
        const size_t j = static_cast<size_t>(id - DongleDeviceTimerBase);
        if (j < m_vDongleState.size() && m_vDongleState[j].Get() == 0) {
            OnProbeResult(static_cast<WPARAM>(DongleDeviceCodeBase) + j, ResultNotIdentified);
            NextDongleDevice();
        }
    }
}

void ScanEngine::OnStepTimer(int id)
{
    m_steps->Kill(id);
    if (id == OpenStep) {
        ContinueOpening();
    } else if (id == DongleRelease) {
        // The "AT" had its second; the worker sends what is still queued and closes the port.
        if (m_pendingDonglePort > 0) {
            // A new link to the port follows at once: the old one must be closed first.
            m_retiringDongle.reset();
        } else {
            ReleaseLater({std::move(m_retiringDongle)});
            m_retiringDongle.reset();
        }
        if (m_pendingDonglePort > 0) {
            const int port = m_pendingDonglePort;
            m_pendingDonglePort = 0;
            OpenBleDongle(port);
        }
    } else if (id == DongleSettle) {
        UpdateDeviceList();
    } else if (id >= TypeFrameBase) {
        ContinueTypeFrames(static_cast<size_t>(id - TypeFrameBase));
    }
}

// ---- Scanning ----------------------------------------------------------------------------------

void ScanEngine::Refresh(bool forced)
{
    m_owner.OnScanBegins();
    StopAndClear();
    DiscoverDevices(forced);
}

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
            if (!Contains(ports, typed) && !Contains(m_vDonglePorts, typed)) {
                wireless.push_back(typed);
            }
            if (Contains(m_vDonglePorts, typed)) {
                m_bUseDongle = true;
            }
            ports.insert(ports.end(), wireless.begin(), wireless.end());
        } else {
            m_bUseDongle = true;
            if (CustomScanSwitchIsZero(IniName::WirelessOld7dDevice)) {
                ContinueAfterStacks();
                return;
            }
            ++m_nAutoSearchRounds;
            GetSpO2Ini().GetValue(IniName::General, IniName::BthDriverProvider, m_discovery.provider);
            const std::wstring& provider = m_discovery.provider;
            if ((provider == L"Microsoft" || provider.empty()) && (forced || m_memory.bthAddressesSeen.empty())) {
                m_discovery.stage = Stage::Searching;
                StartSearch();
                return;
            }
            ContinueAfterSearch({});
            return;
        }
    }
    ContinueAfterStacks();
}

void ScanEngine::StartSearch()
{
    // A stopped search of an earlier scan is still ending: this one starts when it has.
    if (m_searchThread.joinable()) {
        m_searchPending = true;
        return;
    }
    m_searchPending = false;
    auto job = std::make_shared<SearchJob>();
    job->generation = m_scanGeneration;
    m_searchJob = job;
    SearchRunFlag(1);
    std::shared_ptr<WindowToken> token = m_token;
    ScanMachine& machine = m_machine;
    m_searchThread = std::thread([job, token, &machine] {
        machine.SearchMsBluetoothDevices(job->addresses, [] { return SearchRunFlag(RunFlagRead) == 0; });
        token->Post(WorkerDoneMessage(), SearchWorker, 0);
    });
}

void ScanEngine::ContinueAfterSearch(const std::vector<uint64_t>& addresses)
{
    Discovery& d = m_discovery;
    const std::wstring provider = d.provider;
    if (!addresses.empty()) {
        m_vBthAddresses = addresses;
        if (provider != L"Microsoft") {
            GetSpO2Ini().SetValue(IniName::General, IniName::BthDriverProvider, L"Microsoft", true);
        }
        m_machine.MapBluetoothAddressesToComPorts(d.wireless, m_vBthAddresses, m_mapBthAddressPorts);
        d.ports.insert(d.ports.end(), d.wireless.begin(), d.wireless.end());
    }

    // The third-party stacks take an inquiry and a pairing per device: a worker runs them.
    auto job = std::make_shared<StackJob>();
    job->generation = m_scanGeneration;
    job->forced = d.forced;
    job->provider = provider;
    job->systemAddresses = !m_vBthAddresses.empty();
    job->widcommTurn = provider == L"Broadcom" || (provider.empty() && m_vBthAddresses.empty());
    job->widcommCycle = job->widcommTurn && (d.forced || m_memory.bthAddressesSeen.empty());
    job->ivtMemoryEmpty = m_memory.ivtComPorts.empty();
    const bool ivtPossible = (provider == L"IVT" || (provider.empty() && m_vBthAddresses.empty())) &&
                             (d.forced || m_memory.ivtComPorts.empty());
    if (!job->widcommTurn && !ivtPossible) {
        ContinueAfterStacks();
        return;
    }
    if (job->widcommCycle) {
        m_memory.bthAddressesSeen.clear();
        job->hasPin = m_machine.GetBluetoothPin(job->pin);
    }
    d.stage = Stage::Stacks;
    StartStackWorker(std::move(job));
}

void ScanEngine::StartStackWorker(std::shared_ptr<StackJob> job)
{
    // A stopped stack scan of an earlier scan is still ending: this one starts when it has.
    if (m_stackThread.joinable()) {
        m_pendingStackJob = std::move(job);
        return;
    }
    m_pendingStackJob.reset();
    m_stackJob = job;
    std::shared_ptr<WindowToken> token = m_token;
    ScanMachine& machine = m_machine;
    m_stackThread = std::thread([job, token, &machine] {
        WidcommStack& widcomm = machine.Widcomm();
        if (job->widcommCycle) {
            if (job->hasPin) {
                widcomm.SetPin(job->pin);
            }
            std::fill(job->pin.begin(), job->pin.end(), L'\0');
            job->devices = widcomm.GetDevices();
        }
        if (job->widcommTurn) {
            // An unforced scan that skips the cycle still probes the ports the last cycle bound.
            job->widcommPorts = widcomm.GetComPorts();
        }
        const bool noAddresses = !job->systemAddresses && job->devices.empty();
        if (!job->cancelled && (job->provider == L"IVT" || (job->provider.empty() && noAddresses)) &&
            (job->forced || job->ivtMemoryEmpty)) {
            job->ivtRan = true;
            job->ivtFound = machine.Ivt().BtsdkScanComPorts(job->ivtPorts);
        }
        token->Post(WorkerDoneMessage(), StackWorker, 0);
    });
}

void ScanEngine::OnStackWorkerDone()
{
    m_stackThread.join();
    const std::shared_ptr<StackJob> job = std::move(m_stackJob);
    const bool current = job && job->generation == m_scanGeneration && m_discovery.stage == Stage::Stacks;
    if (!current) {
        // Stopped: what the IVT stack connected meanwhile is given back.
        if (job && job->ivtRan) {
            m_ivtReleasePending = true;
        }
        if (m_ivtReleasePending) {
            ReleaseIvtAfterWorker(job.get());
        }
        if (job && job->generation == m_scanGeneration && m_discovery.stage == Stage::Stopped) {
            DiscoveryDone(0);
        }
    } else {
        if (m_ivtReleasePending) {
            ReleaseIvtAfterWorker(nullptr);
        }
        m_discovery.stage = Stage::Probing;
        ContinueAfterStackWorker(*job);
    }
    if (m_pendingStackJob) {
        std::shared_ptr<StackJob> next = std::move(m_pendingStackJob);
        if (next->generation == m_scanGeneration && m_discovery.stage == Stage::Stacks) {
            StartStackWorker(std::move(next));
        }
    }
}

void ScanEngine::ReleaseIvtAfterWorker(const StackJob* job)
{
    IvtStack& ivt = m_machine.Ivt();
    std::vector<int> ports = std::move(m_ivtPortsToRelease);
    m_ivtPortsToRelease.clear();
    if (job != nullptr && job->ivtRan) {
        ports.insert(ports.end(), job->ivtPorts.begin(), job->ivtPorts.end());
    }
    for (const int port : ports) {
        ivt.BtsdkReleaseComPort(port);
    }
    // A port kept for the user's connection keeps the stack up.
    if (m_memory.ivtComPorts.empty()) {
        ivt.BtsdkShutdown();
    }
    m_ivtReleasePending = false;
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
        if (!job.devices.empty() && provider != L"Broadcom") {
            GetSpO2Ini().SetValue(IniName::General, IniName::BthDriverProvider, L"Broadcom", true);
        }
        for (const WidcommStack::Address& address : job.devices) {
            const uint64_t key = ReverseBdAddr(address.data());
            ++m_memory.bthAddressesSeen[key];
            m_vBthAddresses.push_back(key);
        }
    }
    addStackPorts(job.widcommPorts);
    if (job.ivtRan) {
        m_bIvtPorts = false;
        m_memory.ivtComPorts = job.ivtPorts;
        if (job.ivtFound) {
            if (provider != L"IVT") {
                GetSpO2Ini().SetValue(IniName::General, IniName::BthDriverProvider, L"IVT", true);
            }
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
    for (const int port : manual) {
        d.wireless.push_back(port);
        if (!Contains(d.ports, port)) {
            d.ports.push_back(port);
        }
    }
    std::sort(d.wireless.begin(), d.wireless.end());
    d.wireless.erase(std::unique(d.wireless.begin(), d.wireless.end()), d.wireless.end());
    std::vector<int> present;
    m_machine.GetSerialCommPorts(present);
    const auto absent = [&present](int port) { return !Contains(present, port); };
    std::erase_if(d.ports, absent);
    std::erase_if(d.wireless, absent);
    FinishDiscovery();
}

void ScanEngine::FinishDiscovery()
{
    m_vPorts = m_discovery.ports;
    m_vAllPorts = m_discovery.ports;
    m_vWirelessPorts = m_discovery.wireless;
    if (IsManualSelectCom()) {
        m_discovery.stage = Stage::Idle;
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
    m_vStreamDevice.assign(m_vPorts.size(), 0);
    m_vStreamBaud.assign(m_vPorts.size(), 0);
    m_vUnopenablePorts.clear();
    m_vBusyPorts.clear();
    StartProbeWorker();
}

void ScanEngine::StartProbeWorker()
{
    // A stopped probe of an earlier scan may still hold a port: this one starts when it ends.
    if (m_probeThread.joinable()) {
        m_probePending = true;
        return;
    }
    m_probePending = false;
    auto job = std::make_shared<ProbeJob>();
    job->generation = m_scanGeneration;
    job->ports = m_vPorts;
    m_probeJob = job;
    ProbeRunFlag(1);
    std::shared_ptr<WindowToken> token = m_token;
    ScanMachine& machine = m_machine;
    m_probeThread = std::thread([job, token, &machine] {
        job->result = ProbeOldDevicesThread(
            job->ports,
            [&machine](int port, int baud, PortOpenFailure& failure) { return machine.OpenProbePort(port, baud, failure); },
            [&machine](int ms) { machine.Sleep(ms); });
        token->Post(WorkerDoneMessage(), ProbeWorker, 0);
    });
}

void ScanEngine::StopOldDeviceProbe()
{
    ProbeRunFlag(0);
    std::this_thread::yield();
}

void ScanEngine::OnWorkerDone(int kind)
{
    if (kind == SearchWorker && m_searchThread.joinable()) {
        m_searchThread.join();
        const std::shared_ptr<SearchJob> job = std::move(m_searchJob);
        const bool current = job && job->generation == m_scanGeneration && m_discovery.stage == Stage::Searching;
        if (!current || SearchRunFlag(RunFlagRead) == 0) {
            // Stopped: the result is dropped.
            LogCancelledSearch();
            if (job && job->generation == m_scanGeneration && m_discovery.stage == Stage::Stopped) {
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
        if (job && job->generation == m_scanGeneration && m_discovery.stage == Stage::ProbingOld &&
            ProbeRunFlag(RunFlagRead) != 0) {
            ContinueAfterOldProbe(job->result);
        }
        if (m_probePending && m_discovery.stage == Stage::ProbingOld) {
            StartProbeWorker();
        }
    }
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
    const bool found = count > 0 || (m_bUseDongle && !m_vDonglePorts.empty());
    m_owner.OnScanDiscovered(found, IsManualSelectCom(), m_vAllPorts);
}

void ScanEngine::StopDiscovery()
{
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
    if (index < 0 || static_cast<size_t>(index) >= m_vAllPorts.size()) {
        return false;
    }
    m_vPorts = {m_vAllPorts[static_cast<size_t>(index)]};
    m_vStreamDevice.assign(1, 0);
    m_vStreamBaud.assign(1, 0);
    OpenProbeConnections();
    return true;
}

void ScanEngine::CloseConnections(bool all)
{
    SearchRunFlag(0);
    StopOldDeviceProbe();
    StopDiscovery();
    StopOpening();
    std::vector<std::shared_ptr<MyConnection::Connection>> released;
    for (size_t i = 0; i < m_connects.size(); ++i) {
        m_timers->Kill(static_cast<int>(i));
        m_steps->Kill(TypeFrameBase + static_cast<int>(i));
        if (m_connects[i]) {
            released.push_back(std::move(m_connects[i]));
            m_connects[i].reset();
        }
    }
    ReleaseLater(std::move(released));
    std::fill(m_vTypeFrameStage.begin(), m_vTypeFrameStage.end(), 0);
    if (all) {
        for (size_t j = 0; j < m_vBleDangleDeviceName.size(); ++j) {
            m_timers->Kill(DongleDeviceTimerBase + static_cast<int>(j));
        }
        m_timers->Kill(DongleTimer);
        m_steps->Kill(DongleSettle);
        if (m_dongleLink) {
            // "AT" drops the dongle's device; the link closes a second later (DongleRelease).
            WriteDongle("AT");
            RetireDongle();
        }
    }
    if (m_stackThread.joinable()) {
        if (m_stackJob) {
            m_stackJob->cancelled = true;
        }
        m_machine.Ivt().CancelScan();
    }
    m_machine.Widcomm().Stop();
}

void ScanEngine::ReleaseLater(std::vector<std::shared_ptr<MyConnection::Connection>> links)
{
    if (links.empty()) {
        return;
    }
    m_releasers.emplace_back([links = std::move(links)]() mutable { links.clear(); });
}

void ScanEngine::WaitLinksReleased()
{
    for (std::thread& releaser : m_releasers) {
        releaser.join();
    }
    m_releasers.clear();
}

void ScanEngine::FinishClosing()
{
    if (m_retiringDongle) {
        m_steps->Kill(DongleRelease);
        const uint64_t since = Clock::TickMs() - m_dongleRetiredMs;
        if (since < static_cast<uint64_t>(DongleCloseMs)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(DongleCloseMs - since));
        }
        m_retiringDongle.reset();
        m_pendingDonglePort = 0;
    }
    WaitLinksReleased();
}

void ScanEngine::RetireDongle()
{
    m_dongleRetiredMs = Clock::TickMs();
    m_retiringDongle = std::move(m_dongleLink);
    ++m_dongleLinkGeneration;
    m_steps->Set(DongleRelease, DongleCloseMs);
}

void ScanEngine::ClearDongle()
{
    m_vBleDangleDeviceName.clear();
    m_vDongleAddress.clear();
    m_vDongleVariant.clear();
    m_vDongleInfo.clear();
    m_vDongleStored.clear();
    m_vDongleCaps.clear();
    m_vDongleState.clear();
    m_vDongleHandshake.clear();
    m_vDongleSendPrefix.clear();
    m_vDongleNotify.clear();
    m_dongleBuffer.Clear();
    m_nAtStep = DongleAt::NoStep;
    m_strLastAt.clear();
    m_nDongleCur = -1;
    m_bDongleDone = false;
    m_pendingDonglePort = 0;
}

void ScanEngine::StopAndClear()
{
    CloseConnections(true);
    // What comes next (a new scan, another program) may open the same ports.
    WaitLinksReleased();
    ++m_scanGeneration;
    m_discovery = Discovery{};
    ClearDongle();
    m_vHidPaths.clear();
    // The first-stack port the user connected to stays with its link; the rest are let go.
    const int kept = std::exchange(m_keptIvtPort, 0);
    std::vector<int> keep;
    std::vector<int> release;
    for (const int port : m_memory.ivtComPorts) {
        (kept > 0 && port == kept ? keep : release).push_back(port);
    }
    m_memory.ivtComPorts = std::move(keep);
    if (m_stackThread.joinable()) {
        // The stack is busy with a scan that was just cancelled: it lets go when that ends.
        m_ivtPortsToRelease.insert(m_ivtPortsToRelease.end(), release.begin(), release.end());
        m_ivtReleasePending = true;
    } else {
        IvtStack& ivt = m_machine.Ivt();
        for (const int port : release) {
            ivt.BtsdkReleaseComPort(port);
        }
        if (m_memory.ivtComPorts.empty()) {
            ivt.BtsdkShutdown();
        }
    }

    m_connects.clear();
    m_vProbeBuffer.clear();
    m_vDeviceInfo.clear();
    m_vHasStoredData.clear();
    m_vProbeState.clear();
    m_vProtocol.clear();
    m_vHandshake.clear();
    m_vWristVariant.clear();
    m_vCapabilities.clear();
    m_vDecoders.clear();
    m_vTypeFrameStage.clear();
    m_vOpenedPorts.clear();
    m_vFailedPorts.clear();
    m_vPorts.clear();
    m_vStreamDevice.clear();
    m_vStreamBaud.clear();
    m_vUnopenablePorts.clear();
    m_vBusyPorts.clear();
    m_bIvtPorts = false;
    UpdateDeviceList();
}

bool ScanEngine::WorkersRunning() const
{
    return m_searchThread.joinable() || m_probeThread.joinable() || m_stackThread.joinable();
}

// ---- The device list ---------------------------------------------------------------------------

void ScanEngine::UpdateDeviceList()
{
    ScanListState list;
    const size_t nports = m_vPorts.size();
    list.comCandidates = static_cast<int>(nports);
    list.hidCandidates = static_cast<int>(m_vHidPaths.size());
    list.dongleDevices = static_cast<int>(m_vBleDangleDeviceName.size());

    if (nports + m_vHidPaths.size() == 0 && m_vBleDangleDeviceName.empty() && m_vWirelessPorts.empty() &&
        m_nAutoSearchRounds > 3) {
        // Repeated empty automatic scans: the next one tries every Bluetooth stack again.
        m_nAutoSearchRounds = 0;
        GetSpO2Ini().SetValue(IniName::General, IniName::BthDriverProvider, L"", false);
    }

    for (size_t i = 0; i < m_vProbeState.size(); ++i) {
        const int state = m_vProbeState[i].Get();
        if (state == 0) {
            ++list.pending;
            continue;
        }
        if (state != 2) {
            continue;
        }
        ScanRow row;
        row.candidate = static_cast<int>(i);
        if (i < nports) {
            row.port = m_vPorts[i];
            const bool wireless = row.port >= 256 || Contains(m_vWirelessPorts, row.port);
            row.kind = wireless ? ScanRow::Kind::Wireless : ScanRow::Kind::Com;
            if (wireless) {
                m_nAutoSearchRounds = 0;
            }
        } else {
            row.kind = ScanRow::Kind::Hid;
        }
        row.deviceType = m_vDeviceInfo[i].GetDeviceTypeText();
        row.deviceId = m_vDeviceInfo[i].GetDeviceIdText();
        if (i < nports && i < m_vStreamDevice.size() && m_vStreamDevice[i] == 1) {
            row.stored = ScanRow::Stored::Unknown;
        } else {
            row.stored = m_vHasStoredData[i] ? ScanRow::Stored::Yes : ScanRow::Stored::No;
        }
        list.rows.push_back(row);
    }
    for (size_t j = 0; j < m_vDongleState.size(); ++j) {
        const int state = m_vDongleState[j].Get();
        if (state == 0) {
            ++list.pending;
            continue;
        }
        if (state != 2) {
            continue;
        }
        ScanRow row;
        row.kind = ScanRow::Kind::Dongle;
        row.dongleDevice = static_cast<int>(j);
        row.deviceType = m_vDongleInfo[j].GetDeviceTypeText();
        row.deviceId = m_vDongleInfo[j].GetDeviceIdText();
        row.stored = m_vDongleVariant[j] ? ScanRow::Stored::Unknown
                     : m_vDongleStored[j] ? ScanRow::Stored::Yes
                                          : ScanRow::Stored::No;
        list.rows.push_back(row);
    }
    list.dongleInUse = m_bUseDongle && !m_vDonglePorts.empty();
    list.dongleDone = m_bDongleDone;
    if (list.dongleInUse && !m_bDongleDone && m_vBleDangleDeviceName.empty()) {
        ++list.pending;
    }
    if (list.pending == 0) {
        CloseConnections(!(list.dongleInUse && !m_bDongleDone));
    }
    m_owner.OnDeviceListChanged(list);
}

int ScanEngine::RowToLinkCode(int row)
{
    if (row < 0) {
        return 0;
    }
    int identified = 0;
    for (size_t i = 0; i < m_vProbeState.size(); ++i) {
        if (m_vProbeState[i].Get() == 2) {
            ++identified;
        }
    }
    if (row < identified) {
        return 0;
    }
    int wanted = row - identified;
    for (size_t j = 0; j < m_vDongleState.size(); ++j) {
        if (m_vDongleState[j].Get() == 2 && wanted-- == 0) {
            return DongleDeviceCodeBase + static_cast<int>(j);
        }
    }
    return 0;
}

// ---- Probe links -------------------------------------------------------------------------------

void ScanEngine::OpenProbeConnections()
{
    StopOpening();
    for (size_t i = 0; i < m_vProbeState.size(); ++i) {
        m_timers->Kill(static_cast<int>(i));
        m_steps->Kill(TypeFrameBase + static_cast<int>(i));
    }
    const size_t n = m_vPorts.size() + m_vHidPaths.size();
    if (n == 0) {
        FinishOpening();
        return;
    }
    ++m_probeLinkGeneration;
    m_connects.clear();
    WaitLinksReleased();
    m_connects.resize(n);
    m_vProbeBuffer.assign(n, OverwriteByteBuffer(ProbeBufferCapacity));
    m_vDeviceInfo.assign(n, SpO2DeviceInfo());
    m_vHasStoredData.assign(n, 0);
    m_vProbeState.clear();
    for (size_t i = 0; i < n; ++i) {
        m_vProbeState.emplace_back(0);
    }
    m_vProtocol.assign(n, 0);
    m_vHandshake.assign(n, HandshakeProgress());
    m_vWristVariant.assign(n, 0);
    m_vCapabilities.assign(n, 0);
    m_vDecoders.clear();
    for (size_t i = 0; i < n; ++i) {
        m_vDecoders.push_back(std::make_unique<ProbeDecoders>());
    }
    m_vTypeFrameStage.assign(n, 0);
    m_vOpenedPorts.clear();
    m_vFailedPorts.clear();

    m_opening = true;
    m_openNext = 0;
    m_openPhase = OpenPhase::Create;
    m_openPolls = 0;
    ContinueOpening();
}

bool ScanEngine::SentOrGaveUp(size_t i)
{
    MyConnection::Connection* link = i < m_connects.size() ? m_connects[i].get() : nullptr;
    if (!link || link->Sending() <= 0 || m_openPolls >= SendPolls) {
        return true;
    }
    ++m_openPolls;
    m_steps->Set(OpenStep, SendPollMs);
    return false;
}

void ScanEngine::ContinueOpening()
{
    const size_t nports = m_vPorts.size();
    while (m_opening && m_openNext < m_connects.size()) {
        const size_t i = m_openNext;
        switch (m_openPhase) {
        case OpenPhase::Create: {
            auto receiver = std::make_shared<ScanReceiver>(m_token, WM_SCAN_PROBE_DATA,
                                                           MakeTag(m_probeLinkGeneration, static_cast<int>(i)));
            m_connects[i] = i < nports ? m_machine.OpenComLink(m_vPorts[i], ProbeBaud, receiver, SendRingCapacity)
                                       : m_machine.OpenHidLink(m_vHidPaths[i - nports], receiver, SendRingCapacity);
            if (!m_connects[i]) {
                receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
            }
            // Stop stored data and real time, in case the device was left sending.
            const ProbeBytes stopStored = BuildOldCommand(OldCommand::StopStoredData);
            const ProbeBytes stopRealTime = BuildOldCommand(OldCommand::StopRealTime);
            WriteProbe(i, stopStored);
            WriteProbe(i, stopRealTime);
            m_openPhase = OpenPhase::WaitStops;
            m_openPolls = 0;
            break;
        }
        case OpenPhase::WaitStops:
            if (!SentOrGaveUp(i)) {
                return;
            }
            WriteProbe(i, BuildOpeningHello());
            m_openPhase = OpenPhase::WaitHello;
            m_openPolls = 0;
            break;
        case OpenPhase::WaitHello:
            if (!SentOrGaveUp(i)) {
                return;
            }
            ++m_openNext;
            m_openPhase = OpenPhase::Create;
            break;
        }
    }
    if (m_opening) {
        m_opening = false;
        FinishOpening();
    }
}

void ScanEngine::StopOpening()
{
    m_opening = false;
    m_steps->Kill(OpenStep);
}

void ScanEngine::FinishOpening()
{
    if (!m_discovery.openDongleAfterProbeLinks) {
        return;
    }
    m_discovery.openDongleAfterProbeLinks = false;
    if (!m_vDonglePorts.empty() && m_bUseDongle) {
        OpenBleDongle(m_vDonglePorts.front());
    }
}

void ScanEngine::WriteProbe(size_t i, const ProbeBytes& bytes)
{
    if (i < m_connects.size() && m_connects[i] && !bytes.empty()) {
        m_connects[i]->Write(bytes.data(), static_cast<int>(bytes.size()), false);
    }
}

void ScanEngine::ApplyOpenCountRule()
{
    if (m_vOpenedPorts.size() + m_vFailedPorts.size() != m_vPorts.size()) {
        return;
    }
    for (const int k : m_vOpenedPorts) {
        if (m_vProbeState[static_cast<size_t>(k)].Get() == 0) {
            m_timers->Set(k, ProbeTimeoutMs);
        }
    }
}

void ScanEngine::OnProbeData(unsigned index, LPARAM value)
{
    const size_t i = index;
    if (i >= m_vProbeState.size() || m_vProbeState[i].Get() != 0) {
        return;
    }
    const size_t nports = m_vPorts.size();
    if (value == ScanReceiver::ScanStatusUp) {
        if (i < nports) {
            m_vOpenedPorts.push_back(static_cast<int>(i));
            ApplyOpenCountRule();
        } else {
            m_timers->Set(static_cast<int>(i), ProbeTimeoutMs);
        }
        return;
    }
    if (value == ScanReceiver::ScanStatusDown) {
        // The count rule holds for failures too: the last link to report may be a failed one.
        if (i < nports) {
            m_vFailedPorts.push_back(static_cast<int>(i));
            ApplyOpenCountRule();
        }
        OnProbeResult(i, ResultNotIdentified);
        return;
    }

    OverwriteByteBuffer& buffer = m_vProbeBuffer[i];
    buffer.Push(static_cast<uint8_t>(value & 0xFF));
    while (!buffer.Empty()) {
        uint8_t* bytes = buffer.Data();
        const int length = static_cast<int>(buffer.Size());
        bool hasStored = m_vHasStoredData[i] != 0;
        const int type = ParseProbePacket(bytes, length, m_vDeviceInfo[i], hasStored, *m_vDecoders[i]);
        m_vHasStoredData[i] = hasStored ? 1 : 0;
        if (type == 0) {
            return;
        }
        if (type > 0) {
            bool stop = false;
            HandleProbePacket(i, bytes, length, type, stop);
            if (stop) {
                return;
            }
        }
        int drop = 1;
        if (type >= 1) {
            drop = (m_vProtocol[i] == 2 || type >= 0x80) ? NewPacketLength(bytes, length)
                                                          : OldPacketLength(static_cast<uint8_t>(type));
            // An old packet that reached a new-protocol candidate has no new length.
            drop = std::max(drop, 1);
        }
        buffer.Drop(static_cast<size_t>(drop));
    }
}

void ScanEngine::HandleProbePacket(size_t i, uint8_t* bytes, int length, int type, bool& stop)
{
    HandshakeProgress& progress = m_vHandshake[i];
    switch (type) {
    case OldDeviceName:
    case OldDeviceCompany:
    case OldDeviceId:
    case OldStoredDataFlag: {
        m_timers->Set(static_cast<int>(i), ProbeTimeoutMs);
        const int counter = type == OldStoredDataFlag ? 3 : type - OldDeviceName;
        ++progress.counts[static_cast<size_t>(counter)];
        if (type == OldDeviceCompany && m_autoSet.setId) {
            SendAutoSetCommand(static_cast<unsigned>(i), 0, OldDeviceId);
        }
        // The type goes out once the ID count is met (after the answer to the ID frame when
        // one is written).
        if (type == OldDeviceId && m_autoSet.setType && progress.counts[2] == OldTypeFramesAfterIdCount(m_autoSet)) {
            SendAutoSetCommand(static_cast<unsigned>(i), 0, OldFrame7C);
        }
        break;
    }
    case OldCommandAck: {
        int ms = 0;
        const std::tm now = LocalNow(ms);
        if (bytes[2] == OldCommand::SetDate) {
            WriteProbe(i, BuildOldSetTime(now));
        } else if (bytes[2] == OldCommand::SetTime) {
            WriteProbe(i, BuildOldIdentityRequests());
        }
        break;
    }
    case OldStopAck:
        if (m_vProtocol[i] == 0) {
            int ms = 0;
            WriteProbe(i, BuildOldSetDate(LocalNow(ms)));
            m_vProtocol[i] = 1;
        }
        break;
    case NewReplyF2: {
        m_vProtocol[i] = 2;
        progress.position = 0;
        SendHandshakeCommand(static_cast<unsigned>(i), HandshakeStep::Hello, 0);
        int ms = 0;
        const std::tm now = LocalNow(ms);
        progress.Plan(PlanProbeHandshake(CanSendClock(now.tm_year + 1900), m_autoSet));
        break;
    }
    default:
        break;
    }

    if (m_vProtocol[i] == 2) {
        const int n = ProbeStepCount(i);
        switch (type) {
        case NewDeviceStatus:
        case NewDeviceItem:
        case NewDeviceInfo:
        case NewReplyC0:
        case NewDeviceItemSetResult: {
            bool hasStored = m_vHasStoredData[i] != 0;
            const int parsed = ParseNewIdentityReply(bytes, length, m_vDeviceInfo[i], hasStored, m_vCapabilities[i],
                                                     m_vDecoders[i]->newDecoder, m_autoSet);
            m_vHasStoredData[i] = hasStored ? 1 : 0;
            if (parsed == 0) {
                stop = true;
                return;
            }
            if (type == NewDeviceInfo && IsWristDeviceType(m_vDeviceInfo[i].GetDeviceTypeText())) {
                m_vWristVariant[i] = 1;
            }
            break;
        }
        default:
            break;
        }
        const HandshakeMove move = ApplyHandshakeReply(progress, static_cast<uint8_t>(type), n, false);
        if (move.sendStep >= 0) {
            SendHandshakeCommand(static_cast<unsigned>(i), move.sendStep, 0);
        }
        if (progress.Complete(n)) {
            OnProbeResult(i, ResultIdentified);
            stop = true;
        }
        return;
    }
    if (OldIdentityComplete(i)) {
        OnProbeResult(i, ResultIdentified);
        stop = true;
    }
}

int ScanEngine::ProbeStepCount(size_t i) const
{
    // A wrist-model device answers one step fewer than the others.
    return m_vHandshake[i].planned - (m_vWristVariant[i] ? 1 : 0);
}

bool ScanEngine::OldIdentityComplete(size_t i) const
{
    const std::array<int, 4> expected = OldIdentityExpectation(m_autoSet);
    const HandshakeProgress& progress = m_vHandshake[i];
    return std::equal(expected.begin(), expected.end(), progress.counts.begin());
}

void ScanEngine::SendHandshakeCommand(unsigned index, int step, int link)
{
    const size_t i = index;
    if (link == 0 ? i >= m_vProbeState.size() : i >= m_vBleDangleDeviceName.size()) {
        return;
    }
    if (step == HandshakeStep::SetDeviceId) {
        SendAutoSetCommand(index, link, NewCmdSetDeviceItem);
        return;
    }
    if (step == HandshakeStep::SetDeviceType) {
        SendAutoSetCommand(index, link, NewCmdB0);
        return;
    }
    int ms = 0;
    const std::tm now = LocalNow(ms);
    const ProbeBytes command = BuildHandshakeCommand(step, now, ms);
    if (command.empty()) {
        return;
    }
    if (link == 0) {
        if (i < m_connects.size() && m_connects[i]) {
            WriteProbe(i, command);
            m_timers->Set(static_cast<int>(i), ProbeTimeoutMs);
        }
    } else {
        WriteDongleDevice(i, command, ProbeTimeoutMs);
    }
}

void ScanEngine::WriteDongleDevice(size_t j, const ProbeBytes& bytes, int timerMs)
{
    if (!m_dongleLink || j >= m_vDongleSendPrefix.size()) {
        return;
    }
    // One write of at most 100 bytes: the send prefix, then the framed packet.
    std::string text = m_vDongleSendPrefix[j];
    text.append(bytes.begin(), bytes.end());
    if (text.size() > 100) {
        text.resize(100);
    }
    WriteDongle(text);
    m_timers->Set(DongleDeviceTimerBase + static_cast<int>(j), timerMs);
}

bool ScanEngine::SendAutoSetCommand(unsigned index, int link, uint8_t command)
{
    const size_t i = index;
    const bool dongle = link == 1;
    if (dongle ? i >= m_vBleDangleDeviceName.size() : i >= m_vProbeState.size()) {
        return false;
    }
    const int protocol = dongle ? 2 : m_vProtocol[i];
    const int setTimerMs = m_nAtTimeoutSec * 1000;
    if (m_autoSet.setId && (command == NewCmdSetDeviceItem || command == OldDeviceId)) {
        if (protocol == 2) {
            const ProbeBytes packet = BuildNewSetIdCommand(m_autoSet);
            if (dongle) {
                WriteDongleDevice(i, packet, setTimerMs);
            } else if (m_connects[i]) {
                WriteProbe(i, packet);
                m_timers->Set(static_cast<int>(i), ProbeTimeoutMs);
            }
        } else if (protocol == 1) {
            WriteProbe(i, BuildOldSetIdFrame(m_autoSet));
        }
        return true;
    }
    if (m_autoSet.setType && (command == NewCmdB0 || command == OldFrame7C)) {
        if (protocol == 2) {
            const ProbeBytes packet = BuildNewSetTypeCommand(m_autoSet);
            if (dongle) {
                WriteDongleDevice(i, packet, setTimerMs);
            } else if (m_connects[i]) {
                WriteProbe(i, packet);
                m_timers->Set(static_cast<int>(i), ProbeTimeoutMs);
            }
        } else if (protocol == 1) {
            // The second half follows once the first has gone out and 10 ms have passed.
            WriteProbe(i, BuildOldSetTypeFrames(m_autoSet)[0]);
            m_vTypeFrameStage[i] = 1;
            ContinueTypeFrames(i);
        }
        return true;
    }
    return false;
}

void ScanEngine::ContinueTypeFrames(size_t i)
{
    if (i >= m_vTypeFrameStage.size() || m_vTypeFrameStage[i] == 0) {
        return;
    }
    MyConnection::Connection* link = m_connects[i].get();
    if (!link) {
        m_vTypeFrameStage[i] = 0;
        return;
    }
    if (m_vTypeFrameStage[i] == 1) {
        if (link->Sending() > 0) {
            m_steps->Set(TypeFrameBase + static_cast<int>(i), 1);
            return;
        }
        m_vTypeFrameStage[i] = 2;
        m_steps->Set(TypeFrameBase + static_cast<int>(i), TypeFrameGapMs);
        return;
    }
    m_vTypeFrameStage[i] = 0;
    WriteProbe(i, BuildOldSetTypeFrames(m_autoSet)[1]);
}

void ScanEngine::OnProbeResult(WPARAM code, LPARAM result)
{
    if (code == static_cast<WPARAM>(DongleTag)) {
        m_bDongleDone = true;
        UpdateDeviceList();
        return;
    }
    if (code < 512) {
        if (result == ResultRefreshOnly) {
            UpdateDeviceList();
            return;
        }
        if (code < m_vProbeState.size() && m_vProbeState[code].Get() == 0) {
            m_vProbeState[code].Set(result == ResultIdentified ? 2 : 1);
            UpdateDeviceList();
        }
        return;
    }
    if (code < static_cast<WPARAM>(DongleDeviceCodeBase)) {
        return;
    }
    const size_t j = code - DongleDeviceCodeBase;
    if (result == ResultRefreshOnly) {
        UpdateDeviceList();
        return;
    }
    if (j >= m_vDongleState.size() || m_vDongleState[j].Get() != 0) {
        return;
    }
    m_vDongleState[j].Set(result == ResultIdentified ? 2 : 1);
    const bool allKnown = std::all_of(m_vDongleState.begin(), m_vDongleState.end(),
                                      [](CSLockValue& state) { return state.Get() != 0; });
    if (allKnown && m_dongleLink) {
        // The last device is known: "AT" drops it, and the list follows 100 ms later.
        WriteDongle("AT");
        m_bDongleDone = true;
        m_steps->Set(DongleSettle, DongleSettleMs);
        return;
    }
    UpdateDeviceList();
}

// ---- The dongle ---------------------------------------------------------------------------------

void ScanEngine::OpenBleDongle(int port)
{
    // The dongle's port is free again only once the old link is gone.
    if (m_retiringDongle) {
        m_pendingDonglePort = port;
        return;
    }
    ++m_dongleLinkGeneration;
    auto receiver = std::make_shared<ScanReceiver>(m_token, WM_SCAN_DONGLE_DATA, MakeTag(m_dongleLinkGeneration, DongleTag));
    m_dongleBuffer.SetCapacity(DongleBufferCapacity);
    m_dongleLink = m_machine.OpenComLink(port, ProbeBaud, receiver, SendRingCapacity);
    m_nDongleCur = -1;
    if (!m_dongleLink) {
        receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
        return;
    }
    SendDongleAtCommand(DongleAt::Reset);
}

void ScanEngine::WriteDongle(const std::string& text)
{
    if (m_dongleLink && !text.empty()) {
        m_dongleLink->Write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), false);
    }
}

void ScanEngine::SendDongleAtCommand(int step, const std::string& argument)
{
    if (!m_dongleLink) {
        return;
    }
    const std::string text = DongleAt::CommandText(step, argument);
    if (text.empty()) {
        return;
    }
    m_nAtStep = step;
    m_strLastAt = text;
    WriteDongle(text);
    if (m_nDongleCur >= 0) {
        m_timers->Set(DongleDeviceTimerBase + m_nDongleCur, m_nAtTimeoutSec * 1000);
    }
}

void ScanEngine::NextDongleDevice()
{
    if (static_cast<size_t>(m_nDongleCur + 1) < m_vBleDangleDeviceName.size()) {
        ++m_nDongleCur;
        SendDongleAtCommand(DongleAt::Reset);
    }
}

void ScanEngine::OnDongleData(WPARAM code, LPARAM value)
{
    if (code != static_cast<WPARAM>(DongleTag)) {
        return;
    }
    if (value == ScanReceiver::ScanStatusUp) {
        m_timers->Set(DongleTimer, DongleScanTimeoutMs);
        return;
    }
    if (value == ScanReceiver::ScanStatusDown) {
        OnProbeResult(DongleTag, ResultNotIdentified);
        return;
    }
    m_dongleBuffer.Push(static_cast<uint8_t>(value & 0xFF));
    while (!m_dongleBuffer.Empty()) {
        const uint8_t* bytes = m_dongleBuffer.Data();
        const size_t size = m_dongleBuffer.Size();
        const size_t textLength = static_cast<size_t>(std::find(bytes, bytes + size, 0) - bytes);
        if (m_nAtStep != DongleAt::NoStep && bytes[0] >= 1 && bytes[0] <= 0x7F && textLength == size) {
            // At most one reply rule per received byte; an incomplete reply stays.
            ApplyDongleReplyRule(std::string_view(reinterpret_cast<const char*>(bytes), size));
            return;
        }
        if (!ApplyDonglePacket()) {
            return;
        }
    }
}

void ScanEngine::ApplyDongleReplyRule(std::string_view text)
{
    using DongleAt::Reply;
    const size_t cur = static_cast<size_t>(m_nDongleCur);
    const bool hasCurrent = m_nDongleCur >= 0 && cur < m_vBleDangleDeviceName.size();
    switch (m_nAtStep) {
    case DongleAt::Reset:
        if (DongleAt::IsResetReply(text)) {
            m_dongleBuffer.Clear();
            if (m_vBleDangleDeviceName.empty()) {
                SendDongleAtCommand(DongleAt::Discover);
            } else if (hasCurrent) {
                SendDongleAtCommand(DongleAt::Connect, m_vDongleAddress[cur]);
            }
        }
        break;
    case DongleAt::Discover:
        if (DongleAt::IsScanReportComplete(text)) {
            ApplyScanReport(text);
        }
        break;
    case DongleAt::Connect:
        switch (DongleAt::ClassifyConnectReply(text)) {
        case Reply::Success:
            // The answer stays in front of the next reply and goes with it.
            SendDongleAtCommand(DongleAt::FindServices);
            break;
        case Reply::Failure:
            m_dongleBuffer.Clear();
            DongleDeviceFailed();
            break;
        case Reply::Wait:
            break;
        }
        break;
    case DongleAt::FindServices: {
        const DongleAt::ListReply reply = DongleAt::ClassifyListReply(text);
        if (reply.reply == Reply::Wait) {
            break;
        }
        m_dongleBuffer.Clear();
        if (reply.reply == Reply::Success && DongleAt::HasSerialService(reply.lines)) {
            SendDongleAtCommand(DongleAt::FindChars);
        } else {
            DongleDeviceFailed();
        }
        break;
    }
    case DongleAt::FindChars: {
        const DongleAt::ListReply reply = DongleAt::ClassifyListReply(text);
        if (reply.reply == Reply::Wait) {
            break;
        }
        m_dongleBuffer.Clear();
        DongleAt::Characteristics found;
        if (reply.reply == Reply::Success) {
            found = DongleAt::FindCharacteristics(reply.lines);
            if (hasCurrent && found.hasWrite) {
                m_vDongleSendPrefix[cur] = found.sendPrefix;
            }
            if (hasCurrent && found.hasNotify) {
                m_vDongleNotify[cur] = found.notifyHandle;
            }
        }
        if (hasCurrent && found.hasWrite && found.hasNotify) {
            SendDongleAtCommand(DongleAt::NotifyOn, m_vDongleNotify[cur]);
        } else {
            DongleDeviceFailed();
        }
        break;
    }
    case DongleAt::NotifyOn:
        switch (DongleAt::ClassifyNotifyReply(text)) {
        case Reply::Success:
            m_dongleBuffer.Clear();
            m_strLastAt.clear();
            m_nAtStep = DongleAt::NoStep;
            if (hasCurrent) {
                PrepareDongleHandshake(cur);
            }
            break;
        case Reply::Failure:
            m_dongleBuffer.Clear();
            DongleDeviceFailed();
            break;
        case Reply::Wait:
            break;
        }
        break;
    default:
        break;
    }
}

void ScanEngine::DongleDeviceFailed()
{
    // Reported at once, its timer stopped, so that it cannot end a later device's handshake.
    if (m_nDongleCur >= 0 && static_cast<size_t>(m_nDongleCur) < m_vDongleState.size()) {
        m_timers->Kill(DongleDeviceTimerBase + m_nDongleCur);
        OnProbeResult(static_cast<WPARAM>(DongleDeviceCodeBase + m_nDongleCur), ResultNotIdentified);
    }
    NextDongleDevice();
}

void ScanEngine::ApplyScanReport(std::string_view text)
{
    std::vector<std::string> spo2List;
    std::vector<std::string> wristList;
    if (!LoadBleNameFilters(spo2List, wristList)) {
        spo2List = BuiltInSpO2NameList();
        wristList = BuiltInWristNameList();
    }
    const std::vector<DongleAt::ScanEntry> entries = DongleAt::ParseScanReport(text);
    m_dongleBuffer.Clear();

    size_t matchingNames = 0;
    bool anyUsable = false;
    std::vector<std::string> reported;
    for (const DongleAt::ScanEntry& entry : entries) {
        if (!entry.address.empty()) {
            reported.push_back(entry.address);
        }
        if (NameMatchesAny(entry.name, spo2List) || NameMatchesAny(entry.name, wristList)) {
            ++matchingNames;
            anyUsable = anyUsable || !entry.address.empty();
        }
    }
    if (!anyUsable) {
        m_bDongleDone = true;
        OnProbeResult(DongleTag, ResultNotIdentified);
        return;
    }
    if (m_vBleDangleDeviceName.size() < matchingNames) {
        for (const DongleAt::ScanEntry& entry : entries) {
            const bool wrist = NameMatchesAny(entry.name, wristList);
            if (!(NameMatchesAny(entry.name, spo2List) || wrist) || entry.address.empty() ||
                std::find(m_vDongleAddress.begin(), m_vDongleAddress.end(), entry.address) != m_vDongleAddress.end()) {
                continue;
            }
            m_vDongleAddress.push_back(entry.address);
            m_vBleDangleDeviceName.push_back(entry.name);
            m_vDongleVariant.push_back(wrist ? 1 : 0);
            m_vDongleInfo.emplace_back();
            m_vDongleStored.push_back(0);
            m_vDongleCaps.push_back(0);
            m_vDongleState.emplace_back(0);
            m_vDongleHandshake.emplace_back();
            m_vDongleSendPrefix.emplace_back();
            m_vDongleNotify.emplace_back();
        }
    }
    ++m_nDongleCur;
    const size_t cur = static_cast<size_t>(m_nDongleCur);
    if (cur >= m_vBleDangleDeviceName.size()) {
        return;
    }
    if (std::find(reported.begin(), reported.end(), m_vDongleAddress[cur]) != reported.end()) {
        SendDongleAtCommand(DongleAt::Connect, m_vDongleAddress[cur]);
        OnProbeResult(static_cast<WPARAM>(DongleDeviceCodeBase) + cur, ResultRefreshOnly);
    } else {
        OnProbeResult(static_cast<WPARAM>(DongleDeviceCodeBase) + cur, ResultNotIdentified);
        NextDongleDevice();
    }
}

void ScanEngine::PrepareDongleHandshake(size_t c)
{
    int ms = 0;
    const std::tm now = LocalNow(ms);
    HandshakeProgress& progress = m_vDongleHandshake[c];
    progress.Plan(PlanDongleHandshake(m_vDongleVariant[c] != 0, CanSendClock(now.tm_year + 1900), m_autoSet));
    SendHandshakeCommand(static_cast<unsigned>(c), progress.order[0], 1);
}

bool ScanEngine::ApplyDonglePacket()
{
    uint8_t* bytes = m_dongleBuffer.Data();
    const int size = static_cast<int>(m_dongleBuffer.Size());
    const int type = m_dongleDecoder.ParsePacket(bytes, size);
    if (type == 0) {
        return false;
    }
    const size_t c = static_cast<size_t>(m_nDongleCur);
    // Only a device whose handshake has begun and is still going takes replies.
    if (type > 0 && m_nDongleCur >= 0 && c < m_vDongleState.size() && m_vDongleHandshake[c].planned > 0 &&
        m_vDongleState[c].Get() == 0) {
        HandshakeProgress& progress = m_vDongleHandshake[c];
        const int n = progress.planned;
        bool apply = true;
        switch (type) {
        case NewDeviceStatus:
        case NewDeviceItem:
        case NewDeviceInfo:
        case NewReplyC0:
        case NewDeviceItemSetResult: {
            bool stored = m_vDongleStored[c] != 0;
            ParseNewIdentityReply(bytes, size, m_vDongleInfo[c], stored, m_vDongleCaps[c], m_dongleDecoder, m_autoSet);
            m_vDongleStored[c] = stored ? 1 : 0;
            // A wrist-model device's status reply is ignored.
            apply = !(type == NewDeviceStatus && m_vDongleVariant[c]);
            break;
        }
        case NewStoredList:
            apply = bytes[1] == 0;
            if (apply) {
                m_vDongleStored[c] = StoredListRecordLength(bytes) > 0 ? 1 : 0;
            }
            break;
        default:
            break;
        }
        if (apply) {
            const HandshakeMove move = ApplyHandshakeReply(progress, static_cast<uint8_t>(type), n, true);
            if (move.sendStep >= 0) {
                SendHandshakeCommand(static_cast<unsigned>(c), move.sendStep, 1);
            }
        }
        if (progress.Complete(n)) {
            OnProbeResult(static_cast<WPARAM>(DongleDeviceCodeBase) + c, ResultIdentified);
            NextDongleDevice();
        }
    }
    const int drop = type < 1 ? 1 : std::max(NewPacketLength(bytes, size), 1);
    m_dongleBuffer.Drop(static_cast<size_t>(drop));
    return true;
}

// ---- Accessors ----------------------------------------------------------------------------------

int ScanEngine::ProbeState(int i)
{
    return i >= 0 && static_cast<size_t>(i) < m_vProbeState.size() ? m_vProbeState[static_cast<size_t>(i)].Get() : -1;
}

int ScanEngine::DongleState(int j)
{
    return j >= 0 && static_cast<size_t>(j) < m_vDongleState.size() ? m_vDongleState[static_cast<size_t>(j)].Get() : -1;
}

int ScanEngine::Protocol(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_vProtocol.size() ? m_vProtocol[static_cast<size_t>(i)] : 0;
}

const SpO2DeviceInfo* ScanEngine::DeviceInfo(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_vDeviceInfo.size() ? &m_vDeviceInfo[static_cast<size_t>(i)] : nullptr;
}

bool ScanEngine::HasStoredData(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_vHasStoredData.size() && m_vHasStoredData[static_cast<size_t>(i)] != 0;
}

bool ScanEngine::IsWristVariant(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_vWristVariant.size() && m_vWristVariant[static_cast<size_t>(i)] != 0;
}

uint32_t ScanEngine::Capabilities(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_vCapabilities.size() ? m_vCapabilities[static_cast<size_t>(i)] : 0;
}

int ScanEngine::StreamDevice(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_vStreamDevice.size() ? m_vStreamDevice[static_cast<size_t>(i)] : 0;
}

int ScanEngine::StreamBaud(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_vStreamBaud.size() ? m_vStreamBaud[static_cast<size_t>(i)] : 0;
}

const HandshakeProgress* ScanEngine::Handshake(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_vHandshake.size() ? &m_vHandshake[static_cast<size_t>(i)] : nullptr;
}

MyConnection::Connection* ScanEngine::ProbeLink(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_connects.size() ? m_connects[static_cast<size_t>(i)].get() : nullptr;
}
