// The device list of the Connect Device dialog without its widgets: the rows and their texts,
// the window title, the progress, the buttons and the "View device stored data only" box as
// the scan's results change them, and the choice Connect makes of the selected row. The dialog
// only mirrors this state into its controls.
#pragma once

#include "spo2/links/ScanEngine.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// The controls the list drives, as they stand.
struct ScanListControls {
    std::wstring title;
    std::vector<std::array<std::wstring, 4>> rows;
    int selected = -1;   // the selection mark; -1 none
    bool refreshEnabled = false;
    bool connectEnabled = true;
    bool setIdEnabled = false;
    bool storedBoxShown = true;
    bool storedBoxEnabled = false;
    bool storedBoxChecked = false;
    bool progressShown = false;
    int progress = 0;
    bool scanningShown = false;   // static 1127
};

// The four texts of a row: connection, device type, device ID, stored data.
std::array<std::wstring, 4> DeviceRowTexts(const ScanRow& row);

class ScanDeviceList {
public:
    ScanListControls& Controls() { return m_controls; }
    const ScanListControls& Controls() const { return m_controls; }
    const std::vector<ScanRow>& Rows() const { return m_rows; }
    // The row under the selection mark, or null.
    const ScanRow* SelectedRow() const;

    // A scan starts (Refresh): Refresh and Set ID off, progress back to 0, "scanning" title.
    // Until discovery reports, clearings keep Refresh off and that title.
    void ScanBegins();
    // Discovery has its candidates. With manualSelect nothing is probed yet.
    void ScanDiscovered(bool found, bool manualSelect);
    // The manual chooser picked a port: its probing starts.
    void PortChosen();
    // Rebuilds the rows from the scan's list and sets title, progress and buttons. The
    // selection stays on the device it was on (else row 0); when the selected device changed,
    // the row change rules run for it.
    void Update(const ScanListState& list);
    // The selection moved to a row (by the user or a rebuild).
    void OnItemChanged(int row);

private:
    bool RowHasStoredData(int row) const;

    ScanListControls m_controls;
    std::vector<ScanRow> m_rows;
    bool m_refreshing = false;
};

// What a list row names at the moment Connect is pressed.
struct ScanChoice {
    enum class Kind { None, Com, Hid, Dongle };
    Kind kind = Kind::None;
    int port = 0;
    bool wirelessPort = false;   // one of the scan's Bluetooth virtual ports
    bool streamDevice = false;
    int streamBaud = 0;
    int protocol = 0;            // 0 unknown, 1 old, 2 new
    std::wstring hidPath;
    int dongleDevice = -1;
    bool dongleVariant = false;
    std::string dongleAddress;
    std::string dongleSendPrefix;
    std::string dongleNotify;
};

// Row r of the list as the scan now knows it: the r-th identified candidate, after them the
// identified dongle devices; Kind::None when the row names nothing (any more).
ScanChoice ChoiceOfRow(ScanEngine& engine, int row);

// The outcome of Connect: the results the accessors hand out, the device-state flags, and what
// the dialog does.
struct ScanConnectDecision {
    enum class Outcome { SelectDeviceFirst, HandOver, DeviceNotAvailable };
    Outcome outcome = Outcome::SelectDeviceFirst;

    int connectCode = 0;
    bool storedDataOnly = false;
    bool bthComSelected = false;
    bool hidSelected = false;
    std::wstring hidPath;
    int streamBaud = 0;
    std::string dongleAddress;
    std::string dongleSendPrefix;
    std::string dongleNotify;

    bool newProtocol = false;
    bool deviceVariant = false;
    bool bleDongle = false;
    bool oldStream = false;

    // The IVT stack's links to keep: the port, 0 for none; empty when they stay as they are.
    std::optional<int> ivtDisconnectOthers;
};

// Connect on a choice. selectedRow -1: nothing selected. ivtPorts: the scan's wireless ports
// came from the IVT stack.
ScanConnectDecision DecideConnect(int selectedRow, const ScanChoice& choice, bool storedBoxTicked, bool ivtPorts);
