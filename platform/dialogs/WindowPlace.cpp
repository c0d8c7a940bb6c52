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
#include <functional>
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

class FramedPlacer : public QObject {
public:
    FramedPlacer(QWidget& window, std::function<QRect(const QMargins&)> place)
        : QObject(&window), m_window(window), m_place(std::move(place))
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window) {
            switch (event->type()) {
            case QEvent::Show:
                // The frame is known once the window manager has taken the window: watch for
                // its exposure.
                if (!m_framed && !m_handle) {
                    m_handle = m_window.windowHandle();
                    if (m_handle) {
                        m_handle->installEventFilter(this);
                    }
                }
                break;
            case QEvent::Move:
            case QEvent::Resize:
                PlaceWithItsFrame();
                break;
            default:
                break;
            }
        } else if (watched == m_handle && event->type() == QEvent::Expose) {
            m_exposed = true;
            PlaceWithItsFrame();
        }
        return false;
    }

private:
    void PlaceWithItsFrame()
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
        const QRect placed = m_place(frame);
        if (placed != m_window.geometry()) {
            m_window.setGeometry(placed);
        }
    }

    QWidget& m_window;
    std::function<QRect(const QMargins&)> m_place;
    QPointer<QWindow> m_handle;
    bool m_exposed = false;
    bool m_framed = false;
};

// Before the window is first mapped, no larger than its screen's free area (a dialog then
// centres itself as its own show places it).
class ScreenSizeKeeper : public QObject {
public:
    explicit ScreenSizeKeeper(QWidget& window) : QObject(&window), m_window(window)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window && event->type() == QEvent::Show) {
            m_window.removeEventFilter(this);
            const QScreen* screen = m_window.screen();
            if (screen) {
                const QSize size = m_window.size().boundedTo(screen->availableGeometry().size());
                if (size != m_window.size()) {
                    m_window.resize(size);
                }
            }
        }
        return false;
    }

private:
    QWidget& m_window;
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

void PlaceWhenFramed(QWidget& window, std::function<QRect(const QMargins& frame)> place)
{
    new FramedPlacer(window, std::move(place));
}

void KeepWindowOnTheScreen(QWidget& window)
{
    new ScreenSizeKeeper(window);
    PlaceWhenFramed(window, [&window](const QMargins& frame) {
        const QScreen* screen = window.screen();
        return screen ? KeptWithin(window.geometry(), frame, screen->availableGeometry()) : window.geometry();
    });
}
