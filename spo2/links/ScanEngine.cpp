// The scan's lifecycle, its messages and timers, the probe results and the device list built from them.
#include "spo2/links/ScanEngine.h"

#include "platform/PrivateMessages.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace {

// A link's tag carries its index in the low bits and the number of the pass that made it above.
constexpr int TagShift = 10;
// Indexes 0 to 1023; a larger index would spill into the generation bits.
constexpr WPARAM TagIndexMask = (WPARAM{1} << TagShift) - 1;
// Generations keep 20 bits, so tags repeat after 2^20 links.
constexpr unsigned TagGenerationMask = (1u << 20) - 1;

template <class T>
const T* ItemAt(const std::vector<T>& values, int i)
{
    // Null for a negative or out-of-range index.
    return i >= 0 && static_cast<size_t>(i) < values.size() ? &values[static_cast<size_t>(i)] : nullptr;
}

template <class T>
T ValueAt(const std::vector<T>& values, int i, std::type_identity_t<T> fallback)
{
    const T* value = ItemAt(values, i);
    return value != nullptr ? *value : fallback;
}

int StateAt(CSLockValues& states, int i)
{
    // -1 marks an index with no state.
    return i >= 0 && static_cast<size_t>(i) < states.size() ? states[static_cast<size_t>(i)].Get() : -1;
}

// A result settles a state still probing (0) as identified (2) or not (1); false when it was
// settled before.
bool SettleState(CSLockValues& states, size_t k, LPARAM result)
{
    if (k >= states.size() || states[k].Get() != 0) {
        return false;
    }
    // ResultNotIdentified 0 becomes 1, ResultIdentified 1 becomes 2.
    states[k].Set(result == ScanEngine::ResultIdentified ? 2 : 1);
    return true;
}

// Counts a state still probing as pending; true for an identified one, which makes a row.
bool MakesRow(int state, ScanListState& list)
{
    if (state == 0) {
        ++list.pending;
    }
    return state == 2;
}

} // namespace

ScanMemory& GetScanMemory()
{
    // Created on first call and shared by every engine built with the two-argument constructor.
    static ScanMemory memory;
    return memory;
}

ScanEngine::ScanEngine(ScanOwner& owner, ScanMachine& machine) : ScanEngine(owner, machine, GetScanMemory()) {}

ScanEngine::ScanEngine(ScanOwner& owner, ScanMachine& machine, ScanMemory& memory)
    : m_owner(owner), m_machine(machine), m_memory(memory), m_token(WindowToken::For(this, WindowDelivery::Batched)),
      m_dongleBuffer(DongleBufferCapacity)
{
    // Both timer sets call back into this object; the destructor resets them before the links and
    // workers go.
    m_timers = GetTimerService().CreateTimerSet([this](int id) { OnTimer(id); });
    m_steps = GetTimerService().CreateTimerSet([this](int id) { OnStepTimer(id); });
    // Takes the message id at construction, before any worker posts it.
    WorkerDoneMessage();
}

ScanEngine::~ScanEngine()
{
    // The token goes first, then the timers, so the teardown does not start from a posted message
    // or a timer callback.
    m_token->Invalidate();
    m_timers.reset();
    m_steps.reset();
    SearchRunFlag(0);
    ProbeRunFlag(0);
    m_connects.clear();
    m_dongleLink.reset();
    m_retiringDongle.reset();
    // The links are let go before the wait for their release, and the workers are joined last.
    WaitLinksReleased();
    JoinWorkers();
}

// ---- Messages and timers ---------------------------------------------------------------------

unsigned ScanEngine::WorkerDoneMessage()
{
    // Taken from the program's counter on first use.
    static const unsigned id = NextPrivateMessageId();
    return id;
}

int ScanEngine::MakeTag(unsigned generation, int index) const
{
    // Generation 0x100001 is masked to 1, so index 5 gives (1 << 10) | 5 = 1029.
    return static_cast<int>(((generation & TagGenerationMask) << TagShift) | static_cast<unsigned>(index));
}

bool ScanEngine::TagIsCurrent(WPARAM tag, unsigned generation) const
{
    // Only the generation bits are compared; the index bits are ignored.
    return (tag >> TagShift) == (generation & TagGenerationMask);
}

void ScanEngine::customEvent(QEvent* event)
{
    // Events that are not window messages are ignored.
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
        // Results carry no link tag and are not checked by generation.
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

void ScanEngine::OnTimer(int id)
{
    // Ids below 254 are candidates, 254 is the dongle scan and 768 + j is dongle device j; ids
    // between 255 and 767 do nothing.
    if (id < DongleTimer) {
        const size_t i = static_cast<size_t>(id);
        // A candidate that already settled is left as it is.
        if (i < m_vProbeState.size() && m_vProbeState[i].Get() == 0) {
            OnProbeResult(i, ResultNotIdentified);
        }
    } else if (id == DongleTimer) {
        // Once the dongle has named devices, their own timers decide.
        if (m_vBleDangleDeviceName.empty()) {
            OnProbeResult(DongleTag, ResultNotIdentified);
        }
    } else if (id >= DongleDeviceTimerBase) {
        const size_t j = static_cast<size_t>(id - DongleDeviceTimerBase);
        // A timed-out dongle device is reported, and the next one gets its turn.
        if (j < m_vDongleState.size() && m_vDongleState[j].Get() == 0) {
            OnProbeResult(static_cast<WPARAM>(DongleDeviceCodeBase) + j, ResultNotIdentified);
            NextDongleDevice();
        }
    }
}

void ScanEngine::OnStepTimer(int id)
{
    // Killed first, so each step fires only once.
    m_steps->Kill(id);
    if (id == OpenStep) {
        ContinueOpening();
    } else if (id == DongleRelease) {
        // The "AT" had its second; the worker sends what is still queued and closes the port.
        if (m_pendingDonglePort > 0) {
            // A new link to the port follows at once: the old one must be closed first.
            m_retiringDongle.reset();
            // std::exchange clears the pending port, and the old link is already gone, so
            // OpenBleDongle opens at once.
            OpenBleDongle(std::exchange(m_pendingDonglePort, 0));
        } else {
            ReleaseLater({std::move(m_retiringDongle)});
            m_retiringDongle.reset();
        }
    } else if (id == DongleSettle) {
        UpdateDeviceList();
    } else if (id >= TypeFrameBase) {
        ContinueTypeFrames(static_cast<size_t>(id - TypeFrameBase));
    }
}

// ---- Results and the device list ---------------------------------------------------------------

void ScanEngine::OnProbeResult(WPARAM code, LPARAM result)
{
    if (code == static_cast<WPARAM>(DongleTag)) {
        m_bDongleDone = true;
        UpdateDeviceList();
        return;
    }
    // Codes 512 to 767 belong to nothing and are dropped.
    if (code >= 512 && code < static_cast<WPARAM>(DongleDeviceCodeBase)) {
        return;
    }
    if (result == ResultRefreshOnly) {
        UpdateDeviceList();
        return;
    }
    if (code < 512) {
        // A state settles once; a late timeout after identification changes nothing.
        if (SettleState(m_vProbeState, code, result)) {
            UpdateDeviceList();
        }
        return;
    }
    // Code 770 settles dongle device 2.
    if (!SettleState(m_vDongleState, code - DongleDeviceCodeBase, result)) {
        return;
    }
    const bool allKnown = std::all_of(m_vDongleState.begin(), m_vDongleState.end(),
                                      [](CSLockValue& state) { return state.Get() != 0; });
    if (allKnown && m_dongleLink) {
        // The last device is known: "AT" drops it, and the list follows 100 ms later.
        WriteDongle("AT");
        // The device list is rebuilt by the DongleSettle step instead of here.
        m_bDongleDone = true;
        m_steps->Set(DongleSettle, DongleSettleMs);
        return;
    }
    UpdateDeviceList();
}

void ScanEngine::UpdateDeviceList()
{
    ScanListState list;
    const size_t nports = m_vPorts.size();
    list.comCandidates = static_cast<int>(nports);
    list.hidCandidates = static_cast<int>(m_vHidPaths.size());
    list.dongleDevices = static_cast<int>(m_vBleDangleDeviceName.size());

    // Only counts above 3 qualify, with no candidate, dongle device or wireless port found.
    if (nports + m_vHidPaths.size() == 0 && m_vBleDangleDeviceName.empty() && m_vWirelessPorts.empty() &&
        m_nAutoSearchRounds > 3) {
        // Repeated empty automatic scans: the next one tries every Bluetooth stack again.
        m_nAutoSearchRounds = 0;
        GetSpO2Ini().SetValue(IniName::General, IniName::BthDriverProvider, L"", false);
    }

    for (size_t i = 0; i < m_vProbeState.size(); ++i) {
        if (!MakesRow(m_vProbeState[i].Get(), list)) {
            continue;
        }
        ScanRow row;
        row.candidate = static_cast<int>(i);
        // The first nports candidates are COM ports; the rest are HID paths.
        if (i < nports) {
            row.port = m_vPorts[i];
            const bool wireless =
                row.port >= 256 || std::find(m_vWirelessPorts.begin(), m_vWirelessPorts.end(), row.port) != m_vWirelessPorts.end();
            row.kind = wireless ? ScanRow::Kind::Wireless : ScanRow::Kind::Com;
            if (wireless) {
                // Finding a wireless device restarts the count of empty automatic rounds.
                m_nAutoSearchRounds = 0;
            }
        } else {
            row.kind = ScanRow::Kind::Hid;
        }
        row.deviceType = m_vDeviceInfo[i].GetDeviceTypeText();
        row.deviceId = m_vDeviceInfo[i].GetDeviceIdText();
        // A stream device's stored data is shown as unknown.
        if (i < nports && i < m_vStreamDevice.size() && m_vStreamDevice[i] == 1) {
            row.stored = ScanRow::Stored::Unknown;
        } else {
            row.stored = m_vHasStoredData[i] ? ScanRow::Stored::Yes : ScanRow::Stored::No;
        }
        list.rows.push_back(row);
    }
    for (size_t j = 0; j < m_vDongleState.size(); ++j) {
        if (!MakesRow(m_vDongleState[j].Get(), list)) {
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
    // The dongle scan counts as pending until it ends or finds device names.
    if (list.dongleInUse && !m_bDongleDone && m_vBleDangleDeviceName.empty()) {
        ++list.pending;
    }
    // Once nothing is pending, the probe links close; the dongle stays open while it is in use and
    // not done.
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
    // Rows list identified candidates first, then identified dongle devices in order, as
    // UpdateDeviceList builds them.
    const auto identified = std::count_if(m_vProbeState.begin(), m_vProbeState.end(),
                                          [](CSLockValue& state) { return state.Get() == 2; });
    if (row < identified) {
        return 0;
    }
    // Two identified candidates and row 3 give wanted 1, so the second identified dongle device j
    // returns 768 + j.
    int wanted = row - static_cast<int>(identified);
    for (size_t j = 0; j < m_vDongleState.size(); ++j) {
        if (m_vDongleState[j].Get() == 2 && wanted-- == 0) {
            return DongleDeviceCodeBase + static_cast<int>(j);
        }
    }
    return 0;
}

// ---- State -------------------------------------------------------------------------------------

bool ScanEngine::WorkersRunning() const
{
    // A thread stays joinable after its work ends until it is joined.
    return m_searchThread.joinable() || m_probeThread.joinable() || m_stackThread.joinable();
}

int ScanEngine::ProbeState(int i)
{
    return StateAt(m_vProbeState, i);
}

int ScanEngine::DongleState(int j)
{
    return StateAt(m_vDongleState, j);
}

int ScanEngine::Protocol(int i) const
{
    return ValueAt(m_vProtocol, i, 0);
}

const SpO2DeviceInfo* ScanEngine::DeviceInfo(int i) const
{
    return ItemAt(m_vDeviceInfo, i);
}

bool ScanEngine::HasStoredData(int i) const
{
    return ValueAt(m_vHasStoredData, i, 0) != 0;
}

bool ScanEngine::IsWristVariant(int i) const
{
    return ValueAt(m_vWristVariant, i, 0) != 0;
}

uint32_t ScanEngine::Capabilities(int i) const
{
    return ValueAt(m_vCapabilities, i, 0);
}

int ScanEngine::StreamDevice(int i) const
{
    return ValueAt(m_vStreamDevice, i, 0);
}

int ScanEngine::StreamBaud(int i) const
{
    return ValueAt(m_vStreamBaud, i, 0);
}

const HandshakeProgress* ScanEngine::Handshake(int i) const
{
    return ItemAt(m_vHandshake, i);
}

MyConnection::Connection* ScanEngine::ProbeLink(int i) const
{
    const std::shared_ptr<MyConnection::Connection>* link = ItemAt(m_connects, i);
    return link != nullptr ? link->get() : nullptr;
}
