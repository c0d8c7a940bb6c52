// The ECG case database that SpO2 and Talvix share: its file name, its table, the setting
// that holds its password, the connection string both programs open it with, and the case
// folders with their sample files.
#pragma once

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
// Reads a sample file; nothing when it cannot be read.
std::optional<std::vector<int16_t>> ReadEcgSamples(const std::filesystem::path& file);
// Replaces the sample file in one step (never a half-written file); false on failure.
bool WriteEcgSamples(const std::filesystem::path& file, const std::vector<int16_t>& samples);
