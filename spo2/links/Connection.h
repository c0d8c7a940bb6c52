// The abstract connection every device link is driven through, its status codes, and the
// sending pass that moves queued bytes from a connection's send ring to its transport.
#pragma once

#include "spo2/device/ByteRing.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// What a connection's workers report through Receiver::onStatus, always with LinkStatusText.
namespace LinkStatus {
inline constexpr int Up = 0;
inline constexpr int Lost = -1;
inline constexpr int OpenFailed = -2;
} // namespace LinkStatus
inline const std::wstring LinkStatusText = L"error";

namespace MyConnection {

// Opening is asynchronous: a connection's constructor starts its workers and returns at once;
// the outcome of the open reaches the receiver as a status report. The destructor stops the
// workers and waits for them.
class Connection {
public:
    Connection() = default;
    virtual ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The transport is open.
    virtual bool isConnected() = 0;
    // Bytes waiting in the send ring.
    virtual int queuedBytes() = 0;
    // Reads directly from the transport on the caller's thread; bytes taken here never reach
    // the receiver.
    virtual int read(uint8_t* buffer, int length, bool blocking) = 0;
    // Queues bytes for sending; returns how many the send ring took.
    virtual int write(const uint8_t* data, int length, bool waitSent) = 0;

    bool IsConnected() { return isConnected(); }
    int Sending() { return queuedBytes(); }
    // 0 without calling write for no data or a length of 0 or less.
    int Write(const uint8_t* data, int length, bool waitSent = false);
};

} // namespace MyConnection

// One sending pass: takes up to `maximum` bytes from the front of the send ring (0: all of
// them) and hands them to `send` (const uint8_t*, int) -> int in pieces of at most `piece`
// bytes (0: one piece), removing from the ring exactly what each piece carried. A piece that
// carries less than offered ends the pass; the rest stays at the front of the ring for the
// next one. Only the connection's worker removes from its ring, so what was peeked is still
// at the front when it is removed. Returns the bytes sent.
template <typename Send>
int Flush(LockedByteRing& ring, int maximum, int piece, Send&& send)
{
    int count = ring.Size();
    if (count <= 0) {
        return 0;
    }
    if (maximum > 0 && maximum < count) {
        count = maximum;
    }
    if (piece <= 0 || piece > count) {
        piece = count;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    int sent = 0;
    while (sent < count) {
        const int offered = ring.Read(buffer.data(), std::min(piece, count - sent), false);
        if (offered <= 0) {
            break;
        }
        const int carried = std::clamp(static_cast<int>(send(static_cast<const uint8_t*>(buffer.data()), offered)), 0, offered);
        ring.Read(nullptr, carried, true);
        sent += carried;
        if (carried < offered) {
            break;
        }
    }
    return sent;
}
