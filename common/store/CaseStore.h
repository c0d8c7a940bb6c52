// The ECG case database that SpO2 and Talvix share: its file name, its table, the setting
// that holds its password, the connection string both programs open it with, and the case
// folders with their sample files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "CaseManage.mdb", in Talvix's program folder.
extern const wchar_t* const kCaseStoreFileName;

// The case database's password. A setting: start-up code fills it from the settings; until
// then it holds the delivered database's password. Never written to a log or shown.
std::wstring& GetCaseStorePassword();

// The Jet-style connection string for the case database in a folder whose text ends with a
// separator, carrying the password setting.
std::wstring MakeCaseStoreConnectionString(const std::wstring& folder);

// The creation statement of the table CaseManage: ID numbers the cases; CaseType is a
// 16-bit integer and CaseAge a number; every other column is text.
const char* CaseManageCreateSql();
// Makes the index of the IDs when it is missing.
const char* CaseManageIdIndexSql();

// Creates an empty case database file (for the delivered program folder and for tests);
// throws CppSQLite3Exception on failure. Neither program calls it.
void CreateCaseStoreFile(const std::filesystem::path& path);

// The one builder of case folders, for storing, downloading, reviewing and deleting cases:
// the data folder (a text ending in a separator), the date of the case's start, the ID.
// CaseSmpTime is free text two programs write and the ID comes from the database, so only
// a start beginning with a real "yyyy-mm-dd" date and a positive whole ID give a folder;
// anything else gives none, and the case is treated as having no folder.
std::optional<std::filesystem::path> CaseFolderPath(const std::wstring& dataDir, const std::wstring& caseSmpTime,
                                                    const std::wstring& id);
std::optional<std::filesystem::path> CaseFolderPath(const std::wstring& dataDir, const std::wstring& caseSmpTime,
                                                    long long id);

// "ecg.dat" in a case folder: signed 16-bit little-endian samples, headerless.
extern const wchar_t* const kCaseSampleFileName;
std::string EncodeEcgSamples(const std::vector<int16_t>& samples);
// The samples of the bytes; an odd last byte is ignored.
std::vector<int16_t> DecodeEcgSamples(std::string_view bytes);

// The most samples a sample file holds. The recorder's longest strip is 30 s (7500 samples at
// 250 a second); the record headers of the Bluetooth LE recorder and of SpO2's wrist device
// count samples in 14 bits, so no record they describe exceeds 16383 samples (65 s). A longer
// file is no record of theirs, and deriving from it would cost 50 times its size.
inline constexpr std::size_t kMaxEcgSamples = 16383;
// Its bytes (an odd last byte is ignored).
inline constexpr std::uintmax_t kMaxEcgSampleBytes = 2 * kMaxEcgSamples + 1;

enum class EcgReadStatus {
    Read,
    Missing, // no such file, or it cannot be read as one
    TooLong, // a regular file of more than kMaxEcgSamples samples
};
// Reads a sample file; nothing when it is missing, unreadable or too long (the status, when
// asked for, says which).
std::optional<std::vector<int16_t>> ReadEcgSamples(const std::filesystem::path& file,
                                                   EcgReadStatus* status = nullptr);
// Replaces the sample file in one step (never a half-written file); false on failure.
bool WriteEcgSamples(const std::filesystem::path& file, const std::vector<int16_t>& samples);
