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
        Scan();
        out.swap(m_results);
        m_results.clear();
    }

private:
    bool IsOpen() const { return m_candidate.start != 0; }

    void Scan()
    {
        for (int i = 0; i < m_length; ++i) {
            const int v = m_series[i];
            if (v > m_params.highestValid || v < m_params.lowestValid) {
                CloseCandidate();
                continue;
            }
            if (i == 0)
                continue;
            const int p = m_series[i - 1];
            if (v > p) {
                CloseCandidate();
            } else if (v == p) {
                if (IsOpen())
                    m_candidate.end = i;
            } else if (IsOpen()) {
                m_candidate.end = i;
            } else if (m_params.lowestValid < p && p < m_params.highestValid) {
                m_candidate.start = i - 1;
                m_candidate.end = i;
            }
        }
        CloseCandidate();
        if (m_params.mergeRebound != 0)
            MergeCandidates();
    }

    void CloseCandidate()
    {
        FillCandidate(m_candidate);
        // With joining on, validity is decided only after the candidates were joined.
        const bool keep = m_params.mergeRebound == 0 ? IsValidEvent(m_candidate) : m_candidate.duration > 0;
        if (keep)
            m_results.push_back(m_candidate);
        m_candidate = SpO2Event();
    }

    void FillCandidate(SpO2Event& event) const
    {
        event.startValue = m_length > 0 ? m_series[event.start] : 0;
        event.endValue = m_length > 0 ? m_series[event.end] : 0;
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

    void KeepIfValid(SpO2Event event)
    {
        FillCandidate(event);
        if (IsValidEvent(event) && IsInRange(event))
            m_results.push_back(event);
    }

    void MergeCandidates()
    {
        if (m_results.empty())
            return;
        if (m_results.size() == 1) {
            // A lone candidate is judged as it stands: no recomputation, no range test.
            if (!IsValidEvent(m_results.front()))
                m_results.clear();
            return;
        }
        std::vector<SpO2Event> candidates;
        candidates.swap(m_results);
        SpO2Event joined = candidates.front();
        for (std::size_t k = 1; k < candidates.size(); ++k) {
            const SpO2Event& next = candidates[k];
            const bool join = next.startValue - joined.endValue <= m_params.mergeRebound
                && next.endValue < joined.endValue
                && next.startValue < joined.startValue
                && next.start - joined.end <= m_params.minDuration;
            if (join) {
                joined.end = next.end;
                joined.endValue = next.endValue;
            } else {
                KeepIfValid(joined);
                joined = next;
            }
        }
        KeepIfValid(joined);
    }

    SpO2AnalysisParams m_params;
    const Sample* m_series = nullptr;
    int m_length = 0;
    SpO2Event m_candidate;
    std::vector<SpO2Event> m_results;
};
