// One oximetry recording in memory: the samples as read and as analysed, the user's
// excluded ranges, the value histograms, the detected SpO2 and pulse events, the analysis
// parameters and the interpretation text.
#pragma once

#include "spo2/recording/SampleValues.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class SpO2Data {
public:
    using RangeMap = std::map<int, int>;          // first excluded second -> seconds
    using EventMap = std::map<int, int>;          // first sample -> end minus start
    using Histogram = std::map<uint8_t, int>;     // value -> samples (markers included)

    // Both forms validate first; invalid samples leave the recording empty (sample count 0),
    // which callers treat as unreadable. Valid samples are copied and analysed.
    SpO2Data(const SpO2Sample4* samples, int count);
    SpO2Data(const SpO2Sample2* samples, int count);
    virtual ~SpO2Data() = default;
    SpO2Data(const SpO2Data&) = delete;
    SpO2Data& operator=(const SpO2Data&) = delete;

    unsigned int GetSampleCount() const { return static_cast<unsigned int>(m_spo2.size()); }
    // edited true: the working series (excluded seconds hold the markers); false: as read.
    // The unedited series is the working one until the first change, so a reference to it
    // holds only until a change: ask again after one.
    const std::vector<uint8_t>& GetSpO2Series(bool edited) const;
    const std::vector<uint8_t>& GetPulseSeries(bool edited) const;
    const std::vector<int16_t>& GetPISeries(bool edited) const;
    bool HasPI() const { return m_hasPI; }

    const RangeMap& GetExcludedRanges() const { return m_excluded; }
    // Replaces every range with a map taken earlier from GetExcludedRanges (no merging or
    // clipping); an equal map changes nothing and does not re-analyse.
    void SetExcludedRanges(const RangeMap& ranges);
    // Adds one range, merged with the ranges it overlaps or touches and clipped to the
    // recording, and re-analyses. False, with nothing changed, for a negative start, a
    // length below 1, an overflowing end, a range that begins at or after the last sample,
    // or a range already covered by a stored one.
    bool AddExcludedRange(int start, int length);
    // Removes the range that begins exactly at start and restores its samples.
    bool RemoveExcludedRange(int start);
    // Removes every listed range that exists; true when any was removed.
    bool RemoveExcludedRanges(const std::vector<int>& starts);

    const EventMap& GetSpO2Events() const { return m_spo2Events; }
    const EventMap& GetPulseEvents() const { return m_pulseEvents; }
    const Histogram& GetSpO2Histogram() const { return m_spo2Histogram; }
    const Histogram& GetPulseHistogram() const { return m_pulseHistogram; }

    // Only store the values; they take effect at the next Analyze.
    bool SetSpO2Params(int drop, int minDuration);
    bool SetPulseParams(int change, int minDuration);
    // 0: drop (change), 1: minimum duration, anything else: -1.
    int GetSpO2Param(int which) const;
    int GetPulseParam(int which) const;

    // Recomputes the histograms and both event maps from the working series.
    void Analyze();

    const std::wstring& GetDiagnosisText() const { return m_diagnosisText; }
    void SetDiagnosisText(const std::wstring& text) { m_diagnosisText = text; }

private:
    // The reader's way in: it reads the file a block at a time and hands each block over as
    // it comes, so the sample block is never held whole next to the series.
    friend class CReadFile;
    // Empty series with room for count samples.
    SpO2Data(int count, bool hasPI);
    // Validates a block and appends its samples to the working series, up to its first
    // invalid sample. Returns the index in the block of that sample, -1 when all are valid.
    int TakeSamples(const SpO2Sample4* block, size_t count);
    int TakeSamples(const SpO2Sample2* block, size_t count);
    // After the last block. With no invalid sample: the analysis. Given the first invalid
    // sample (it follows the samples taken, so their number is its index): the log entry, and
    // the recording is left empty.
    void FinishLoad(const SpO2Sample4* invalid);
    void FinishLoad(const SpO2Sample2* invalid);
    void Release();

    // Until the working series are first changed they are the unedited ones, so the copies
    // are made only then: a review that only looks keeps one copy of a week. A recording without
    // PI has markers throughout both PI series (exclusions write markers too); they are laid
    // out only when asked for. Hence the mutable members: the object is used on one thread.
    void HoldUnedited() const;
    void ClearResults();
    void ApplyExclusions();
    void MarkRange(int start, int length, bool exclude);
    void WriteMarkers(size_t first, size_t count);

    std::vector<uint8_t> m_spo2;
    std::vector<uint8_t> m_pulse;
    mutable std::vector<int16_t> m_pi;
    mutable std::vector<uint8_t> m_rawSpO2;
    mutable std::vector<uint8_t> m_rawPulse;
    mutable std::vector<int16_t> m_rawPI;
    mutable bool m_uneditedHeld = false;
    RangeMap m_excluded;
    Histogram m_spo2Histogram;
    Histogram m_pulseHistogram;
    EventMap m_spo2Events;
    EventMap m_pulseEvents;
    bool m_hasPI;
    std::wstring m_diagnosisText;
    int m_spo2Drop = 4;
    int m_spo2MinDuration = 10;
    int m_pulseChange = 6;
    int m_pulseMinDuration = 8;
};

// Joins the ranges that overlap or touch, then, when the sample count is above 0, drops
// the ranges that begin at or after it and shortens those that end after it. Returns the
// start of the first range that absorbed another, -1 when nothing was joined.
int MergeExcludedRanges(SpO2Data::RangeMap& ranges, int sampleCount);
