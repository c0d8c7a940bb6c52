// The figures the reports print about the recording under review: per event kind the
// counts, durations and rates, and for SpO2 the basal level and the per-level tables.
#pragma once

#include <vector>

class SpO2Data;

// Index 0 of every two-element figure is the SpO2 (desaturation) events, index 1 the pulse
// events. Times are seconds (one sample a second).
class ReportStatistics {
public:
    static constexpr int LevelCount = 102;   // SpO2 levels 0 .. 101

    // Any other kind reads as 0 rather than outside the two-element figures.
    int GetEventCount(int kind) const;
    int GetEventTime(int kind) const;
    double GetAvgEventDuration(int kind) const;
    double GetEventIndex(int kind) const;
    double GetAdjustedIndex(int kind) const;    // -1.0 when no second carries a value
    double GetArtifactPercent(int kind) const;

    double GetBasalSpO2() const { return m_basalSpO2; }
    // Entry L: valued SpO2 seconds below L.
    const std::vector<int>& TimeBelowMap() const { return m_timeBelow; }
    // Entry L: SpO2 events whose end (lowest) value is below L.
    const std::vector<int>& EventsBelowMap() const { return m_eventsBelow; }
    // Entry L: average end value of the events counted in EventsBelowMap()[L]; 0 where none.
    const std::vector<double>& EventMinAvgMap() const { return m_eventMinAverage; }
    int GetMinSpO2() const { return m_minSpO2; }
    double GetAvgPulse() const { return m_avgPulse; }
    int GetMinPulse() const { return m_minPulse; }

private:
    friend bool ComputeReportStatistics(ReportStatistics& statistics, const SpO2Data& data);
    static bool IsKind(int kind) { return kind == 0 || kind == 1; }

    int m_eventCount[2] = {0, 0};
    int m_eventTime[2] = {0, 0};
    double m_avgDuration[2] = {0, 0};
    double m_eventIndex[2] = {0, 0};
    double m_artifactPercent[2] = {0, 0};
    double m_adjustedIndex[2] = {0, 0};
    double m_basalSpO2 = 0;
    std::vector<int> m_timeBelow;
    std::vector<int> m_eventsBelow;
    int m_minSpO2 = 0;
    std::vector<double> m_eventMinAverage;
    double m_avgPulse = 0;
    int m_minPulse = 0;
};

// The one record of the process, created on first use.
ReportStatistics& GetReportStatistics();

// Fills the record from a recording's working series, histograms and event maps. For a
// recording without samples the record is reset to its empty state (so no figures of an
// earlier recording survive) and the result is false.
bool ComputeReportStatistics(ReportStatistics& statistics, const SpO2Data& data);
