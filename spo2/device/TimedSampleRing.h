// A fixed-capacity ring of one-second samples that knows the date and time of its oldest
// sample; the live session records into two of them, one per sample layout.
#pragma once

#include "common/files/RecordFile.h"
#include "spo2/recording/SampleValues.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

// 72 hours of one-second samples.
inline constexpr int LiveRecordingCapacity = 259200;
static_assert(LiveRecordingCapacity <= kMostRecordingSamples, "a live recording is saved whole and opens again");

// Used with the recording's sample records, SpO2Sample4 and SpO2Sample2.
template <typename Sample>
class TimedSampleRing {
public:
    explicit TimedSampleRing(int capacity) : m_capacity(static_cast<size_t>(std::max(capacity, 0)))
    {
        m_samples.reserve(m_capacity);
    }

    // A full ring drops its oldest sample, and its start moves one second on.
    void Push(const Sample& sample)
    {
        if (m_capacity == 0) {
            return;
        }
        if (m_samples.size() < m_capacity) {
            // Until the first wrap the storage fills in order from index 0.
            m_samples.push_back(sample);
            return;
        }
        m_start.AddOneSecond();
        m_samples[m_head] = sample;
        m_head = (m_head + 1) % m_capacity;
    }

    void SetStartTime(const SpO2DateTime& start) { m_start = start; }
    SpO2DateTime GetStartTime() const { return m_start; }

    int Size() const { return static_cast<int>(m_samples.size()); }
    int Capacity() const { return static_cast<int>(m_capacity); }

    // The sample at an index, 0 the oldest. The storage is first made one contiguous run, so
    // the pointer addresses Size() samples in order.
    Sample* At(int index)
    {
        if (m_head != 0) {
            std::rotate(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(m_head), m_samples.end());
            m_head = 0;
        }
        return m_samples.data() + index;
    }

    // Drops every sample; the start stays.
    void Clear()
    {
        m_samples.clear();
        m_head = 0;
    }

private:
    size_t m_capacity;
    std::vector<Sample> m_samples;   // in storage order; m_head is the oldest once full
    size_t m_head = 0;
    SpO2DateTime m_start;
};

// The ring's samples oldest first, as one run (the storage is made contiguous first).
template <typename Sample>
std::span<const Sample> SamplesOf(TimedSampleRing<Sample>& ring)
{
    return ring.Size() == 0 ? std::span<const Sample>() : std::span<const Sample>(ring.At(0), static_cast<size_t>(ring.Size()));
}

// The bytes samples are stored as in a recording file.
template <typename Sample>
std::string_view BytesOf(std::span<const Sample> samples)
{
    return {reinterpret_cast<const char*>(samples.data()), samples.size_bytes()};
}
