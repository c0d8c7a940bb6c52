// Feeds arbitrary bytes to the recording-file reader as a file, checks that the load names
// the block the file lacks, then puts whatever recording it builds through the statistics
// and the exclusion edits the review view makes.
#include "spo2/recording/ReadFile.h"
#include "spo2/recording/ReportStatistics.h"
#include "spo2/recording/Spo2Data.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>

namespace {

// fmemopen wants a writable buffer even for reading; the copy keeps the input untouched.
struct MemoryFile {
    MemoryFile(const uint8_t* data, size_t size) : bytes(new char[size + 1])
    {
        if (size != 0)
            std::memcpy(bytes.get(), data, size);
        file = fmemopen(bytes.get(), size, "rb");
    }
    ~MemoryFile()
    {
        if (file)
            std::fclose(file);
    }
    std::unique_ptr<char[]> bytes;
    FILE* file = nullptr;
};

// The texts must be terminated inside their fields whatever the file held.
void CheckTexts(const CReadFile& reader)
{
    const SpO2UserInfo& user = reader.GetUserInfo();
    const SpO2DeviceInfo& device = reader.GetDeviceInfo();
    if (std::char_traits<char16_t>::length(user.GetName()) >= SpO2UserInfo::NameUnits
        || std::char_traits<char16_t>::length(user.GetComment()) >= SpO2UserInfo::CommentUnits
        || std::char_traits<char16_t>::length(user.GetNationality()) >= SpO2UserInfo::NationalityUnits
        || std::char_traits<char16_t>::length(device.GetDeviceType()) >= SpO2DeviceInfo::TextUnits
        || std::char_traits<char16_t>::length(device.GetDeviceId()) >= SpO2DeviceInfo::TextUnits
        || std::char_traits<char16_t>::length(device.GetDeviceCompany()) >= SpO2DeviceInfo::TextUnits)
        __builtin_trap();
    // Decoding may meet any unit sequence, lone surrogates included.
    (void)user.GetNameText();
    (void)user.GetCommentText();
    (void)user.GetNationalityText();
    (void)device.GetDeviceTypeText();
    (void)device.GetDeviceIdText();
    (void)device.GetDeviceCompanyText();
}

void Exercise(SpO2Data& data, const uint8_t* bytes, size_t size)
{
    ReportStatistics statistics;
    ComputeReportStatistics(statistics, data);
    const int n = static_cast<int>(data.GetSampleCount());
    if (n == 0)
        return;
    // Exclusion edits with starts and lengths taken from the file's first bytes.
    int32_t words[4] = {0, 0, 0, 0};
    std::memcpy(words, bytes, size < sizeof words ? size : sizeof words);
    data.AddExcludedRange(words[0] % (n + 1), words[1]);
    data.AddExcludedRange(words[2] & 0xFFFF, words[3] & 0xFFFF);
    const SpO2Data::RangeMap ranges = data.GetExcludedRanges();
    for (const auto& [start, length] : ranges) {
        if (start < 0 || length < 1 || static_cast<int64_t>(start) + length > n)
            __builtin_trap();
    }
    ComputeReportStatistics(statistics, data);
    data.RemoveExcludedRange(words[0] % (n + 1));
    data.SetExcludedRanges({});
    data.SetExcludedRanges(ranges);
    ComputeReportStatistics(statistics, data);
}

// The block a load names as failed must be one the bytes cannot supply: the first whose end
// lies beyond the file (the user block also fails on its size word, the samples on a length
// that does not match the count).
void CheckFailedBlock(bool read, RecordingBlock failed, const CReadFile& reader, size_t size)
{
    if (read != (failed == RecordingBlock::None))
        __builtin_trap();
    const auto within = [size](size_t end) { return size >= end; };
    switch (failed) {
    case RecordingBlock::None:
        if (!reader.GetData() || !within(1084))
            __builtin_trap();
        break;
    case RecordingBlock::UserInfo:
        break;
    case RecordingBlock::DeviceInfo:
        if (!within(856) || within(1056))
            __builtin_trap();
        break;
    case RecordingBlock::StartTime:
        if (!within(1056) || within(1080))
            __builtin_trap();
        break;
    case RecordingBlock::SampleCount:
        if (!within(1080) || within(1084))
            __builtin_trap();
        break;
    case RecordingBlock::Samples:
        if (!within(1084))
            __builtin_trap();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryFile memory(data, size);
    if (!memory.file)
        return 0;
    CReadFile reader;
    RecordingBlock failed = RecordingBlock::None;
    const bool read = ReadRecording(reader, memory.file, &failed);
    CheckFailedBlock(read, failed, reader, size);
    CheckTexts(reader);
    if (const std::shared_ptr<SpO2Data> recording = reader.GetData())
        Exercise(*recording, data, size);
    return 0;
}
