// A manual-reset event with listeners, for windows that wait on it.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>

// A manual-reset event that a waiting window can listen to: the Bluetooth rename's wait dialog
// ends when it is set (by the recorder's reply or by the rename's time-out).
class CWaitEvent {
public:
    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until the event is set, the stop is requested or ms have passed; true only when set.
    bool Wait(int ms, std::stop_token stop);
    // Called on the setting thread, under the event's lock, each time it is set (the wait
    // dialog listens); a listener must not touch the event.
    using Listener = std::function<void()>;
    int AddListener(Listener listener);
    void RemoveListener(int id);

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_set = false;
    std::map<int, Listener> m_listeners;
    int m_nextListener = 1;
};
