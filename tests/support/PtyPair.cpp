/*
 * Opens a raw pseudo-terminal pair and provides helpers that write a whole buffer to a descriptor
 * or read up to a count of bytes before a deadline. The constructor builds the line settings
 * before calling openpty, so the slave end is raw from its first byte. The close methods set each
 * descriptor to -1, so explicit closes and the destructor can run in any order without closing
 * twice.
 */
#include "tests/support/PtyPair.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    char name[256] = {};
    termios settings{};
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&settings, B115200);
    cfsetospeed(&settings, B115200);
    // openpty applies the settings to the slave at creation and writes the slave's device path
    // into name.
    if (::openpty(&m_master, &m_slave, name, &settings, nullptr) != 0) {
        throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
    }
    m_slavePath = name;
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair()
{
    CloseSlave();
    CloseMaster();
}

void PtyPair::CloseMaster()
{
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

void PtyPair::CloseSlave()
{
    if (m_slave >= 0) {
        ::close(m_slave);
        m_slave = -1;
    }
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        // A write that returns 0, or fails with anything but EINTR, ends the call with false;
        // bytes already written stay written.
        const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        written += static_cast<size_t>(put);
    }
    return true;
}

std::vector<uint8_t> ReadFor(int fd, size_t count, int timeoutMs)
{
    std::vector<uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count) {
        // The remaining time is computed again on each pass, so the whole call never waits past
        // timeoutMs: after 300 ms of a 1000 ms limit, poll waits at most 700 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd descriptor{fd, POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, static_cast<int>(left.count()));
        // A timeout or a failed poll loops back, and the deadline check then ends the loop once
        // time is up.
        if (ready <= 0) {
            continue;
        }
        if (!(descriptor.revents & POLLIN)) {
            break;  // hung up or failed: nothing more will come
        }
        uint8_t buffer[1024];
        // Reads no more than are still wanted, so the result never holds more than count bytes.
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got.size()));
        if (n > 0) {
            got.insert(got.end(), buffer, buffer + n);
        }
    }
    return got;
}
