#include "platform/WindowMessage.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <iterator>

namespace {

// The one event that stands for a batched token's waiting messages.
QEvent::Type DeliveryEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

// Stands for a batched token's waiting messages in the window's queue.
class WindowToken::DeliveryEvent : public QEvent {
public:
    explicit DeliveryEvent(std::weak_ptr<WindowToken> token) : QEvent(DeliveryEventType()), m_token(std::move(token)) {}
    std::shared_ptr<WindowToken> Token() const { return m_token.lock(); }

private:
    std::weak_ptr<WindowToken> m_token;
};

// A coalesced message: while it waits, its flag keeps others of its id from being posted.
class WindowToken::CoalescedMessage : public WindowMessage {
public:
    CoalescedMessage(unsigned message, WPARAM wParam, LPARAM lParam, std::shared_ptr<std::atomic<bool>> waiting)
        : WindowMessage(message, wParam, lParam), m_waiting(std::move(waiting))
    {
    }
    // Discarded unseen (the window went, or its queue was cleared): it waits no more.
    ~CoalescedMessage() override
    {
        if (!m_taken) {
            m_waiting->store(false);
        }
    }
    CoalescedMessage(const CoalescedMessage&) = delete;
    CoalescedMessage& operator=(const CoalescedMessage&) = delete;

    // The window receives it: what is sent from now on is announced again.
    void Take()
    {
        m_taken = true;
        m_waiting->store(false);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_waiting;
    bool m_taken = false;
};

// Lives beside the window as its child (one per window, shared by its tokens) and sees its
// events before the window does: it catches a batched token's delivery event, so whoever
// delivers the window's posted events (an event loop, or sendPostedEvents for that window)
// delivers the waiting messages too, and it marks a coalesced message taken before the window
// handles it.
class WindowToken::Courier : public QObject {
public:
    explicit Courier(QObject* window) : QObject(window) { window->installEventFilter(this); }

    // The window's courier, made on first use; on the window's thread only.
    static void EnsureFor(QObject* window)
    {
        for (QObject* child : window->children()) {
            if (dynamic_cast<Courier*>(child)) {
                return;
            }
        }
        new Courier(window);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == DeliveryEventType()) {
            if (const std::shared_ptr<WindowToken> token = static_cast<DeliveryEvent*>(event)->Token()) {
                token->DeliverWaiting(watched);
            }
            return true;
        }
        if (WindowMessage::IsMessageId(static_cast<unsigned>(event->type()))) {
            if (auto* coalesced = dynamic_cast<CoalescedMessage*>(event)) {
                coalesced->Take();
            }
        }
        return false;
    }
};

WindowMessage::WindowMessage(unsigned message, WPARAM wParam, LPARAM lParam)
    : QEvent(static_cast<QEvent::Type>(message)), m_wParam(wParam), m_lParam(lParam)
{
}

const WindowMessage* WindowMessage::From(const QEvent* event)
{
    return dynamic_cast<const WindowMessage*>(event);
}

std::shared_ptr<WindowToken> WindowToken::For(QObject* window, WindowDelivery delivery)
{
    if (!window) {
        return nullptr;
    }
    const bool windowThread = window->thread() == QThread::currentThread();
    if (!windowThread) {
        delivery = WindowDelivery::Each;
    }
    std::shared_ptr<WindowToken> token(new WindowToken(window, delivery));
    token->m_self = token;
    if (windowThread) {
        Courier::EnsureFor(window);
        token->m_canCoalesce = true;
    }
    // QObject emits destroyed() on the destroying thread before it discards the events still
    // queued for it, so once the token is cleared here nothing posted can ever be delivered.
    std::weak_ptr<WindowToken> weak = token;
    token->m_watch = QObject::connect(window, &QObject::destroyed, [weak] {
        if (const auto alive = weak.lock()) {
            alive->Invalidate();
        }
    });
    return token;
}

WindowToken::WindowToken(QObject* window, WindowDelivery delivery) : m_window(window), m_delivery(delivery) {}

WindowToken::~WindowToken()
{
    QObject::disconnect(m_watch);
}

bool WindowToken::IsWindow() const
{
    return !m_gone.load(std::memory_order_acquire);
}

bool WindowToken::Post(unsigned message, WPARAM wParam, LPARAM lParam) const
{
    if (!WindowMessage::IsMessageId(message)) {
        return false;
    }
    // Held across postEvent: the window cannot finish destroying itself meanwhile.
    std::lock_guard lock(m_mutex);
    if (!m_window) {
        return false;
    }
    if (m_delivery == WindowDelivery::Batched) {
        m_waiting.push_back({message, wParam, lParam});
        if (!m_deliveryPosted) {
            m_deliveryPosted = true;
            QCoreApplication::postEvent(m_window, new DeliveryEvent(m_self));
        }
        return true;
    }
    QCoreApplication::postEvent(m_window, new WindowMessage(message, wParam, lParam));
    return true;
}

bool WindowToken::PostCoalesced(unsigned message, WPARAM wParam, LPARAM lParam) const
{
    if (!m_canCoalesce || m_delivery == WindowDelivery::Batched) {
        return Post(message, wParam, lParam);
    }
    if (!WindowMessage::IsMessageId(message)) {
        return false;
    }
    // A fast sender announces every piece with the same id: while its message waits, the
    // piece is done without the lock (the window's thread takes it for its own posts too).
    // The exchange, not a plain read: it orders the piece stored before it against the
    // window's clearing of the flag, so a piece stored just as the window takes the message
    // is either seen by that take or announced anew, never left waiting.
    const CoalescedId* id = m_lastCoalesced.load(std::memory_order_acquire);
    if (id && id->message == message && id->waiting->exchange(true)) {
        return true;
    }
    std::lock_guard lock(m_mutex);
    if (!m_window) {
        if (id && id->message == message) {
            id->waiting->store(false); // marked above, and nothing will take it
        }
        return false;
    }
    if (!id || id->message != message) {
        auto entry = std::find_if(m_coalesced.begin(), m_coalesced.end(),
                                  [message](const CoalescedId& e) { return e.message == message; });
        if (entry == m_coalesced.end()) {
            m_coalesced.push_back({message, std::make_shared<std::atomic<bool>>(false)});
            entry = std::prev(m_coalesced.end());
        }
        id = &*entry;
        m_lastCoalesced.store(id, std::memory_order_release);
        if (id->waiting->exchange(true)) {
            return true;
        }
    }
    QCoreApplication::postEvent(m_window, new CoalescedMessage(message, wParam, lParam, id->waiting));
    return true;
}

void WindowToken::DeliverWaiting(QObject* window)
{
    const QPointer<QObject> alive(window);
    for (;;) {
        Pending next{};
        {
            std::lock_guard lock(m_mutex);
            if (m_waiting.empty()) {
                m_deliveryPosted = false;
                return;
            }
            next = m_waiting.front();
            m_waiting.pop_front();
        }
        WindowMessage message(next.message, next.wParam, next.lParam);
        QCoreApplication::sendEvent(window, &message);
        if (!alive) {
            return;
        }
    }
}

void WindowToken::Invalidate()
{
    std::lock_guard lock(m_mutex);
    m_window = nullptr;
    m_gone.store(true, std::memory_order_release);
}

bool PostWindowMessage(const std::shared_ptr<WindowToken>& window, unsigned message, WPARAM wParam, LPARAM lParam)
{
    return window && window->Post(message, wParam, lParam);
}
