// A plausible ECG strip as ecg.dat holds one, for tests and benchmarks: 250 samples per
// second, 72 beats a minute with P, QRS and T waves and a little baseline wander, 50 units
// to the millivolt around 2048. Header only.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

inline std::vector<int16_t> EcgStrip(int seconds)
{
    std::vector<int16_t> samples;
    const double beat = 60.0 / 72.0;
    for (int i = 0; i < seconds * 250; ++i) {
        const double t = i / 250.0;
        const double phase = std::fmod(t, beat);
        auto wave = [&](double centre, double width, double height) {
            const double d = (phase - centre) / width;
            return height * std::exp(-d * d);
        };
        const double mv = wave(0.16, 0.025, 0.15) - wave(0.245, 0.008, 0.12) + wave(0.26, 0.011, 1.2) -
                          wave(0.278, 0.009, 0.3) + wave(0.48, 0.05, 0.3) + 0.05 * std::sin(t * 1.3);
        samples.push_back(static_cast<int16_t>(2048 + std::lround(mv * 50)));
    }
    return samples;
}
