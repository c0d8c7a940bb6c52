#include "platform/dialogs/WindowPlace.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

class WindowPlaceKeeper : public QObject {
public:
    explicit WindowPlaceKeeper(QWidget& window) : QObject(&window), m_window(window)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window) {
            // The native window exists from the first show on; a widget made anew gets another.
            if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) {
                Watch(m_window.windowHandle());
            }
        } else if (watched == m_handle && event->type() == QEvent::Expose) {
            Correct();
        }
        return false;
    }

private:
    void Watch(QWindow* handle)
    {
        if (!handle || handle == m_handle) {
            return;
        }
        if (m_handle) {
            m_handle->removeEventFilter(this);
        }
        m_handle = handle;
        handle->installEventFilter(this);
    }

    void Correct()
    {
        if (!m_handle || !m_window.isWindow() || !m_handle->isExposed()) {
            return;
        }
        const QPoint placed = m_window.geometry().topLeft();
        if (m_handle->position() != placed) {
            m_handle->setPosition(placed);
        }
    }

    QWidget& m_window;
    QPointer<QWindow> m_handle;
};

} // namespace

void KeepWindowPlaceKnown(QWidget& window)
{
    new WindowPlaceKeeper(window);
}
