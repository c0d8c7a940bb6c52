/*
 * Builds segment files for tests. Samples come from a seed, the name comes from the segment's
 * fields, and the bytes come from RecordingFileBytes. The count and the sample width there follow
 * the device's type. Write puts the file into a folder, and FolderSnapshot reads a whole folder
 * back so a test can compare it before and after a step.
 */
#include "tests/support/SegmentBuilder.h"

#include "common/text/CodePage.h"
#include "common/files/Paths.h"
#include "tests/support/RecordingBytes.h"
#include "tests/support/TempFolder.h"

#include <cstdio>

std::vector<SpO2Sample4> Samples4(int count, int seed)
{
    std::vector<SpO2Sample4> samples;
    samples.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The seed shifts where each cycle starts. The three fields run through 100..999, 88..99
        // and 55..114. With seed 1, sample 0 has k = 7 and gets 107, 95 and 76.
        const int k = i + seed * 7;
        samples.push_back({static_cast<int16_t>(100 + k % 900), static_cast<uint8_t>(88 + k % 12),
                           static_cast<uint8_t>(55 + (k * 3) % 60)});
    }
    return samples;
}

std::vector<SpO2Sample2> Samples2(int count, int seed)
{
    std::vector<SpO2Sample2> samples;
    samples.reserve(static_cast<size_t>(count));
    // Two-byte samples keep the spo2 and pulse of the four-byte sequence, so both widths carry the
    // same values for a given count and seed.
    for (const SpO2Sample4& s : Samples4(count, seed))
        samples.push_back({s.spo2, s.pulse});
    return samples;
}

Segment Segment::FourByte(int count, SpO2DateTime start, int seed)
{
    Segment segment;
    segment.start = start;
    segment.device.SetStorageMode(0);
    segment.samples4 = Samples4(count, seed);
    return segment;
}

Segment Segment::TwoByte(int count, SpO2DateTime start, int seed)
{
    Segment segment;
    segment.start = start;
    segment.device.SetStorageMode(1);
    segment.samples2 = Samples2(count, seed);
    return segment;
}

int32_t Segment::Count() const
{
    // Any negative override means the real sample count. Zero writes a count of zero even when
    // samples are present.
    if (countOverride >= 0)
        return static_cast<int32_t>(countOverride);
    // The vector that counts is the one GetPIType() selects, and the other vector is ignored.
    // Bytes() makes the same choice.
    return static_cast<int32_t>(device.GetPIType() == 1 ? samples2.size() : samples4.size());
}

std::wstring Segment::FileName() const
{
    if (!fileNameOverride.empty())
        return fileNameOverride;
    // For user 1, data 1, start 2021-06-01 22:00:00 and number 1, this gives
    // "_1_1_20210601220000_1.part". snprintf cuts anything past 95 characters.
    char fields[96];
    std::snprintf(fields, sizeof fields, "_%d_%d_%04d%02d%02d%02d%02d%02d_%d.part", userIndex, dataIndex,
                  start.GetYear(), start.GetMonth(), start.GetDay(), start.GetHour(), start.GetMinute(),
                  start.GetSecond(), number);
    return userName + CodePage::Utf8ToWide(fields);
}

std::string Segment::Bytes() const
{
    // Only the samples of the selected width are written, while Count() may be overridden, so the
    // header count and the samples that follow can disagree on purpose.
    const std::string samples = device.GetPIType() == 1 ? SampleBytes(samples2) : SampleBytes(samples4);
    return RecordingFileBytes(user, device, start, Count(), samples);
}

std::filesystem::path Segment::Write(const std::filesystem::path& folder) const
{
    const std::filesystem::path path = folder / Paths::FromWide(FileName());
    WriteFileBytes(path, Bytes());
    return path;
}

std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    // recursive_directory_iterator throws when the folder does not exist. Only regular files are
    // kept, keyed by their path relative to the folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path());
    }
    return files;
}
