// A window stand-in for tests of code that posts window messages: it records every message
// delivered to it, in delivery order, and pumps the event loop until enough have arrived.
// Header only, so test_support stays free of Qt.
#pragma once

#include "platform/WindowMessage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

// The one QCoreApplication of a test program that needs an event loop but no widgets; created
// on first use and never destroyed (Qt's statics are gone at static destruction).
inline QCoreApplication& CoreTestApp()
{
    static int argc = 1;
    static char name[] = "suite_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = new QCoreApplication(argc, argv);
    return *app;
}

struct RecordedMessage {
    unsigned message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;

    bool operator==(const RecordedMessage&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const RecordedMessage& m)
    {
        return out << "{" << m.message << ", " << m.wParam << ", " << m.lParam << "}";
    }
};

class MessageRecorder : public QObject {
public:
    MessageRecorder() : m_token(WindowToken::For(this)) {}

    // The token to hand to whoever posts to this window.
    const std::shared_ptr<WindowToken>& Token() const { return m_token; }

    const std::vector<RecordedMessage>& Messages() const { return m_messages; }
    void Clear() { m_messages.clear(); }

    // Delivers what has been posted so far, without waiting.
    void Pump() { QCoreApplication::sendPostedEvents(this); }

    // Runs the event loop until `count` messages have arrived or timeoutMs has passed; true
    // when they arrived. Needs a QCoreApplication.
    bool WaitFor(size_t count, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_messages.size() < count && timer.elapsed() < timeoutMs) {
            const size_t before = m_messages.size();
            QCoreApplication::sendPostedEvents(this);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (m_messages.size() == before) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return m_messages.size() >= count;
    }

protected:
    void customEvent(QEvent* event) override
    {
        if (const WindowMessage* message = WindowMessage::From(event)) {
            m_messages.push_back({message->Message(), message->WParam(), message->LParam()});
        }
    }

private:
    std::vector<RecordedMessage> m_messages;
    std::shared_ptr<WindowToken> m_token;
};
