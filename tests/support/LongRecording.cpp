/*
 * Generates repeatable one-per-second samples from a seeded generator and packs them after the
 * user, device, start time and count into the bytes of a recording. Samples are four bytes when PI
 * is wanted and two bytes otherwise. WriteLongRecording writes those bytes to a file.
 */
#include "tests/support/LongRecording.h"

#include <cstdio>
#include <cstring>

std::vector<SpO2Sample4> GenerateLongSamples(const LongRecordingOptions& options)
{
    // Zero or negative seconds give no samples.
    const int n = options.seconds > 0 ? options.seconds : 0;
    std::vector<SpO2Sample4> samples(static_cast<size_t>(n));
    uint32_t seed = options.seed;
    auto random = [&seed](uint32_t range) {
        // Linear congruential step: the same seed gives the same samples every run, taken from the
        // bits above 16 modulo range.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    int spo2Drift = 0;
    int pulse = 70;
    for (int i = 0; i < n; ++i) {
        if (random(5) == 0) {
            // The drift steps back toward 0; at +2 it becomes +1, and at 0 it moves by -1, 0 or
            // +1.
            spo2Drift += spo2Drift > 0 ? -1 : spo2Drift < 0 ? 1 : static_cast<int>(random(3)) - 1;
        }
        if (random(3) == 0) {
            // Steps back whenever the pulse leaves 65 to 75, so it wanders only about that band.
            pulse += pulse > 75 ? -1 : pulse < 65 ? 1 : static_cast<int>(random(3)) - 1;
        }
        int spo2 = 95 + spo2Drift;
        if (options.desaturationEvery > 0) {
            const int inDip = i % options.desaturationEvery;
            // The first 30 seconds of each period dip by inDip/3, from 0 to 9; 12 seconds in, SpO2
            // is 4 lower.
            if (inDip < 30) {
                spo2 -= inDip / 3;
            }
        }
        int beat = pulse;
        // A rise of 15 for 20 seconds from the middle of each period: with 600, seconds 300 to
        // 319.
        if (options.pulseRiseEvery > 0 && i % options.pulseRiseEvery >= options.pulseRiseEvery / 2 &&
            i % options.pulseRiseEvery < options.pulseRiseEvery / 2 + 20) {
            beat += 15;
        }
        // Climbs by one each minute and wraps every 200 minutes: minute 250 gives 350.
        int16_t pi = static_cast<int16_t>(300 + (i / 60) % 200);
        // Gaps override all three values for the first missingLength seconds of each missingEvery.
        if (options.missingEvery > 0 && i % options.missingEvery < options.missingLength) {
            spo2 = MissingSpO2;
            beat = MissingPulse;
            pi = MissingPI;
        }
        samples[static_cast<size_t>(i)] = {pi, static_cast<uint8_t>(spo2), static_cast<uint8_t>(beat)};
    }
    return samples;
}

std::vector<SpO2Sample2> TwoByteSamples(const std::vector<SpO2Sample4>& samples)
{
    std::vector<SpO2Sample2> two;
    two.reserve(samples.size());
    for (const SpO2Sample4& s : samples) {
        two.push_back({s.spo2, s.pulse});
    }
    return two;
}

namespace {

template <typename T>
void Append(std::string& bytes, const T& value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

std::string LongRecordingBytes(const LongRecordingOptions& options)
{
    const std::vector<SpO2Sample4> samples = GenerateLongSamples(options);
    SpO2UserInfo user;
    user.SetName(options.userName);
    SpO2DeviceInfo device;
    device.SetStorageMode(options.withPI ? 2 : 1);
    const int32_t count = static_cast<int32_t>(samples.size());
    std::string bytes;
    bytes.reserve(static_cast<size_t>(SamplesOffset) + samples.size() * sizeof(SpO2Sample4));
    Append(bytes, user);
    Append(bytes, device);
    Append(bytes, options.start);
    Append(bytes, count);
    if (options.withPI) {
        bytes.append(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(SpO2Sample4));
    } else {
        const std::vector<SpO2Sample2> two = TwoByteSamples(samples);
        bytes.append(reinterpret_cast<const char*>(two.data()), two.size() * sizeof(SpO2Sample2));
    }
    return bytes;
}

bool WriteLongRecording(const std::filesystem::path& path, const LongRecordingOptions& options)
{
    const std::string bytes = LongRecordingBytes(options);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even after a short write; a failure of either gives false.
    return std::fclose(file) == 0 && written;
}
