// The reader of a recording file (.SpO2 or .part): the three header blocks, the sample
// count and the samples, from which it builds the recording in memory. It never throws.
//
// Layout (little-endian): user block at 0 (856 bytes), device block at 856 (200), start
// time at 1056 (24), int32 sample count n at 1080, then n samples from 1084, 2 bytes each
// when the device block's storage mode is 1, else 4. A valid file is exactly
// 1084 + n x sample size bytes long.
#pragma once

#include "common/files/RecordFile.h"
#include "spo2/recording/SampleValues.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class SpO2Data;

class CReadFile {
public:
    CReadFile() = default;
    virtual ~CReadFile() = default;
    CReadFile(const CReadFile&) = delete;
    CReadFile& operator=(const CReadFile&) = delete;

    // Each read takes the open file (binary, read-only) and, except the first, the offset of
    // its block; it returns the block's size, which the caller adds up to find the next one.

    // Reads the record-size word at the current position (the start of a freshly opened
    // file), then the whole user block from offset 0. 856, or 0 when the low 16 bits of the
    // word are not 856 or the file is too short (the block is then unchanged).
    int ReadUserInfo(FILE* file) noexcept;
    // These take the bytes as they stand: a short read leaves the rest of the block as it
    // was. They return the block's size, or 0 when the block did not arrive whole (the file
    // ends inside it), so that a load can tell which block the file lacks.
    int ReadDeviceInfo(FILE* file, int64_t offset) noexcept;
    // Also keeps the start time as the process-wide last start time.
    int ReadStartTime(FILE* file, int64_t offset) noexcept;
    int ReadSampleCount(FILE* file, int64_t offset) noexcept;
    // Checks that the count is within the longest recording (kMostRecordingSamples) and the
    // file exactly offset + count x sample size bytes long (storage mode 1: 2-byte samples,
    // else 4-byte), reads the samples and builds the recording, which comes out empty when a
    // sample is invalid. False on a count beyond the bound (nothing read), a length mismatch
    // or a read failure; the recording held before then stays.
    bool ReadSamples(FILE* file, int64_t offset, int32_t count, int32_t storageMode) noexcept;

    const SpO2UserInfo& GetUserInfo() const { return m_userInfo; }
    const SpO2DeviceInfo& GetDeviceInfo() const { return m_deviceInfo; }
    const SpO2DateTime& GetStartTime() const { return m_startTime; }
    int32_t GetSampleCount() const { return m_sampleCount; }
    // Empty before a successful ReadSamples.
    std::shared_ptr<SpO2Data> GetData() const { return m_data; }

private:
    // Reads count samples a block at a time into the recording; false when a read falls short.
    template <class Sample>
    static bool ReadSampleBlocks(FILE* file, size_t count, SpO2Data& data);

    SpO2UserInfo m_userInfo;
    SpO2DeviceInfo m_deviceInfo;
    SpO2DateTime m_startTime;
    std::shared_ptr<SpO2Data> m_data;
    int32_t m_sampleCount = 0;
};

// Why a recording beyond the longest is refused, in the user's language, for the boxes that
// name the file.
std::wstring BeyondLongestRecordingText();

// The start time of the recording file read last (process-wide, zero until the first read).
SpO2DateTime& GetLastStartTime();

// The blocks of a recording file in the order a load reads them.
enum class RecordingBlock { None, UserInfo, DeviceInfo, StartTime, SampleCount, Samples };

// The whole load in the review view's order: user block, device block, start time, count,
// samples with the device block's storage mode. False at the first block that fails, which
// goes to failed (None after a load that got through); the caller still checks the
// recording's sample count (0 = unreadable samples).
bool ReadRecording(CReadFile& reader, FILE* file, RecordingBlock* failed = nullptr) noexcept;
