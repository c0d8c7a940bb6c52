/*
 * The live view widget. It owns the panel image the session draws into and the CDlgManager
 * session, which gets this view as its UI; paintEvent copies the exposed area of that image to the
 * screen. The Run methods build each dialog the session asks for, copy the values in, run it
 * modally and copy the results back only on an accepting result, turning negative results into
 * IDCANCEL. The stored-data chooser gets the catalogue split into per-user lists, and a record
 * counts as saved when the file the session would name for it already exists.
 */
#include "spo2/live/dialogs/DlgManagerView.h"

#include "common/text/CodePage.h"
#include "common/files/Paths.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "spo2/live/LiveViewHost.h"
#include "spo2/live/dialogs/DlgAlarmSetting.h"
#include "spo2/live/dialogs/DlgProgress.h"
#include "spo2/live/dialogs/DlgSendSaveData.h"
#include "spo2/live/dialogs/DlgZ4WSaveData.h"
#include "spo2/recording/ValidFileName.h"
#include "spo2/recording/dialogs/DlgUserInfo.h"
#include "spo2/recording/dialogs/UserInfoFill.h"
#include "spo2/live/draw/LivePanel.h"
#include "spo2/device/dialogs/DlgSetDeviceInfo.h"
#include "spo2/graphs/dialogs/LoadColorScheme.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

#include <filesystem>
#include <system_error>

namespace {

// The panel is the view's size and uses the loaded colour scheme. Its change callback schedules a
// repaint of the changed rectangle, or of the whole window when none is given, and paintEvent then
// copies that area.
std::unique_ptr<LivePanel> MakePanel(QWidget* window)
{
    ColorSchemeRecord scheme;
    LoadColorScheme(scheme);
    return std::make_unique<LivePanel>(CDlgManagerView::PanelWidth, CDlgManagerView::PanelHeight, scheme,
                                       [window](const RECT* changed) {
                                           if (changed) {
                                               window->update(QRect(changed->left, changed->top, changed->Width(),
                                                                    changed->Height()));
                                           } else {
                                               window->update();
                                           }
                                       });
}

} // namespace

// m_panel is declared before m_session, so it is built first and can be handed to the session's
// OnInitDialog.
CDlgManagerView::CDlgManagerView(QWidget* parent, LiveViewHost* host, SessionLinks* links)
    : QWidget(parent), m_panel(MakePanel(this)), m_session(std::make_unique<CDlgManager>(host, WM_LIVE_NOTIFY, this, links))
{
    // A fixed size equal to the panel lets paintEvent copy image pixels one to one. The opaque
    // attribute holds because every exposed area is covered by the image.
    setFixedSize(PanelWidth, PanelHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_session->OnInitDialog(m_panel.get());
}

CDlgManagerView::~CDlgManagerView()
{
    // The session goes first: it draws into the panel up to its end.
    m_session.reset();
}

int CDlgManagerView::MessageBox(const std::wstring& text, const std::wstring& caption, unsigned type)
{
    return LangMessageBoxEx(this, text, caption, type);
}

void CDlgManagerView::CloseModalWindows(int limit)
{
    // The main window runs modally itself and stays; every modal window above it goes, the
    // newest first. A closed window leaves the modal stack at once, so the next one in it is
    // the window that was behind.
    QWidget* mainWindow = window();
    // limit bounds how many windows close. The loop also stops at the first point where no modal
    // window is left or the active one is the main window or this view.
    for (int closed = 0; closed < limit; ++closed) {
        QWidget* active = QApplication::activeModalWidget();
        if (!active || active == mainWindow || active == this) {
            break;
        }
        active->close();
    }
}

// The result is returned as the dialog gives it; values changes only on IDOK.
int CDlgManagerView::RunDeviceInfoDialog(DeviceInfoDialogValues& values)
{
    CDlgSetDeviceInfo dialog(this, values.showTypeAndCompany);
    dialog.SetValues(values);
    const int result = dialog.DoModal();
    if (result == IDOK) {
        dialog.GetValues(values);
    }
    return result;
}

int CDlgManagerView::RunAlarmSettingDialog(AlarmSettingValues& values)
{
    CDlgAlarmSetting dialog(this);
    dialog.values = values;
    const int result = dialog.DoModal();
    if (result == IDOK) {
        values = dialog.values;
    }
    return result;
}

// The catalogue is split into parallel per-user lists of lengths, starts and user blocks for the
// dialog; the shown names are converted from ANSI and made valid as file names.
int CDlgManagerView::RunStoredDataChooser(StoredDataState& stored, bool storedDataFlag,
                                          std::deque<std::pair<int, int>>& checked)
{
    std::vector<std::vector<int>> lengths;
    std::vector<std::vector<SpO2DateTime>> starts;
    std::vector<std::wstring> names;
    std::vector<std::vector<SpO2UserInfo>> blocks;
    for (const StoredUser& user : stored.users) {
        std::vector<int>& userLengths = lengths.emplace_back();
        std::vector<SpO2DateTime>& userStarts = starts.emplace_back();
        std::vector<SpO2UserInfo>& userBlocks = blocks.emplace_back();
        for (const StoredSegment& segment : user.segments) {
            userLengths.push_back(segment.length);
            userStarts.push_back(segment.start);
            userBlocks.push_back(segment.userInfo);
        }
        // A device's name may hold anything; shown, it is the name the files get.
        std::wstring name = CodePage::AnsiToWide(user.name);
        MakeValidFileName(name);
        names.push_back(std::move(name));
    }
    CDlgSendSaveData dialog(this);
    dialog.SetRecordIndices(lengths);
    dialog.SetRecordInfos(starts);
    dialog.SetUserNames(names);
    dialog.SetFlag(storedDataFlag ? 1 : 0);
    dialog.SetUserInfos(blocks);
    // The test holds stored by reference. It is only called while DoModal runs inside this call,
    // so that reference stays valid.
    dialog.SetSavedRecordTest([this, &stored](int user, int segment) { return IsRecordSaved(stored, user, segment); });
    const int result = dialog.DoModal();
    // On Cancel or a failed run, neither stored nor checked is touched.
    if (result == IDCANCEL || result < 0) {
        return IDCANCEL;
    }
    // Edited blocks are copied back index by index, only where both sides have an entry, so a size
    // mismatch never goes out of range.
    const std::vector<std::vector<SpO2UserInfo>> edited = dialog.GetUserInfos();
    for (size_t u = 0; u < stored.users.size() && u < edited.size(); ++u) {
        for (size_t s = 0; s < stored.users[u].segments.size() && s < edited[u].size(); ++s) {
            stored.users[u].segments[s].userInfo = edited[u][s];
        }
    }
    // The pairs come back counted from 1, as StoredDataState::checkedRecords expects.
    checked = dialog.GetCheckedRecords();
    return result;
}

// Returns false when there is no session or user or segment is out of range. Otherwise it asks the
// session for the unique name the record would get and checks whether that file exists. The
// error_code overload makes a filesystem error count as "not saved" instead of throwing.
bool CDlgManagerView::IsRecordSaved(const StoredDataState& stored, int user, int segment) const
{
    if (!m_session || user < 0 || segment < 0 || user >= static_cast<int>(stored.users.size())) {
        return false;
    }
    const StoredUser& owner = stored.users[static_cast<size_t>(user)];
    if (segment >= static_cast<int>(owner.segments.size())) {
        return false;
    }
    // The name the record would be saved under, outside a segment folder.
    const StoredSegment& record = owner.segments[static_cast<size_t>(segment)];
    const std::wstring stem = m_session->MakeUniqueSegmentName(record.userInfo, owner.name, user, segment, record.start, record.length);
    std::error_code error;
    // Looked for through the folder held since the start, whatever now has its old name.
    return std::filesystem::exists(Paths::Reached(Paths::Resolve(CDlgManager::MakeSegmentFileName(L"", stem))), error);
}

// A negative result becomes IDCANCEL; anything else is the button id the chooser returned.
int CDlgManagerView::RunKindChooser(const std::map<int, int>& counts, int mode)
{
    CDlgZ4WSaveData dialog(this);
    dialog.SetRecordCounts(counts);
    dialog.SetMode(mode);
    const int result = dialog.DoModal();
    return result < 0 ? IDCANCEL : result;
}

// Only IDOK, IDNO and IDCANCEL come out; any other result is treated as IDCANCEL. user and
// fileName change only on IDOK.
int CDlgManagerView::RunUserInfoDialog(SpO2UserInfo& user, std::wstring& fileName, int mode)
{
    CDlgUserInfo dialog(this);
    dialog.SetMode(mode);
    FillUserInfoDialog(dialog, user);
    const int result = dialog.DoModal();
    if (result != IDOK) {
        return result == IDNO ? IDNO : IDCANCEL;
    }
    TakeUserInfoDialog(dialog, user);
    fileName = dialog.GetFileName();
    return IDOK;
}

// The progress window starts with an empty title and posts message to owner. nullptr means Create
// failed and no window is shown.
std::unique_ptr<ProgressView> CDlgManagerView::CreateProgress(const std::shared_ptr<WindowToken>& owner, unsigned message)
{
    auto dialog = std::make_unique<CDlgProgress>(std::wstring(), message);
    if (!dialog->Create(this, owner)) {
        return nullptr;
    }
    return dialog;
}

// A minimised main window is restored first, so the alert is seen on a visible window.
void CDlgManagerView::AlertMainWindow()
{
    QWidget* mainWindow = window();
    if (mainWindow->isMinimized()) {
        mainWindow->showNormal();
    }
    // Two short flashes.
    QApplication::alert(mainWindow, 400);
}

// Only the exposed rectangle is copied, from the same coordinates in the image.
void CDlgManagerView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    painter.drawImage(area, m_panel->Image(), area);
}

// The deleter calls deleteLater instead of delete, so the widget is freed from the event loop.
std::shared_ptr<CDlgManagerView> CreateLiveView(QWidget* parent, LiveViewHost* host, SessionLinks* links)
{
    return std::shared_ptr<CDlgManagerView>(new CDlgManagerView(parent, host, links),
                                            [](CDlgManagerView* view) { view->deleteLater(); });
}
