/*
 * Records receiver callbacks in one ordered list under a mutex. One condition variable is notified
 * on every change, and the test-side waits and the hold handshake all wait on it. m_byteCount and
 * m_statusCount let the waits check progress without scanning the list.
 */
#include "tests/support/links/RecordingReceiver.h"

#include <chrono>

void RecordingReceiver::onData(const uint8_t* bytes, unsigned count)
{
    std::unique_lock lock(m_mutex);
    // The chunk is copied under the lock, so the caller's pointer only has to be valid during the
    // call; a zero count records an empty Data event.
    m_events.push_back({Event::Data, std::vector<uint8_t>(bytes, bytes + count), 0, {}});
    m_byteCount += count;
    m_changed.notify_all();
    // The chunk is recorded and counted before the hold, so WaitForBytes can return while the
    // worker is still held. The wait releases the mutex, so other calls go on, and only Release
    // clears m_held.
    if (m_holdNext) {
        m_holdNext = false;
        m_held = true;
        // A second notify is needed because the first one came before m_held was set, and
        // WaitUntilHeld waiters must see it true.
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_held; });
    }
}

void RecordingReceiver::onStatus(int code, const std::wstring& text)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back({Event::Status, {}, code, {}});
    // Texts are kept apart from the events but in the same order as the Status events.
    m_statusTexts.push_back(text);
    ++m_statusCount;
    m_changed.notify_all();
}

void RecordingReceiver::Note(std::string text)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back({Event::Note, {}, 0, std::move(text)});
    m_changed.notify_all();
}

std::vector<RecordingReceiver::Event> RecordingReceiver::Events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<uint8_t> RecordingReceiver::Bytes() const
{
    std::lock_guard lock(m_mutex);
    std::vector<uint8_t> bytes;
    for (const Event& event : m_events) {
        if (event.kind == Event::Data) {
            bytes.insert(bytes.end(), event.bytes.begin(), event.bytes.end());
        }
    }
    return bytes;
}

std::vector<int> RecordingReceiver::Statuses() const
{
    std::lock_guard lock(m_mutex);
    std::vector<int> codes;
    for (const Event& event : m_events) {
        if (event.kind == Event::Status) {
            codes.push_back(event.code);
        }
    }
    return codes;
}

std::vector<std::wstring> RecordingReceiver::StatusTexts() const
{
    std::lock_guard lock(m_mutex);
    return m_statusTexts;
}

int RecordingReceiver::DataCalls() const
{
    std::lock_guard lock(m_mutex);
    int calls = 0;
    for (const Event& event : m_events) {
        calls += event.kind == Event::Data ? 1 : 0;
    }
    return calls;
}

bool RecordingReceiver::WaitForBytes(size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked before sleeping, so a count already reached returns true at once,
    // and spurious wakeups are ignored.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_byteCount >= count; });
}

bool RecordingReceiver::WaitForStatuses(size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_statusCount >= count; });
}

void RecordingReceiver::HoldNextData()
{
    std::lock_guard lock(m_mutex);
    m_holdNext = true;
}

bool RecordingReceiver::WaitUntilHeld(int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_held; });
}

void RecordingReceiver::Release()
{
    std::lock_guard lock(m_mutex);
    m_held = false;
    // Also clears m_holdNext, so a hold that was asked for but not yet reached is cancelled.
    m_holdNext = false;
    m_changed.notify_all();
}
