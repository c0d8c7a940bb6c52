// A receive buffer of fixed capacity that keeps the newest bytes: once full, each new byte
// pushes the oldest out. Its bytes are always one contiguous run, so parsers read them in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class OverwriteByteBuffer {
public:
    explicit OverwriteByteBuffer(size_t capacity = 0) { SetCapacity(capacity); }

    // Empties the buffer.
    void SetCapacity(size_t capacity)
    {
        m_capacity = capacity;
        m_bytes.clear();
        m_bytes.reserve(2 * capacity);
        m_begin = 0;
    }
    size_t Capacity() const { return m_capacity; }

    void Push(uint8_t byte)
    {
        if (m_capacity == 0) {
            return;
        }
        if (Size() == m_capacity) {
            ++m_begin;
        }
        // Storage of twice the capacity: the front is moved down only when the used run
        // reaches its end, so pushing costs a constant amount on average.
        if (m_bytes.size() == 2 * m_capacity) {
            Compact();
        }
        m_bytes.push_back(byte);
    }

    // Removes up to count bytes from the front.
    void Drop(size_t count)
    {
        m_begin += count < Size() ? count : Size();
        if (m_begin == m_bytes.size()) {
            m_bytes.clear();
            m_begin = 0;
        }
    }
    void Clear() { Drop(Size()); }

    uint8_t* Data() { return m_bytes.data() + m_begin; }
    const uint8_t* Data() const { return m_bytes.data() + m_begin; }
    size_t Size() const { return m_bytes.size() - m_begin; }
    bool Empty() const { return Size() == 0; }

private:
    void Compact()
    {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_begin));
        m_begin = 0;
    }

    size_t m_capacity = 0;
    std::vector<uint8_t> m_bytes;
    size_t m_begin = 0;
};
