#include "platform/WindowMessage.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>

namespace {

// The one event that stands for a batched token's waiting messages.
QEvent::Type DeliveryEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

// Lives beside the window as its child and catches the delivery event before the window sees
// it, so whoever delivers the window's posted events (an event loop, or sendPostedEvents for
// that window) delivers the waiting messages too.
class WindowToken::Courier : public QObject {
public:
    Courier(QObject* window, std::weak_ptr<WindowToken> token) : QObject(window), m_token(std::move(token))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != DeliveryEventType()) {
            return false;
        }
        if (const std::shared_ptr<WindowToken> token = m_token.lock()) {
            token->DeliverWaiting(watched);
        }
        return true;
    }

private:
    std::weak_ptr<WindowToken> m_token;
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
    if (window->thread() != QThread::currentThread()) {
        delivery = WindowDelivery::Each;
    }
    std::shared_ptr<WindowToken> token(new WindowToken(window, delivery));
    if (delivery == WindowDelivery::Batched) {
        new Courier(window, token);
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
    std::lock_guard lock(m_mutex);
    return m_window != nullptr;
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
            QCoreApplication::postEvent(m_window, new QEvent(DeliveryEventType()));
        }
        return true;
    }
    QCoreApplication::postEvent(m_window, new WindowMessage(message, wParam, lParam));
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
}

bool PostWindowMessage(const std::shared_ptr<WindowToken>& window, unsigned message, WPARAM wParam, LPARAM lParam)
{
    return window && window->Post(message, wParam, lParam);
}
