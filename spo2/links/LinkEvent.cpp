/*
 * Builds the event on an eventfd counter: Set adds one, Reset reads it back to zero, and WaitAny
 * polls for readability, which holds while the counter is non-zero.
 */
#include "spo2/links/LinkEvent.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

// Non-blocking, so Reset on an unset event fails at once instead of waiting; if creation fails,
// m_fd is -1.
LinkEvent::LinkEvent() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

LinkEvent::~LinkEvent()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void LinkEvent::Set()
{
    const uint64_t one = 1;
    // Only fails when the counter is near its end, and then the event is set anyway.
    [[maybe_unused]] const ssize_t written = ::write(m_fd, &one, sizeof one);
}

void LinkEvent::Reset()
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(m_fd, &count, sizeof count);
}

int LinkEvent::WaitAny(std::initializer_list<const LinkEvent*> events, int timeoutMs)
{
    std::vector<pollfd> descriptors;
    for (const LinkEvent* event : events) {
        descriptors.push_back({event->m_fd, POLLIN, 0});
    }
    int ready = 0;
    do {
        ready = ::poll(descriptors.data(), descriptors.size(), timeoutMs);
    } while (ready < 0 && errno == EINTR);
    for (size_t i = 0; ready > 0 && i < descriptors.size(); ++i) {
        if (descriptors[i].revents & POLLIN) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
