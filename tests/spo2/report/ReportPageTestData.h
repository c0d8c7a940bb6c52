// Small recordings for the report page tests: one sample a second, values chosen per second.
#pragma once

#include "platform/painting/GdiTypes.h"
#include "spo2/recording/Spo2Data.h"

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// count seconds in 4-byte samples; spo2(i) and pulse(i) give each second's values, pi(i) its
// perfusion index (hundredths; -1 for a missing one).
inline std::unique_ptr<SpO2Data> MakeRecording(int count, const std::function<int(int)>& spo2,
                                               const std::function<int(int)>& pulse,
                                               const std::function<int(int)>& pi)
{
    std::vector<SpO2Sample4> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        samples[static_cast<size_t>(i)] = {static_cast<int16_t>(pi(i)), static_cast<uint8_t>(spo2(i)),
                                           static_cast<uint8_t>(pulse(i))};
    }
    return std::make_unique<SpO2Data>(samples.data(), count);
}

// The same in 2-byte samples: a recording without PI.
inline std::unique_ptr<SpO2Data> MakeRecordingWithoutPI(int count, const std::function<int(int)>& spo2,
                                                        const std::function<int(int)>& pulse)
{
    std::vector<SpO2Sample2> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        samples[static_cast<size_t>(i)] = {static_cast<uint8_t>(spo2(i)), static_cast<uint8_t>(pulse(i))};
    }
    return std::make_unique<SpO2Data>(samples.data(), count);
}

// A steady recording: SpO2 95, pulse 70, PI 3.00 % (or none).
inline std::unique_ptr<SpO2Data> SteadyRecording(int count, bool withPI = true)
{
    const auto spo2 = [](int) { return 95; };
    const auto pulse = [](int) { return 70; };
    if (!withPI) {
        return MakeRecordingWithoutPI(count, spo2, pulse);
    }
    return MakeRecording(count, spo2, pulse, [](int) { return 300; });
}

// Rectangles in test messages as (left,top,right,bottom).
inline void PrintTo(const RECT& r, std::ostream* out)
{
    *out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
