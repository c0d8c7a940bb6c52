// The byte ring with its own lock that carries bytes between a connection's worker thread
// and the user-interface thread.
#pragma once

#include "common/base/Lock.h"

#include <cstdint>
#include <vector>

// The live session's receive ring starts at this capacity.
inline constexpr int SessionReceiveRingCapacity = 1024;
// A full receive ring grows while its capacity is below this.
inline constexpr int ReceiveRingGrowthLimit = 0x10000;

// The next capacity of a full receive ring: 2n + 1 while n is below 64 KiB, else n
// (1024, 2049, 4099, 8199, 16399, 32799, 65599).
int GrownRingCapacity(int capacity);

// Bytes leave in the order they entered. Every operation takes the ring's lock for its whole
// duration, so a Size read and a following Read are separate steps: use the count Read
// returns. The ring never grows by itself.
class LockedByteRing {
public:
    explicit LockedByteRing(int capacity);
    ~LockedByteRing();
    LockedByteRing(const LockedByteRing&) = delete;
    LockedByteRing& operator=(const LockedByteRing&) = delete;

    // Appends as many bytes from the front of the input as there is room for; returns that
    // number (0 for a count of 0 or less).
    int Write(const uint8_t* bytes, int count);

    // n = min(count, Size()). With a buffer, the n oldest bytes are copied into it; with
    // remove, they are discarded. Returns n (0 for a count of 0 or less). A buffer without
    // remove peeks; remove without a buffer drops bytes already peeked.
    int Read(uint8_t* buffer, int count, bool remove);

    int Size();
    int Capacity();
    // Keeps the held bytes in order; when shrinking below the size, only the oldest bytes
    // that fit stay.
    void SetCapacity(int capacity);

private:
    std::vector<uint8_t> m_buffer;   // its size is the capacity
    size_t m_head = 0;               // index of the oldest byte
    size_t m_size = 0;
    CSLock m_lock;
};
