#include "spo2/recording/Spo2Data.h"

#include "common/Log.h"
#include "spo2/app/Options.h"
#include "spo2/recording/Spo2Analysis.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string>

namespace {

bool LogEnabled()
{
    return GetOptions().IsTrue(L"Log");
}

// A sample outside the file's value ranges makes the whole recording unreadable. Written
// with & and | rather than && and || so the checks over a whole recording run without
// branches.
bool IsBadSample(const SpO2Sample2& s)
{
    return ((s.spo2 > MaxSpO2) & (s.spo2 != MissingSpO2)) | (s.pulse == 0);
}
bool IsBadSample(const SpO2Sample4& s)
{
    const int unsignedPI = static_cast<uint16_t>(s.pi);
    return ((s.spo2 > MaxSpO2) & (s.spo2 != MissingSpO2)) | (s.pulse == 0) | ((unsignedPI > MaxPI) & IsValidPI(unsignedPI));
}

// The index of the first bad sample, -1 when all are good. One branch-free pass for the
// common case of a good recording.
template <class Sample>
int FirstBadSample(const Sample* samples, int count)
{
    bool anyBad = false;
    for (int i = 0; i < count; ++i)
        anyBad |= IsBadSample(samples[i]);
    if (!anyBad)
        return -1;
    for (int i = 0; i < count; ++i) {
        if (IsBadSample(samples[i]))
            return i;
    }
    return -1;
}

// The events of one series as start -> duration.
void DetectEvents(const std::vector<uint8_t>& series, const SpO2AnalysisParams& params, SpO2Data::EventMap& events)
{
    std::vector<SpO2Event> found;
    CSpo2Analysis<uint8_t> analysis;
    analysis.Run(series.data(), static_cast<int>(series.size()), found, params);
    for (const SpO2Event& event : found)
        events.emplace_hint(events.end(), event.start, event.duration);
}

// Counting into flat tables first keeps the map work to at most 256 entries; four tables
// in turn, because a run of equal values would otherwise wait on its own previous count.
void FillHistogram(const std::vector<uint8_t>& series, SpO2Data::Histogram& histogram)
{
    std::array<std::array<int, 256>, 4> counts{};
    const size_t n = series.size();
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++counts[0][series[i]];
        ++counts[1][series[i + 1]];
        ++counts[2][series[i + 2]];
        ++counts[3][series[i + 3]];
    }
    for (; i < n; ++i)
        ++counts[0][series[i]];
    for (int value = 0; value < 256; ++value) {
        const int total = counts[0][value] + counts[1][value] + counts[2][value] + counts[3][value];
        if (total != 0)
            histogram.emplace_hint(histogram.end(), static_cast<uint8_t>(value), total);
    }
}

} // namespace

// ---- construction and validation

SpO2Data::SpO2Data(const SpO2Sample4* samples, int count) : m_hasPI(true)
{
    if (!ValidateSamples(samples, count))
        return;
    const size_t n = static_cast<size_t>(count);
    m_rawSpO2.resize(n);
    m_rawPulse.resize(n);
    m_rawPI.resize(n);
    for (size_t i = 0; i < n; ++i) {
        m_rawSpO2[i] = samples[i].spo2;
        m_rawPulse[i] = samples[i].pulse;
        m_rawPI[i] = samples[i].pi;
    }
    Finish();
}

SpO2Data::SpO2Data(const SpO2Sample2* samples, int count) : m_hasPI(false)
{
    if (!ValidateSamples(samples, count))
        return;
    const size_t n = static_cast<size_t>(count);
    m_rawSpO2.resize(n);
    m_rawPulse.resize(n);
    m_rawPI.assign(n, MissingPI);
    for (size_t i = 0; i < n; ++i) {
        m_rawSpO2[i] = samples[i].spo2;
        m_rawPulse[i] = samples[i].pulse;
    }
    Finish();
}

void SpO2Data::Finish()
{
    m_spo2 = m_rawSpO2;
    m_pulse = m_rawPulse;
    m_pi = m_rawPI;
    m_spo2Drop = 4;
    m_spo2MinDuration = 10;
    m_pulseChange = 6;
    m_pulseMinDuration = 8;
    Analyze();
}

bool SpO2Data::ValidateSamples(const SpO2Sample4* samples, int count)
{
    if (count <= 0 || samples == nullptr)
        return false;
    const int bad = FirstBadSample(samples, count);
    if (bad < 0)
        return true;
    if (LogEnabled()) {
        const SpO2Sample4& s = samples[bad];
        WriteLog(L"文件中含有无效数据! index=" + std::to_wstring(bad) + L", spo2=" + std::to_wstring(s.spo2)
                 + L", pulse=" + std::to_wstring(s.pulse) + L", pi=" + std::to_wstring(static_cast<uint16_t>(s.pi)));
    }
    return false;
}

bool SpO2Data::ValidateSamples(const SpO2Sample2* samples, int count)
{
    if (count <= 0 || samples == nullptr)
        return false;
    const int bad = FirstBadSample(samples, count);
    if (bad < 0)
        return true;
    if (LogEnabled()) {
        const SpO2Sample2& s = samples[bad];
        WriteLog(L"文件中含有无效数据! index=" + std::to_wstring(bad) + L", spo2=" + std::to_wstring(s.spo2)
                 + L", pulse=" + std::to_wstring(s.pulse));
    }
    return false;
}

// ---- analysis

bool SpO2Data::SetSpO2Params(int drop, int minDuration)
{
    m_spo2Drop = drop;
    m_spo2MinDuration = minDuration;
    return true;
}

bool SpO2Data::SetPulseParams(int change, int minDuration)
{
    m_pulseChange = change;
    m_pulseMinDuration = minDuration;
    return true;
}

int SpO2Data::GetSpO2Param(int which) const
{
    return which == 0 ? m_spo2Drop : which == 1 ? m_spo2MinDuration : -1;
}

int SpO2Data::GetPulseParam(int which) const
{
    return which == 0 ? m_pulseChange : which == 1 ? m_pulseMinDuration : -1;
}

void SpO2Data::ClearResults()
{
    m_spo2Histogram.clear();
    m_pulseHistogram.clear();
    m_spo2Events.clear();
    m_pulseEvents.clear();
}

void SpO2Data::Analyze()
{
    ClearResults();
    if (GetSampleCount() == 0)
        return;
    FillHistogram(m_spo2, m_spo2Histogram);
    FillHistogram(m_pulse, m_pulseHistogram);
    // The markers (127, 255) lie above the highest valid value and so end a candidate.
    DetectEvents(m_spo2, {m_spo2Drop, MaxSpO2, 0, 180, m_spo2MinDuration, 2, 1}, m_spo2Events);
    DetectEvents(m_pulse, {m_pulseChange, 254, 0, 180, m_pulseMinDuration, 2, 1}, m_pulseEvents);
}

// ---- excluded ranges

void SpO2Data::MarkRange(int start, int length, bool exclude)
{
    if (start < 0 || length < 0)
        return;
    const int64_t n = GetSampleCount();
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(start) + length, n);
    for (int64_t i = start; i < end; ++i) {
        if (exclude) {
            m_spo2[i] = MissingSpO2;
            m_pulse[i] = MissingPulse;
            m_pi[i] = MissingPI;
        } else {
            m_spo2[i] = m_rawSpO2[i];
            m_pulse[i] = m_rawPulse[i];
            m_pi[i] = m_rawPI[i];
        }
    }
}

void SpO2Data::ApplyExclusions()
{
    m_spo2 = m_rawSpO2;
    m_pulse = m_rawPulse;
    m_pi = m_rawPI;
    const int64_t n = GetSampleCount();
    for (const auto& [start, length] : m_excluded) {
        const int64_t first = std::max<int64_t>(start, 0);
        const int64_t end = std::min<int64_t>(static_cast<int64_t>(start) + length, n);
        for (int64_t i = first; i < end; ++i) {
            m_spo2[i] = MissingSpO2;
            m_pulse[i] = MissingPulse;
            m_pi[i] = MissingPI;
        }
    }
}

void SpO2Data::SetExcludedRanges(const RangeMap& ranges)
{
    if (ranges == m_excluded)
        return;
    m_excluded = ranges;
    ApplyExclusions();
    Analyze();
}

bool SpO2Data::AddExcludedRange(int start, int length)
{
    if (start < 0 || length < 1 || start > INT_MAX - length)
        return false;
    // A range that begins at or after the end would be clipped away entirely: nothing
    // would be stored, so the call must not report success.
    if (static_cast<int64_t>(start) >= static_cast<int64_t>(GetSampleCount()))
        return false;
    if (!m_excluded.empty()) {
        auto it = m_excluded.upper_bound(start);
        if (it != m_excluded.begin())
            --it;
        const int64_t storedEnd = static_cast<int64_t>(it->first) + it->second;
        if (it->first <= start && storedEnd >= static_cast<int64_t>(start) + length)
            return false;
    }
    m_excluded[start] = length;
    const int first = MergeExcludedRanges(m_excluded, static_cast<int>(GetSampleCount()));
    const auto joined = first >= 0 ? m_excluded.find(first) : m_excluded.end();
    if (joined != m_excluded.end())
        MarkRange(joined->first, joined->second, true);
    else
        MarkRange(start, length, true);
    Analyze();
    return true;
}

bool SpO2Data::RemoveExcludedRange(int start)
{
    const auto it = m_excluded.find(start);
    if (it == m_excluded.end())
        return false;
    const int length = it->second;
    m_excluded.erase(it);
    MarkRange(start, length, false);
    Analyze();
    return true;
}

bool SpO2Data::RemoveExcludedRanges(const std::vector<int>& starts)
{
    bool removed = false;
    for (const int start : starts) {
        const auto it = m_excluded.find(start);
        if (it == m_excluded.end())
            continue;
        const int length = it->second;
        m_excluded.erase(it);
        MarkRange(start, length, false);
        removed = true;
    }
    if (removed)
        Analyze();
    return removed;
}

int MergeExcludedRanges(SpO2Data::RangeMap& ranges, int sampleCount)
{
    int first = -1;
    if (!ranges.empty()) {
        auto previous = ranges.begin();
        auto current = std::next(previous);
        while (current != ranges.end()) {
            const int64_t previousEnd = static_cast<int64_t>(previous->first) + previous->second;
            if (previousEnd < current->first) {
                previous = current;
                ++current;
                continue;
            }
            // Overlapping or touching (one ends exactly where the next begins): join.
            const int64_t currentEnd = static_cast<int64_t>(current->first) + current->second;
            if (currentEnd > previousEnd)
                previous->second = static_cast<int>(currentEnd - previous->first);
            current = ranges.erase(current);
            if (first == -1)
                first = previous->first;
        }
    }
    if (sampleCount > 0) {
        for (auto it = ranges.begin(); it != ranges.end(); ++it) {
            if (it->first >= sampleCount) {
                ranges.erase(it, ranges.end());
                break;
            }
            if (static_cast<int64_t>(it->first) + it->second > sampleCount)
                it->second = sampleCount - it->first;
        }
    }
    return first;
}
