#include "spo2/recording/ReadFile.h"

#include "platform/cpu/VectorState.h"
#include "common/files/Log.h"
#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/recording/Spo2Data.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <sys/types.h>

namespace {

// The samples are read this many bytes at a time (few enough reads for a week-long file,
// small enough to stay in the cache while they are split into the series).
constexpr size_t SampleBlockBytes = 64 * 1024;

bool SeekTo(FILE* file, int64_t offset)
{
    return offset >= 0 && fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// The file's length in bytes, -1 when it cannot be told. Leaves the position at the end.
int64_t FileLength(FILE* file)
{
    if (fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const off_t length = ftello(file);
    return length < 0 ? -1 : static_cast<int64_t>(length);
}

// Reads into the front of a record; whatever did not arrive keeps its earlier bytes.
// Whether the whole record arrived.
template <class Record>
bool ReadInto(FILE* file, Record& record)
{
    return std::fread(static_cast<void*>(&record), 1, sizeof record, file) == sizeof record;
}

} // namespace

std::wstring BeyondLongestRecordingText()
{
    return FormatLngText(GetLngText(STR_RecordingTooLong), {kMostRecordingDays});
}

SpO2DateTime& GetLastStartTime()
{
    static SpO2DateTime lastStartTime;
    return lastStartTime;
}

int CReadFile::ReadUserInfo(FILE* file) noexcept
{
    if (file == nullptr)
        return 0;
    uint8_t word[4] = {0, 0, 0, 0};
    std::fread(word, 1, sizeof word, file);
    // Only the low half is tested: the high half varies between writers.
    const int lowHalf = word[0] | (word[1] << 8);
    if (lowHalf != SpO2UserInfo::RecordSize)
        return 0;
    if (!SeekTo(file, UserInfoOffset))
        return 0;
    unsigned char scratch[sizeof(SpO2UserInfo)];
    if (std::fread(scratch, 1, sizeof scratch, file) != sizeof scratch)
        return 0;
    std::memcpy(static_cast<void*>(&m_userInfo), scratch, sizeof scratch);
    m_userInfo.TerminateTexts();
    return static_cast<int>(sizeof(SpO2UserInfo));
}

int CReadFile::ReadDeviceInfo(FILE* file, int64_t offset) noexcept
{
    const bool whole = file != nullptr && SeekTo(file, offset) && ReadInto(file, m_deviceInfo);
    m_deviceInfo.TerminateTexts();
    return whole ? static_cast<int>(sizeof(SpO2DeviceInfo)) : 0;
}

int CReadFile::ReadStartTime(FILE* file, int64_t offset) noexcept
{
    const bool whole = file != nullptr && SeekTo(file, offset) && ReadInto(file, m_startTime);
    GetLastStartTime().Assign(m_startTime);
    return whole ? static_cast<int>(sizeof(SpO2DateTime)) : 0;
}

int CReadFile::ReadSampleCount(FILE* file, int64_t offset) noexcept
{
    const bool whole = file != nullptr && SeekTo(file, offset) && ReadInto(file, m_sampleCount);
    return whole ? static_cast<int>(sizeof m_sampleCount) : 0;
}

bool CReadFile::ReadSamples(FILE* file, int64_t offset, int32_t count, int32_t storageMode) noexcept
{
    if (file == nullptr)
        return false;
    try {
        const bool twoByte = storageMode == 1;
        const int64_t sampleSize = twoByte ? 2 : 4;
        // A count no recording reaches is refused before any sample is read: a sparse file of
        // that length would otherwise be read to its end, as zeros.
        if (IsBeyondLongestRecording(count)) {
            if (GetOptions().IsTrue(L"Log"))
                WriteLog(L"The sample count " + std::to_wstring(count) + L" is beyond the longest recording ("
                         + std::to_wstring(kMostRecordingSamples) + L" samples); the file is not read.");
            return false;
        }
        // The length is checked before anything is sized from the count: a damaged count
        // must not decide how much memory is taken. 64-bit arithmetic, so no count wraps.
        const int64_t length = FileLength(file);
        if (length < 0 || count < 0 || offset < 0 || offset + static_cast<int64_t>(count) * sampleSize != length) {
            if (GetOptions().IsTrue(L"Log"))
                WriteLog(twoByte ? L"数据长度与实际长度不相符！（无PI）" : L"数据长度与实际长度不相符！（有PI）");
            return false;
        }
        if (!SeekTo(file, offset))
            return false;
        const std::shared_ptr<SpO2Data> data(new SpO2Data(count, !twoByte));
        const size_t n = static_cast<size_t>(count);
        if (!(twoByte ? ReadSampleBlocks<SpO2Sample2>(file, n, *data) : ReadSampleBlocks<SpO2Sample4>(file, n, *data)))
            return false;
        m_data = std::move(data);
        return true;
    } catch (const std::exception&) {
        // Out of memory for a very long recording: the file counts as unreadable.
        return false;
    }
}

template <class Sample>
bool CReadFile::ReadSampleBlocks(FILE* file, size_t count, SpO2Data& data)
{
    const size_t blockSamples = std::min(SampleBlockBytes / sizeof(Sample), count);
    const std::unique_ptr<Sample[]> block(new Sample[blockSamples]);
    // After an invalid sample the rest is still read: a read that falls short fails the whole
    // load, whatever the samples held.
    bool valid = true;
    Sample invalid{};
    for (size_t done = 0; done < count; done += blockSamples) {
        const size_t n = std::min(blockSamples, count - done);
        if (std::fread(block.get(), sizeof(Sample), n, file) != n)
            return false;
        if (valid) {
            const int bad = data.TakeSamples(block.get(), n);
            if (bad >= 0) {
                valid = false;
                invalid = block[static_cast<size_t>(bad)];
            }
        }
    }
    data.FinishLoad(valid ? nullptr : &invalid);
    return true;
}

bool ReadRecording(CReadFile& reader, FILE* file, RecordingBlock* failed) noexcept
{
    // Whatever painted last may have left the vector state dirty; the analysis is all SSE.
    ClearUpperVectorState();
    RecordingBlock scratch = RecordingBlock::None;
    RecordingBlock& step = failed != nullptr ? *failed : scratch;
    step = RecordingBlock::UserInfo;
    if (reader.ReadUserInfo(file) == 0)
        return false;
    int64_t offset = DeviceInfoOffset;
    step = RecordingBlock::DeviceInfo;
    int size = reader.ReadDeviceInfo(file, offset);
    if (size == 0)
        return false;
    offset += size;
    step = RecordingBlock::StartTime;
    size = reader.ReadStartTime(file, offset);
    if (size == 0)
        return false;
    offset += size;
    step = RecordingBlock::SampleCount;
    size = reader.ReadSampleCount(file, offset);
    if (size == 0)
        return false;
    offset += size;
    step = RecordingBlock::Samples;
    if (!reader.ReadSamples(file, offset, reader.GetSampleCount(), reader.GetDeviceInfo().GetPIType()))
        return false;
    step = RecordingBlock::None;
    return true;
}
