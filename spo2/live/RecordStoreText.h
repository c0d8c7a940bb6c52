// The texts, names and bytes with which the fetched records of a variant device are stored:
// row dates, the ECG finding text and remark, the step file's and the ECG sample file's
// paths and contents.
#pragma once

#include "common/files/RecordFile.h"
#include "common/files/StepFile.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// "%04d-%02d-%02d %02d:%02d:%02d" and "%04d-%02d-%02d".
std::wstring FormatRecordDateTime(const SpO2DateTime& when);
std::wstring FormatRecordDate(const SpO2DateTime& when);

// The language text of one finding code (0-13); empty for any other code.
std::wstring EcgFindingName(int code);
// The first code's text, then "," and the next code's text for each further code until a
// code 0 or the sixth code.
std::wstring EcgFindingText(const std::array<uint8_t, 6>& codes);
// "HR:%d %s".
std::wstring EcgRemark(int heartRate, const std::wstring& findingText);

// The step file of a record started at `start` and saved at `saved`, in the Data folder of
// the step folder (a folder text ending in a separator).
std::filesystem::path StepFilePath(const std::wstring& stepFolder, const SpO2DateTime& start, const std::tm& saved);
StepFile::DateTime StepFileTime(const SpO2DateTime& when);
