// Counts the window messages a window is handed, by id, while it lives; it takes none of
// them. For the tests and benchmarks that ask how often something was posted.
#pragma once

#include "platform/WindowMessage.h"

#include <QEvent>
#include <QObject>

#include <map>

class MessageCount : public QObject {
public:
    explicit MessageCount(QObject& window) : m_window(window) { window.installEventFilter(this); }
    ~MessageCount() override { m_window.removeEventFilter(this); }
    MessageCount(const MessageCount&) = delete;
    MessageCount& operator=(const MessageCount&) = delete;

    long Of(unsigned message) const
    {
        const auto it = m_byId.find(message);
        return it == m_byId.end() ? 0 : it->second;
    }

    long Total() const
    {
        long total = 0;
        for (const auto& [message, count] : m_byId) {
            total += count;
        }
        return total;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (const WindowMessage* message = WindowMessage::From(event)) {
            ++m_byId[message->Message()];
        }
        return false;
    }

private:
    QObject& m_window;
    std::map<unsigned, long> m_byId;
};
