#include "spo2/recording/Spo2Data.h"

#include "common/files/Log.h"
#include "spo2/app/Options.h"
#include "spo2/recording/Spo2Analysis.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool LogEnabled()
{
    return GetOptions().IsTrue(L"Log");
}

// A sample outside the file's value ranges makes the whole recording unreadable.
bool IsBadSample(const SpO2Sample2& s)
{
    return (s.spo2 > MaxSpO2 && s.spo2 != MissingSpO2) || s.pulse == 0;
}
bool IsBadSample(const SpO2Sample4& s)
{
    const int unsignedPI = static_cast<uint16_t>(s.pi);
    return (s.spo2 > MaxSpO2 && s.spo2 != MissingSpO2) || s.pulse == 0 || (unsignedPI > MaxPI && IsValidPI(unsignedPI));
}

// Samples are validated and split a piece at a time into buffers that stay in the first-level
// cache, and appended to the series from there: the series are written once, never
// zero-filled first.
constexpr size_t PieceSamples = 2048;

struct Piece {
    alignas(16) uint8_t spo2[PieceSamples];
    alignas(16) uint8_t pulse[PieceSamples];
    alignas(16) int16_t pi[PieceSamples];
};

#if defined(__SSE2__)
// SpO2 and pulse validity of 16 samples at a time, gathered with saturating arithmetic and
// looked at once per piece: SpO2 "above 100 and not 127" leaves both (SpO2 - 100, saturated)
// and (SpO2 ^ 127) non-zero; a pulse of 0 is the smallest.
class ByteValidity {
public:
    void Add(__m128i spo2, __m128i pulse)
    {
        m_badSpO2 = _mm_max_epu8(m_badSpO2, _mm_min_epu8(_mm_subs_epu8(spo2, m_maxSpO2), _mm_xor_si128(spo2, m_missingSpO2)));
        m_lowestPulse = _mm_min_epu8(m_lowestPulse, pulse);
    }
    // Non-zero bytes mark invalid samples.
    __m128i Bad() const { return _mm_or_si128(m_badSpO2, _mm_cmpeq_epi8(m_lowestPulse, _mm_setzero_si128())); }

private:
    const __m128i m_maxSpO2 = _mm_set1_epi8(MaxSpO2);
    const __m128i m_missingSpO2 = _mm_set1_epi8(static_cast<char>(MissingSpO2));
    __m128i m_badSpO2 = _mm_setzero_si128();
    __m128i m_lowestPulse = _mm_set1_epi8(-1);
};

bool AnyNonZero(__m128i v)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF;
}

// Two vectors of words (SpO2 | pulse << 8) into 16 SpO2 bytes and 16 pulse bytes.
void SplitWords(__m128i w0, __m128i w1, __m128i& spo2, __m128i& pulse)
{
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    spo2 = _mm_packus_epi16(_mm_and_si128(w0, lowBytes), _mm_and_si128(w1, lowBytes));
    pulse = _mm_packus_epi16(_mm_srli_epi16(w0, 8), _mm_srli_epi16(w1, 8));
}
#endif

// Splits count (at most PieceSamples) samples into the piece; true when any is invalid.
bool SplitPiece(const SpO2Sample4* samples, size_t count, Piece& piece)
{
    size_t i = 0;
    bool bad = false;
#if defined(__SSE2__)
    // 16 samples at a time. Three rounds of 16-bit unpacks sort the PI words from the upper
    // words (SpO2 | pulse << 8). PI + 1 (wrapping, so the marker becomes 0) above 2201 is
    // invalid.
    const __m128i one = _mm_set1_epi16(1);
    const __m128i piLimit = _mm_set1_epi16(MaxPI + 1);
    ByteValidity validity;
    __m128i badPI = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const auto* in = reinterpret_cast<const __m128i*>(samples + i);
        __m128i words[2][2];   // [0]: PI, [1]: upper words; 8 samples each
        for (int half = 0; half < 2; ++half) {
            const __m128i x0 = _mm_loadu_si128(in + 2 * half);
            const __m128i x1 = _mm_loadu_si128(in + 2 * half + 1);
            const __m128i t0 = _mm_unpacklo_epi16(x0, x1);
            const __m128i t1 = _mm_unpackhi_epi16(x0, x1);
            const __m128i u0 = _mm_unpacklo_epi16(t0, t1);
            const __m128i u1 = _mm_unpackhi_epi16(t0, t1);
            words[0][half] = _mm_unpacklo_epi16(u0, u1);
            words[1][half] = _mm_unpackhi_epi16(u0, u1);
        }
        __m128i spo2;
        __m128i pulse;
        SplitWords(words[1][0], words[1][1], spo2, pulse);
        _mm_store_si128(reinterpret_cast<__m128i*>(piece.spo2 + i), spo2);
        _mm_store_si128(reinterpret_cast<__m128i*>(piece.pulse + i), pulse);
        _mm_store_si128(reinterpret_cast<__m128i*>(piece.pi + i), words[0][0]);
        _mm_store_si128(reinterpret_cast<__m128i*>(piece.pi + i + 8), words[0][1]);
        validity.Add(spo2, pulse);
        badPI = _mm_or_si128(badPI, _mm_subs_epu16(_mm_add_epi16(words[0][0], one), piLimit));
        badPI = _mm_or_si128(badPI, _mm_subs_epu16(_mm_add_epi16(words[0][1], one), piLimit));
    }
    bad = AnyNonZero(_mm_or_si128(validity.Bad(), badPI));
#endif
    for (; i < count; ++i) {
        piece.spo2[i] = samples[i].spo2;
        piece.pulse[i] = samples[i].pulse;
        piece.pi[i] = samples[i].pi;
        bad |= IsBadSample(samples[i]);
    }
    return bad;
}

bool SplitPiece(const SpO2Sample2* samples, size_t count, Piece& piece)
{
    size_t i = 0;
    bool bad = false;
#if defined(__SSE2__)
    // As for 4-byte samples, without the PI.
    ByteValidity validity;
    for (; i + 16 <= count; i += 16) {
        const auto* in = reinterpret_cast<const __m128i*>(samples + i);
        __m128i spo2;
        __m128i pulse;
        SplitWords(_mm_loadu_si128(in), _mm_loadu_si128(in + 1), spo2, pulse);
        _mm_store_si128(reinterpret_cast<__m128i*>(piece.spo2 + i), spo2);
        _mm_store_si128(reinterpret_cast<__m128i*>(piece.pulse + i), pulse);
        validity.Add(spo2, pulse);
    }
    bad = AnyNonZero(validity.Bad());
#endif
    for (; i < count; ++i) {
        piece.spo2[i] = samples[i].spo2;
        piece.pulse[i] = samples[i].pulse;
        bad |= IsBadSample(samples[i]);
    }
    return bad;
}

template <class Sample>
size_t FirstBadSample(const Sample* samples, size_t count)
{
    size_t i = 0;
    while (i < count && !IsBadSample(samples[i]))
        ++i;
    return i;
}

template <class T>
void Append(std::vector<T>& series, const T* values, size_t count)
{
    series.insert(series.end(), values, values + count);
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

// Counts of the values of a series, four tables in turn: equal neighbours would otherwise
// wait on each other's count.
class ValueCounts {
public:
    void Add(const uint8_t* values, size_t count)
    {
        size_t i = 0;
        for (; i + 4 <= count; i += 4) {
            ++m_counts[0][values[i]];
            ++m_counts[1][values[i + 1]];
            ++m_counts[2][values[i + 2]];
            ++m_counts[3][values[i + 3]];
        }
        for (; i < count; ++i)
            ++m_counts[0][values[i]];
    }
    void Add(uint8_t value, int count) { m_counts[0][value] += count; }
    int Total(int value) const { return m_counts[0][value] + m_counts[1][value] + m_counts[2][value] + m_counts[3][value]; }

private:
    std::array<std::array<int, 256>, 4> m_counts{};
};

#if defined(__SSE2__)
// Oximeter output changes slowly (the devices average over several seconds), so a block of
// 64 samples usually holds only a few neighbouring values. Such a block is counted value by
// value with vector compares; a block with a wider spread is counted sample by sample.
void CountBlock(const uint8_t* values, ValueCounts& counts)
{
    constexpr int NarrowSpread = 7;   // largest max - min counted value by value
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 32));
    const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 48));
    __m128i low = _mm_min_epu8(_mm_min_epu8(v0, v1), _mm_min_epu8(v2, v3));
    __m128i high = _mm_max_epu8(_mm_max_epu8(v0, v1), _mm_max_epu8(v2, v3));
    low = _mm_min_epu8(low, _mm_srli_si128(low, 8));
    high = _mm_max_epu8(high, _mm_srli_si128(high, 8));
    low = _mm_min_epu8(low, _mm_srli_si128(low, 4));
    high = _mm_max_epu8(high, _mm_srli_si128(high, 4));
    low = _mm_min_epu8(low, _mm_srli_si128(low, 2));
    high = _mm_max_epu8(high, _mm_srli_si128(high, 2));
    low = _mm_min_epu8(low, _mm_srli_si128(low, 1));
    high = _mm_max_epu8(high, _mm_srli_si128(high, 1));
    low = _mm_unpacklo_epi8(low, low);   // byte 0 into every byte
    low = _mm_unpacklo_epi16(low, low);
    low = _mm_shuffle_epi32(low, 0);
    const int lowest = _mm_cvtsi128_si32(low) & 0xFF;
    const int highest = _mm_cvtsi128_si32(high) & 0xFF;
    if (highest - lowest > NarrowSpread) {
        counts.Add(values, 64);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    __m128i probe = low;   // the lowest value in every byte
    int counted = 0;
    for (int value = lowest; value < highest; ++value) {
        // Each equal byte compares to -1; four blocks give 0 .. 4 per lane, summed by SAD.
        __m128i matches = _mm_sub_epi8(zero, _mm_cmpeq_epi8(v0, probe));
        matches = _mm_sub_epi8(matches, _mm_cmpeq_epi8(v1, probe));
        matches = _mm_sub_epi8(matches, _mm_cmpeq_epi8(v2, probe));
        matches = _mm_sub_epi8(matches, _mm_cmpeq_epi8(v3, probe));
        const __m128i sums = _mm_sad_epu8(matches, zero);
        const int count = _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
        counts.Add(static_cast<uint8_t>(value), count);
        counted += count;
        probe = _mm_add_epi8(probe, one);
    }
    counts.Add(static_cast<uint8_t>(highest), 64 - counted);   // the rest hold the highest value
}
#endif

// Counting into flat tables first keeps the map work to at most 256 entries.
void FillHistogram(const std::vector<uint8_t>& series, SpO2Data::Histogram& histogram)
{
    ValueCounts counts;
    const uint8_t* s = series.data();
    const size_t n = series.size();
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 64 <= n; i += 64)
        CountBlock(s + i, counts);
#endif
    counts.Add(s + i, n - i);
    for (int value = 0; value < 256; ++value) {
        const int total = counts.Total(value);
        if (total != 0)
            histogram.emplace_hint(histogram.end(), static_cast<uint8_t>(value), total);
    }
}

} // namespace

// ---- construction and validation

SpO2Data::SpO2Data(const SpO2Sample4* samples, int count) : SpO2Data(samples != nullptr ? count : 0, true)
{
    // A count of 0 or less is an empty recording, without a log entry.
    if (count <= 0 || samples == nullptr)
        return;
    const int bad = TakeSamples(samples, static_cast<size_t>(count));
    FinishLoad(bad < 0 ? nullptr : samples + bad);
}

SpO2Data::SpO2Data(const SpO2Sample2* samples, int count) : SpO2Data(samples != nullptr ? count : 0, false)
{
    if (count <= 0 || samples == nullptr)
        return;
    const int bad = TakeSamples(samples, static_cast<size_t>(count));
    FinishLoad(bad < 0 ? nullptr : samples + bad);
}

SpO2Data::SpO2Data(int count, bool hasPI) : m_hasPI(hasPI)
{
    if (count <= 0)
        return;
    const size_t n = static_cast<size_t>(count);
    m_spo2.reserve(n);
    m_pulse.reserve(n);
    if (hasPI)
        m_pi.reserve(n);
}

int SpO2Data::TakeSamples(const SpO2Sample4* block, size_t count)
{
    Piece piece;
    for (size_t done = 0; done < count; done += PieceSamples) {
        const size_t n = std::min(PieceSamples, count - done);
        const size_t good = SplitPiece(block + done, n, piece) ? FirstBadSample(block + done, n) : n;
        Append(m_spo2, piece.spo2, good);
        Append(m_pulse, piece.pulse, good);
        Append(m_pi, piece.pi, good);
        if (good < n)
            return static_cast<int>(done + good);
    }
    return -1;
}

int SpO2Data::TakeSamples(const SpO2Sample2* block, size_t count)
{
    Piece piece;
    for (size_t done = 0; done < count; done += PieceSamples) {
        const size_t n = std::min(PieceSamples, count - done);
        const size_t good = SplitPiece(block + done, n, piece) ? FirstBadSample(block + done, n) : n;
        Append(m_spo2, piece.spo2, good);
        Append(m_pulse, piece.pulse, good);
        if (good < n)
            return static_cast<int>(done + good);
    }
    return -1;
}

void SpO2Data::FinishLoad(const SpO2Sample4* invalid)
{
    if (invalid == nullptr) {
        Analyze();
        return;
    }
    if (LogEnabled()) {
        WriteLog(L"文件中含有无效数据! index=" + std::to_wstring(m_spo2.size()) + L", spo2=" + std::to_wstring(invalid->spo2)
                 + L", pulse=" + std::to_wstring(invalid->pulse) + L", pi=" + std::to_wstring(static_cast<uint16_t>(invalid->pi)));
    }
    Release();
}

void SpO2Data::FinishLoad(const SpO2Sample2* invalid)
{
    if (invalid == nullptr) {
        Analyze();
        return;
    }
    if (LogEnabled()) {
        WriteLog(L"文件中含有无效数据! index=" + std::to_wstring(m_spo2.size()) + L", spo2=" + std::to_wstring(invalid->spo2)
                 + L", pulse=" + std::to_wstring(invalid->pulse));
    }
    Release();
}

// An unreadable recording keeps no memory.
void SpO2Data::Release()
{
    std::vector<uint8_t>().swap(m_spo2);
    std::vector<uint8_t>().swap(m_pulse);
    std::vector<int16_t>().swap(m_pi);
}

// ---- the series

void SpO2Data::HoldUnedited() const
{
    if (m_uneditedHeld)
        return;
    m_rawSpO2 = m_spo2;
    m_rawPulse = m_pulse;
    if (m_hasPI)
        m_rawPI = m_pi;
    m_uneditedHeld = true;
}

const std::vector<uint8_t>& SpO2Data::GetSpO2Series(bool edited) const
{
    // Until the first change the working series is the unedited one.
    return edited || !m_uneditedHeld ? m_spo2 : m_rawSpO2;
}

const std::vector<uint8_t>& SpO2Data::GetPulseSeries(bool edited) const
{
    return edited || !m_uneditedHeld ? m_pulse : m_rawPulse;
}

const std::vector<int16_t>& SpO2Data::GetPISeries(bool edited) const
{
    if (!m_hasPI) {
        std::vector<int16_t>& markers = edited ? m_pi : m_rawPI;
        if (markers.size() != m_spo2.size())
            markers.assign(m_spo2.size(), MissingPI);
        return markers;
    }
    return edited || !m_uneditedHeld ? m_pi : m_rawPI;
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

// Without PI both PI series hold markers throughout, whatever is marked or restored, so only
// the PI of a recording with PI is written.
void SpO2Data::WriteMarkers(size_t first, size_t count)
{
    std::fill_n(m_spo2.begin() + first, count, MissingSpO2);
    std::fill_n(m_pulse.begin() + first, count, MissingPulse);
    if (m_hasPI)
        std::fill_n(m_pi.begin() + first, count, MissingPI);
}

void SpO2Data::MarkRange(int start, int length, bool exclude)
{
    if (start < 0 || length < 0)
        return;
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(start) + length, GetSampleCount());
    if (start >= end)
        return;
    HoldUnedited();
    const size_t first = static_cast<size_t>(start);
    const size_t count = static_cast<size_t>(end - start);
    if (exclude) {
        WriteMarkers(first, count);
        return;
    }
    std::copy_n(m_rawSpO2.begin() + first, count, m_spo2.begin() + first);
    std::copy_n(m_rawPulse.begin() + first, count, m_pulse.begin() + first);
    if (m_hasPI)
        std::copy_n(m_rawPI.begin() + first, count, m_pi.begin() + first);
}

void SpO2Data::ApplyExclusions()
{
    HoldUnedited();
    m_spo2 = m_rawSpO2;
    m_pulse = m_rawPulse;
    if (m_hasPI)
        m_pi = m_rawPI;
    const int64_t n = GetSampleCount();
    for (const auto& [start, length] : m_excluded) {
        const int64_t first = std::max<int64_t>(start, 0);
        const int64_t end = std::min<int64_t>(static_cast<int64_t>(start) + length, n);
        if (first < end)
            WriteMarkers(static_cast<size_t>(first), static_cast<size_t>(end - first));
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
