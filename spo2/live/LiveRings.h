// The live view's per-wave-sample rings: the wave itself and the display records that keep
// the numerics in step with the delayed wave. Both are addressed by running numbers (every
// sample ever pushed has one, counted from 0 since the ring was made or cleared), so a full
// ring keeps taking samples and a reader far behind finds what is still held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// 72 hours of wave at 60 samples a second.
inline constexpr size_t LiveWaveCapacity = 15552000;
// The display records reach back about 18 minutes at 60 a second; the drawing reads them a
// few samples behind the newest.
inline constexpr size_t LiveDisplayRecordCapacity = 65536;

template <typename T>
class RunningRing {
public:
    explicit RunningRing(size_t capacity) : m_capacity(capacity) {}

    // Storage grows with the samples up to the capacity; from then on the oldest goes.
    void Push(const T& value)
    {
        if (m_capacity == 0) {
            return;
        }
        if (m_storage.size() < m_capacity) {
            m_storage.push_back(value);
        } else {
            m_storage[static_cast<size_t>(m_total % m_capacity)] = value;
        }
        ++m_total;
    }
    void Clear()
    {
        m_storage.clear();
        m_total = 0;
    }

    size_t Capacity() const { return m_capacity; }
    // How many samples were ever pushed; the next one gets this running number.
    uint64_t Total() const { return m_total; }
    size_t Held() const { return m_storage.size(); }
    // The running number of the oldest sample held.
    uint64_t First() const { return m_total - m_storage.size(); }
    bool Holds(uint64_t index) const { return index >= First() && index < m_total; }
    // The sample with that running number; it must be held.
    const T& At(uint64_t index) const { return m_storage[static_cast<size_t>(index % m_capacity)]; }

private:
    size_t m_capacity;
    std::vector<T> m_storage;   // sample n lies at n mod capacity
    uint64_t m_total = 0;
};

// What the numerics, the bar, the heart and the alarms read of one wave sample: the decoder's
// status record and, with the older decoder, its values.
struct DisplayRecord {
    uint8_t searching1 = 0;
    uint8_t fingerOut = 0;
    uint8_t searching2 = 0;
    uint8_t beat = 0;
    uint8_t bar = 0;           // pulse-bar level
    uint8_t pulse = 255;       // 255 missing
    uint8_t spo2 = 127;        // 127 missing
    uint16_t pi = 0xFFFF;      // hundredths of a percent, 0xFFFF missing
};
