/*
 * Implements a manual-reset event as a flag under one mutex. Set raises the flag, wakes every
 * waiter and calls each registered listener. Reset lowers it, and Wait watches it with a time
 * limit and a stop token. Listeners are kept in a map under increasing ids, so removing one never
 * disturbs the others.
 */
#include "ecg/device/WaitEvent.h"

void CWaitEvent::Set()
{
    // The listeners are called under the lock, so one that is removed is never called after.
    std::lock_guard lock(m_mutex);
    m_set = true;
    m_changed.notify_all();
    for (const auto& [id, listener] : m_listeners) {
        listener();
    }
}

void CWaitEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool CWaitEvent::IsSet() const
{
    std::lock_guard lock(m_mutex);
    return m_set;
}

bool CWaitEvent::Wait(int ms, std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    // A negative time counts as zero, so the call then only checks the flag.
    m_changed.wait_for(lock, stop, std::chrono::milliseconds(ms < 0 ? 0 : ms), [this] { return m_set; });
    return m_set && !stop.stop_requested();
}

int CWaitEvent::AddListener(Listener listener)
{
    std::lock_guard lock(m_mutex);
    // Ids start at 1 and only grow, so a removed id is never handed out again.
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void CWaitEvent::RemoveListener(int id)
{
    std::lock_guard lock(m_mutex);
    m_listeners.erase(id);
}
