/*
 * Turns the scan's results into the Connect Device dialog's control state, and turns the selected
 * row into a connect decision. ScanBegins, ScanDiscovered and PortChosen set the title, progress
 * and buttons for each phase of the scan. Update rebuilds the rows from a ScanListState, keeps the
 * selection on the same device, and calls OnItemChanged when the selected device changed.
 * OnItemChanged applies the custom INI switches to the stored-data box and to Connect.
 * m_refreshing is set by ScanBegins and cleared by ScanDiscovered, and while it is set Update
 * holds the scanning title and keeps Refresh off. ChoiceOfRow maps a row back to the engine's
 * candidates or dongle devices, and DecideConnect turns that choice into the connect code and
 * flags.
 */
#include "spo2/ui/ScanDeviceList.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/links/ScanOptions.h"

#include <algorithm>

namespace {

// The switch's text when present and not empty.
std::optional<std::wstring> CustomSwitch(const wchar_t* key)
{
    std::wstring value;
    // The value is read from the custom INI's scan section; an empty value counts as absent.
    GetCustomIni().GetValue(IniName::CustomScan, key, value);
    if (value.empty()) {
        return std::nullopt;
    }
    return value;
}

bool SameDevice(const ScanRow& a, const ScanRow& b)
{
    // Dongle rows match on their dongle device index and other rows on their candidate, so a
    // dongle row never matches a non-dongle row.
    return a.kind == ScanRow::Kind::Dongle ? b.kind == ScanRow::Kind::Dongle && a.dongleDevice == b.dongleDevice
                                           : b.kind != ScanRow::Kind::Dongle && a.candidate == b.candidate;
}

} // namespace

std::array<std::wstring, 4> DeviceRowTexts(const ScanRow& row)
{
    std::array<std::wstring, 4> texts;
    switch (row.kind) {
    case ScanRow::Kind::Com:
        // For example, port 3 gives "COM3".
        texts[0] = L"COM" + std::to_wstring(row.port);
        break;
    case ScanRow::Kind::Wireless:
        texts[0] = GetLngText(STR_Wireless);
        break;
    case ScanRow::Kind::Hid:
        texts[0] = L"HID";
        break;
    case ScanRow::Kind::Dongle:
        texts[0] = L"BLE_D";
        break;
    }
    texts[1] = row.deviceType;
    texts[2] = row.deviceId;
    switch (row.stored) {
    case ScanRow::Stored::Yes:
        texts[3] = GetLngText(STR_Yes);
        break;
    case ScanRow::Stored::No:
        texts[3] = GetLngText(STR_No);
        break;
    case ScanRow::Stored::Unknown:
        texts[3] = GetLngText(STR_UNKNOWN);
        break;
    }
    return texts;
}

const ScanRow* ScanDeviceList::SelectedRow() const
{
    const int row = m_controls.selected;
    // A selection of -1, or one past the rebuilt rows, yields null.
    return row >= 0 && static_cast<size_t>(row) < m_rows.size() ? &m_rows[static_cast<size_t>(row)] : nullptr;
}

bool ScanDeviceList::RowHasStoredData(int row) const
{
    // Judged on the displayed fourth column against the current language's Yes text, not on the
    // row's stored field.
    return row >= 0 && static_cast<size_t>(row) < m_controls.rows.size() &&
           m_controls.rows[static_cast<size_t>(row)][3] == GetLngText(STR_Yes);
}

void ScanDeviceList::ScanBegins()
{
    // Update reads this flag to hold Refresh off until ScanDiscovered clears it.
    m_refreshing = true;
    m_controls.refreshEnabled = false;
    m_controls.setIdEnabled = false;
    m_controls.progress = 0;
    m_controls.title = GetLngText(STR_ScanningWithDot);
}

void ScanDeviceList::ScanDiscovered(bool found, bool manualSelect)
{
    m_refreshing = false;
    // In manual selection nothing is probed yet, so only Refresh is turned back on; the title and
    // progress stay as they are.
    if (manualSelect) {
        m_controls.refreshEnabled = true;
        return;
    }
    // When candidates were found, the progress shows at 1 and Refresh stays off while they are
    // probed; otherwise the title reports no device and Refresh is turned on.
    m_controls.title = GetLngText(found ? STR_ScanningWithDot : STR_NoDeviceFound);
    m_controls.scanningShown = found;
    m_controls.refreshEnabled = !found;
    m_controls.progress = 1;
    m_controls.progressShown = found;
}

void ScanDeviceList::PortChosen()
{
    m_controls.title = GetLngText(STR_ScanningWithDot);
    m_controls.scanningShown = true;
    m_controls.refreshEnabled = false;
    m_controls.progress = 1;
    m_controls.progressShown = true;
}

void ScanDeviceList::Update(const ScanListState& list)
{
    ScanListControls& c = m_controls;
    std::optional<ScanRow> before;
    if (const ScanRow* row = SelectedRow()) {
        // The selected row is copied because m_rows is replaced below.
        before = *row;
    }

    const bool anyCandidate = list.comCandidates + list.hidCandidates > 0 || list.dongleDevices > 0;
    if (!anyCandidate) {
        c.refreshEnabled = true;
        c.connectEnabled = false;
        c.storedBoxEnabled = false;
    }
    // The progress bar is shown only for COM candidates or dongle devices; HID candidates alone do
    // not show it.
    c.progressShown = list.comCandidates > 0 || list.dongleDevices > 0;

    m_rows = list.rows;
    c.rows.clear();
    for (const ScanRow& row : m_rows) {
        c.rows.push_back(DeviceRowTexts(row));
    }

    const bool dongleScanning = list.dongleInUse && !list.dongleDone;
    // While probes are pending, the title is prefixed with the scanning text and " - ".
    const std::wstring prefix = list.pending > 0 ? GetLngText(STR_ScanningWithDot) + L" - " : std::wstring();
    bool selectionMoved = false;
    if (!m_rows.empty()) {
        // The selection follows its device, not its row number: a row added above it must not
        // move Connect to another device.
        int selected = 0;
        if (before) {
            const auto same = std::find_if(m_rows.begin(), m_rows.end(),
                                           [&](const ScanRow& row) { return SameDevice(row, *before); });
            if (same != m_rows.end()) {
                selected = static_cast<int>(same - m_rows.begin());
            }
        }
        // The selection counts as moved when there was none before, or when the earlier device is
        // gone and row 0 took its place.
        selectionMoved = !before || !SameDevice(m_rows[static_cast<size_t>(selected)], *before);
        c.selected = selected;
        c.title = prefix + GetLngText(STR_DeviceFound) + L" : " + std::to_wstring(m_rows.size()) + L".";
    } else {
        c.selected = -1;
        // While a dongle scan is still running with no rows, the title is left as it was.
        if (!dongleScanning) {
            c.title = prefix + GetLngText(STR_NoDeviceFound);
        }
    }

    const int total = list.comCandidates + list.hidCandidates + list.dongleDevices;
    if (total > 0) {
        c.refreshEnabled = list.pending == 0;
        // For example, a total of 4 with 1 pending gives 75.
        c.progress = (total - list.pending) * 100 / total;
        c.connectEnabled = !m_rows.empty();
        if (CustomScanSwitchIsZero(IniName::EnableRealConnect)) {
            // Only a device with stored data may be connected: judged on the selected row.
            c.connectEnabled = !m_rows.empty() && RowHasStoredData(c.selected);
        }
        // At 100 the scanning indicator hides and Set ID turns off.
        if (c.progress == 100) {
            c.scanningShown = false;
            c.setIdEnabled = false;
        }
    } else if (list.dongleInUse && list.dongleDone) {
        c.scanningShown = false;
    }

    // A scan that is being replaced keeps its "scanning" face until discovery reports.
    if (m_refreshing) {
        c.refreshEnabled = false;
        c.title = GetLngText(STR_ScanningWithDot);
    }
    // OnItemChanged clears the stored-data tick, so calling it only on a real move keeps the
    // user's tick across rebuilds for the same device.
    if (selectionMoved) {
        OnItemChanged(c.selected);
    }
}

void ScanDeviceList::OnItemChanged(int row)
{
    ScanListControls& c = m_controls;
    // Rows outside the list are ignored and leave every control as it was.
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) {
        return;
    }
    c.selected = row;
    const bool has = RowHasStoredData(row);
    c.storedBoxEnabled = has;
    // Every row change clears the tick first; the rules below may set it again.
    c.storedBoxChecked = false;
    const ScanRow& entry = m_rows[static_cast<size_t>(row)];
    if (entry.kind == ScanRow::Kind::Dongle && entry.stored == ScanRow::Stored::Unknown) {
        // A wrist-model variant behind the dongle: its stored data is all it offers.
        c.storedBoxChecked = has;
        c.storedBoxEnabled = false;
    }
    // A zero ReceiveSaveDataShow hides the box; nothing here shows it again.
    if (CustomScanSwitchIsZero(IniName::ReceiveSaveDataShow)) {
        c.storedBoxShown = false;
    }
    if (const std::optional<std::wstring> locked = CustomSwitch(IniName::ReceiveSaveDataDefault)) {
        // A present ReceiveSaveDataDefault locks the box. A non-zero reading ticks it, but only on
        // a row with stored data, so "1" on a row showing No leaves it unticked and disabled.
        c.storedBoxChecked = LeadingDecimalNumber(*locked) != 0 && has;
        c.storedBoxEnabled = false;
    }
    if (CustomScanSwitchIsZero(IniName::EnableRealConnect)) {
        // This overrides whatever Update set for Connect, so only rows with stored data can be
        // connected.
        c.connectEnabled = has;
    }
}

// ---- Connect -----------------------------------------------------------------------------------

ScanChoice ChoiceOfRow(ScanEngine& engine, int row)
{
    ScanChoice choice;
    if (row < 0) {
        // For a negative row, Kind::None is returned with every field at its default.
        return choice;
    }
    const int candidates = engine.CandidateCount();
    const int ports = static_cast<int>(engine.Ports().size());
    int identified = 0;
    // Rows count only the candidates whose probe state is 2, and the row-th such candidate is
    // chosen. With states {2, 0, 2}, row 1 selects candidate 2.
    for (int i = 0; i < candidates; ++i) {
        if (engine.ProbeState(i) != 2) {
            continue;
        }
        // The post-increment compares the count before this candidate is added to it.
        if (identified++ != row) {
            continue;
        }
        choice.protocol = engine.Protocol(i);
        // Candidate indices below the port count are COM ports, and the indices after them index
        // HidPaths by i - ports. With 3 ports, candidate 4 is HidPaths[1].
        if (i < ports) {
            choice.kind = ScanChoice::Kind::Com;
            choice.port = engine.Ports()[static_cast<size_t>(i)];
            const std::vector<int>& wireless = engine.WirelessPorts();
            choice.wirelessPort = std::find(wireless.begin(), wireless.end(), choice.port) != wireless.end();
            choice.streamDevice = engine.StreamDevice(i) == 1;
            choice.streamBaud = engine.StreamBaud(i);
        } else if (static_cast<size_t>(i - ports) < engine.HidPaths().size()) {
            choice.kind = ScanChoice::Kind::Hid;
            choice.hidPath = engine.HidPaths()[static_cast<size_t>(i - ports)];
        }
        return choice;
    }
    // A row beyond the identified candidates is mapped by the engine to a link code; codes at or
    // above DongleDeviceCodeBase name dongle device code - base.
    const int code = engine.RowToLinkCode(row);
    if (code >= ScanEngine::DongleDeviceCodeBase) {
        const int j = code - ScanEngine::DongleDeviceCodeBase;
        choice.kind = ScanChoice::Kind::Dongle;
        choice.dongleDevice = j;
        choice.dongleVariant = engine.DongleVariant(j);
        choice.dongleAddress = engine.DongleAddress(j);
        choice.dongleSendPrefix = engine.DongleSendPrefix(j);
        choice.dongleNotify = engine.DongleNotify(j);
    }
    return choice;
}

ScanConnectDecision DecideConnect(int selectedRow, const ScanChoice& choice, bool storedBoxTicked, bool ivtPorts)
{
    ScanConnectDecision d;
    if (selectedRow < 0) {
        d.outcome = ScanConnectDecision::Outcome::SelectDeviceFirst;
        return d;
    }
    d.storedDataOnly = storedBoxTicked;
    if (choice.kind == ScanChoice::Kind::Com) {
        d.connectCode = choice.port;
        // The IVT link choice is set only with IVT ports. A wireless port keeps its own link and
        // any other port keeps none; without IVT the optional stays empty.
        if (ivtPorts) {
            if (choice.wirelessPort) {
                d.ivtDisconnectOthers = choice.port;
                d.bthComSelected = true;
            } else {
                d.ivtDisconnectOthers = 0;
            }
        }
    } else if (choice.kind == ScanChoice::Kind::Hid) {
        d.hidSelected = true;
        d.hidPath = choice.hidPath;
    }
    // A dongle's connect code is the base plus its device index, and dongles always use the new
    // protocol.
    if (d.connectCode == 0 && choice.kind == ScanChoice::Kind::Dongle) {
        d.connectCode = ScanEngine::DongleDeviceCodeBase + choice.dongleDevice;
        d.newProtocol = true;
        d.deviceVariant = choice.dongleVariant;
        d.bleDongle = true;
        d.dongleAddress = choice.dongleAddress;
        d.dongleSendPrefix = choice.dongleSendPrefix;
        d.dongleNotify = choice.dongleNotify;
    }
    // Hand-over needs a positive code, or a HID selection with a non-empty path.
    if (d.connectCode > 0 || (d.hidSelected && !d.hidPath.empty())) {
        d.outcome = ScanConnectDecision::Outcome::HandOver;
        if (choice.kind == ScanChoice::Kind::Com) {
            if (choice.wirelessPort) {
                d.bthComSelected = true;
            } else if (choice.streamDevice) {
                d.oldStream = true;
                d.streamBaud = choice.streamBaud;
            }
            // A COM port uses the new protocol only when its code is below 512 and its probe
            // reported protocol 2.
            if (d.connectCode < 512 && choice.protocol == 2) {
                d.newProtocol = true;
            }
        } else if (choice.kind == ScanChoice::Kind::Hid && choice.protocol == 2) {
            d.newProtocol = true;
        }
        return d;
    }
    // The code is reset so that a refused choice hands out 0.
    d.connectCode = 0;
    d.outcome = ScanConnectDecision::Outcome::DeviceNotAvailable;
    return d;
}
