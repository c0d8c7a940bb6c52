/*
 * Implements the locked ring over a vector whose size is the capacity, with m_head indexing the
 * oldest byte and m_size counting those held. Writes fill the free space after the tail and reads
 * copy from the head, each in at most two stretches when the data wraps past the end of the
 * storage. SetCapacity lays the kept bytes out again from index 0.
 */
#include "spo2/device/ByteRing.h"

#include <algorithm>
#include <cstring>

namespace {

// memcpy that accepts empty stretches of an empty storage (whose data pointer may be null).
void CopyBytes(uint8_t* to, const uint8_t* from, size_t count)
{
    if (count != 0) {
        std::memcpy(to, from, count);
    }
}

} // namespace

int GrownRingCapacity(int capacity)
{
    // Example: 1024 gives 2049; 65599 is not below 0x10000 and stays 65599.
    return capacity < ReceiveRingGrowthLimit ? 2 * capacity + 1 : capacity;
}

LockedByteRing::LockedByteRing(int capacity) : m_buffer(static_cast<size_t>(std::max(capacity, 0))) {}

LockedByteRing::~LockedByteRing() = default;

int LockedByteRing::Write(const uint8_t* bytes, int count)
{
    if (!bytes || count <= 0) {
        return 0;
    }
    CSLockGuard guard(m_lock);
    const size_t capacity = m_buffer.size();
    // With capacity 0 the free space is 0, so the call returns before the modulo below divides by
    // it.
    const size_t taken = std::min(static_cast<size_t>(count), capacity - m_size);
    if (taken == 0) {
        return 0;
    }
    // At most two stretches: up to the end of the storage, then from its start.
    const size_t tail = (m_head + m_size) % capacity;
    // Example: capacity 8, head 6, size 1 gives tail 7; writing 3 bytes puts 1 at index 7 and 2 at
    // indices 0 and 1.
    const size_t first = std::min(taken, capacity - tail);
    CopyBytes(m_buffer.data() + tail, bytes, first);
    CopyBytes(m_buffer.data(), bytes + first, taken - first);
    m_size += taken;
    return static_cast<int>(taken);
}

int LockedByteRing::Read(uint8_t* buffer, int count, bool remove)
{
    if (count <= 0) {
        return 0;
    }
    CSLockGuard guard(m_lock);
    const size_t capacity = m_buffer.size();
    const size_t n = std::min(static_cast<size_t>(count), m_size);
    if (n == 0) {
        return 0;
    }
    if (buffer) {
        const size_t first = std::min(n, capacity - m_head);
        CopyBytes(buffer, m_buffer.data() + m_head, first);
        CopyBytes(buffer + first, m_buffer.data(), n - first);
    }
    if (remove) {
        m_head = (m_head + n) % capacity;
        m_size -= n;
        // An emptied ring restarts at index 0, so later writes stay in one stretch until they
        // reach the end.
        if (m_size == 0) {
            m_head = 0;
        }
    }
    return static_cast<int>(n);
}

int LockedByteRing::Size()
{
    CSLockGuard guard(m_lock);
    return static_cast<int>(m_size);
}

int LockedByteRing::Capacity()
{
    CSLockGuard guard(m_lock);
    return static_cast<int>(m_buffer.size());
}

void LockedByteRing::SetCapacity(int capacity)
{
    CSLockGuard guard(m_lock);
    const size_t newCapacity = static_cast<size_t>(std::max(capacity, 0));
    const size_t kept = std::min(m_size, newCapacity);
    std::vector<uint8_t> grown(newCapacity);
    const size_t first = std::min(kept, m_buffer.size() - m_head);
    CopyBytes(grown.data(), m_buffer.data() + m_head, first);
    CopyBytes(grown.data() + first, m_buffer.data(), kept - first);
    m_buffer = std::move(grown);
    m_head = 0;
    m_size = kept;
}
