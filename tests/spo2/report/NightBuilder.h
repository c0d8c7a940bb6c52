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

// A night of the given hours: SpO2 wandering around 95, a desaturation every few minutes
// down to 72..86, pulse rises with some of them, and a few stretches without values.
inline NightBuilder Night(int hours)
{
    NightBuilder night;
    unsigned seed = 12345;
    const auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(range));
    };
    const int total = hours * 3600;
    while (static_cast<int>(night.samples.size()) < total) {
        const int steady = 120 + next(400);
        for (int i = 0; i < steady; ++i) {
            const int n = static_cast<int>(night.samples.size());
            night.Push(95 + static_cast<int>(std::lround(1.4 * std::sin(n / 700.0))), 60 + (n / 900) % 5);
        }
        const int kind = next(10);
        if (kind < 6) {
            const int lowest = 72 + next(15);
            for (int v = 95; v >= lowest; --v) {
                night.Push(v, kind < 2 ? 62 + (95 - v) : 61);
            }
        } else if (kind == 6) {
            night.Missing(30 + next(200));
        }
    }
    night.samples.resize(static_cast<size_t>(total));
    return night;
}

inline ReportStatistics StatisticsOf(const SpO2Data& data)
{
    ReportStatistics statistics;
    ComputeReportStatistics(statistics, data);
    return statistics;
}
