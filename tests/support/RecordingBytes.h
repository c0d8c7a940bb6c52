// Builders of recording-file bytes and sample series for the tests of recordings and segments.
#pragma once

#include "common/files/RecordFile.h"

#include <cstring>
#include <string>
#include <vector>

template <class Record>
std::string RecordBytes(const Record& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

inline std::string Int32Bytes(int32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    return bytes;
}

template <class Sample>
std::string SampleBytes(const std::vector<Sample>& samples)
{
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(Sample));
}

// Header blocks, the count as given, then the sample bytes as given (they need not match).
inline std::string RecordingFileBytes(const SpO2UserInfo& user, const SpO2DeviceInfo& device,
                                      const SpO2DateTime& start, int32_t count, const std::string& samples)
{
    return RecordBytes(user) + RecordBytes(device) + RecordBytes(start) + Int32Bytes(count) + samples;
}

// 2-byte samples with a fixed pulse from a SpO2 series.
inline std::vector<SpO2Sample2> SpO2Series2(const std::vector<uint8_t>& spo2, uint8_t pulse = 70)
{
    std::vector<SpO2Sample2> samples;
    for (const uint8_t v : spo2)
        samples.push_back({v, pulse});
    return samples;
}
