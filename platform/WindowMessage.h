// Window messages between threads and windows: an event carrying a message id with its two
// parameters, and a liveness token through which other threads post them, so that a message
// for a window that has gone is dropped instead of reaching freed memory.
#pragma once

#include <QEvent>
#include <QMetaObject>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QObject;

// The two message parameters keep their customary names and widths.
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

// The event type is the message id itself (WM_USER + n lies inside Qt's range of user event
// types), so a window tells its messages apart by QEvent::type().
class WindowMessage : public QEvent {
public:
    // First id that is not a system message (WM_USER).
    static constexpr unsigned kUserBase = 0x0400;

    // True for ids that can be carried: those within Qt's user event types.
    static constexpr bool IsMessageId(unsigned message)
    {
        return message >= static_cast<unsigned>(QEvent::User) && message <= static_cast<unsigned>(QEvent::MaxUser);
    }

    // The id must satisfy IsMessageId.
    WindowMessage(unsigned message, WPARAM wParam, LPARAM lParam);

    unsigned Message() const { return static_cast<unsigned>(type()); }
    WPARAM WParam() const { return m_wParam; }
    LPARAM LParam() const { return m_lParam; }

    // The message an event carries; null when the event is not a window message.
    static const WindowMessage* From(const QEvent* event);

private:
    WPARAM m_wParam;
    LPARAM m_lParam;
};

// How the messages of a token reach its window.
enum class WindowDelivery {
    // One event per message in the thread's event queue.
    Each,
    // The messages wait in the token's own queue behind one event, which hands them to the
    // window one by one, in order, and takes along whatever is posted meanwhile. For windows
    // that take a message per received byte: the thread wakes once per burst instead of once
    // per byte. The window's handlers must not run a nested event loop (the rest of the burst
    // waits for them), and the token must be made on the window's thread (else: Each).
    Batched,
};

// Stands between a window and the threads that post to it. The window's creator makes one
// token per window and hands shared copies to whoever posts; the token notices the window's
// destruction by itself (and Invalidate ends posting earlier), after which posts are dropped.
// Every operation is safe from any thread.
class WindowToken {
public:
    // A token that follows the window's life; null for a null window.
    static std::shared_ptr<WindowToken> For(QObject* window, WindowDelivery delivery = WindowDelivery::Each);

    ~WindowToken();
    WindowToken(const WindowToken&) = delete;
    WindowToken& operator=(const WindowToken&) = delete;

    // True while the window exists and the token has not been invalidated.
    bool IsWindow() const;

    // Queues the message for the window's thread; false, posting nothing, when the window
    // has gone or the id cannot be carried.
    bool Post(unsigned message, WPARAM wParam, LPARAM lParam) const;

    // Posts the message unless one posted this way with the same id still waits for the
    // window: that one then stands for both (it carries its own parameters). A message stops
    // waiting as the window receives it, before its handler runs, or when it is discarded
    // unseen. For "something is waiting" messages from a fast sender: the window wakes once
    // per delivery instead of once per piece, and whatever arrives while the handler runs is
    // announced again. A batched token, or one made off the window's thread, posts every
    // message. True when the message was posted or one waiting stands for it.
    bool PostCoalesced(unsigned message, WPARAM wParam, LPARAM lParam) const;

    // Posts made after this returns are dropped.
    void Invalidate();

private:
    struct Pending {
        unsigned message;
        WPARAM wParam;
        LPARAM lParam;
    };
    class Courier;
    class CoalescedMessage;
    class DeliveryEvent;

    WindowToken(QObject* window, WindowDelivery delivery);
    // Batched: hands the waiting messages to the window until none is left.
    void DeliverWaiting(QObject* window);

    mutable std::mutex m_mutex;
    QObject* m_window;
    // Set as m_window is cleared: IsWindow reads it without the lock, which a receiver asks
    // before every chunk it stores while the window's thread posts under the lock.
    std::atomic<bool> m_gone{false};
    QMetaObject::Connection m_watch;
    WindowDelivery m_delivery;
    mutable std::deque<Pending> m_waiting;
    mutable bool m_deliveryPosted = false;
    std::weak_ptr<WindowToken> m_self;
    // Made on the window's thread, whose courier marks coalesced messages taken.
    bool m_canCoalesce = false;
    // Per message id: whether a coalesced message of that id waits. Added under the mutex and
    // kept while the token lives (a deque keeps them in place), so the last one used can be
    // reached without it.
    struct CoalescedId {
        unsigned message;
        std::shared_ptr<std::atomic<bool>> waiting;
    };
    mutable std::deque<CoalescedId> m_coalesced;
    mutable std::atomic<const CoalescedId*> m_lastCoalesced{nullptr};
};

// Posts through a token that may be null (a receiver made without a window); false when
// nothing was posted.
bool PostWindowMessage(const std::shared_ptr<WindowToken>& window, unsigned message, WPARAM wParam, LPARAM lParam);
