// The one generator of long recordings for tests and benchmarks: a plausible night (or week,
// or month) of 1 Hz oximeter output of any length, with perfusion index, runs of missing
// samples and desaturation and pulse-rate events, as samples or as a recording file.
//
// The devices average over several seconds, so values drift rather than jump: SpO2 moves by
// 1 about every fifth second around 95, pulse about every third second around 70, PI slowly.
// The defaults are a week with a 30-second desaturation of 10 % every 7 minutes and a missing
// minute (finger out) every 3 hours, the same samples for the same options every time.
#pragma once

#include "common/files/RecordFile.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct LongRecordingOptions {
    int seconds = 7 * 24 * 3600;
    // 4-byte samples with perfusion index; else 2-byte samples (storage mode 1).
    bool withPI = true;
    // A 30-second dip of 10 % SpO2 every so many seconds (0: none).
    int desaturationEvery = 420;
    // A run of missing samples (SpO2 127, pulse 255, PI -1) every so many seconds (0: none).
    int missingEvery = 10800;
    int missingLength = 60;
    // A 20-second rise of the pulse by 15 beats a minute every so many seconds (0: none).
    int pulseRiseEvery = 0;
    SpO2DateTime start{2024, 1, 1, 0, 0, 0};
    std::wstring userName = L"Benchmark";
    uint32_t seed = 12345;
};

// One 4-byte sample a second (for 2-byte recordings the PI is dropped when written).
std::vector<SpO2Sample4> GenerateLongSamples(const LongRecordingOptions& options = {});
std::vector<SpO2Sample2> TwoByteSamples(const std::vector<SpO2Sample4>& samples);

// The recording file's bytes: user block, device block, start time, count and samples.
std::string LongRecordingBytes(const LongRecordingOptions& options = {});
// Writes the file; false when it cannot be written.
bool WriteLongRecording(const std::filesystem::path& path, const LongRecordingOptions& options = {});
