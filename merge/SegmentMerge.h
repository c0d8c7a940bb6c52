// The work of Merlix without its window: list the segment files (".part") of a data folder,
// read their names and contents, set aside the ones that cannot be used, and join one
// user's segments over a window of days into a joint recording with its text and CSV side
// files and an entry in the joint list. What the user is told comes from what it keeps (the
// files set aside and why, the failure of a merge); the diagnostics go to the daily log.
#pragma once

#include "common/files/FolderHandle.h"
#include "merge/SpO2FileData.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// What a segment's file name says: user name, user index (4th field from the right) and
// data index (3rd), each -1 when the name has too few underscores for it.
struct SegmentName {
    std::wstring userName;
    int32_t userIndex = -1;
    int32_t dataIndex = -1;
};
SegmentName ParseSegmentName(std::wstring_view fileName);


// Month 1-12, the day within its month (leap years counted), hour 0-23, minute and second
// 0-59, year not above 9999.
bool IsValidStartTime(const SpO2DateTime& time);

// Seconds from one start time to another by civil-date arithmetic (no time zone, no
// daylight saving); works for any field values.
int64_t SecondsBetween(const SpO2DateTime& from, const SpO2DateTime& to);

// "%04d-%02d-%02d %02d:%02d:%02d": text order is time order, so it keys the maps.
std::wstring StartTimeKey(const SpO2DateTime& time);

// One good segment file, held once; the maps below share it.
struct MergeRecord {
    int32_t userIndex = -1;
    std::wstring userName;
    int32_t dataIndex = -1;
    SpO2DateTime startTime;
    int32_t sampleCount = 0;
    std::filesystem::path path;
    int32_t storageMode = 0;
    CSpO2FileData data;
};
using MergeRecordRef = std::shared_ptr<const MergeRecord>;
using StartTimeMap = std::map<std::wstring, MergeRecordRef>;

// Why a segment file was set aside. Each has its suffix: ".filename_err" for the name,
// ".starttime_err" for the start time, ".overlap_err" for an overlap, and ".data_err" for
// every file that holds no recording that can be read, whatever kept it from being read
// (other programs know the files by these names).
enum class SetAsideCause {
    Name,      // the file name gives no user and data index
    Data,      // not a recording, or a damaged one: wrong size mark, wrong length, no samples
    StartTime, // its start time is no valid date and time
    Overlap,   // the next segment starts before it ends
    TooLong,   // its count is beyond the longest recording (kMostRecordingSamples)
    Link,      // the name is a symbolic link, which is never read through
    Unopened,  // the file could not be opened, for the reason it keeps
};

// A segment file that was set aside: its new name, or its old one kept when the rename
// could not be made (and why).
struct SetAsideFile {
    std::filesystem::path path;
    std::filesystem::path newPath;
    bool renamed = false;
    SetAsideCause cause = SetAsideCause::Data;
    int error = 0;  // why the rename failed
    int reason = 0; // why the file could not be opened (SetAsideCause::Unopened)
};

// Why a segment file could not be read: the cause it is set aside for and, for one that
// could not be opened, the system's reason.
struct PartFileFault {
    SetAsideCause cause = SetAsideCause::Data;
    int error = 0;
};

// Why a merge failed: the file or folder at fault and the system's reason (SystemErrorText);
// no path when there was nothing to write.
struct MergeFailure {
    std::filesystem::path path;
    int error = 0;
};

enum class MergeOutcome {
    NoFiles,   // no record of the user in the window
    Failed,    // nothing new is left behind and no segment is renamed
    Succeeded, // joint recording, side files and joint-list entry written
};

class CSegmentMerge {
public:
    // Creates the new file `name` in the held folder, holding the pieces one after the other,
    // never over anything: the file made, or none with errno telling why (EEXIST when the
    // name is taken) and nothing left behind.
    using FileCreator = std::function<std::optional<FileIdentity>(
        const FolderHandle& folder, const std::filesystem::path& name, std::span<const std::string_view> pieces)>;

    // The data folder as given on the command line: a relative one is taken from the
    // program folder, which is Merlix's working folder.
    explicit CSegmentMerge(std::wstring_view dataFolder);

    void SetFileCreator(FileCreator creator) { m_createFile = std::move(creator); }

    // The absolute data folder without a trailing separator, its own name and its parent.
    const std::filesystem::path& DataFolder() const { return m_dataFolder; }
    std::wstring FolderName() const;
    std::filesystem::path ParentFolder() const;
    // "<data folder>/<folder name>.ini".
    std::filesystem::path JointListPath() const;
    // "<parent>/<user name>_<user index>_0_<folder name>-<yyyymmddhhmmss>joint.SpO2": the
    // first choice of the joint recording's name.
    std::filesystem::path JointPath(int32_t userIndex, const std::tm& now) const;

    // Segment scan and reading.
    // Lists the files of the folder whose names end in ".part" in any case, sorted by name
    // ignoring case; returns how many.
    int ScanPartFiles(const std::filesystem::path& folder);
    // Reads every found file into a record; a file that cannot be used is logged and, with
    // setAside, renamed with the suffix of its fault (".filename_err", ".data_err",
    // ".starttime_err"), never over an existing name.
    void ParsePartFiles(bool indexCheck, bool startTimeCheck, bool setAside);
    // Reads one segment file; false (logged) when it is missing, unreadable or malformed, with
    // why in `fault` when given.
    bool ReadPartFile(const std::filesystem::path& path, CSpO2FileData& data, PartFileFault* fault = nullptr) const;
    // The user's records by start time; of two with the same start time the one with the
    // larger data index.
    void BuildStartTimeMap(int32_t userIndex);

    // Selection, merge and joint outputs.
    // One whole merge: selection, joint recording and side files, then the overlapped
    // segments set aside and the joint-list entry. jointPath receives the joint path; a
    // merge that failed leaves its reason in Failure().
    MergeOutcome Merge(int32_t userIndex, const std::wstring& startDate, int days,
                       std::filesystem::path* jointPath = nullptr);
    // Fills the selection with the records of the start-time map that start from the start
    // date through targetSeconds later; with dropOverlapped, a record that its successor
    // overlaps leaves the selection, and with setAside it is noted for ".overlap_err",
    // renamed only by a merge that succeeds.
    void SelectRecords(const std::wstring& startDate, int32_t targetSeconds, bool dropOverlapped, bool setAside);
    // Joins the selection from firstKey on into the joint samples (gaps filled with
    // missing-sample markers, overlaps cut) until target samples are gathered; the record
    // that reaches the target is taken whole, though never past the longest recording
    // (kMostRecordingSamples). Returns the number gathered.
    uint32_t GatherSamples(const std::wstring& firstKey, uint32_t target);
    // Gathers, then writes the joint recording and its three side files, each created new,
    // under a set of names that are all free: jointPath's, or where any of them is taken
    // (another user may take names first in a shared folder), the next set, its stem followed
    // by "-" and six characters no one can foresee. jointPath receives the name written. False
    // when nothing was gathered or a file could not be written (Failure() says which and why):
    // the files this call made are removed again, each only while its name still holds it.
    // The joint samples are emptied afterwards.
    bool MergeRecords(const std::wstring& firstKey, uint32_t target, std::filesystem::path& jointPath);
    bool WriteJointRecording(const std::filesystem::path& jointPath);
    // base + ".txt".
    bool WriteTxt(const std::filesystem::path& base);
    // base + ".csv" for every 1, else base + "_<every>.csv"; a row for each every-th sample.
    bool WriteCsv(const std::filesystem::path& base, uint32_t every);
    // Appends one entry to the joint list; false when it could not be written.
    bool WriteJointIni(const std::filesystem::path& iniPath, const std::filesystem::path& jointPath);
    // Renames the overlapped records noted by the selection with ".overlap_err".
    void SetAsideOverlapped();

    const std::vector<std::filesystem::path>& FoundPaths() const { return m_foundPaths; }
    const std::vector<MergeRecordRef>& Records() const { return m_records; }
    const std::map<int32_t, std::wstring>& UserNames() const { return m_userNames; }
    const StartTimeMap& StartTimes() const { return m_startTimeMap; }
    const StartTimeMap& Selection() const { return m_selection; }
    const std::vector<SetAsideFile>& SetAsideFiles() const { return m_setAside; }
    const std::vector<std::filesystem::path>& OverlappedFiles() const { return m_overlapped; }
    const std::vector<SpO2Sample4>& JointSamples4() const { return m_joint4; }
    const std::vector<SpO2Sample2>& JointSamples2() const { return m_joint2; }
    const MergeFailure& Failure() const { return m_failure; }

private:
    // A file this merge made: removed only while its name still holds it.
    struct CreatedOutput {
        FolderHandle folder;
        std::filesystem::path name;
        FileIdentity identity;
    };

    void SetAside(const std::filesystem::path& path, SetAsideCause cause, int reason = 0);
    bool NamesAreFree(const std::filesystem::path& jointPath);
    bool CreateOutput(const std::filesystem::path& path, std::span<const std::string_view> pieces);
    bool CreateOutput(const std::filesystem::path& path, std::string_view bytes);
    bool Fail(const std::filesystem::path& path, int error);
    void RemoveCreatedOutputs();

    std::filesystem::path m_dataFolder;
    FileCreator m_createFile;

    std::vector<std::filesystem::path> m_foundPaths;
    std::vector<MergeRecordRef> m_records;
    std::map<int32_t, std::wstring> m_userNames;
    StartTimeMap m_startTimeMap;
    std::vector<SetAsideFile> m_setAside;

    StartTimeMap m_selection;
    std::vector<std::filesystem::path> m_overlapped;
    int32_t m_userIndex = -1;
    std::wstring m_startDate;
    int m_days = 0;

    SpO2UserInfo m_jointUser;
    SpO2DeviceInfo m_jointDevice;
    SpO2DateTime m_jointStart;
    std::vector<SpO2Sample4> m_joint4;
    std::vector<SpO2Sample2> m_joint2;
    uint32_t m_gathered = 0;
    std::vector<CreatedOutput> m_created;
    MergeFailure m_failure;
};
