// The ECG case database that SpO2 and Talvix share: its file name, its table, the setting
// that holds its password, the connection string both programs open it with, and the case
// folders with their sample files.
#pragma once

#include "common/files/FolderHandle.h"
#include "common/files/HeldFile.h"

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

// The data folder may be written by other users. What the case folders hold is reached from
// it through held folders only: the data folder itself is a folder of any owner, every day
// folder and case folder a folder of the user's own, each real or reached through a link of
// the user's own (or root's), as Below::Walk follows one. Another user's link or folder in
// their place could lead the programs' reads, writes and removals into folders the user
// never meant; such a folder is refused, never used.

// The data folder (a text ending in a separator), reached as Below::Locate reaches it;
// empty, errno set, when it cannot be.
FolderHandle OpenDataFolder(const std::wstring& dataDir);

// A case folder as far as it was reached.
struct CaseFolder {
    FolderHandle data;
    FolderHandle day;    // the day's folder, when reached
    FolderHandle folder; // the case's own, when reached
    std::filesystem::path dayName; // "yyyy-mm-dd"
    std::filesystem::path name;    // the ID
    std::filesystem::path path;    // where the case folder lies, for messages; empty when no folder names the case
    std::filesystem::path stopped; // the folder the way stopped at, when it did, as its refusal names it (Below::RefusedName)
    int error = 0;                 // why it stopped: ENOENT (missing), kOthersLinkError, kOthersFolderError, ...

    explicit operator bool() const { return folder.IsOpen(); }
    // No folder names the case: its start names no day or its ID is no whole number.
    bool Unnamed() const { return path.empty(); }
    // Something is there that may not be used (a link, another user's folder, a file).
    bool Refused() const { return !folder.IsOpen() && !path.empty() && error != ENOENT; }
    // The same at the day's folder: the data folder was reached, the day's was not.
    bool DayRefused() const { return Refused() && data.IsOpen() && !day.IsOpen(); }
};

// The folder of a stored case, for a case whose row exists. A delete that stopped after
// moving the folder aside ("<ID>.deleting") and before the row went left the case without
// it: it is put back first.
CaseFolder OpenCaseFolder(const std::wstring& dataDir, const std::wstring& caseSmpTime, const std::wstring& id);
// The folder of a new case, made where missing (owner-only).
CaseFolder MakeCaseFolder(const std::wstring& dataDir, const std::wstring& caseSmpTime, long long id);

// A day's folder as far as it was reached.
struct DayFolder {
    FolderHandle data;
    FolderHandle day;
    std::filesystem::path path;    // the day's folder, for messages; empty when the start names no day
    std::filesystem::path stopped; // the folder the way stopped at, when it did, as for CaseFolder
    int error = 0;                 // why it stopped, as for CaseFolder

    // Something is in the day's place that may not be used; a day with no folder yet is not
    // refused (its first case makes it).
    bool Refused() const { return data.IsOpen() && !day.IsOpen() && !path.empty() && error != ENOENT; }
};
// The folder of the day a case starts on, reached as the case folders are but never made: a
// look at a day before any of its cases is fetched.
DayFolder FindDayFolder(const std::wstring& dataDir, const std::wstring& caseSmpTime);

// The name a case folder has while its case is deleted: a name no case has, IDs being digits.
std::filesystem::path CaseAsideName(const std::filesystem::path& id);

// A file or folder that stayed where everything was to go, and why (errno).
struct LeftBehind {
    std::filesystem::path path;
    int error = 0;
};
// Removes everything in the held folder: files and links by their names (what a link leads
// to stays), and folders of the user's own with all they hold. Another user's folder stays.
// What could not go is added to `left`, with paths below folder.Path(). True when all went.
bool RemoveFolderContents(const FolderHandle& folder, std::vector<LeftBehind>& left);
// Removes the folder `name` of `parent` with everything in it, only while the name still
// holds the folder `held` (never what was put in its place since); where `name` is the
// user's link that led to it, the folder is emptied and the link goes. True when it went
// whole.
bool RemoveFolder(const FolderHandle& parent, const std::filesystem::path& name, const FolderHandle& held,
                  std::vector<LeftBehind>& left);
// Removes the case's day folder when nothing is left in it.
void RemoveDayFolderIfEmpty(const CaseFolder& found);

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
// asked for, says which). A path is reached as Below::Locate reaches it.
std::optional<std::vector<int16_t>> ReadEcgSamples(const FolderHandle& folder, const std::filesystem::path& name,
                                                   EcgReadStatus* status = nullptr);
std::optional<std::vector<int16_t>> ReadEcgSamples(const HeldFile& file, EcgReadStatus* status = nullptr);
std::optional<std::vector<int16_t>> ReadEcgSamples(const std::filesystem::path& file,
                                                   EcgReadStatus* status = nullptr);
// Replaces the sample file in one step (never a half-written file); false on failure.
bool WriteEcgSamples(const FolderHandle& folder, const std::filesystem::path& name, const std::vector<int16_t>& samples);
bool WriteEcgSamples(const std::filesystem::path& file, const std::vector<int16_t>& samples);
