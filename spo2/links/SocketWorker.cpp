#include "spo2/links/SocketWorker.h"

#include "spo2/links/Connection.h"
#include "spo2/links/Receiver.h"
#include "spo2/device/ByteRing.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

// One sending pass: false when the socket failed.
bool SendPass(SocketLink& link, LockedByteRing& sendRing, int maximum)
{
    bool failed = false;
    Flush(sendRing, maximum, 0, [&](const uint8_t* data, int length) {
        const int sent = link.LinkSendAvailable(data, length);
        failed = sent < 0;
        return failed ? 0 : sent;
    });
    return !failed;
}

// What is still queued when the owner stops the worker goes out while the socket takes
// it, but a peer that reads nothing cannot hold the owner up for long.
void FinalFlush(SocketLink& link, LockedByteRing& sendRing, int finalFlushMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(finalFlushMs);
    while (sendRing.Size() > 0 && link.LinkOpen()) {
        if (!SendPass(link, sendRing, 0) || sendRing.Size() == 0) {
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return;
        }
        pollfd entry{link.LinkSocket(), POLLOUT, 0};
        if (::poll(&entry, 1, static_cast<int>(left)) <= 0 && errno != EINTR) {
            return;
        }
    }
}

} // namespace

int ReadDirect(SocketLink& link, uint8_t* buffer, int length, bool blocking)
{
    const int polls = blocking ? 1000 : 1;
    for (;;) {
        int got = length;
        if (!link.LinkReceive(buffer, &got, polls)) {
            return 0;
        }
        if (got > 0 || !blocking) {
            return got;
        }
    }
}

int QueueForSending(LockedByteRing& sendRing, WorkerWakeups& wakeups, bool workerRunning, const uint8_t* data,
                    int length)
{
    if (!data || length <= 0 || !workerRunning) {
        return 0;
    }
    const int taken = sendRing.Write(data, length);
    if (taken > 0) {
        wakeups.BytesQueued();
    }
    return taken;
}

void PumpSocketLink(SocketLink& link, LockedByteRing& sendRing, Receiver& receiver, WorkerWakeups& wakeups,
                    int finalFlushMs)
{
    uint8_t buffer[kSocketPassBytes];
    while (!wakeups.Quitting()) {
        if (!link.LinkOpen()) {
            receiver.onStatus(LinkStatus::Lost, LinkStatusText);
            return;
        }
        // Sleep until the device sends, bytes are queued (and the socket can take them)
        // or the owner quits.
        const int socket = link.LinkSocket();
        if (socket < 0) {
            continue; // closed since the check: the next pass reports it lost
        }
        const bool queued = sendRing.Size() > 0;
        pollfd entries[3] = {{socket, static_cast<short>(POLLIN | (queued ? POLLOUT : 0)), 0},
                             {wakeups.WakeFd(), POLLIN, 0},
                             {wakeups.QuitFd(), POLLIN, 0}};
        const int ready = ::poll(entries, 3, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            // poll itself failed (out of memory): do not spin on it.
            ::usleep(1000);
            continue;
        }
        if (entries[2].revents != 0) {
            break;
        }
        if (entries[1].revents != 0) {
            wakeups.DrainWake();
        }
        const short socketEvents = entries[0].revents;
        if ((socketEvents & POLLOUT) != 0 && !SendPass(link, sendRing, kSocketPassBytes)) {
            continue; // the link is closed now: the next pass reports it lost
        }
        if ((socketEvents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
            int length = kSocketPassBytes;
            if (link.LinkReceive(buffer, &length, 1)) {
                if (length > 0) {
                    receiver.onData(buffer, static_cast<unsigned>(length));
                }
            } else if (link.LinkOpen()) {
                // A failure that left the link open (an interrupted call): do not spin.
                ::usleep(1000);
            }
        }
    }
    FinalFlush(link, sendRing, finalFlushMs);
}
