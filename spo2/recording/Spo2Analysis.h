// The event detector: finds stretches of a once-a-second series that fall by at least a
// given amount within a bounded time, joining candidates across short rebounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
    // One pass over the series. A rise closes the candidate; a level step extends an open
    // one; a fall extends an open one or opens one at the previous sample when that lies
    // strictly inside the valid range. A candidate written at sample 0 does not count as
    // open but is still evaluated when closed.
    void Scan()
    {
        const int high = m_params.highestValid;
        const int low = m_params.lowestValid;
        const Sample* series = m_series;
        const int length = m_length;
        // The candidate's indices live in locals during the pass and reach the member only
        // to be closed. Sample 0 has no predecessor and the candidate starts reset, so the
        // first sample changes nothing.
        int start = 0;
        int end = 0;
        for (int i = 1; i < length; ++i) {
            const int v = series[i];
            const int p = series[i - 1];
            // Outside the valid range, or a rise: close.
            if (v > high || v < low || v > p) {
                if (start != 0 || end != 0) {   // never written: would evaluate to nothing
                    m_candidate.start = start;
                    m_candidate.end = end;
                    CloseCandidate();
                    start = 0;
                    end = 0;
                }
                continue;
            }
            // Level or fall, without branches: on a noisy series the direction is
            // unpredictable from one second to the next.
            const bool open = start != 0;
            const bool opens = !open & (v < p) & (low < p) & (p < high);
            end = (open | opens) ? i : end;
            start = opens ? i - 1 : start;
        }
        if (start != 0 || end != 0) {
            m_candidate.start = start;
            m_candidate.end = end;
            CloseCandidate();
        }
        if (m_params.mergeRebound != 0)
            FinishMerge();
    }

    void CloseCandidate()
    {
        FillCandidate(m_candidate);
        if (m_params.mergeRebound == 0) {
            if (IsValidEvent(m_candidate))
                m_results.push_back(m_candidate);
        } else if (m_candidate.duration > 0) {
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
    // out-of-range samples (a marker in a joined gap drops the whole stretch).
    void KeepIfValid(SpO2Event event)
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
        ++m_candidateCount;
        if (m_candidateCount == 1) {
            m_joined = next;
            return;
        }
        const bool join = next.startValue - m_joined.endValue <= m_params.mergeRebound
            && next.endValue < m_joined.endValue
            && next.startValue < m_joined.startValue
            && next.start - m_joined.end <= m_params.minDuration;
        if (join) {
            m_joined.end = next.end;
            m_joined.endValue = next.endValue;
        } else {
            KeepIfValid(m_joined);
            m_joined = next;
        }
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
