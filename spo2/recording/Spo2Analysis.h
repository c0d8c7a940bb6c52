// The event detector: finds stretches of a once-a-second series that fall by at least a
// given amount within a bounded time, joining candidates across short rebounds.
#pragma once

#include <algorithm>
#include <bit>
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
        m_results.clear();
        m_params = params;
        m_series = series;
        m_length = series != nullptr && length > 0 ? length : 0;
        Scan();
        out.swap(m_results);
        m_results.clear();
    }

private:
    // The stretch being joined and the number of candidates offered to it so far. It lives in
    // the scan's locals while the scan runs.
    struct Joining {
        int start = 0;
        int end = 0;
        int startValue = 0;
        int endValue = 0;
        int candidates = 0;
        SpO2Event Stretch() const { return {start, end, startValue, endValue, end - start, startValue - endValue}; }
    };

    // The valid range as byte bounds, for the vector form of the masks; not usable when the
    // samples are not bytes, the range does not fit the byte range, or no vector unit is there.
    struct ByteBounds {
        bool usable = false;
        uint8_t lowest = 0;
        uint8_t highest = 0;
        uint8_t belowHighest = 0;   // the largest value a fall may open from
    };

    // The state of the scan between samples: no candidate, or one written from start (and
    // open, except one written at sample 0).
    struct ScanState {
        bool written = false;
        bool writtenAtZero = false;
        int start = 0;
    };

    // One pass over the series, then the joining when the merge switch is set. The steps it
    // calls per sample, block and candidate are forced inline so that the scan's state and
    // the stretch being joined stay in registers.
    void Scan()
    {
        const int length = m_length;
        const ByteBounds bounds = MakeByteBounds();
        ScanState state;
        Joining joining;
        for (int base = 0; base < length; base += 64) {
            const int count = std::min(64, length - base);
            if (bounds.usable && count == 64 && base > 0 && !state.writtenAtZero)
                ScanBlock(bounds, base, state, joining);
            else
                ScanSamples(base, count, state, joining);
        }
        // After the last sample the candidate is closed.
        if (state.written)
            CloseCandidate(state.start, state.writtenAtZero ? 1 : length - 1, joining);
        if (m_params.mergeRebound != 0)
            FinishMerge(joining);
    }

    // The rules one sample at a time. Outside the valid range, or a rise, closes the
    // candidate; a level step extends an open one; a fall extends an open one or opens one at
    // the previous sample when that lies strictly inside the valid range. A candidate opened
    // at sample 0 is written but does not count as open: level steps leave it as it is (its
    // end stays 1), the next fall re-opens it one sample later, and closing still evaluates
    // it as written. An open candidate's end is always the sample before the current one.
    [[gnu::always_inline]] void ScanSamples(int base, int count, ScanState& state, Joining& joining)
    {
        const int high = m_params.highestValid;
        const int low = m_params.lowestValid;
        for (int i = base == 0 ? 1 : base; i < base + count; ++i) {
            const int v = m_series[i];
            const int p = m_series[i - 1];
            if (v > high || v < low || v > p) {
                if (state.written)
                    CloseCandidate(state.start, state.writtenAtZero ? 1 : i - 1, joining);
                state = ScanState();
            } else if (v < p && (!state.written || state.writtenAtZero) && low < p && p < high) {
                state.written = true;
                state.start = i - 1;
                state.writtenAtZero = i - 1 == 0;
            }
        }
    }

    // The same rules for 64 byte samples at once (not for the first block, nor while a
    // candidate written at sample 0 waits: those go sample by sample). Between two closing
    // samples the series only stays level
    // or falls, so a candidate always runs to the sample before the closing one that ends
    // it. From the bit masks of the closing and the opening samples, an occluded fill (each
    // opening spreads upward until a closing sample) gives the open state after every sample;
    // candidates begin at the openings made while none is open and end at the closings made
    // while one is, so they are the pairs of those bits taken in order.
    [[gnu::always_inline]] void ScanBlock(const ByteBounds& bounds, int base, ScanState& state, Joining& joining)
    {
        uint64_t closes = 0;
        uint64_t opens = 0;
        BlockMasks(bounds, base, closes, opens);
        const uint64_t openBefore = state.written ? 1 : 0;   // open on entering the block
        uint64_t spread = opens | (openBefore & ~closes);
        uint64_t through = ~closes;
        spread |= through & (spread << 1);
        through &= through << 1;
        spread |= through & (spread << 2);
        through &= through << 2;
        spread |= through & (spread << 4);
        through &= through << 4;
        spread |= through & (spread << 8);
        through &= through << 8;
        spread |= through & (spread << 16);
        through &= through << 16;
        spread |= through & (spread << 32);
        const uint64_t before = (spread << 1) | openBefore;   // open before each sample
        uint64_t starts = opens & ~before;
        uint64_t ends = closes & before;
        if (state.written) {
            if (ends == 0)
                return;
            CloseCandidate(state.start, base + LowestBit(ends) - 1, joining);
            ends &= ends - 1;
        }
        for (; starts != 0; starts &= starts - 1) {
            const int start = base + LowestBit(starts) - 1;
            if (ends == 0) {
                state.written = true;
                state.start = start;
                return;
            }
            CloseCandidate(start, base + LowestBit(ends) - 1, joining);
            ends &= ends - 1;
        }
        state.written = false;
    }

    static int LowestBit(uint64_t bits) { return std::countr_zero(bits); }

    ByteBounds MakeByteBounds() const
    {
        ByteBounds b;
#if defined(__SSE2__)
        const int low = std::max(m_params.lowestValid, 0);
        const int high = std::min(m_params.highestValid, 255);
        if (std::is_same_v<Sample, uint8_t> && m_params.highestValid >= 1 && low <= high) {
            b.usable = true;
            b.lowest = static_cast<uint8_t>(low);
            b.highest = static_cast<uint8_t>(high);
            b.belowHighest = static_cast<uint8_t>(std::min(m_params.highestValid - 1, 255));
        }
#endif
        return b;
    }

    // Bit j stands for sample base + j: "closes" when it is outside the valid range or a rise,
    // "opens" when it is a fall (to a valid value) from below the highest valid value (a fall
    // to a valid value comes from above the lowest). Byte samples only, 16 at a time.
    void BlockMasks([[maybe_unused]] const ByteBounds& bounds, [[maybe_unused]] int base, uint64_t& closes,
                    uint64_t& opens) const
    {
        closes = 0;
        opens = 0;
#if defined(__SSE2__)
        if constexpr (std::is_same_v<Sample, uint8_t>) {
            const uint8_t* s = m_series + base;
            const __m128i lowest = _mm_set1_epi8(static_cast<char>(bounds.lowest));
            const __m128i highest = _mm_set1_epi8(static_cast<char>(bounds.highest));
            const __m128i belowHighest = _mm_set1_epi8(static_cast<char>(bounds.belowHighest));
            const bool fromZero = bounds.lowest == 0;   // as in both of the program's runs
            for (int k = 0; k < 4; ++k) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
                const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k - 1));
                __m128i inside = _mm_cmpeq_epi8(_mm_min_epu8(v, highest), v);
                if (!fromZero)
                    inside = _mm_and_si128(inside, _mm_cmpeq_epi8(_mm_max_epu8(v, lowest), v));
                const __m128i notRise = _mm_cmpeq_epi8(_mm_min_epu8(v, p), v);   // v <= p
                const __m128i notFall = _mm_cmpeq_epi8(_mm_max_epu8(v, p), v);   // v >= p
                const __m128i fromBelowTop = _mm_cmpeq_epi8(_mm_min_epu8(p, belowHighest), p);
                const auto stays = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(inside, notRise)));
                const auto opening = static_cast<uint32_t>(
                    _mm_movemask_epi8(_mm_andnot_si128(notFall, _mm_and_si128(inside, fromBelowTop))));
                closes |= static_cast<uint64_t>(~stays & 0xFFFFu) << (16 * k);
                opens |= static_cast<uint64_t>(opening) << (16 * k);
            }
        }
#endif
    }

    // Evaluates the candidate from start to end (filled from the series): appended when it is
    // an event, or offered for joining when joining is on (its duration is always above 0).
    [[gnu::always_inline]] void CloseCandidate(int start, int end, Joining& joining)
    {
        const int startValue = m_series[start];
        const int endValue = m_series[end];
        if (m_params.mergeRebound == 0) {
            const SpO2Event candidate{start, end, startValue, endValue, end - start, startValue - endValue};
            if (IsValidEvent(candidate))
                m_results.push_back(candidate);
        } else {
            // Validity is decided only after the candidates were joined.
            MergeCandidates(start, end, startValue, endValue, joining);
        }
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
    [[gnu::always_inline]] void MergeCandidates(int start, int end, int startValue, int endValue, Joining& joining)
    {
        if (joining.candidates++ == 0) {
            joining.start = start;
            joining.end = end;
            joining.startValue = startValue;
            joining.endValue = endValue;
            return;
        }
        // Free of branches but one: whether a candidate joins is unpredictable on a noisy
        // series, while a finished stretch that falls far enough to be an event is rare. The
        // stretch's values are the series values at its ends (a candidate is filled from the
        // series when it closes), so its drop is known before the recomputation.
        const bool join = (startValue - joining.endValue <= m_params.mergeRebound)
            & (endValue < joining.endValue)
            & (startValue < joining.startValue)
            & (start - joining.end <= m_params.minDuration);
        const int64_t shortOfEvent = static_cast<int64_t>(joining.startValue) - joining.endValue - m_params.minDrop;
        if ((shortOfEvent | -static_cast<int64_t>(join)) >= 0)   // finished, and falls far enough
            KeepIfValid(joining.Stretch());
        const int keep = -static_cast<int>(join);   // all ones: the stretch goes on
        joining.start = (joining.start & keep) | (start & ~keep);
        joining.startValue = (joining.startValue & keep) | (startValue & ~keep);
        joining.end = end;
        joining.endValue = endValue;
    }

    void FinishMerge(const Joining& joining)
    {
        if (joining.candidates == 0)
            return;
        // A lone candidate is judged as it stands: no recomputation, no range test.
        if (joining.candidates == 1) {
            if (IsValidEvent(joining.Stretch()))
                m_results.push_back(joining.Stretch());
            return;
        }
        KeepIfValid(joining.Stretch());
    }

    SpO2AnalysisParams m_params;
    const Sample* m_series = nullptr;
    int m_length = 0;
    std::vector<SpO2Event> m_results;
};
