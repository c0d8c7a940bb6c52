// Segment files (".part") as SpO2 writes them while it downloads a long recording: the name
// "<user name>_<user index>_<data index>_<yyyymmddhhmmss>_<number>.part" and a recording file
// of 2-byte or 4-byte samples. Every field can be set wrong on purpose.
#pragma once

#include "common/files/RecordFile.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Plausible values that differ from sample to sample; the seed shifts them, so that the
// samples of two segments can be told apart in a joint recording.
std::vector<SpO2Sample4> Samples4(int count, int seed = 0);
std::vector<SpO2Sample2> Samples2(int count, int seed = 0);

struct Segment {
    std::wstring userName = L"Bob";
    int userIndex = 1;
    int dataIndex = 1;
    int number = 1; // the last name field
    SpO2UserInfo user;
    SpO2DeviceInfo device; // storage mode 0 (4-byte samples) unless set
    SpO2DateTime start{2021, 6, 1, 22, 0, 0};
    std::vector<SpO2Sample4> samples4;
    std::vector<SpO2Sample2> samples2;
    // The count written into the file; the number of samples unless set.
    int64_t countOverride = -1;
    // The file name; built from the fields above unless set.
    std::wstring fileNameOverride;

    // 4-byte samples (storage mode 0) or 2-byte samples (storage mode 1).
    static Segment FourByte(int count, SpO2DateTime start, int seed = 0);
    static Segment TwoByte(int count, SpO2DateTime start, int seed = 0);

    int32_t Count() const;
    std::wstring FileName() const;
    // The file's bytes: header blocks, count, the samples of the storage mode's width.
    std::string Bytes() const;
    // Writes the file into the folder under FileName(); returns its path.
    std::filesystem::path Write(const std::filesystem::path& folder) const;
};

// Every file below the folder (relative path -> bytes), to show what a step left alone.
std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& folder);
