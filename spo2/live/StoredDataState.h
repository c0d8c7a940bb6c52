// What a session knows about the recordings stored in the device and the run that fetches,
// stores or deletes them. The download, the record transfers and the deletes share it; each
// keeps the rest of its own state beside it.
#pragma once

#include "common/files/FolderHandle.h"
#include "common/files/RecordFile.h"
#include "spo2/live/RecordTransfer.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Where recordings are saved, relative to the program folder.
inline constexpr const wchar_t* RecordingDataFolder = L".\\Data\\";

// A data folder the merge program is to join the segments of: the path the user knows, and
// the folder itself held (a download's run folder since it was made, a folder the user chose
// since it was chosen), which the merge program is handed.
struct MergeFolder {
    std::wstring path;
    FolderHandle held;
};

// The kinds of records a variant device stores.
namespace StoredDataKind {
inline constexpr int SpotCheck = 0;
inline constexpr int DailySteps = 1;
inline constexpr int StepDetail = 2;
inline constexpr int Ecg = 3;
inline constexpr int Recording = 6;
} // namespace StoredDataKind

// What the checked records are being used for.
namespace PendingAction {
inline constexpr int None = 0;
inline constexpr int Receive = 1;
inline constexpr int Delete = 2;
inline constexpr int DeleteUser = 3;
inline constexpr int DeleteAll = 4;
} // namespace PendingAction

struct StoredSegment {
    SpO2DateTime start;
    int length = 0;                  // samples
    SpO2UserInfo userInfo;
};

struct StoredUser {
    std::string name;                // as the device sends it (ANSI)
    std::vector<StoredSegment> segments;
};

struct StoredDataState {
    // The catalogue, indexed from 0.
    std::vector<StoredUser> users;
    int userCount = 0;
    int currentUser = -1;
    int currentSegment = -1;
    // (user, segment) pairs counted from 1, in the order chosen.
    std::deque<std::pair<int, int>> checkedRecords;
    int pendingAction = PendingAction::None;
    // 6: from the stored list or the segment summary; 0: from the spot-check summary.
    int catalogueSource = 6;
    // Set when a download finishes or is cancelled; stored samples are then ignored.
    bool stopAccepting = false;

    // Variant devices: record counts by kind, the kinds still to fetch, and the index of the
    // kind-2 or ECG record being fetched.
    std::map<int, int> recordCounts;
    std::deque<int> pendingKinds;
    int recordIndex = 0;

    // What the record being fetched has collected: whole samples (old-protocol and stream
    // devices, and the new-protocol series once merged) or the three series apart.
    std::vector<SpO2Sample4> samples4;
    std::vector<SpO2Sample2> samples2;
    std::vector<uint8_t> spo2Series;
    std::vector<uint8_t> pulseSeries;
    std::vector<int16_t> piSeries;

    // Segmented downloads of one user: the dated folder made for the run under the data
    // folder ("yyyymmddhhmmss\", empty: none), the folder the record in hand goes to (ending
    // in a backslash, empty: none), and whether the merge tool should join them afterwards.
    std::wstring datedFolder;
    // The dated folder as it was made, held for the saves of the run.
    FolderHandle datedFolderHeld;
    std::wstring segmentFolder;
    bool mergeWanted = false;
    // The folder the merge tool is to join once the view has closed (empty: none): a view
    // that closes after its run may first ask about its own recording, and that comes first.
    MergeFolder mergeAfterClose;

    std::wstring downloadSummary;
    // A store file or folder that refused the records in hand, named with why: said once, in
    // the box that ends the download, after the line of what failed there.
    std::wstring storeRefusal;
    std::wstring deleteSummary;
    std::vector<std::wstring> downloadedFiles;
    // A record of the run failed: the run ends with (0xA6, 4) and nothing is deleted.
    bool runFailed = false;
    // The records of a variant device as they arrive, and the transfer that fetches them.
    RecordLists records;

    void ClearCollected()
    {
        samples4.clear();
        samples2.clear();
        spo2Series.clear();
        pulseSeries.clear();
        piSeries.clear();
    }

    // Empties the catalogue and the choice; the summaries and the files saved stay.
    void ClearCatalogue()
    {
        users.clear();
        userCount = 0;
        currentUser = -1;
        currentSegment = -1;
        checkedRecords.clear();
    }
};
