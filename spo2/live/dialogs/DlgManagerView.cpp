#include "spo2/live/dialogs/DlgManagerView.h"

#include "spo2/app/dialogs/LangMessageBox.h"
#include "spo2/live/LiveViewHost.h"

#include <QApplication>
#include <QPainter>

CDlgManagerView::CDlgManagerView(QWidget* parent, LiveViewHost* host, SessionLinks* links)
    : QWidget(parent), m_session(std::make_unique<CDlgManager>(host, WM_LIVE_NOTIFY, this, links))
{
    setFixedSize(PanelWidth, PanelHeight);
}

CDlgManagerView::~CDlgManagerView() = default;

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

void CDlgManagerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

std::shared_ptr<CDlgManagerView> CreateLiveView(QWidget* parent, LiveViewHost* host, SessionLinks* links)
{
    return std::shared_ptr<CDlgManagerView>(new CDlgManagerView(parent, host, links),
                                            [](CDlgManagerView* view) { view->deleteLater(); });
}
