/*
 * Computes the figures the reports print from a recording's SpO2 and pulse histograms, its two
 * event maps and its SpO2 series, and reads them back per event kind. ComputeReportStatistics
 * walks the desaturation events once, collecting their time, their SpO2 sum and their end values.
 * It then derives the per-kind counts and hourly rates, the basal SpO2, the cumulative per-level
 * tables, the lowest SpO2, and the pulse average and minimum from the histograms. The result lands
 * in a record, normally the single one returned by GetReportStatistics.
 */
#include "spo2/recording/ReportStatistics.h"

#include "spo2/recording/SampleValues.h"
#include "spo2/recording/Spo2Data.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int ReportStatistics::GetEventCount(int kind) const { return IsKind(kind) ? m_eventCount[kind] : 0; }
int ReportStatistics::GetEventTime(int kind) const { return IsKind(kind) ? m_eventTime[kind] : 0; }
double ReportStatistics::GetAvgEventDuration(int kind) const { return IsKind(kind) ? m_avgDuration[kind] : 0.0; }
double ReportStatistics::GetEventIndex(int kind) const { return IsKind(kind) ? m_eventIndex[kind] : 0.0; }
double ReportStatistics::GetAdjustedIndex(int kind) const { return IsKind(kind) ? m_adjustedIndex[kind] : 0.0; }
double ReportStatistics::GetArtifactPercent(int kind) const
{
    return IsKind(kind) ? m_artifactPercent[kind] : 0.0;
}

ReportStatistics& GetReportStatistics()
{
    // A function-local static, so it is constructed on the first call and then shared by every
    // caller.
    static ReportStatistics statistics;
    return statistics;
}

namespace {

int MarkerSamples(const SpO2Data::Histogram& histogram, uint8_t marker)
{
    const auto it = histogram.find(marker);
    // A marker absent from the histogram means no sample carried it.
    return it == histogram.end() ? 0 : it->second;
}

// The sum of the bytes, sixteen at a time where the processor allows: a week's events hold
// tens of thousands of seconds.
int64_t SumOfBytes(const uint8_t* bytes, size_t count)
{
    // Without SSE2, i stays 0 and the scalar loop below adds every byte. With SSE2, a count of 37
    // takes two vector steps for bytes 0 to 31 and five scalar steps for the rest.
    int64_t sum = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    for (; i + 16 <= count; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // _mm_sad_epu8 against zero adds each 8-byte half of the block into its own 64-bit lane,
        // and the lanes keep accumulating without overflow.
        sums = _mm_add_epi64(sums, _mm_sad_epu8(block, zero));
    }
    // _mm_store_si128 needs a 16-byte aligned destination.
    alignas(16) int64_t halves[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(halves), sums);
    sum = halves[0] + halves[1];
#endif
    for (; i < count; ++i)
        sum += bytes[i];
    return sum;
}

} // namespace

bool ComputeReportStatistics(ReportStatistics& s, const SpO2Data& data)
{
    const unsigned int n = data.GetSampleCount();
    // Besides clearing earlier figures, this keeps the divisions by n below from dividing by zero.
    if (n == 0) {
        s = ReportStatistics();
        return false;
    }
    const auto& spo2Histogram = data.GetSpO2Histogram();
    const auto& pulseHistogram = data.GetPulseHistogram();
    const auto& spo2Events = data.GetSpO2Events();
    const auto& spo2 = data.GetSpO2Series(true);

    // One walk over the desaturations (a week holds thousands): their total time, the sum of
    // SpO2 over their samples (an event counts from its start to its end sample, both
    // included), and how many end at each level.
    int spo2EventTime = 0;
    int64_t eventSum = 0;
    int64_t eventSamples = 0;
    std::array<int, 101> eventsAt{};
    for (const auto& [start, duration] : spo2Events) {
        spo2EventTime += duration;
        if (duration >= 0)
            eventSum += SumOfBytes(spo2.data() + start, static_cast<size_t>(duration) + 1);
        eventSamples += static_cast<int64_t>(duration) + 1;
        const int endValue = spo2[start + duration];
        // Only end values 0..100 go into the per-level tables; markers and out-of-range values are
        // skipped.
        if (endValue >= 0 && endValue <= MaxSpO2)
            ++eventsAt[endValue];
    }

    int pulseEventTime = 0;
    for (const auto& [start, duration] : data.GetPulseEvents())
        pulseEventTime += duration;

    // Counts, times and rates per kind.
    const SpO2Data::EventMap* events[2] = {&spo2Events, &data.GetPulseEvents()};
    const int times[2] = {spo2EventTime, pulseEventTime};
    const int markers[2] = {MarkerSamples(spo2Histogram, MissingSpO2), MarkerSamples(pulseHistogram, MissingPulse)};
    for (int k = 0; k < 2; ++k) {
        s.m_eventCount[k] = static_cast<int>(events[k]->size());
        const int time = times[k];
        s.m_eventTime[k] = time;
        s.m_avgDuration[k] = s.m_eventCount[k] > 0 ? static_cast<double>(time) / s.m_eventCount[k] : 0.0;
        // One sample a second gives events per hour. For example, 12 events over 28800 samples (8
        // h) give 12 × 3600 / 28800 = 1.5.
        s.m_eventIndex[k] = s.m_eventCount[k] * 3600.0 / n;
        s.m_artifactPercent[k] = markers[k] * 100.0 / n;
        s.m_adjustedIndex[k] = -1.0;
        // The adjusted index counts only seconds that carry a value, and it stays -1.0 when every
        // second is the marker.
        const int64_t valued = static_cast<int64_t>(n) - markers[k];
        if (valued > 0)
            s.m_adjustedIndex[k] = s.m_eventCount[k] * 3600.0 / static_cast<double>(valued);
    }

    // Basal SpO2: the average over the valued seconds outside the events.
    int64_t valueSum = 0;
    int64_t sampleSum = 0;
    for (const auto& [value, samples] : spo2Histogram) {
        if (!IsValidSpO2(value))
            continue;
        valueSum += static_cast<int64_t>(value) * samples;
        sampleSum += samples;
    }
    s.m_basalSpO2 = 0;
    // Basal is the mean of the valued samples minus those inside events. It stays 0 when the
    // events cover all of them.
    if (sampleSum - eventSamples > 0)
        s.m_basalSpO2 = static_cast<double>(valueSum - eventSum) / static_cast<double>(sampleSum - eventSamples);

    // Per-level tables over SpO2 0..100; entry L counts what lies below L.
    s.m_timeBelow.assign(ReportStatistics::LevelCount, 0);
    s.m_eventsBelow.assign(ReportStatistics::LevelCount, 0);
    s.m_eventMinAverage.assign(ReportStatistics::LevelCount, 0.0);
    std::array<int64_t, ReportStatistics::LevelCount> endValueSums{};
    // Running sums make entry v + 1 cover values below v + 1, and entry 0 stays 0. For example,
    // histogram {90:5, 95:3} gives timeBelow[91] = 5 and timeBelow[96] = timeBelow[101] = 8. Two
    // events ending at 85 and 88 give eventsBelow[89] = 2 and endValueSums[89] = 173, so
    // eventMinAverage[89] = 86.5.
    for (int v = 0; v <= MaxSpO2; ++v) {
        const auto it = spo2Histogram.find(static_cast<uint8_t>(v));
        const int h = it == spo2Histogram.end() ? 0 : it->second;
        s.m_timeBelow[v + 1] = s.m_timeBelow[v] + h;
        s.m_eventsBelow[v + 1] = s.m_eventsBelow[v] + eventsAt[v];
        endValueSums[v + 1] = endValueSums[v] + static_cast<int64_t>(eventsAt[v]) * v;
    }
    for (int level = 0; level < ReportStatistics::LevelCount; ++level) {
        if (s.m_eventsBelow[level] > 0)
            s.m_eventMinAverage[level] = static_cast<double>(endValueSums[level]) / s.m_eventsBelow[level];
    }

    // Lowest valued SpO2 (the histogram is ordered by value).
    s.m_minSpO2 = 0;
    // Stays 0 when no valued SpO2 appears.
    for (const auto& [value, samples] : spo2Histogram) {
        if (IsValidSpO2(value)) {
            s.m_minSpO2 = value;
            break;
        }
    }

    // Pulse average and minimum over the valued seconds.
    valueSum = 0;
    sampleSum = 0;
    s.m_minPulse = 0;
    for (const auto& [value, samples] : pulseHistogram) {
        if (!IsPulseValid(value))
            continue;
        // The first valued entry in value order is the lowest pulse.
        if (sampleSum == 0)
            s.m_minPulse = value;
        valueSum += static_cast<int64_t>(value) * samples;
        sampleSum += samples;
    }
    // When no pulse value is present, the average is 0 rather than a division by zero.
    s.m_avgPulse = sampleSum != 0 ? static_cast<double>(valueSum) / static_cast<double>(sampleSum) : 0.0;
    return true;
}
