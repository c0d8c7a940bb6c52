// The plain-text files written beside a saved recording: the ".txt" with the person's data
// and the header values, the CSV exports of the samples, the pleth wave of a live recording
// and the spot-check points. Each is built here as the bytes of the whole file: lines end
// in CR LF, the text is in the ANSI code page, no byte-order mark.
#pragma once

#include "common/files/RecordFile.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// One spot-check reading downloaded from a device.
struct SpotCheckRecord {
    SpO2DateTime time;
    uint8_t spo2 = MissingSpO2;
    uint8_t pulse = MissingPulse;
};

namespace SideFiles {

// Text with "\n" line ends as the file holds it: CR LF, ANSI code page.
std::string ToFileText(std::wstring_view text);

// The person block of the text side file.
std::wstring PersonBlock(const SpO2UserInfo& user);
// The header block of a downloaded recording (nothing follows it).
std::wstring DownloadBlock(int piType, const SpO2DateTime& start, int length);
// The device block of a live recording.
std::wstring LiveDeviceBlock(const SpO2DeviceInfo& device);
// The time block of a live recording; day, hour, minute and second padded with blanks.
std::wstring LiveTimeBlock(const SpO2DateTime& start, int length);

// Every interval-th sample as a row, dated from the start one second a sample. An empty
// series gives an empty file, header included.
std::string SampleCsv(std::span<const SpO2Sample2> samples, SpO2DateTime start, int interval);
std::string SampleCsv(std::span<const SpO2Sample4> samples, SpO2DateTime start, int interval);
// The same bytes handed to the sink in pieces of whole rows, at most CsvPieceBytes each, made
// one after the other in one buffer: a week of rows (over 20 MB) never stands in memory at
// once. False as soon as the sink refuses a piece.
inline constexpr size_t CsvPieceBytes = 64 * 1024;
bool WriteSampleCsv(std::span<const SpO2Sample2> samples, SpO2DateTime start, int interval,
                    const std::function<bool(std::string_view)>& sink);
bool WriteSampleCsv(std::span<const SpO2Sample4> samples, SpO2DateTime start, int interval,
                    const std::function<bool(std::string_view)>& sink);
// "Wave" and one value a line; empty when there is no wave.
std::string WaveCsv(std::span<const uint8_t> wave);
// The points with their own times; empty when there are none.
std::string PointCsv(std::span<const SpotCheckRecord> points);

// The names beside a recording of that stem (".\Data\" + stem, folder included).
std::wstring TextFileName(const std::wstring& stem);
// stem.csv for interval 1, else stem_<interval>.csv.
std::wstring CsvFileName(const std::wstring& stem, int interval);
std::wstring WaveFileName(const std::wstring& stem);


} // namespace SideFiles
