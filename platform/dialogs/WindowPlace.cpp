#include "platform/dialogs/WindowPlace.h"

#include <QEvent>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// One side of an outer rectangle of `length` from `start`, within [low, low + room): moved in,
// the start first where it is longer.
std::pair<int, int> Within(int start, int length, int low, int room)
{
    length = std::min(length, room);
    start = std::max(low, std::min(start, low + room - length));
    return {start, length};
}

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

class OnTheScreenKeeper : public QObject {
public:
    explicit OnTheScreenKeeper(QWidget& window) : QObject(&window), m_window(window)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window) {
            switch (event->type()) {
            case QEvent::Show:
                if (!m_shown) {
                    // Before the window is mapped: no larger than the screen, and placed as its
                    // own show places it (a dialog centres itself after this); then with its
                    // frame when the window manager has drawn one (exposed, moved or resized).
                    m_shown = true;
                    FitSize();
                    m_handle = m_window.windowHandle();
                    if (m_handle) {
                        m_handle->installEventFilter(this);
                    }
                }
                break;
            case QEvent::Move:
            case QEvent::Resize:
                FitWithItsFrame();
                break;
            default:
                break;
            }
        } else if (watched == m_handle && event->type() == QEvent::Expose) {
            m_exposed = true;
            FitWithItsFrame();
        }
        return false;
    }

private:
    void FitWithItsFrame()
    {
        // Not before the window is on the screen: while it shows, a dialog still places itself
        // (after the Show event), which a place given here would keep it from.
        if (!m_exposed || m_framed || !m_window.isVisible()) {
            return;
        }
        const QMargins frame = WindowFrameOf(m_window);
        if (frame.isNull()) {
            return;
        }
        // Once: afterwards the window is where the user puts it.
        m_framed = true;
        if (m_handle) {
            m_handle->removeEventFilter(this);
        }
        Fit(frame);
    }

    void FitSize()
    {
        const QScreen* screen = m_window.screen();
        if (!screen) {
            return;
        }
        const QSize size = m_window.size().boundedTo(screen->availableGeometry().size());
        if (size != m_window.size()) {
            m_window.resize(size);
        }
    }

    void Fit(const QMargins& frame)
    {
        const QScreen* screen = m_window.screen();
        if (!screen) {
            return;
        }
        const QRect placed = KeptWithin(m_window.geometry(), frame, screen->availableGeometry());
        if (placed != m_window.geometry()) {
            m_window.setGeometry(placed);
        }
    }

    QWidget& m_window;
    QPointer<QWindow> m_handle;
    bool m_shown = false;
    bool m_exposed = false;
    bool m_framed = false;
};

} // namespace

void KeepWindowPlaceKnown(QWidget& window)
{
    new WindowPlaceKeeper(window);
}

QMargins WindowFrameOf(const QWidget& window)
{
    const QRect client = window.geometry();
    const QRect outer = window.frameGeometry();
    if (!outer.contains(client)) {
        return {};
    }
    return {client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
            outer.bottom() - client.bottom()};
}

QRect KeptWithin(const QRect& client, const QMargins& frame, const QRect& available)
{
    const QRect outer = client.marginsAdded(frame);
    const auto [left, width] = Within(outer.left(), outer.width(), available.left(), available.width());
    const auto [top, height] = Within(outer.top(), outer.height(), available.top(), available.height());
    return QRect(left, top, width, height).marginsRemoved(frame);
}

void KeepWindowOnTheScreen(QWidget& window)
{
    new OnTheScreenKeeper(window);
}
