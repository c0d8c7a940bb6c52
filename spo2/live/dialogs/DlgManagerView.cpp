#include "spo2/live/dialogs/DlgManagerView.h"

#include "common/dialogs/LangMessageBox.h"
#include "spo2/live/LiveViewHost.h"
#include "spo2/live/dialogs/DlgAlarmSetting.h"
#include "spo2/live/draw/LivePanel.h"
#include "spo2/session/dialogs/DlgSetDeviceInfo.h"
#include "spo2/session/dialogs/LoadColorScheme.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

namespace {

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

CDlgManagerView::CDlgManagerView(QWidget* parent, LiveViewHost* host, SessionLinks* links)
    : QWidget(parent), m_panel(MakePanel(this)), m_session(std::make_unique<CDlgManager>(host, WM_LIVE_NOTIFY, this, links))
{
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
    for (int closed = 0; closed < limit; ++closed) {
        QWidget* active = QApplication::activeModalWidget();
        if (!active || active == mainWindow || active == this) {
            break;
        }
        active->close();
    }
}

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

void CDlgManagerView::AlertMainWindow()
{
    QWidget* mainWindow = window();
    if (mainWindow->isMinimized()) {
        mainWindow->showNormal();
    }
    // Two short flashes.
    QApplication::alert(mainWindow, 400);
}

void CDlgManagerView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    painter.drawImage(area, m_panel->Image(), area);
}

std::shared_ptr<CDlgManagerView> CreateLiveView(QWidget* parent, LiveViewHost* host, SessionLinks* links)
{
    return std::shared_ptr<CDlgManagerView>(new CDlgManagerView(parent, host, links),
                                            [](CDlgManagerView* view) { view->deleteLater(); });
}
