/*
 * This file looks up and resets what was recorded, and routes posted live-view events into the
 * recording overrides.
 */
#include "tests/support/live/RecordingLiveViewHost.h"

std::vector<RecordedMessage> RecordingLiveViewHost::MessagesOf(unsigned message) const
{
    std::vector<RecordedMessage> found;
    for (const RecordedMessage& m : m_messages) {
        if (m.message == message) {
            found.push_back(m);
        }
    }
    return found;
}

void RecordingLiveViewHost::Clear()
{
    m_messages.clear();
    m_enables.clear();
}

bool RecordingLiveViewHost::event(QEvent* event)
{
    // DispatchLiveViewMessage sees each event first; only events it does not handle go on to
    // QObject's own handling.
    return DispatchLiveViewMessage(*this, event) || QObject::event(event);
}
