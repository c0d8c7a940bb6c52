/*
 * Runs the Connect Device scan dialog on top of a ScanEngine, for which the dialog is the
 * ScanOwner. The engine asks GetLinkChoice, which is read from the wired, wireless and mode
 * controls, and reports through OnScanBegins, OnScanDiscovered and OnDeviceListChanged. Those
 * reports go into the ScanDeviceList m_list, which ShowListControls mirrors into the widgets.
 * OnInitDialog labels and lays out the controls and restores the link choice from the settings,
 * and showing the window posts a scan. Connect turns the selected row into a decision, copies its
 * results into the accessors and device flags, lets the scan links go and ends with IDOK.
 */
#include "spo2/ui/dialogs/DlgScanCom.h"

#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/links/ScanOptions.h"
#include "spo2/links/SystemScanMachine.h"
#include "spo2/device/DeviceFlags.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace {

// Looks the language table's text for a key up and returns it as a QString.
QString Text(int key)
{
    return QString::fromStdWString(GetLngText(key));
}

// Writes one value into the Scan section of the program's settings file.
void SetScanSetting(const wchar_t* key, const wchar_t* value)
{
    GetSpO2Ini().SetValue(IniName::Scan, key, value, true);
}

} // namespace

// The dialog owns the machine here. m_machine refers into m_ownMachine and the engine uses
// m_machine, so the members' declaration order (m_ownMachine, m_machine, m_engine) is what makes
// this initialisation valid.
CDlgScanCom::CDlgScanCom(QWidget* parent)
    : TemplateDialog(QStringLiteral("CDlgScanCom"), parent)
    , m_ownMachine(std::make_unique<SystemScanMachine>())
    , m_machine(*m_ownMachine)
    , m_engine(std::make_unique<ScanEngine>(*this, m_machine, GetScanMemory()))
{
    ConnectControls();
}

// m_ownMachine stays empty here, so the caller's machine and memory must outlive the dialog.
CDlgScanCom::CDlgScanCom(QWidget* parent, ScanMachine& machine, ScanMemory& memory)
    : TemplateDialog(QStringLiteral("CDlgScanCom"), parent)
    , m_machine(machine)
    , m_engine(std::make_unique<ScanEngine>(*this, m_machine, memory))
{
    ConnectControls();
}

CDlgScanCom::~CDlgScanCom()
{
    // Returns at once when DoModal has run OnDestroy already.
    OnDestroy();
    // The engine's workers end before the machine they use goes.
    m_engine.reset();
}

void CDlgScanCom::ConnectControls()
{
    // Each button id is paired with a member handler, so that one loop connects all seven buttons.
    // The lambda captures the pointer-to-member. Ids that the template lacks are skipped.
    const std::pair<int, void (CDlgScanCom::*)()> buttons[] = {
        {IDC_BUTTON_REFRESH, &CDlgScanCom::OnRefresh},     {IDC_BUTTON_CLOSE, &CDlgScanCom::OnClose},
        {IDC_BUTTON_CONNECT, &CDlgScanCom::OnConnect},     {IDC_CHECK_WIRED, &CDlgScanCom::OnWiredClicked},
        {IDC_CHECK_WIRELESS, &CDlgScanCom::OnWirelessClicked}, {IDC_RADIO_MANUAL, &CDlgScanCom::OnManualClicked},
        {IDC_RADIO_AUTO, &CDlgScanCom::OnAutoClicked},
    };
    for (const auto& button : buttons) {
        const auto handler = button.second;
        if (auto* widget = GetDlgItem<QAbstractButton>(button.first)) {
            connect(widget, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
        }
    }
    if (auto* list = GetDlgItem<QTableWidget>(IDC_LIST_DEVICES)) {
        connect(list, &QTableWidget::itemSelectionChanged, this, [this, list] {
            // m_showingList is true while ShowListControls rewrites the table. Its selectRow emits
            // itemSelectionChanged, and without this check the dialog's own redraw would come back
            // as a user's choice.
            if (!m_showingList) {
                const QList<QTableWidgetSelectionRange> ranges = list->selectedRanges();
                if (!ranges.isEmpty()) {
                    // Rows are selected whole, so the top row of the first range is the chosen
                    // device.
                    OnItemChanged(ranges.first().topRow());
                }
            }
        });
    }
    if (auto* combo = GetDlgItem<QComboBox>(IDC_COMBO_COM)) {
        // activated fires only for a user's pick, not for the clear and setCurrentIndex(-1) in
        // OnScanDiscovered.
        connect(combo, &QComboBox::activated, this, [this](int index) { OnComPortChosen(index); });
    }
}

int CDlgScanCom::DoModal()
{
    const int result = TemplateDialog::DoModal();
    // The scan is stopped before the caller reads the results. The destructor's later call then
    // finds m_destroyed set.
    OnDestroy();
    return result;
}

void CDlgScanCom::OnDestroy()
{
    // Runs at most once, whichever of DoModal and the destructor comes first.
    if (m_destroyed) {
        return;
    }
    m_destroyed = true;
    // The clearing must not take back what Connect chose: the caller reads it after the end.
    const bool bthComSelected = m_bBthComSelected;
    // StopAndClear sets m_bBthComSelected to false, hence the copy taken above and put back below.
    StopAndClear();
    m_bBthComSelected = bthComSelected;
}

// ---- Initialisation and layout -----------------------------------------------------------------

bool CDlgScanCom::OnInitDialog()
{
    auto* list = GetDlgItem<QTableWidget>(IDC_LIST_DEVICES);
    if (list) {
        list->setShowGrid(true);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    // The size is fixed first because LayoutControls divides Width and Height. Without a parent
    // the window stays at the top-left corner; with one, it is centred on the owner's frame.
    setFixedSize(Width, Height);
    move(0, 0);
    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->window()->frameGeometry();
        move(frame.center() - QPoint(Width / 2, Height / 2));
    }

    if (list) {
        // The four widths add up to 480, which fits in the 484-pixel-wide list that
        // LayoutControls(8, 8) places (500 - 2 * 8).
        const std::pair<int, int> columns[] = {
            {LIST_Connection, 115}, {LIST_Device, 125}, {LIST_ID, 115}, {LIST_StoredData, 125}};
        list->setColumnCount(4);
        for (int c = 0; c < 4; ++c) {
            // Header texts are cut to 99 characters.
            list->setHorizontalHeaderItem(c, new QTableWidgetItem(Text(columns[c].first).left(99)));
            list->setColumnWidth(c, columns[c].second);
        }
    }

    // The title stays empty until ShowListControls writes the list's title.
    setWindowTitle(QString());
    const std::pair<int, int> texts[] = {
        {IDC_CHECK_WIRED, STR_UsbDevice},        {IDC_CHECK_WIRELESS, STR_BthDevice},
        {IDC_RADIO_AUTO, STR_Auto},              {IDC_RADIO_MANUAL, STR_Manual},
        {IDC_BUTTON_CONNECT, BTN_Connect},       {IDC_BUTTON_SETID, BTN_SetID},
        {IDC_BUTTON_REFRESH, BTN_Refresh},       {IDC_BUTTON_CLOSE, BTN_Close},
        {IDC_CHECK_STORED_ONLY, BTN_ViewDeviceStoredDataOnly},
    };
    for (const auto& [id, key] : texts) {
        if (auto* button = GetDlgItem<QAbstractButton>(id)) {
            button->setText(Text(key));
        }
    }
    if (auto* group = GetDlgItem<QGroupBox>(IDC_GROUP_CONNECT)) {
        group->setTitle(Text(STR_ConnectThemod));
    }
    if (auto* label = GetDlgItem<QLabel>(IDC_STATIC_COM)) {
        label->setText(QStringLiteral("COM"));
    }
    if (auto* label = GetDlgItem<QLabel>(IDC_STATIC_SCANNING)) {
        label->setText(Text(STATIC_ScanningWait));
    }
    if (auto* bar = GetDlgItem<QProgressBar>(IDC_PROGRESS)) {
        bar->setRange(0, 100);
    }
    // This is the state before any scan: nothing to set or refresh, and no progress or scanning
    // text. ShowListControls is what puts these values on screen.
    ScanListControls& c = m_list.Controls();
    c.setIdEnabled = false;
    c.refreshEnabled = false;
    c.storedBoxEnabled = false;
    c.progress = 0;
    c.progressShown = false;
    c.scanningShown = false;

    // The combo is shown only when IsManualSelectCom holds; otherwise the list takes its place in
    // the layout.
    m_engine->UpdateDeviceList();
    if (QWidget* combo = GetDlgItem(IDC_COMBO_COM)) {
        combo->setVisible(IsManualSelectCom());
    }
    auto* edit = GetDlgItem<QLineEdit>(IDC_EDIT_COM);
    if (edit) {
        // The COM edit takes at most four characters.
        edit->setMaxLength(4);
    }

    CUnicodeIniFile& ini = GetSpO2Ini();
    std::wstring value;
    // A saved value replaces the default only when it is present. Any text other than "true" reads
    // as false.
    if (ini.GetValue(IniName::Scan, IniName::Wired, value)) {
        m_bWired = value == L"true";
    }
    if (ini.GetValue(IniName::Scan, IniName::Wireless, value)) {
        m_bWireless = value == L"true";
    }
    if (ini.GetValue(IniName::Scan, IniName::Com, value) && edit) {
        edit->setText(QString::fromStdWString(value));
    }
    if (ini.GetValue(IniName::Scan, IniName::WirelessMode, value)) {
        // A saved mode that is neither "auto" nor "manual" clears both radios.
        m_bAutoMode = value == L"auto";
        m_bManualMode = value == L"manual";
    }

    // When CustomScanSwitchIsZero holds for WirelessShow, every wireless control is hidden. The
    // stored wireless choice is still read and still used.
    if (CustomScanSwitchIsZero(IniName::WirelessShow)) {
        for (const int id : {IDC_CHECK_WIRELESS, IDC_RADIO_AUTO, IDC_RADIO_MANUAL, IDC_STATIC_COM, IDC_EDIT_COM,
                             IDC_GROUP_WIRELESS}) {
            if (QWidget* control = GetDlgItem(id)) {
                control->hide();
            }
        }
    }
    // value is cleared so that a missing custom key leaves it empty and the saved Wireless choice
    // stands. A present key overrides that choice: "1" ticks Wireless and "0" clears it.
    value.clear();
    GetCustomIni().GetValue(IniName::CustomScan, IniName::WirelessDefault, value);
    if (!value.empty()) {
        m_bWireless = LeadingDecimalNumber(value) != 0;
    }

    // The boxes and radios are set only after every source has been read, so each shows the final
    // choice.
    if (auto* box = GetDlgItem<QCheckBox>(IDC_CHECK_WIRED)) {
        box->setChecked(m_bWired);
    }
    if (auto* box = GetDlgItem<QCheckBox>(IDC_CHECK_WIRELESS)) {
        box->setChecked(m_bWireless);
    }
    if (auto* radio = GetDlgItem<QRadioButton>(IDC_RADIO_AUTO)) {
        radio->setChecked(m_bAutoMode);
    }
    if (auto* radio = GetDlgItem<QRadioButton>(IDC_RADIO_MANUAL)) {
        radio->setChecked(m_bManualMode);
    }
    // Runs after the radios are set, so which controls are enabled follows the restored choice.
    ShowModeControls();

    LayoutControls(8, 8);
    return true;
}

void CDlgScanCom::ShowModeControls()
{
    // The mode radios are usable only with Wireless ticked. The COM label and edit are usable only
    // with Wireless and Manual both on.
    for (const int id : {IDC_RADIO_AUTO, IDC_RADIO_MANUAL}) {
        if (QWidget* radio = GetDlgItem(id)) {
            radio->setEnabled(m_bWireless);
        }
    }
    for (const int id : {IDC_STATIC_COM, IDC_EDIT_COM}) {
        if (QWidget* control = GetDlgItem(id)) {
            control->setEnabled(m_bWireless && m_bManualMode);
        }
    }
}

void CDlgScanCom::LayoutControls(int marginX, int marginY)
{
    // With the fixed 500 by 410 window and margins of 8, this gives: cw 83, gh 82, lh 164, yc 39,
    // xr 281, y0 98, manualY 56, buttonY 270, storedY 303, scanningY 329, progressY 355. The
    // progress bar therefore ends at 373, inside the 410 height.
    const int W = width();
    const int H = height();
    const int mx = marginX;
    const int my = marginY;
    const int cw = W / 6;
    const int gh = H / 5;
    const int lh = 2 * (H / 5);
    const int yc = 2 * my + (gh - 2 * my) / 2 - 10;
    const int xr = W / 3 + cw + 4 * mx;
    const int y0 = gh + 2 * my;
    const int inset = mx * 3 / 2;
    const int manualY = 2 * my + 12 + my + 20;
    const int buttonY = y0 + lh + my;
    const int storedY = buttonY + 25 + my;
    const int scanningY = storedY + 18 + my;
    const int progressY = scanningY + 18 + my;

    // Controls absent from the template are skipped, so one layout serves every template variant.
    const auto place = [this](int id, int x, int y, int w, int h) {
        if (QWidget* control = GetDlgItem(id)) {
            control->setGeometry(x, y, w, h);
            control->update();
        }
    };
    // The frame stays inside the window: a margin on either side.
    place(IDC_GROUP_CONNECT, mx, my, W - 2 * mx, gh);
    place(IDC_GROUP_WIRED, 2 * mx, 2 * my, W / 3 - 2 * mx, gh - 2 * my);
    place(IDC_GROUP_WIRELESS, W / 3 + mx, 2 * my, 2 * (W / 3) - 2 * mx, gh - 2 * my);
    place(IDC_CHECK_WIRED, 3 * mx, yc, cw, 20);
    place(IDC_CHECK_WIRELESS, W / 3 + 2 * mx, yc, cw, 20);
    place(IDC_RADIO_AUTO, xr, 2 * my + 12, cw, 20);
    place(IDC_RADIO_MANUAL, xr, manualY, cw, 20);
    place(IDC_STATIC_COM, xr + cw + mx, manualY, cw / 2, 20);
    place(IDC_EDIT_COM, xr + cw + 2 * mx + cw / 2, manualY, cw / 2, 20);
    // In manual COM mode, a 90 by 25 combo sits above the list, and the list shrinks to 9 *
    // marginY (72 pixels at a margin of 8).
    if (IsManualSelectCom()) {
        place(IDC_COMBO_COM, mx, y0, 90, 25);
        place(IDC_LIST_DEVICES, mx, y0 + 25 + my / 2, W - 2 * mx, 9 * my);
    } else {
        place(IDC_LIST_DEVICES, mx, y0, W - 2 * mx, lh);
    }
    const int buttons[] = {IDC_BUTTON_CONNECT, IDC_BUTTON_SETID, IDC_BUTTON_REFRESH, IDC_BUTTON_CLOSE};
    for (int k = 1; k <= 4; ++k) {
        // The buttons are centred on the fifths of the width. With W 500 their centres are 100,
        // 200, 300 and 400, so their left edges are 55, 155, 255 and 355.
        place(buttons[k - 1], k * (W / 5) - 45, buttonY, 90, 25);
    }
    place(IDC_CHECK_STORED_ONLY, mx, storedY, W - 3 * mx, 18);
    place(IDC_STATIC_SCANNING, inset, scanningY, W - 3 * mx, 18);
    place(IDC_PROGRESS, inset, progressY, W - 3 * mx, 18);
    // The group boxes are frames behind the controls they hold.
    for (const int id : {IDC_GROUP_WIRELESS, IDC_GROUP_WIRED, IDC_GROUP_CONNECT}) {
        if (QWidget* group = GetDlgItem(id)) {
            group->lower();
        }
    }
}

void CDlgScanCom::showEvent(QShowEvent* event)
{
    TemplateDialog::showEvent(event);
    // Only showing scans; the hide that ends the dialog must not start another scan.
    m_engine->PostRefresh();
}

// ---- The link-kind choice ----------------------------------------------------------------------

void CDlgScanCom::OnWiredClicked()
{
    if (auto* box = GetDlgItem<QCheckBox>(IDC_CHECK_WIRED)) {
        // A missing box leaves the member as it was.
        m_bWired = box->isChecked();
    }
    // Written at once, so that the next OnInitDialog starts from the same choice.
    SetIniBool(IniName::Scan, IniName::Wired, m_bWired, true);
}

void CDlgScanCom::OnWirelessClicked()
{
    if (auto* box = GetDlgItem<QCheckBox>(IDC_CHECK_WIRELESS)) {
        m_bWireless = box->isChecked();
    }
    SetIniBool(IniName::Scan, IniName::Wireless, m_bWireless, true);
    // The Wireless tick changes which mode controls are usable.
    ShowModeControls();
}

void CDlgScanCom::ApplyModeRadios(bool manualFirst)
{
    const auto* manual = GetDlgItem<QRadioButton>(IDC_RADIO_MANUAL);
    const auto* automatic = GetDlgItem<QRadioButton>(IDC_RADIO_AUTO);
    // A missing radio counts as unchecked.
    m_bManualMode = manual && manual->isChecked();
    m_bAutoMode = automatic && automatic->isChecked();
    const auto setComEnabled = [this](bool enabled) {
        for (const int id : {IDC_STATIC_COM, IDC_EDIT_COM}) {
            if (QWidget* control = GetDlgItem(id)) {
                control->setEnabled(enabled);
            }
        }
    };
    // Only a checked radio's branch acts. If both radios are checked, the branch that runs second
    // writes the setting and the COM state last.
    const auto applyManual = [&] {
        if (m_bManualMode) {
            SetScanSetting(IniName::WirelessMode, L"manual");
            setComEnabled(true);
        }
    };
    const auto applyAuto = [&] {
        if (m_bAutoMode) {
            SetScanSetting(IniName::WirelessMode, L"auto");
            setComEnabled(false);
        }
    };
    if (manualFirst) {
        applyManual();
        applyAuto();
    } else {
        applyAuto();
        applyManual();
    }
}

void CDlgScanCom::OnManualClicked()
{
    ApplyModeRadios(true);
}

void CDlgScanCom::OnAutoClicked()
{
    ApplyModeRadios(false);
}

// The flags are kept current by the click handlers. The COM text is read from the edit at the
// moment the engine asks.
ScanLinkChoice CDlgScanCom::GetLinkChoice()
{
    ScanLinkChoice choice;
    choice.wired = m_bWired;
    choice.wireless = m_bWireless;
    choice.autoMode = m_bAutoMode;
    choice.manualMode = m_bManualMode;
    if (const auto* edit = GetDlgItem<QLineEdit>(IDC_EDIT_COM)) {
        choice.comText = edit->text().toStdWString();
    }
    return choice;
}

// ---- Scanning ----------------------------------------------------------------------------------

void CDlgScanCom::OnRefresh()
{
    m_engine->Refresh(true);
}

void CDlgScanCom::OnClose()
{
    // The scan is stopped before EndDialog. Cancel leaves m_bBthComSelected false, and OnDestroy
    // keeps it that way.
    StopAndClear();
    EndDialog(IDCANCEL);
}

void CDlgScanCom::OnComPortChosen(int index)
{
    // Ignores any index outside the engine's port list, including -1.
    if (index < 0 || static_cast<size_t>(index) >= m_engine->AllPorts().size()) {
        return;
    }
    // The list takes the choice and the controls show it before the engine starts on that port.
    m_list.PortChosen();
    ShowListControls();
    m_engine->OnComPortChosen(index);
}

void CDlgScanCom::CloseConnections(bool all)
{
    m_engine->CloseConnections(all);
}

void CDlgScanCom::StopAndClear()
{
    // Only the stored value is reset here; the bar changes at the next ShowListControls.
    m_list.Controls().progress = 0;
    m_bBthComSelected = false;
    m_engine->StopAndClear();
}

void CDlgScanCom::OnScanBegins()
{
    m_list.ScanBegins();
    ShowListControls();
}

void CDlgScanCom::OnScanDiscovered(bool found, bool manualSelect, const std::vector<int>& allPorts)
{
    // The combo is refilled only when the scan reports manual port selection; each port number n
    // becomes the item "COMn".
    m_list.ScanDiscovered(found, manualSelect);
    if (manualSelect) {
        if (auto* combo = GetDlgItem<QComboBox>(IDC_COMBO_COM)) {
            combo->clear();
            for (const int port : allPorts) {
                combo->addItem(QStringLiteral("COM%1").arg(port));
            }
            // Nothing is chosen until the user picks a port: choosing starts its probing.
            combo->setCurrentIndex(-1);
        }
    }
    ShowListControls();
}

void CDlgScanCom::OnDeviceListChanged(const ScanListState& list)
{
    // Every engine report follows the same path: update m_list, then mirror it.
    m_list.Update(list);
    ShowListControls();
}

void CDlgScanCom::OnItemChanged(int row)
{
    m_list.OnItemChanged(row);
    ShowListControls();
}

void CDlgScanCom::ShowListControls()
{
    // After OnDestroy no report reaches the widgets, so reports that arrive while the engine is
    // being torn down change nothing.
    if (m_destroyed) {
        return;
    }
    const ScanListControls& c = m_list.Controls();
    m_showingList = true;
    setWindowTitle(QString::fromStdWString(c.title));
    if (auto* list = GetDlgItem<QTableWidget>(IDC_LIST_DEVICES)) {
        // Updates are held off while the rows are rewritten, so the table repaints once.
        list->setUpdatesEnabled(false);
        list->setRowCount(static_cast<int>(c.rows.size()));
        for (int r = 0; r < static_cast<int>(c.rows.size()); ++r) {
            for (int col = 0; col < 4; ++col) {
                // Each cell is cut to 512 characters and written only when its text differs, so
                // unchanged cells stay untouched. Rows past the new count are dropped by
                // setRowCount.
                const QString text = QString::fromStdWString(c.rows[static_cast<size_t>(r)][static_cast<size_t>(col)]).left(512);
                QTableWidgetItem* item = list->item(r, col);
                if (!item) {
                    list->setItem(r, col, new QTableWidgetItem(text));
                } else if (item->text() != text) {
                    item->setText(text);
                }
            }
        }
        // A selected value of -1 (no device) clears the selection.
        if (c.selected >= 0) {
            list->selectRow(c.selected);
            list->setCurrentCell(c.selected, 0);
        } else {
            list->clearSelection();
        }
        list->setUpdatesEnabled(true);
    }
    const std::pair<int, bool> enabled[] = {{IDC_BUTTON_REFRESH, c.refreshEnabled},
                                            {IDC_BUTTON_CONNECT, c.connectEnabled},
                                            {IDC_BUTTON_SETID, c.setIdEnabled},
                                            {IDC_CHECK_STORED_ONLY, c.storedBoxEnabled}};
    for (const auto& [id, on] : enabled) {
        if (QWidget* control = GetDlgItem(id)) {
            control->setEnabled(on);
        }
    }
    if (auto* box = GetDlgItem<QCheckBox>(IDC_CHECK_STORED_ONLY)) {
        box->setChecked(c.storedBoxChecked);
        box->setVisible(c.storedBoxShown);
    }
    if (auto* bar = GetDlgItem<QProgressBar>(IDC_PROGRESS)) {
        bar->setValue(c.progress);
        bar->setVisible(c.progressShown);
    }
    if (QWidget* scanning = GetDlgItem(IDC_STATIC_SCANNING)) {
        scanning->setVisible(c.scanningShown);
    }
    // Cleared last, so that later selection signals count as the user's.
    m_showingList = false;
}

// ---- Connect -----------------------------------------------------------------------------------

void CDlgScanCom::OnConnect()
{
    *GetNewProtocolFlag() = 0;
    *GetDeviceVariantFlag() = 0;
    *GetBleDongleFlag() = 0;
    *IsOldProtocolDevice() = 0;

    // The selected row and the stored-only box decide the connection through DecideConnect,
    // together with the engine's IVT ports. The device flags above are zeroed first, so an early
    // return leaves none of them set.
    const int row = m_list.Controls().selected;
    bool ticked = false;
    if (const auto* box = GetDlgItem<QCheckBox>(IDC_CHECK_STORED_ONLY)) {
        ticked = box->isChecked();
    }
    const ScanChoice choice = ChoiceOfRow(*m_engine, row);
    const ScanConnectDecision d = DecideConnect(row, choice, ticked, m_engine->IvtPorts());
    if (d.outcome == ScanConnectDecision::Outcome::SelectDeviceFirst) {
        // No row is chosen: a message is shown and the dialog stays open.
        LangMessageBox(GetLngText(STR_SelectDeviceFirst), std::nullopt, 0);
        return;
    }
    m_bStoredDataOnly = d.storedDataOnly;
    m_nConnectCode = d.connectCode;
    // The other IVT links are dropped and this port is kept before the availability check below.
    // They stay dropped even when the device then turns out to be unavailable.
    if (d.ivtDisconnectOthers) {
        m_machine.Ivt().BtsdkDisconnectOthers(*d.ivtDisconnectOthers);
        // The chosen port's link must outlive the dialog: the live session opens it next.
        m_engine->KeepIvtPort(*d.ivtDisconnectOthers);
    }
    if (d.outcome == ScanConnectDecision::Outcome::DeviceNotAvailable) {
        // A zero connect code marks that nothing was chosen. The dialog stays open for another
        // choice.
        m_nConnectCode = 0;
        LangMessageBox(GetLngText(STR_DeviceNotAvailable), std::nullopt, 0);
        return;
    }
    m_bHidSelected = d.hidSelected;
    m_strHidPath = d.hidPath;
    m_strDongleAddress = d.dongleAddress;
    m_strDongleSendPrefix = d.dongleSendPrefix;
    m_strDongleNotify = d.dongleNotify;
    CloseConnections(true);
    // The main window opens the chosen port (or the dongle's) next: every scan link must have
    // let its port go by then.
    m_engine->FinishClosing();
    // Only ever set here, never cleared, so OnDestroy's restore keeps a true value.
    if (d.bthComSelected) {
        m_bBthComSelected = true;
    }
    m_nStreamBaud = d.streamBaud;
    *GetNewProtocolFlag() = d.newProtocol ? 1 : 0;
    *GetDeviceVariantFlag() = d.deviceVariant ? 1 : 0;
    *GetBleDongleFlag() = d.bleDongle ? 1 : 0;
    *IsOldProtocolDevice() = d.oldStream ? 1 : 0;
    // The flags are written just before the end, so the main window reads them after DoModal
    // returns.
    EndDialog(IDOK);
}

bool CDlgScanCom::GetBthAddress(int code, uint64_t& address) const
{
    const std::vector<uint64_t>& addresses = m_engine->BthAddresses();
    // Bluetooth codes start at 256, so code 258 reads the third address. Codes below 256 or past
    // the list return false and leave address untouched.
    const int index = code - 256;
    if (index < 0 || static_cast<size_t>(index) >= addresses.size()) {
        return false;
    }
    address = addresses[static_cast<size_t>(index)];
    return true;
}

int CDlgScanCom::GetDonglePort() const
{
    const std::vector<int>& ports = m_engine->DonglePorts();
    // The first dongle port found, or 0 when there is none.
    return ports.empty() ? 0 : ports.front();
}
