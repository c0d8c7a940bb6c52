// The wake-up events of the connection workers: an eventfd each, so a worker can wait on its
// events and on its port in one poll.
#pragma once

#include <initializer_list>

// Stays set until reset (a manual-reset event); Set and Reset are safe from any thread.
class LinkEvent {
public:
    LinkEvent();
    ~LinkEvent();
    LinkEvent(const LinkEvent&) = delete;
    LinkEvent& operator=(const LinkEvent&) = delete;

    // False when the event could not be created (no descriptors left).
    bool IsValid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    void Set();
    void Reset();

    // Waits until one of the events is set or timeoutMs has passed; the index of the lowest
    // set event, or -1 on time-out.
    static int WaitAny(std::initializer_list<const LinkEvent*> events, int timeoutMs);

private:
    int m_fd;
};
