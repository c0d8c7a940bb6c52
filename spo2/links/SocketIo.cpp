/*
 * Wraps poll, recv and send on one connected descriptor for both transports. ReceivePolled reports
 * what happened as a Received kind, SendAll repeats partial sends until all bytes are out, and
 * SendAvailable takes only what fits now. None of these close the descriptor; the caller decides
 * from the result, and only CloseSocket closes.
 */
#include "spo2/links/SocketIo.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace SocketIo {

Received ReceivePolled(int fd, uint8_t* buffer, int& length, int polls, int pollMicroseconds, int& error)
{
    const int requested = length;
    // length is in/out: the requested count is saved, and every outcome but Data reports 0.
    length = 0;
    error = 0;
    bool readable = false;
    for (int i = 0; i < polls && !readable; ++i) {
        pollfd entry{fd, POLLIN, 0};
        // Microseconds become nanoseconds: 10 µs gives a wait of 10000 ns.
        const timespec wait{0, static_cast<long>(pollMicroseconds) * 1000};
        const int ready = ::ppoll(&entry, 1, &wait, nullptr);
        if (ready < 0) {
            // The wait failed, not the socket: nothing to close.
            error = errno;
            return Received::Interrupted;
        }
        // A hang-up or an error makes the socket readable too: recv tells which.
        readable = ready > 0;
    }
    if (!readable) {
        return Received::Nothing;
    }
    // MSG_DONTWAIT keeps the recv from blocking when readiness has gone by the time it runs.
    const ssize_t got = ::recv(fd, buffer, static_cast<size_t>(requested), MSG_DONTWAIT);
    if (got > 0) {
        length = static_cast<int>(got);
        return Received::Data;
    }
    if (got == 0) {
        return Received::PeerClosed;
    }
    error = errno;
    // These mean no data right now, not a broken socket.
    if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) {
        return Received::Interrupted;
    }
    return Received::Error;
}

bool SendAll(int fd, const uint8_t* data, int length)
{
    int sent = 0;
    while (sent < length) {
        // No SIGPIPE: a peer that went away is a failed send, not the end of the program.
        const ssize_t n = ::send(fd, data + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Waits without a timeout until the socket can take more, then retries the remaining
            // bytes.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd entry{fd, POLLOUT, 0};
                ::poll(&entry, 1, -1);
                continue;
            }
            return false;
        }
        sent += static_cast<int>(n);
    }
    return true;
}

int SendAvailable(int fd, const uint8_t* data, int length)
{
    for (;;) {
        const ssize_t n = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            return static_cast<int>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        // A full buffer counts as 0 taken, so the caller keeps the bytes queued.
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

void CloseSocket(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        // Setting -1 makes a second call on the same variable do nothing.
        fd = -1;
    }
}

} // namespace SocketIo
