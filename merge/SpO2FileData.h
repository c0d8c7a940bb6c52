// One segment file read into memory: its three header blocks and its samples, in the
// width its storage mode gives (2-byte samples for mode 1, 4-byte samples for any other).
#pragma once

#include "common/files/RecordFile.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class CSpO2FileData {
public:
    // A zeroed user block holding its size and 1, a zeroed device block and start time, a
    // count of 0 and no samples.
    CSpO2FileData() = default;

    // Each block reader seeks to its offset and reads its block; the result is the block's
    // size, or 0 for a failure. Only the user block is checked here (the low 16 bits of its
    // first word must be 856): a file cut short is caught by the sample reader's length test.
    int ReadUserInfo(FILE* file);
    int ReadDeviceInfo(FILE* file, int64_t offset);
    int ReadStartTime(FILE* file, int64_t offset);
    int ReadSampleCount(FILE* file, int64_t offset);

    // The file must end exactly after count samples of the mode's width from offset; the
    // length is tested, in 64 bits, before anything is allocated, so a damaged count never
    // asks for more memory than the file holds.
    bool ReadSamples(FILE* file, int64_t offset, int32_t count, int32_t storageMode);

    const SpO2UserInfo& GetUserInfo() const { return m_userInfo; }
    const SpO2DeviceInfo& GetDeviceInfo() const { return m_deviceInfo; }
    const SpO2DateTime& GetStartTime() const { return m_startTime; }
    int32_t GetSampleCount() const { return m_sampleCount; }
    int32_t GetStorageMode() const { return m_deviceInfo.GetPIType(); }
    // Only the array of the file's width holds samples.
    const std::vector<SpO2Sample4>& GetSamples4() const { return m_samples4; }
    const std::vector<SpO2Sample2>& GetSamples2() const { return m_samples2; }

private:
    SpO2UserInfo m_userInfo;
    SpO2DeviceInfo m_deviceInfo;
    SpO2DateTime m_startTime;
    std::vector<SpO2Sample4> m_samples4;
    std::vector<SpO2Sample2> m_samples2;
    int32_t m_sampleCount = 0;
};
