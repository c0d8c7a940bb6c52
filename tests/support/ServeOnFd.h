// Serves a scripted peer (a device, a dongle) on a descriptor until stop is set: what arrives
// goes to its Receive, and what its Transmit gives is written back; both get the milliseconds
// since serving began. Header only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <unistd.h>

template <typename Peer>
void ServeOnFd(int fd, const std::atomic<bool>& stop, Peer& peer)
{
    const auto start = std::chrono::steady_clock::now();
    const auto now = [start] {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    };
    uint8_t buffer[1024];
    while (!stop) {
        pollfd descriptor{fd, POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, 2);
        if (ready > 0 && (descriptor.revents & POLLIN)) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                peer.Receive(buffer, static_cast<size_t>(got), now());
            }
        } else if (ready > 0 && (descriptor.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            // The other end is gone for now (a pty whose slave is closed reports a hang-up);
            // keep serving timed output without spinning.
            ::usleep(2000);
        }
        const auto out = peer.Transmit(now());
        size_t written = 0;
        while (written < out.size() && !stop) {
            const ssize_t put = ::write(fd, out.data() + written, out.size() - written);
            if (put <= 0) {
                break;
            }
            written += static_cast<size_t>(put);
        }
    }
}
