#include "platform/WindowMessage.h"

#include <QCoreApplication>
#include <QObject>

WindowMessage::WindowMessage(unsigned message, WPARAM wParam, LPARAM lParam)
    : QEvent(static_cast<QEvent::Type>(message)), m_wParam(wParam), m_lParam(lParam)
{
}

const WindowMessage* WindowMessage::From(const QEvent* event)
{
    return dynamic_cast<const WindowMessage*>(event);
}

std::shared_ptr<WindowToken> WindowToken::For(QObject* window)
{
    if (!window) {
        return nullptr;
    }
    std::shared_ptr<WindowToken> token(new WindowToken(window));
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

WindowToken::WindowToken(QObject* window) : m_window(window) {}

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
    QCoreApplication::postEvent(m_window, new WindowMessage(message, wParam, lParam));
    return true;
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
