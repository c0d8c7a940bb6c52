#include "merge/SpO2FileData.h"

#include "common/files/RecordFile.h"

#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

// A seek to where the stream stands already keeps its buffer, and the blocks are read in
// file order, so a segment is read in one or two system calls.
bool SeekTo(FILE* file, int64_t offset)
{
    return ::ftello(file) == static_cast<off_t>(offset) || ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// Reads what is there; a short read leaves the rest of the block as it was.
void ReadBlock(FILE* file, int64_t offset, void* block, size_t size)
{
    if (SeekTo(file, offset))
        (void)std::fread(block, 1, size, file);
}

int64_t FileLength(FILE* file)
{
    struct stat status {};
    if (::fstat(::fileno(file), &status) != 0)
        return -1;
    return static_cast<int64_t>(status.st_size);
}

template <class Sample>
bool ReadSampleArray(FILE* file, int64_t offset, int32_t count, std::vector<Sample>& samples)
{
    // A count beyond the longest recording is no segment, whatever length a sparse file claims.
    if (count < 0 || IsBeyondLongestRecording(count))
        return false;
    const int64_t expected = offset + static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(Sample));
    if (FileLength(file) != expected || !SeekTo(file, offset))
        return false;
    samples.resize(static_cast<size_t>(count));
    return std::fread(samples.data(), sizeof(Sample), samples.size(), file) == samples.size();
}

} // namespace

int CSpO2FileData::ReadUserInfo(FILE* file)
{
    SpO2UserInfo block;
    const size_t got = SeekTo(file, UserInfoOffset) ? std::fread(&block, 1, sizeof block, file) : 0;
    uint32_t sizeMark = 0;
    std::memcpy(&sizeMark, &block, sizeof sizeMark);
    if (got < sizeof sizeMark || (sizeMark & 0xFFFF) != static_cast<uint32_t>(SpO2UserInfo::RecordSize))
        return 0;
    // A short block leaves the rest as it was, as a read into the record would.
    std::memcpy(static_cast<void*>(&m_userInfo), &block, got);
    return static_cast<int>(sizeof m_userInfo);
}

int CSpO2FileData::ReadDeviceInfo(FILE* file, int64_t offset)
{
    ReadBlock(file, offset, &m_deviceInfo, sizeof m_deviceInfo);
    return static_cast<int>(sizeof m_deviceInfo);
}

int CSpO2FileData::ReadStartTime(FILE* file, int64_t offset)
{
    ReadBlock(file, offset, &m_startTime, sizeof m_startTime);
    return static_cast<int>(sizeof m_startTime);
}

int CSpO2FileData::ReadSampleCount(FILE* file, int64_t offset)
{
    ReadBlock(file, offset, &m_sampleCount, sizeof m_sampleCount);
    return static_cast<int>(sizeof m_sampleCount);
}

bool CSpO2FileData::ReadSamples(FILE* file, int64_t offset, int32_t count, int32_t storageMode)
{
    if (storageMode == TwoByteStorageMode)
        return ReadSampleArray(file, offset, count, m_samples2);
    return ReadSampleArray(file, offset, count, m_samples4);
}
