// The event detector: finds stretches of a once-a-second series that fall by at least a
// given amount within a bounded time, joining candidates across short rebounds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The seven detection parameters, in this order.
struct SpO2AnalysisParams {
    int32_t minDrop = 0;        // smallest start value minus end value
    int32_t highestValid = 0;   // larger samples (such as the missing markers) end a candidate
    int32_t lowestValid = 0;
    int32_t maxDuration = 0;    // seconds
    int32_t minDuration = 0;    // seconds; also the largest gap over which candidates are joined
    int32_t slopeBound = 0;     // drop / duration (integer division) must stay below it
    int32_t mergeRebound = 0;   // 0: no joining; else the largest rebound between joined candidates
};

// One event or the open candidate of a scan. A start of 0 counts as "not open", so sample 0
// never starts an event.
struct SpO2Event {
    int32_t start = 0;        // last sample before the fall began
    int32_t end = 0;          // last sample of the event
    int32_t startValue = 0;
    int32_t endValue = 0;
    int32_t duration = 0;     // end - start, seconds
    int32_t drop = 0;         // startValue - endValue
};

template <class Sample>
class CSpo2Analysis {
public:
    CSpo2Analysis() = default;
    virtual ~CSpo2Analysis() = default;
    CSpo2Analysis(const CSpo2Analysis&) = delete;
    CSpo2Analysis& operator=(const CSpo2Analysis&) = delete;

    // One run over series[0 .. length - 1]; the events replace the contents of out, in
    // increasing start order, never overlapping.
    void Run(const Sample* series, int length, std::vector<SpO2Event>& out, const SpO2AnalysisParams& params)
    {
        m_candidate = SpO2Event();
        m_results.clear();
        m_params = params;
        m_series = series;
        m_length = series != nullptr && length > 0 ? length : 0;
        m_joined = SpO2Event();
        m_candidateCount = 0;
        Scan();
        out.swap(m_results);
        m_results.clear();
    }

private:
    // One pass over the series. Per sample: outside the valid range, or a rise, closes the
    // candidate; a level step extends an open one; a fall extends an open one or opens one at
    // the previous sample when that lies strictly inside the valid range. A candidate opened
    // at sample 0 is written but does not count as open: level steps leave it as it is, the
    // next fall re-opens it one sample later, and closing still evaluates it as written.
    //
    // Between two closing samples the series only stays level or falls, so a candidate opened
    // there always runs to the sample before the next closing one. The pass therefore looks at
    // the series 64 samples at a time through two bit masks, "closes" and "opens" (a fall from
    // strictly inside the valid range), and stops only at the samples where something happens.
    void Scan()
    {
        const int length = m_length;
        const ByteBounds bounds = MakeByteBounds();
        bool open = false;
        bool writtenAtZero = false;
        int start = 0;
        for (int base = 0; base < length; base += 64) {
            uint64_t closes = 0;
            uint64_t opens = 0;
            BlockMasks(bounds, base, std::min(64, length - base), closes, opens);
            uint64_t pending = ~uint64_t{0};   // the bits of the block not yet passed
            for (;;) {
                if (!open) {
                    const uint64_t o = opens & pending;
                    if (o == 0)
                        break;
                    const int at = LowestBit(o);
                    start = base + at - 1;
                    pending = BitsAbove(at);
                    open = true;
                    writtenAtZero = start == 0;
                }
                uint64_t c = closes & pending;
                if (writtenAtZero) [[unlikely]] {
                    // A fall before the next closing sample re-opens it a sample later.
                    const uint64_t o = opens & pending;
                    if (o != 0 && (c == 0 || LowestBit(o) < LowestBit(c))) {
                        const int at = LowestBit(o);
                        start = base + at - 1;
                        pending = BitsAbove(at);
                        writtenAtZero = false;
                        c = closes & pending;
                    }
                }
                if (c == 0)
                    break;
                const int at = LowestBit(c);
                CloseCandidate(start, writtenAtZero ? 1 : base + at - 1);
                pending = BitsAbove(at);
                open = false;
                writtenAtZero = false;
            }
        }
        if (open)
            CloseCandidate(start, writtenAtZero ? 1 : length - 1);
        if (m_params.mergeRebound != 0)
            FinishMerge();
    }

    static int LowestBit(uint64_t bits) { return __builtin_ctzll(bits); }
    static uint64_t BitsAbove(int bit) { return ~((uint64_t{2} << bit) - 1); }   // 0 above bit 63

    // The valid range as byte bounds, for the vector form of the masks; not usable when the
    // samples are not bytes or the range does not fit the byte range.
    struct ByteBounds {
        bool usable = false;
        uint8_t lowest = 0;
        uint8_t highest = 0;
        uint8_t belowHighest = 0;   // the largest value a fall may open from
    };
    ByteBounds MakeByteBounds() const
    {
        ByteBounds b;
        const int low = std::max(m_params.lowestValid, 0);
        const int high = std::min(m_params.highestValid, 255);
        if (std::is_same_v<Sample, uint8_t> && m_params.highestValid >= 1 && low <= high) {
            b.usable = true;
            b.lowest = static_cast<uint8_t>(low);
            b.highest = static_cast<uint8_t>(high);
            b.belowHighest = static_cast<uint8_t>(std::min(m_params.highestValid - 1, 255));
        }
        return b;
    }

    // Bit j of the masks stands for sample base + j (count samples, at most 64). Sample 0 has
    // no predecessor and is in neither mask: the candidate starts reset, so it changes nothing.
    void BlockMasks(const ByteBounds& bounds, int base, int count, uint64_t& closes, uint64_t& opens) const
    {
#if defined(__SSE2__)
        if constexpr (std::is_same_v<Sample, uint8_t>) {
            if (bounds.usable && base > 0 && count == 64) {
                VectorBlockMasks(bounds, m_series + base, closes, opens);
                return;
            }
        }
#endif
        (void)bounds;
        const int high = m_params.highestValid;
        const int low = m_params.lowestValid;
        uint64_t c = 0;
        uint64_t o = 0;
        for (int j = base == 0 ? 1 : 0; j < count; ++j) {
            const int v = m_series[base + j];
            const int p = m_series[base + j - 1];
            const bool outside = v > high || v < low;
            c |= static_cast<uint64_t>(outside || v > p) << j;
            o |= static_cast<uint64_t>(!outside && v < p && low < p && p < high) << j;
        }
        closes = c;
        opens = o;
    }

#if defined(__SSE2__)
    // The same masks for 64 byte samples (the one before them included), 16 at a time. An
    // opening fall needs only "previous below the highest": a fall to a value inside the range
    // comes from above the lowest.
    static void VectorBlockMasks(const ByteBounds& bounds, const uint8_t* s, uint64_t& closes, uint64_t& opens)
    {
        const __m128i lowest = _mm_set1_epi8(static_cast<char>(bounds.lowest));
        const __m128i highest = _mm_set1_epi8(static_cast<char>(bounds.highest));
        const __m128i belowHighest = _mm_set1_epi8(static_cast<char>(bounds.belowHighest));
        uint64_t c = 0;
        uint64_t o = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k - 1));
            const __m128i inside = _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, highest), v),
                                                 _mm_cmpeq_epi8(_mm_max_epu8(v, lowest), v));
            const __m128i notRise = _mm_cmpeq_epi8(_mm_min_epu8(v, p), v);   // v <= p
            const __m128i notFall = _mm_cmpeq_epi8(_mm_max_epu8(v, p), v);   // v >= p
            const __m128i fromBelowTop = _mm_cmpeq_epi8(_mm_min_epu8(p, belowHighest), p);
            const auto stays = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(inside, notRise)));
            const auto opening = static_cast<uint32_t>(
                _mm_movemask_epi8(_mm_andnot_si128(notFall, _mm_and_si128(inside, fromBelowTop))));
            c |= static_cast<uint64_t>(~stays & 0xFFFFu) << (16 * k);
            o |= static_cast<uint64_t>(opening) << (16 * k);
        }
        closes = c;
        opens = o;
    }
#endif

    // Evaluates the candidate from start to end (filled from the series): appended when it is
    // an event, or offered for joining when joining is on (its duration is always above 0).
    void CloseCandidate(int start, int end)
    {
        m_candidate.start = start;
        m_candidate.end = end;
        FillCandidate(m_candidate);
        if (m_params.mergeRebound == 0) {
            if (IsValidEvent(m_candidate))
                m_results.push_back(m_candidate);
        } else {
            // Validity is decided only after the candidates were joined.
            MergeCandidates(m_candidate);
        }
        m_candidate = SpO2Event();
    }

    void FillCandidate(SpO2Event& event) const
    {
        event.startValue = m_series[event.start];
        event.endValue = m_series[event.end];
        event.drop = event.startValue - event.endValue;
        event.duration = event.end - event.start;
    }

    bool IsValidEvent(const SpO2Event& event) const
    {
        return event.start != 0 && event.end != 0 && event.duration != 0
            && event.drop >= m_params.minDrop
            && event.duration >= m_params.minDuration
            && event.duration <= m_params.maxDuration
            && event.drop / event.duration < m_params.slopeBound;
    }

    bool IsInRange(const SpO2Event& event) const
    {
        for (int i = event.start; i <= event.end; ++i) {
            const int v = m_series[i];
            if (v < m_params.lowestValid || v > m_params.highestValid)
                return false;
        }
        return true;
    }

    // A joined stretch is recomputed from the series and kept when valid and free of
    // out-of-range samples (a marker in a joined gap drops the whole stretch). Rarely called
    // (only for stretches that fall far enough), so kept out of the scan's loop.
    [[gnu::noinline]] void KeepIfValid(SpO2Event event)
    {
        FillCandidate(event);
        if (IsValidEvent(event) && IsInRange(event))
            m_results.push_back(event);
    }

    // The joining pass, run on the candidates in order as the scan closes them: a candidate
    // joins the stretch before it when it starts at most the rebound above the stretch's end
    // value, ends lower, starts lower than the stretch started, and begins at most the
    // minimum duration after the stretch ends. Otherwise the stretch is finished and the
    // candidate starts a new one.
    void MergeCandidates(const SpO2Event& next)
    {
        if (m_candidateCount++ == 0) {
            m_joined = next;
            return;
        }
        // Written with & and conditional moves: whether a candidate joins is unpredictable
        // on a noisy series, while a finished stretch that is an event is rare. The stretch's
        // start and end values are the series values at its ends (a candidate is filled from
        // the series when it closes), so its drop is known before the recomputation.
        const bool join = (next.startValue - m_joined.endValue <= m_params.mergeRebound)
            & (next.endValue < m_joined.endValue)
            & (next.startValue < m_joined.startValue)
            & (next.start - m_joined.end <= m_params.minDuration);
        if (!join & (m_joined.startValue - m_joined.endValue >= m_params.minDrop))
            KeepIfValid(m_joined);
        m_joined.start = join ? m_joined.start : next.start;
        m_joined.startValue = join ? m_joined.startValue : next.startValue;
        m_joined.end = next.end;
        m_joined.endValue = next.endValue;
    }

    void FinishMerge()
    {
        if (m_candidateCount == 0)
            return;
        // A lone candidate is judged as it stands: no recomputation, no range test.
        if (m_candidateCount == 1) {
            if (IsValidEvent(m_joined))
                m_results.push_back(m_joined);
            return;
        }
        KeepIfValid(m_joined);
    }

    SpO2AnalysisParams m_params;
    const Sample* m_series = nullptr;
    int m_length = 0;
    SpO2Event m_candidate;
    std::vector<SpO2Event> m_results;
    // The stretch being joined and the number of candidates offered to it.
    SpO2Event m_joined;
    int m_candidateCount = 0;
};
