// What the stored-data dialogs show and hand back, without their widgets: the rows of the
// stored-data list, the records the user checked, the buttons each dialog offers, and the
// user block edits.
#pragma once

#include "common/files/RecordFile.h"

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A row of the stored-data list: the record and its five cells (user index, user name, data
// index, length, start time).
struct StoredDataRow {
    int user = 0;    // from 0
    int segment = 0; // from 0
    std::array<std::wstring, 5> cells;

    bool operator==(const StoredDataRow&) const = default;
};

// True when the record (user and segment from 0) was received and saved already.
using SavedRecordTest = std::function<bool(int user, int segment)>;

// A custom.ini [SaveData] switch; nothing when the key is missing or empty.
std::optional<int> ReadSaveDataSwitch(const wchar_t* key);

// "hh:mm:ss" of a length in samples of one second.
std::wstring FormatStoredLength(int samples);
// "yyyy-mm-dd hh:mm:ss" of a start time; "hh:mm:ss" when it has no date.
std::wstring FormatStoredStart(const SpO2DateTime& start);

// The only-unreceived filter: on when the switch is present and not 0.
inline bool OnlyUnreceivedFilter(std::optional<int> onlyShowUnreceived)
{
    return onlyShowUnreceived && *onlyShowUnreceived != 0;
}
// The caption of the stored-data list; it names the filter unless the switch is present and 0.
std::wstring StoredDataCaption(std::optional<int> onlyShowUnreceived);

// One row per record of every user in order, leaving out the records already saved when
// the filter is on. Starts and names missing for a record show as empty cells.
std::vector<StoredDataRow> BuildStoredDataRows(const std::vector<std::vector<int>>& lengths,
                                               const std::vector<std::vector<SpO2DateTime>>& starts,
                                               const std::vector<std::wstring>& userNames, bool onlyUnreceived,
                                               const SavedRecordTest& saved);

// The (user, segment) pairs counted from 1 of the checked rows, in row order.
std::deque<std::pair<int, int>> CollectCheckedRecords(const std::vector<StoredDataRow>& rows,
                                                      const std::vector<bool>& checked);

// The command buttons of the stored-data list; the list ends with the one pressed.
namespace StoredDataCommand {
inline constexpr int Receive = 1122;
inline constexpr int Delete = 1000;
inline constexpr int DeleteUser = 1106;
inline constexpr int DeleteAll = 1107;
} // namespace StoredDataCommand

// Which buttons of the stored-data list work, and how Receive reads.
struct StoredDataButtons {
    bool receive = true;
    bool userInfo = true;
    bool deleteData = true;
    bool deleteUser = true;
    bool deleteAll = false;
    // Receive reads "Receive All Data" and every row is checked at each command.
    bool receiveAll = false;

    bool operator==(const StoredDataButtons&) const = default;
};
// segmented: a new-protocol device with segment data; manualDelete: the custom.ini switch
// bManualDeleteSegmentSaveData.
StoredDataButtons StoredDataButtonStates(bool segmented, bool listEmpty, std::optional<int> manualDelete);

// The person entered in the user dialog, applied to records.
struct EnteredUser {
    std::wstring name;
    std::wstring nationality;
    std::wstring comment;
    double height = 0; // cm
    double weight = 0; // kg
    int age = 0;
    int sex = 0;
};
// Gives every checked record (pairs counted from 1) the entered person: height and weight in
// thousandths, rounded to the nearest. Pairs outside the blocks are passed over.
void ApplyEnteredUser(std::vector<std::vector<SpO2UserInfo>>& blocks, const std::deque<std::pair<int, int>>& records,
                      const EnteredUser& user);

// The kind chooser's buttons.
namespace KindButton {
inline constexpr int SpotCheck = 1000;
inline constexpr int Steps = 1191;
inline constexpr int Ecg = 1001;
inline constexpr int Recording = 1002;
inline constexpr int AllData = 1003;
} // namespace KindButton

struct KindButtonState {
    int id = 0;
    bool visible = true;
    bool enabled = true;

    bool operator==(const KindButtonState&) const = default;
};
// Mode 0 (download): a kind's button, and All Data, work only when the device holds records
// of that kind. Mode 1 (review): the four kind buttons work; All Data is hidden.
std::vector<KindButtonState> KindChooserButtons(const std::map<int, int>& counts, int mode);
// The language key of the kind chooser's caption.
int KindChooserCaptionKey(int mode);
