/*
 * Runs the recorder page on the user-interface thread and hands the protocol work to a command
 * thread. Handlers read the controls into the shared CDevicePageState under m_stateLock and post a
 * command; RunDeviceCommand then runs on the thread with the page as its view and command UI.
 * Calls from that thread reach the widgets through OnUi, which queues a function to the page and
 * blocks until it has run or the thread is stopped. USB data, list changes and connects come back
 * as window messages handled in event. Searches reopen the USB filter and post an identify, ending
 * in the ready or the failure view.
 */
#include "ecg/device/dialogs/DeviceDlg.h"

#include "common/files/IniFile.h"
#include "common/files/Paths.h"
#include "common/text/CodePage.h"
#include "ecg/device/ReceiveSide.h"
#include "ecg/device/RecorderProtocol.h"
#include "ecg/device/dialogs/BusyDlg.h"
#include "ecg/device/dialogs/FirmwareDlg.h"
#include "ecg/device/dialogs/LoadingDlg.h"
#include "ecg/device/dialogs/WaitDlg.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/FileHelpers.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"
#include "ecg/shell/dialogs/AboutDlgs.h"
#include "ecg/shell/dialogs/AnimatedPicture.h"
#include "ecg/shell/dialogs/DialogTexts.h"
#include "ecg/shell/dialogs/ImageButton.h"
#include "ecg/shell/dialogs/ReportListCtrl.h"
#include "ecg/shell/dialogs/ShellMessageBox.h"
#include "ecg/shell/dialogs/SmallControls.h"
#include "ecg/shell/dialogs/SubclassControl.h"
#include "ecg/shell/dialogs/TranslateMenu.h"
#include "platform/TimerService.h"
#include "platform/WindowMessage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QThread>

#include <algorithm>
#include <filesystem>

namespace {

using Talvix::Text;
using Talvix::SetControlText;

bool IsChecked(QWidget* control)
{
    // A missing control, or one that is not a button, reads as unchecked.
    auto* button = qobject_cast<QAbstractButton*>(control);
    return button && button->isChecked();
}

void SetChecked(QWidget* control, bool checked)
{
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setChecked(checked);
    }
}

// Controls of the settings group, which moves as one.
constexpr int kSettingsGroup[] = {1522, 1586, 1552, 1621, 1532, 1533, 1534, 1622, 1625, 1628,
                                  1529, 1553, 1633, 1630, 1631, 1629, 1632, 1637, 1636};
// Everything the ready view may show.
constexpr int kReadyControls[] = {1519, 1513, 1505, 1517, 1518, 1605, 1606, 1520, 1501, 1522, 1521, 1532, 1533, 1534,
                                  1601, 1602, 1621, 1622, 1625, 1586, 1552, 1620, 1628, 1529, 1535, 1623, 1538, 1624,
                                  1626, 1530, 1633, 1630, 1631, 1629, 1632, 1531, 1637, 1636, 1504, 1516, 1536, 1627};

// The record list's columns.
struct Column {
    const wchar_t* key;
    int width;
};
// The first two columns have zero width, yet they still hold the kind and length that Rows reads
// back.
constexpr Column kColumns[] = {{L"List_SamType", 0},   {L"List_SamLenth", 0}, {L"List_CaseID", 80},
                               {L"List_TimeLenth", 80}, {L"List_CheckTime", 160}, {L"List_HR", 80},
                               {L"List_Mart", 130},    {L"List_State", 80}};

} // namespace

// Each reference taken here must name a member that is already constructed: the link needs the USB
// filter, and the context takes the link and this page as its view. This depends on the order of
// the members in the class.
CDeviceDlg::CDeviceDlg(QWidget* parent, std::shared_ptr<HidBackend> backend)
    : TemplateDialog(QStringLiteral("CDeviceDlg"), parent)
    , m_usb(std::move(backend))
    , m_usbLink(m_usb)
    , m_link(m_usbLink, m_renameEvent)
    , m_context{m_state, m_stateLock, m_link, *this}
{
    setObjectName(QStringLiteral("page103"));
    m_state.m_nListFilter = g_nDefChkType;
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

CDeviceDlg::~CDeviceDlg()
{
    // OnDestroy may have run already, and its m_destroyed guard makes this second call do nothing.
    OnDestroy();
}

void CDeviceDlg::OnDestroy()
{
    if (m_destroyed) {
        return;
    }
    m_destroyed = true;
    // The application-wide filter is removed first, so no key or mouse handling reaches a page
    // that is being torn down.
    qApp->removeEventFilter(this);
    if (m_animation) {
        m_animation->UnLoad();
    }
    // The command thread first: its waits end at once, and a store under way completes.
    if (m_thread) {
        m_thread->Stop(std::chrono::milliseconds(1000));
    }
    if (m_usb.IsOpen()) {
        // The close report goes out only while the filter is open, after the thread has stopped,
        // and the filter is closed after it.
        m_link.ResetReply();
        m_link.SendReport(BuildCloseLink());
        m_usb.CloseUsb();
    }
    // The timers and the device watcher go before the loading dialog, so no callback fires into a
    // half-destroyed page.
    m_timers.reset();
    m_changes.reset();
    m_dlgLoading.reset();
}

bool CDeviceDlg::OnInitDialog()
{
    const CEcgAppState& app = TheApp();
    // 1. Text limits; the limit edits take digits only.
    for (int id : {1631, 1632}) {
        if (auto* edit = SubclassDlgItem<CNumberEdit>(this, id)) {
            edit->setMaxLength(4);
        }
    }
    if (auto* serial = GetDlgItem<QLineEdit>(1624)) {
        serial->setMaxLength(4);
    }
    // 2. The record list.
    m_list = SubclassDlgItem<CReportListCtrl>(this, 1501);
    InitRecordList();
    // 4. Icons, cursors, tooltips; the search animation; the centred search texts.
    DressControls();
    // 5. The Bluetooth name presets and the keep-cases switch.
    const std::wstring settings = SettingsFilePath(app.m_strExeDir);
    CIniFile ini(settings.c_str());
    // Both edits read the same key, with different defaults: the type edit falls back to "HX37",
    // and the full-name edit falls back to empty.
    SetControlText(GetDlgItem(1538), QString::fromStdWString(ini.GetString(L"PAMA", L"BTLDEVNAME", L"HX37")));
    SetControlText(GetDlgItem(1626), QString::fromStdWString(ini.GetString(L"PAMA", L"BTLDEVNAME", L"")));
    // Keeping cases is on when the key is absent.
    m_bKeepCase = ini.GetInt(L"PAMA", L"KEEPCASE", 1);
    // 6. Texts, the display modes.
    SetControlTexts();
    if (auto* modes = GetDlgItem<QComboBox>(1636)) {
        modes->clear();
        modes->addItems({Text(L"IDC_TXT_0109"), Text(L"IDC_TXT_0110"), Text(L"IDC_TXT_0111")});
    }
    // 7. The loading window.
    m_dlgLoading = std::make_unique<CLoadingDlg>(app.m_strExeDir);
    m_dlgLoading->InitDialog();
    m_dlgLoading->hide();
    // 8. The command thread.
    m_env = std::make_unique<DeviceCommandEnv>(DeviceCommandEnv{m_context, *this, {}, app.m_strExeDir,
                                                                app.m_strDataDir, m_bReconnectPending,
                                                                m_reconnected});
    m_thread = std::make_unique<CCommandThread>(
        [this](int command, std::stop_token stop) { RunCommand(command, stop); },
        [this] { QMetaObject::invokeMethod(this, [this] { CommandEnded(); }, Qt::QueuedConnection); });
    m_env->stop = m_thread->StopToken();
    // The link and the environment share the thread's stop token, so stopping the thread also ends
    // any reply wait in progress.
    m_usbLink.BindStop(m_thread->StopToken());
    m_token = WindowToken::For(this);
    // 9. The first search.
    QMetaObject::invokeMethod(this, [this] { OnSearch(true); }, Qt::QueuedConnection);
    // 10. The rectangles of the layout; timer 3.
    for (int id : {1519, 1505, 1513, 1518, 1517, 1521, 1522}) {
        if (QWidget* control = GetDlgItem(id)) {
            m_recorded[id] = control->geometry();
        }
    }
    m_timers = GetTimerService().CreateTimerSet([this](int id) { OnTimer(id); });
    // Checked once a second, so a moved or resized page is repainted.
    m_timers->Set(kMoveTimer, 1000);

    // The recorder's arrivals and removals.
    m_changes = std::make_unique<DeviceChanges>([this](const DeviceChange& change) { OnDeviceChange(change); },
                                                DeviceChanges::HidDevices);
    m_changes->Start();

    // The handlers.
    auto onClick = [this](int id, auto handler) {
        // A button missing from the template gets no handler.
        if (auto* button = GetDlgItem<QAbstractButton>(id)) {
            connect(button, &QAbstractButton::clicked, this, handler);
        }
    };
    onClick(1505, [this] {
        // The controls are read into the state before posting, so the command thread starts from
        // the current settings.
        if (CheckIdle()) {
            UpdateData(true);
            PostCommand(kCmdUploadSelected);
        }
    });
    onClick(1513, [this] {
        if (CheckIdle()) {
            UpdateData(true);
            PostCommand(kCmdUploadAll);
        }
    });
    onClick(1518, [this] { OnDelete(kCmdDeleteSelected); });
    onClick(1517, [this] { OnDelete(kCmdDeleteAll); });
    // The search button of the failure view first writes the state back into the controls; the
    // ready view's search button does not.
    onClick(1508, [this] { OnSearch(true); });
    onClick(1519, [this] { OnSearch(false); });
    onClick(1605, [this] { OnListFilter(0); });
    onClick(1606, [this] { OnListFilter(1); });
    onClick(1516, [this] { ApplySettings(); });
    onClick(1529, [this] { OnUserMode(); });
    for (int id : {1532, 1533, 1534, 1535, 1530, 1625, 1601, 1602}) {
        onClick(id, [this, id] { OnSettingClicked(id); });
    }
    onClick(1627, [this] { OnKeepCase(); });
    onClick(1504, [this] {
        if (CheckIdle()) {
            RenameBluetooth();
        }
    });
    onClick(1521, [this] { OnUpgradeFirmware(); });
    for (int id : {1552, 1636}) {
        if (auto* combo = GetDlgItem<QComboBox>(id)) {
            // activated fires only on a choice made by the user, so the setCurrentIndex calls in
            // UpdateData never trigger a write.
            connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this, id] { OnSettingClicked(id); });
        }
    }
    if (auto* serial = GetDlgItem<QLineEdit>(1624)) {
        // textEdited does not fire for setText, so OnSerialChanged can reset the text without
        // calling itself again.
        connect(serial, &QLineEdit::textEdited, this, [this] { OnSerialChanged(); });
    }
    if (m_list) {
        m_list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { OnRecordMenu(at); });
        connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] { OnRecordDoubleClick(); });
    }
    // The filter sees every object in the application; eventFilter keeps only the events for this
    // page and its children.
    qApp->installEventFilter(this);
    return true;
}

void CDeviceDlg::DressControls()
{
    struct Dress {
        int id;
        int icon;
        int size;
        const wchar_t* text;
        const wchar_t* tooltip;
    };
    // Each entry gives the id, the icon resource, the square icon size, a text key and a tooltip
    // key.
    static constexpr Dress kButtons[] = {
        {1505, 143, 32, L"IDC_TXT_0035", L"IDC_TXT_0032"}, {1508, 140, 72, L"IDC_TXT_0034", L"IDC_TXT_0028"},
        {1513, 144, 32, L"IDC_TXT_0036", L"IDC_TXT_0031"}, {1517, 141, 32, L"IDC_TXT_0038", L"IDC_TXT_0029"},
        {1518, 145, 32, L"IDC_TXT_0037", L"IDC_TXT_0030"}, {1519, 142, 32, L"IDC_TXT_0034", L"IDC_TXT_0028"},
        {1521, 165, 32, L"IDC_TXT_0056", L"IDC_TXT_0052"},
    };
    for (const Dress& dress : kButtons) {
        if (auto* button = SubclassDlgItem<CSkinButton>(this, dress.id)) {
            button->SetIcon(dress.icon, dress.size, dress.size, 0, 0, 0);
            button->SetBtnCursor(148);
            button->SetTooltipText(Text(dress.tooltip));
        }
    }
    if (auto* write = SubclassDlgItem<CImageButton>(this, 1516)) {
        write->SetIcon(147, 24, 24, 0, 0, 0);
        write->SetBtnCursor(148);
        write->SetTooltipText(Text(L"IDC_TXT_0033"));
    }
    const std::wstring exeDir = TheApp().m_strExeDir;
    if (auto* picture = SubclassDlgItem<CImageStatic>(this, 1510)) {
        picture->SetImage(QString::fromStdWString(Paths::ToWide(Paths::Reached(Paths::FromWide(exeDir + L"linkerror.bmp")))), 1);
    }
    if (auto* state = SubclassDlgItem<CColorStatic>(this, 1511)) {
        state->setAlignment(Qt::AlignCenter);
    }
    m_animation = SubclassDlgItem<CAnimatedPicture>(this, 1503);
    // The animation is drawn only when the file loads.
    if (m_animation && m_animation->Load(QString::fromStdWString(Paths::ToWide(Paths::Reached(Paths::FromWide(exeDir + L"progress.gif")))))) {
        m_animation->SetBkColor(RGB(255, 255, 255));
        m_animation->Draw();
    }
    // The search view: the animation and the large button centred, the status text under the
    // animation.
    auto centre = [this](QWidget* control) {
        if (control) {
            // This uses the page's size at this point.
            control->move((width() - control->width()) / 2, (height() - control->height()) / 2);
        }
    };
    centre(m_animation);
    centre(GetDlgItem(1508));
    if (QWidget* status = GetDlgItem(1512)) {
        centre(status);
        // The status text is centred first, then pushed down by the animation's height so it sits
        // below it.
        status->move(status->x(), status->y() + (m_animation ? m_animation->height() : 0));
    }
    if (m_list) {
        // The list stays hidden until ReadyView shows it.
        m_list->hide();
    }
}

void CDeviceDlg::SetControlTexts()
{
    static constexpr struct {
        int id;
        const wchar_t* key;
    } kTexts[] = {{1505, L"IDC_TXT_0035"}, {1508, L"IDC_TXT_0034"}, {1513, L"IDC_TXT_0036"}, {1517, L"IDC_TXT_0038"},
                  {1518, L"IDC_TXT_0037"}, {1519, L"IDC_TXT_0034"}, {1521, L"IDC_TXT_0056"}, {1529, L"IDC_TXT_0039"},
                  {1536, L"IDC_TXT_0042"}, {1605, L"IDC_TXT_0043"}, {1606, L"UploadState2"}, {1622, L"Smptime"},
                  {1522, L"SetDevParam"},  {1601, L"ChineseS"},     {1625, L"IDC_TXT_0080"}, {1586, L"language"},
                  {1627, L"IDC_TXT_0100"}, {1630, L"IDC_TXT_0105"}, {1629, L"IDC_TXT_0106"}, {1637, L"IDC_TXT_0107"}};
    for (const auto& entry : kTexts) {
        SetControlText(GetDlgItem(entry.id), Text(entry.key));
    }
}

void CDeviceDlg::InitRecordList()
{
    if (!m_list) {
        return;
    }
    m_list->DeleteAllItems();
    // All columns are dropped first, so calling this again does not add a second set.
    m_list->setColumnCount(0);
    for (int i = 0; i < 8; ++i) {
        m_list->InsertColumn(i, Text(kColumns[i].key), LVCFMT_LEFT, kColumns[i].width);
    }
    m_list->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
    // The small-image list of 1 x 20 pixels: every row 20 pixels high.
    m_list->verticalHeader()->setDefaultSectionSize(20);
    m_list->RegisterColumn(0, false);
    m_list->RegisterColumn(1, false);
    const bool analyze = TheApp().m_nAnalyze.load() != 0;
    // Column 6 is 130 pixels wide only when analysis is on, and zero otherwise.
    m_list->setColumnWidth(6, analyze ? 130 : 0);
    m_list->RegisterColumn(6, analyze);
}

void CDeviceDlg::FillRecordList()
{
    if (!m_list) {
        return;
    }
    std::vector<RecordEntry> records;
    bool ble = false;
    {
        // The records are copied under the lock and the list is filled without it, so the command
        // thread is not held up by widget work.
        std::lock_guard lock(m_stateLock);
        records = m_state.m_records;
        ble = IsBleRecorder(m_state);
    }
    m_list->DeleteAllItems();
    // The sort mark is cleared because the rows are inserted in the recorder's order.
    m_list->Header().SetSortMark(-1, true);
    int row = 0;
    for (const RecordEntry& entry : records) {
        m_list->InsertItem(row, QString::number(entry.kind));
        // A state of 0 shows "no", 1 shows "yes", and any other value shows the third text.
        const QString state = entry.state == 0 ? Text(L"no") : entry.state == 1 ? Text(L"yes") : Text(L"UploadState3");
        const QString cells[8] = {QString::number(entry.kind),
                                  QString::number(entry.length),
                                  ble ? QString::number(row + 1) : QString::fromStdWString(entry.number),
                                  QStringLiteral("%1s").arg(entry.length / 250),
                                  QString::fromStdWString(entry.time),
                                  QString::number(entry.heartRate),
                                  QString::fromStdWString(entry.diagnosis),
                                  state};
        for (int column = 0; column < 8; ++column) {
            m_list->SetItemText(row, column, cells[column]);
        }
        ++row;
    }
    const bool analyze = TheApp().m_nAnalyze.load() != 0;
    m_list->RegisterColumn(6, true);
    m_list->setColumnWidth(6, analyze ? 130 : 0);
    m_list->RegisterColumn(6, analyze);
}

void CDeviceDlg::UpdateData(bool save)
{
    // The state lock is held for the whole exchange, and the widgets are touched here, so this
    // must run on the page's thread.
    std::lock_guard lock(m_stateLock);
    CDevicePageState& s = m_state;
    auto* language = GetDlgItem<QComboBox>(1552);
    auto* modes = GetDlgItem<QComboBox>(1636);
    auto* tachy = GetDlgItem<QLineEdit>(1631);
    auto* brady = GetDlgItem<QLineEdit>(1632);
    auto* serial = GetDlgItem<QLineEdit>(1624);
    if (save) {
        // With no radio checked, the sample time becomes -1.
        s.m_nSampleTime = IsChecked(GetDlgItem(1532)) ? 0 : IsChecked(GetDlgItem(1533)) ? 1
                        : IsChecked(GetDlgItem(1534))   ? 2
                                                        : -1;
        s.m_bUserMode = IsChecked(GetDlgItem(1529)) ? 1 : 0;
        s.m_bAntiAlias = IsChecked(GetDlgItem(1535)) ? 1 : 0;
        s.m_bBeatSound = IsChecked(GetDlgItem(1625)) ? 1 : 0;
        s.m_bFdaMode = IsChecked(GetDlgItem(1530)) ? 1 : 0;
        // If neither filter radio is checked, the filter keeps its value.
        s.m_nListFilter = IsChecked(GetDlgItem(1606)) ? 1 : IsChecked(GetDlgItem(1605)) ? 0 : s.m_nListFilter;
        m_bKeepCase = IsChecked(GetDlgItem(1627)) ? 1 : 0;
        if (serial) {
            m_strSerial = serial->text();
        }
        m_nLanguageIndex = language ? language->currentIndex() : -1;
        s.m_nDisplayMode = modes ? modes->currentIndex() : -1;
        // The limits keep their last valid values when a text is out of range.
        bool ok = false;
        // toInt resets ok on each call. For example, "350" or "abc" leaves the tachycardia limit
        // as it was, and "120" stores 120.
        const int t = tachy ? tachy->text().trimmed().toInt(&ok) : 0;
        if (ok && t >= 100 && t <= 300) {
            s.m_nTachycardia = t;
        }
        const int b = brady ? brady->text().trimmed().toInt(&ok) : 0;
        if (ok && b >= 25 && b <= 60) {
            s.m_nBradycardia = b;
        }
        return;
    }
    SetChecked(GetDlgItem(1532), s.m_nSampleTime == 0);
    SetChecked(GetDlgItem(1533), s.m_nSampleTime == 1);
    SetChecked(GetDlgItem(1534), s.m_nSampleTime == 2);
    // An exclusive radio cannot be unchecked directly, so exclusivity is lifted around the clear;
    // an out-of-range sample time leaves all three unchecked.
    if (s.m_nSampleTime < 0 || s.m_nSampleTime > 2) {
        for (int id : {1532, 1533, 1534}) {
            if (auto* radio = GetDlgItem<QRadioButton>(id)) {
                radio->setAutoExclusive(false);
                radio->setChecked(false);
                radio->setAutoExclusive(true);
            }
        }
    }
    SetChecked(GetDlgItem(1529), s.m_bUserMode != 0);
    SetChecked(GetDlgItem(1535), s.m_bAntiAlias != 0);
    SetChecked(GetDlgItem(1625), s.m_bBeatSound != 0);
    SetChecked(GetDlgItem(1530), s.m_bFdaMode != 0);
    SetChecked(GetDlgItem(1605), s.m_nListFilter == 0);
    SetChecked(GetDlgItem(1606), s.m_nListFilter == 1);
    SetChecked(GetDlgItem(1627), m_bKeepCase != 0);
    if (serial) {
        serial->setText(m_strSerial);
    }
    if (language) {
        // An index past the end, or a negative one, clears the selection instead.
        language->setCurrentIndex(m_nLanguageIndex < language->count() ? m_nLanguageIndex : -1);
    }
    if (modes) {
        modes->setCurrentIndex(s.m_nDisplayMode < modes->count() ? s.m_nDisplayMode : -1);
    }
    if (tachy) {
        tachy->setText(QString::number(s.m_nTachycardia));
    }
    if (brady) {
        brady->setText(QString::number(s.m_nBradycardia));
    }
}

// ---------------------------------------------------------------------------------------
// Commands and the busy rule.

bool CDeviceDlg::IsIdle() const
{
    // Having no thread counts as idle.
    return !m_thread || m_thread->IsIdle();
}

bool CDeviceDlg::CheckIdle()
{
    if (IsIdle()) {
        return true;
    }
    ShowBusy(Text(L"IDC_TXT_0081"));
    return false;
}

void CDeviceDlg::ShowBusy(const QString& text)
{
    CBusyDlg busy;
    busy.m_strText = text;
    busy.DoModal();
}

void CDeviceDlg::PostCommand(int command)
{
    // A command the thread refuses gets the same busy notice as CheckIdle.
    if (!m_thread || !m_thread->PostCommand(command)) {
        ShowBusy(Text(L"IDC_TXT_0081"));
    }
}

void CDeviceDlg::RunCommand(int command, std::stop_token stop)
{
    (void)stop;
    // Runs on the command thread.
    RunDeviceCommand(*m_env, command);
}

void CDeviceDlg::CommandEnded()
{
    // A search deferred while the thread was busy runs once, as soon as it is idle, and never
    // after destruction.
    if (m_bSearchPending && IsIdle() && !m_destroyed) {
        m_bSearchPending = false;
        OnSearch(false);
    }
}

void CDeviceDlg::SearchWhenIdle()
{
    // Only the flag is set here, on the page's thread; the search itself runs from CommandEnded.
    OnUi([this] { m_bSearchPending = true; });
}

bool CDeviceDlg::OnUi(std::function<void()> f)
{
    // On the page's own thread the function runs at once, since waiting for a queued call there
    // would block forever.
    if (QThread::currentThread() == thread()) {
        f();
        return true;
    }
    struct Call {
        std::mutex mutex;
        std::condition_variable_any done;
        // The states let the two sides agree on whether f runs when the caller stops waiting.
        int state = 0; // 0 waiting, 1 running, 2 done, 3 abandoned
    };
    // Shared, so the queued closure can outlive this call when the wait ends early.
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(
        this,
        [call, f = std::move(f)] {
            {
                std::lock_guard lock(call->mutex);
                // A call the waiter has abandoned is skipped, so f never runs after its caller has
                // given up.
                if (call->state == 3) {
                    return;
                }
                call->state = 1;
            }
            f();
            std::lock_guard lock(call->mutex);
            call->state = 2;
            call->done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->mutex);
    // The wait also ends when the command thread is asked to stop, for example when the page
    // closes.
    call->done.wait(lock, m_thread->StopToken(), [&] { return call->state == 2; });
    if (call->state == 2) {
        return true;
    }
    // A call that has not started is marked abandoned. One that is already running is left to
    // finish on the page's thread, while the caller still gets false.
    if (call->state == 0) {
        call->state = 3;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// What the protocol code and the commands show.

void CDeviceDlg::ShowProgress(int position, const std::wstring& text)
{
    if (m_dlgLoading) {
        m_dlgLoading->SetPos(position);
        m_dlgLoading->SetText(QString::fromStdWString(text));
    }
}

void CDeviceDlg::ShowStateText(const std::wstring& text)
{
    OnUi([this, text] { SetControlText(GetDlgItem(1511), QString::fromStdWString(text)); });
}

void CDeviceDlg::ShowStatusText(const std::wstring& text)
{
    OnUi([this, text] {
        SetControlText(GetDlgItem(1512), QString::fromStdWString(text));
        update();
    });
}

void CDeviceDlg::ShowMessage(const std::wstring& text, CommandIcon icon)
{
    OnUi([this, text, icon] {
        ShellMessageBox(this, text, icon == CommandIcon::Exclamation ? MsgBoxIcon::Exclamation : MsgBoxIcon::None);
    });
}

void CDeviceDlg::ShowLoading(bool show)
{
    OnUi([this, show] {
        if (!m_dlgLoading) {
            return;
        }
        if (show) {
            m_dlgLoading->SetText(QString());
            const QPoint centre = mapToGlobal(rect().center());
            m_dlgLoading->move(centre - QPoint(m_dlgLoading->width() / 2, m_dlgLoading->height() / 2));
            m_dlgLoading->show();
            m_dlgLoading->SetPos(0);
        } else {
            m_dlgLoading->hide();
        }
    });
}

void CDeviceDlg::SetLoadingText(const std::wstring& text)
{
    OnUi([this, text] {
        if (m_dlgLoading) {
            m_dlgLoading->SetText(QString::fromStdWString(text));
        }
    });
}

void CDeviceDlg::SetLoadingPos(int position)
{
    OnUi([this, position] {
        if (m_dlgLoading) {
            m_dlgLoading->SetPos(position);
        }
    });
}

std::vector<RecordRow> CDeviceDlg::Rows(bool selectedOnly)
{
    // The result is held in shared storage, so the closure never writes into a dead frame when
    // OnUi gives up; the rows then come back empty.
    auto rows = std::make_shared<std::vector<RecordRow>>();
    OnUi([this, rows, selectedOnly] {
        if (!m_list) {
            return;
        }
        std::vector<int> indexes;
        if (selectedOnly) {
            for (const QModelIndex& index : m_list->selectionModel()->selectedRows()) {
                indexes.push_back(index.row());
            }
            // The selected rows are sorted into list order, whatever order they were selected in.
            std::sort(indexes.begin(), indexes.end());
        } else {
            for (int i = 0; i < m_list->rowCount(); ++i) {
                indexes.push_back(i);
            }
        }
        for (int i : indexes) {
            RecordRow row;
            row.kind = m_list->GetItemText(i, 0).toStdWString();
            row.length = m_list->GetItemText(i, 1).toStdWString();
            row.number = m_list->GetItemText(i, 2).trimmed().toStdWString();
            row.time = m_list->GetItemText(i, 4).toStdWString();
            row.heartRate = m_list->GetItemText(i, 5).toStdWString();
            row.diagnosis = m_list->GetItemText(i, 6).toStdWString();
            rows->push_back(std::move(row));
        }
    });
    return *rows;
}

void CDeviceDlg::ListChanged()
{
    // Posted rather than called, so the list is refilled on the page's thread by the
    // kListChangedMessage case in event.
    PostWindowMessage(m_token, kListChangedMessage, 0, 0);
}

void CDeviceDlg::ConnectEnded(const IdentifyResult& result)
{
    OnUi([this, result] {
        if (result.ok) {
            ReadyView();
        } else {
            // The state text is replaced only when the result names a failure key.
            FailureView(FailureText(result), !result.failureKey.empty());
        }
    });
}

void CDeviceDlg::Connected()
{
    // Handled by the kConnectedMessage case, which runs OnUserModePrompt.
    PostWindowMessage(m_token, kConnectedMessage, 0, 0);
}

void CDeviceDlg::ReadSettingsControls()
{
    OnUi([this] { UpdateData(true); });
}

std::wstring CDeviceDlg::LanguageText()
{
    auto text = std::make_shared<std::wstring>();
    OnUi([this, text] {
        if (auto* language = GetDlgItem<QComboBox>(1552)) {
            *text = language->currentText().toStdWString();
        }
    });
    return *text;
}

void CDeviceDlg::ShowSettingsResult(const std::wstring& text)
{
    OnUi([this, text] {
        if (QWidget* result = GetDlgItem(1553)) {
            SetControlText(result, QString::fromStdWString(text));
            result->show();
        }
        // After 600 ms, kResultTimer hides the result text again.
        m_timers->Set(kResultTimer, 600);
    });
}

void CDeviceDlg::ShowLinkState(const std::wstring& text)
{
    ShowStateText(text);
}

bool CDeviceDlg::KeepCase()
{
    // If the page's thread never runs the closure, this answers true; ForceUpgrade answers false
    // and FirmwareFile an empty path.
    auto keep = std::make_shared<bool>(true);
    OnUi([this, keep] { *keep = m_bKeepCase != 0; });
    return *keep;
}

std::wstring CDeviceDlg::FirmwareFile()
{
    auto path = std::make_shared<std::wstring>();
    OnUi([this, path] { *path = m_strFirmwareFile; });
    return *path;
}

bool CDeviceDlg::ForceUpgrade()
{
    auto force = std::make_shared<bool>(false);
    OnUi([this, force] { *force = m_bForceUpgrade != 0; });
    return *force;
}

CDevicePageState CDeviceDlg::StateCopy() const
{
    std::lock_guard lock(m_stateLock);
    return m_state;
}

// ---------------------------------------------------------------------------------------
// Views.

void CDeviceDlg::ShowControls(std::initializer_list<int> ids, bool show)
{
    for (int id : ids) {
        if (QWidget* control = GetDlgItem(id)) {
            control->setVisible(show);
        }
    }
}

void CDeviceDlg::MoveSettingsGroup(int dy)
{
    for (int id : kSettingsGroup) {
        if (QWidget* control = GetDlgItem(id)) {
            control->move(control->x(), control->y() + dy);
        }
    }
}

void CDeviceDlg::ReadyView()
{
    // The view works from a copy, so the lock is not held during widget work.
    CDevicePageState state = StateCopy();
    const bool ble = IsBleRecorder(state);
    ShowControls({1512, 1503}, false);
    if (m_animation) {
        m_animation->Stop();
    }
    if (auto* language = GetDlgItem<QComboBox>(1552)) {
        language->clear();
        for (const LanguageEntry& entry : state.m_languages) {
            language->addItem(QString::fromStdWString(entry.first));
        }
        language->setCurrentIndex(state.m_nLanguagePos < language->count() ? state.m_nLanguagePos : -1);
        m_nLanguageIndex = state.m_nLanguagePos;
    }
    QWidget* group = GetDlgItem(1522);
    const int recordedTop = m_recorded[1522].y();
    if (ble) {
        // On the Bluetooth LE recorder, upload-all takes the place of upload-selected, and the
        // firmware button takes upload-all's place.
        if (QWidget* all = GetDlgItem(1513)) {
            all->setGeometry(m_recorded[1505]);
        }
        if (QWidget* firmware = GetDlgItem(1521)) {
            firmware->setGeometry(m_recorded[1513]);
        }
        // The group moves only while it is still at its recorded top, so repeated ready views do
        // not shift it twice; the wired branch moves it back only when it has moved.
        if (group && group->y() == recordedTop) {
            MoveSettingsGroup(m_recorded[1513].y() - m_recorded[1521].y());
        }
        ShowControls({1505, 1518, 1517}, false);
        ShowControls({1627}, true);
    } else {
        if (QWidget* all = GetDlgItem(1513)) {
            all->setGeometry(m_recorded[1513]);
        }
        if (QWidget* firmware = GetDlgItem(1521)) {
            firmware->setGeometry(m_recorded[1521]);
        }
        if (group && group->y() != recordedTop) {
            MoveSettingsGroup(m_recorded[1521].y() - m_recorded[1513].y());
        }
        ShowControls({1627}, false);
        ShowControls({1505, 1518, 1517}, true);
    }
    ShowControls({1519, 1513, 1605, 1606, 1520, 1501, 1522, 1521, 1532, 1533, 1534, 1621, 1622, 1625, 1586, 1552,
                  1628, 1529, 1633, 1630, 1631, 1629, 1632, 1637, 1636},
                 true);
    const bool limits = HasHeartRateLimits(state);
    // The heart-rate limit controls and the display modes appear only for firmware that passes
    // HasHeartRateLimits.
    ShowControls({1629, 1630, 1631, 1632, 1633, 1636, 1637}, limits);
    if (group) {
        QWidget* last = GetDlgItem(limits ? 1636 : 1628);
        if (last) {
            // The group box ends one pixel under its last visible control, plus 2 more when the
            // limits are shown.
            const int bottom = last->geometry().bottom() + 1 + (limits ? 2 : 0);
            group->setGeometry(group->x(), group->y(), group->width(), bottom - group->y());
        }
        if (QWidget* result = GetDlgItem(1553)) {
            result->move(result->x(), group->geometry().bottom() + 1);
        }
    }
    const CEcgAppState& app = TheApp();
    // Production builds also show the rename controls: type 0 uses the type and serial edits, and
    // type 1 uses the full-name edit.
    if (app.m_bProduction == 1) {
        ShowControls({1620, 1535, 1623, 1504, 1530}, true);
        if (app.m_nModBleType == 0) {
            ShowControls({1538, 1624}, true);
        } else if (app.m_nModBleType == 1) {
            ShowControls({1626}, true);
        }
    }
    UpdateData(false);
    update();
}

void CDeviceDlg::FailureView(const std::wstring& text, bool newText)
{
    for (int id : kReadyControls) {
        if (QWidget* control = GetDlgItem(id)) {
            control->hide();
        }
    }
    ShowControls({1503, 1512}, false);
    // Without a new text, the state text keeps whatever it showed before.
    if (newText) {
        SetControlText(GetDlgItem(1511), QString::fromStdWString(text));
    }
    ShowControls({1508, 1510, 1511}, true);
    update();
}

// ---------------------------------------------------------------------------------------
// Handlers.

void CDeviceDlg::OnSearch(bool copyData)
{
    // No search starts while a command runs.
    if (!CheckIdle()) {
        return;
    }
    if (copyData) {
        UpdateData(false);
    }
    for (const DialogControl& control : Template().controls) {
        if (QWidget* widget = GetDlgItem(control.id)) {
            // Every template control is hidden except the animation and the status text.
            widget->setVisible(control.id == 1503 || control.id == 1512);
        }
    }
    if (m_animation) {
        m_animation->Draw();
    }
    SetControlText(GetDlgItem(1512), Text(L"IDC_TXT_0015"));
    update();
    {
        std::lock_guard lock(m_stateLock);
        // Old records are dropped before the identify fills them again.
        m_state.m_records.clear();
    }
    ReopenUsb();
    PostCommand(kCmdIdentify);
}

void CDeviceDlg::ReopenUsb()
{
    if (m_usb.IsOpen()) {
        // The filter is closed first, so the open starts from a fresh handle.
        m_usb.CloseUsb();
    }
    m_usb.OpenUsb(0x4444, 0x5555, 0x200, m_token, nullptr, 0x80);
}

void CDeviceDlg::OnDelete(int command)
{
    if (!CheckIdle()) {
        return;
    }
    // Deleting happens only after the user confirms the warning.
    if (ShellQuestionBox(this, GetLanguageText(L"IDC_TXT_0066"), GetLanguageText(L"Warning"), MsgBoxIcon::Exclamation)) {
        PostCommand(command);
    }
}

void CDeviceDlg::OnListFilter(int filter)
{
    if (!CheckIdle()) {
        // When busy, the controls are reset from the state, so the clicked radio springs back.
        UpdateData(false);
        return;
    }
    {
        std::lock_guard lock(m_stateLock);
        m_state.m_nListFilter = filter;
    }
    PostCommand(kCmdRefreshList);
}

void CDeviceDlg::OnSettingClicked(int id)
{
    if (!CheckIdle()) {
        UpdateData(false);
        if (id >= 1532 && id <= 1534) {
            const int current = StateCopy().m_nSampleTime;
            // The focus returns to the radio for the current sample time, or to the first one when
            // that time is out of range.
            if (QWidget* radio = GetDlgItem(1532 + (current >= 0 && current <= 2 ? current : 0))) {
                radio->setFocus();
            }
        }
        return;
    }
    ApplySettings();
}

void CDeviceDlg::OnUserMode()
{
    if (!CheckIdle()) {
        UpdateData(false);
        return;
    }
    UpdateData(true);
    // Turning user mode off needs a confirmation; declining sets it back to 1 and writes nothing.
    if (StateCopy().m_bUserMode == 0) {
        if (!ShellQuestionBox(this, GetLanguageText(L"IDC_TXT_0113"), GetLanguageText(L"AppName"),
                              MsgBoxIcon::Asterisk)) {
            {
                std::lock_guard lock(m_stateLock);
                m_state.m_bUserMode = 1;
            }
            UpdateData(false);
            return;
        }
    }
    ApplySettings();
}

void CDeviceDlg::OnKeepCase()
{
    if (!CheckIdle()) {
        UpdateData(false);
        return;
    }
    UpdateData(true);
    CIniFile ini(SettingsFilePath(TheApp().m_strExeDir).c_str());
    // The choice is saved to the settings file at once, and no command goes to the recorder.
    ini.WriteInt(L"PAMA", L"KEEPCASE", m_bKeepCase);
}

void CDeviceDlg::OnSerialChanged()
{
    auto* serial = GetDlgItem<QLineEdit>(1624);
    if (!serial) {
        return;
    }
    const QString text = serial->text();
    // An empty text counts as all digits. Any edit that brings in another character is undone by
    // restoring the last accepted text.
    const bool digits = std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digits) {
        m_strSerial = text;
    }
    serial->setText(m_strSerial);
}

void CDeviceDlg::OnRecordMenu(const QPoint& position)
{
    // The menu is offered only for a wired recorder with at least one row selected.
    if (!m_list || IsBleRecorder(StateCopy()) || m_list->selectionModel()->selectedRows().isEmpty()) {
        return;
    }
    const int chosen = TrackTranslatedPopup(QStringLiteral("CDeviceDlg"), this, m_list->viewport()->mapToGlobal(position));
    // One menu id deletes the selection and the other uploads it; any other choice does nothing.
    if (chosen == 32774) {
        OnDelete(kCmdDeleteSelected);
    } else if (chosen == 32775 && CheckIdle()) {
        UpdateData(true);
        PostCommand(kCmdUploadSelected);
    }
}

void CDeviceDlg::OnRecordDoubleClick()
{
    if (IsBleRecorder(StateCopy()) || !CheckIdle()) {
        return;
    }
    UpdateData(true);
    PostCommand(kCmdUploadSelected);
}

void CDeviceDlg::ApplySettings()
{
    auto* brady = GetDlgItem<QLineEdit>(1632);
    auto* tachy = GetDlgItem<QLineEdit>(1631);
    const QString bradyText = brady ? brady->text().trimmed() : QString();
    const QString tachyText = tachy ? tachy->text().trimmed() : QString();
    const int b = bradyText.toInt();
    const int t = tachyText.toInt();
    // Invalid limits end the call without a message; for example, a bradycardia of "20" or a
    // non-number, which toInt reads as 0, stops the write.
    if (bradyText.isEmpty() || tachyText.isEmpty() || b < 25 || b > 60 || t < 100 || t > 300) {
        return;
    }
    UpdateData(true);
    // While a command runs, one write waits behind it and reads the controls when it starts.
    if (m_thread) {
        m_thread->QueueSettingsWrite();
    }
}

void CDeviceDlg::OnUserModePrompt()
{
    update();
    // On connect, the prompt appears only when user mode is off; a yes turns it on and writes the
    // settings.
    if (StateCopy().m_bUserMode != 0) {
        return;
    }
    if (ShellQuestionBox(this, GetLanguageText(L"IDC_TXT_0112"), GetLanguageText(L"AppName"), MsgBoxIcon::Asterisk)) {
        {
            std::lock_guard lock(m_stateLock);
            m_state.m_bUserMode = 1;
        }
        UpdateData(false);
        ApplySettings();
    }
}

int CDeviceDlg::RenameBluetooth()
{
    auto message = [this](const wchar_t* text) { ShellMessageBox(this, text, MsgBoxIcon::None); };
    std::wstring name;
    const int type = TheApp().m_nModBleType;
    if (type == 0) {
        auto* typeEdit = GetDlgItem<QLineEdit>(1538);
        auto* serialEdit = GetDlgItem<QLineEdit>(1624);
        const QString kind = typeEdit ? typeEdit->text().trimmed() : QString();
        const QString serial = serialEdit ? serialEdit->text().trimmed() : QString();
        if (kind.isEmpty()) {
            message(L"类型不能为空。");
            return 0;
        }
        if (serial.size() != 4) {
            message(L"序列号必须为4位。");
            return 0;
        }
        // The name is the type text followed by the four serial digits; for example, "HX37" and
        // "0123" give "HX370123".
        name = (kind + serial).toStdWString();
    } else if (type == 1) {
        auto* nameEdit = GetDlgItem<QLineEdit>(1626);
        name = nameEdit ? nameEdit->text().toStdWString() : std::wstring();
        if (name.empty()) {
            message(L"蓝牙名不能为空");
            return 0;
        }
    }
    // The name is converted before building, so the length limit counts bytes in the ANSI code
    // page, not characters.
    const std::string ansi = CodePage::WideToAnsi(name);
    const std::optional<Report> report = IsBleRecorder(StateCopy()) ? BuildBleRename(ansi) : BuildWiredRename(ansi);
    if (!report) {
        // A name the report cannot hold whole is refused before anything is sent.
        message(L"蓝牙名称太长。");
        return 0;
    }
    // Both are reset before sending, so a reply left from earlier cannot end this wait.
    m_renameEvent.Reset();
    m_link.ResetReply();
    if (!m_link.SendReport(*report)) {
        message(L"发送修改蓝牙名称命令失败。");
        return 0;
    }
    // If the timer fires first, it clears the pending flag and sets the event, which ends the wait
    // dialog as a failure.
    m_timers->Set(kRenameTimer, kRenameWaitMs);
    m_bRenamePending = true;
    CWaitDlg wait(this);
    wait.m_pEvent = &m_renameEvent;
    wait.m_strText = QStringLiteral("正在改名请稍等...");
    if (wait.DoModal() == IDOK) {
        // Stopping the timer here keeps a late expiry from clearing the flag after the dialog has
        // closed.
        m_timers->Kill(kRenameTimer);
    }
    AckReply(m_context);
    // exchange reads and clears the flag in one step, so the outcome is success only if the
    // time-out has not cleared it first.
    if (m_bRenamePending.exchange(false)) {
        message(L"修改蓝牙名称成功。");
        m_strSerial.clear();
        SetControlText(GetDlgItem(1624), QString());
    } else {
        message(L"修改蓝牙名称失败。");
    }
    // The result is 1 whenever the report was sent, whether or not the rename succeeded.
    return 1;
}

void CDeviceDlg::OnUpgradeFirmware()
{
    if (!CheckIdle()) {
        return;
    }
    m_strFirmwareFile.clear();
    const CDevicePageState state = StateCopy();
    const bool ble = IsBleRecorder(state);
    QString filter = QStringLiteral("Firmware Files ((*.bin;*.res)|*.bin;*.res||");
    // The gate compares text, so wired recorders whose version sorts below "V1.00" are offered
    // .bin files only.
    if (!ble && state.m_strFirmwareVersion < std::wstring(L"V1.00")) {
        filter = QStringLiteral("Firmware Files (*.bin)|*.bin||");
    }
    const std::wstring chosen = ChooseFirmwareFile(this, filter);
    if (chosen.empty()) {
        return;
    }
    CFirmwareDlg confirm(chosen, this);
    if (confirm.DoModal() != IDOK) {
        return;
    }
    if (!FileExists(confirm.m_strPath)) {
        return;
    }
    std::error_code error;
    // The error-code overload reports failure through error instead of throwing.
    const auto length = std::filesystem::file_size(std::filesystem::path(confirm.m_strPath), error);
    // Images the start report cannot describe (empty, too long for its length bits, a
    // version it cannot carry) are refused before anything is sent.
    const FirmwareImage image = DescribeFirmwareImage(confirm.m_strPath, error ? 0 : static_cast<long long>(length));
    if (error || length == 0 || !FirmwareImageFits(image, ble)) {
        ShellMessageBox(this, GetLanguageText(L"IDC_TXT_0064"));
        return;
    }
    m_strFirmwareFile = confirm.m_strPath;
    // Both are kept for the command thread, which reads them on this thread through FirmwareFile
    // and ForceUpgrade.
    m_bForceUpgrade = confirm.m_bForce;
    UpdateData(true);
    PostCommand(kCmdUpgradeFirmware);
}

void CDeviceDlg::OnDeviceChange(const DeviceChange& change)
{
    if (change.kind != DeviceChange::Kind::Hid) {
        return;
    }
    // A change counts as ours only when its node matches the filter's device path, ignoring case,
    // and that path is not empty.
    const bool ours = QString::fromStdString(change.node).compare(QString::fromStdString(m_usb.DevicePath()),
                                                                  Qt::CaseInsensitive) == 0
        && !m_usb.DevicePath().empty();
    if (!ours) {
        return;
    }
    if (change.action == DeviceChange::Action::Arrival) {
        if (m_usb.IsOpen()) {
            return;
        }
        if (m_bReconnectPending) {
            // The upgraded recorder is back: after a pause for its start, the upgrade's own
            // wait ends and the upgrade connects it (one connect, still busy).
            if (!m_timers->IsSet(kArrivalTimer)) {
                m_timers->Set(kArrivalTimer, kArrivalPauseMs);
            }
            return;
        }
        if (IsIdle()) {
            OnSearch(true);
        } else {
            // While a command runs, the search is deferred until CommandEnded.
            m_bSearchPending = true;
        }
        return;
    }
    // Any removal of our device closes the filter.
    m_usb.CloseUsb();
    const int command = m_thread ? m_thread->Command() : 0;
    if (!IsIdle() && (command == kCmdUploadSelected || command == kCmdUploadAll)) {
        // During an upload the link is woken, so the thread's reply wait ends at once instead of
        // running out its time.
        m_link.Wake();
    }
}

void CDeviceDlg::OnTimer(int id)
{
    switch (id) {
    case kResultTimer:
        if (QWidget* result = GetDlgItem(1553)) {
            result->hide();
        }
        m_timers->Kill(kResultTimer);
        break;
    case kRenameTimer:
        m_timers->Kill(kRenameTimer);
        // This is the rename's time-out: the failure is recorded before the event ends the wait
        // dialog.
        m_bRenamePending = false;
        m_renameEvent.Set();
        break;
    case kMoveTimer: {
        const QRect now(mapToGlobal(QPoint(0, 0)), size());
        // The rectangle is in global coordinates, so both moves and resizes trigger a repaint.
        if (now != m_lastRect) {
            m_lastRect = now;
            update();
        }
        break;
    }
    case kArrivalTimer:
        m_timers->Kill(kArrivalTimer);
        ReopenUsb();
        // Clearing the flag lets input through eventFilter again, and setting the event ends the
        // upgrade's wait.
        m_bReconnectPending = false;
        m_reconnected.Set();
        break;
    default:
        break;
    }
}

bool CDeviceDlg::event(QEvent* event)
{
    if (const WindowMessage* message = WindowMessage::From(event)) {
        switch (message->Message()) {
        case kUsbDataMessage:
            // USB data is handled on the page's thread, where the receive side runs.
            OnUsbData(m_context, m_usb, message->WParam(), message->LParam());
            return true;
        case kListChangedMessage:
            FillRecordList();
            UpdateData(false);
            return true;
        case kPageShownMessage:
            // Only a wParam of 1 starts a search, and that search is queued.
            if (message->WParam() == 1) {
                QMetaObject::invokeMethod(this, [this] { OnSearch(false); }, Qt::QueuedConnection);
            }
            return true;
        case kConnectedMessage:
            OnUserModePrompt();
            return true;
        default:
            break;
        }
    }
    return TemplateDialog::event(event);
}

bool CDeviceDlg::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events for widgets outside this page pass through untouched.
    if (!widget || (widget != this && !isAncestorOf(widget))) {
        return false;
    }
    const QEvent::Type type = event->type();
    // While the recorder restarts after an upgrade the page takes no input.
    if (m_bReconnectPending
        && (type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
        return true;
    }
    if (type != QEvent::KeyPress) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Enter is always swallowed. In the serial edit it renames, in either limit edit it writes
        // the settings, and elsewhere it does nothing.
        const int focus = ControlId(QApplication::focusWidget());
        if (focus == 1624) {
            if (CheckIdle()) {
                RenameBluetooth();
            }
        } else if (focus == 1631 || focus == 1632) {
            ApplySettings();
        }
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        // Escape is swallowed, so the base dialog never sees it.
        return true;
    }
    const QString typed = key->text().toLower();
    // While idle, the last 20 printable characters typed are kept; a fixed word at their end opens
    // the about dialog and empties the buffer.
    if (typed.size() == 1 && typed[0].isPrint() && IsIdle()) {
        m_keyRing += typed;
        if (m_keyRing.size() > 20) {
            m_keyRing.remove(0, m_keyRing.size() - 20);
        }
        if (m_keyRing.endsWith(QStringLiteral("quirdo"))) {
            m_keyRing.clear();
            CMakerAboutDlg about(this);
            about.DoModal();
            return true;
        }
    }
    return false;
}

void CDeviceDlg::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The background is painted white before the base dialog paints over it.
    painter.fillRect(rect(), Qt::white);
    TemplateDialog::paintEvent(event);
}
