// Small recordings for the report tests: a steady night with slow desaturations that end at
// chosen SpO2 values, stretches without values, and the statistics computed from it.
#pragma once

#include "spo2/recording/ReportStatistics.h"
#include "spo2/recording/Spo2Data.h"

#include <cmath>
#include <memory>
#include <vector>

struct NightBuilder {
    // Seconds at the baseline.
    NightBuilder& Steady(int seconds, int spo2 = 96, int pulse = 62)
    {
        for (int i = 0; i < seconds; ++i) {
            Push(spo2, pulse);
        }
        return *this;
    }
    // A fall of one percent a second from the baseline to the lowest value, then straight
    // back: one SpO2 event that ends at `lowest` (needs lowest <= 85).
    NightBuilder& Dip(int lowest, int baseline = 96)
    {
        for (int v = baseline; v >= lowest; --v) {
            Push(v, 62);
        }
        return Steady(90, baseline);
    }
    // Seconds with the markers of no value.
    NightBuilder& Missing(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            Push(MissingSpO2, MissingPulse);
        }
        return *this;
    }
    void Push(int spo2, int pulse)
    {
        const int n = static_cast<int>(samples.size());
        const int16_t pi = spo2 == MissingSpO2 ? MissingPI : static_cast<int16_t>(400 + 150 * std::sin(n / 300.0));
        samples.push_back({pi, static_cast<uint8_t>(spo2), static_cast<uint8_t>(pulse)});
    }
    std::unique_ptr<SpO2Data> Build() const
    {
        return std::make_unique<SpO2Data>(samples.data(), static_cast<int>(samples.size()));
    }
    std::vector<SpO2Sample4> samples;
};

inline ReportStatistics StatisticsOf(const SpO2Data& data)
{
    ReportStatistics statistics;
    ComputeReportStatistics(statistics, data);
    return statistics;
}
