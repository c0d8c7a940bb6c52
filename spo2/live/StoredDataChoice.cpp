/*
 * Turns the device's stored-record catalogue into what the chooser dialogs show, and their answers
 * back into data. It builds rows with one-based numbers, lengths and start times, and turns the
 * checked rows into one-based (user, segment) pairs that ApplyEnteredUser writes the entered
 * person into. It also sets the enabling of the chooser and kind-chooser buttons. Switches are
 * read from the SaveData section of the custom INI file through ReadSaveDataSwitch.
 */
#include "spo2/live/StoredDataChoice.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/live/StoredDataState.h"
#include "spo2/recording/UserUnits.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cwchar>

namespace {

std::wstring Clock3(int a, int b, int c)
{
    wchar_t text[48] = {};
    // Each field is at least two digits and grows past that, so 100 hours prints as "100:00:00".
    std::swprintf(text, sizeof text / sizeof text[0], L"%02d:%02d:%02d", a, b, c);
    return text;
}

} // namespace

std::optional<int> ReadSaveDataSwitch(const wchar_t* key)
{
    std::wstring text;
    // A missing key and an empty value both read as no switch; text that is not a number reads as
    // 0 from wcstol.
    if (!GetCustomIni().GetValue(IniName::SaveData, key, text) || text.empty()) {
        return std::nullopt;
    }
    // Out-of-range numbers keep their sign rather than wrap, so a huge value never reads as 0.
    return static_cast<int>(std::clamp<long>(std::wcstol(text.c_str(), nullptr, 10), INT_MIN, INT_MAX));
}

std::wstring FormatStoredLength(int samples)
{
    // The count is taken as seconds: 3725 shows as 01:02:05, and any negative count as 00:00:00.
    const int seconds = std::max(samples, 0);
    return Clock3(seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

std::wstring FormatStoredStart(const SpO2DateTime& start)
{
    const std::wstring time = Clock3(start.GetHour(), start.GetMinute(), start.GetSecond());
    // Records of several nights look alike by their time alone: the date goes in front,
    // when the device gave one.
    if (start.GetYear() <= 0 || start.GetMonth() <= 0 || start.GetDay() <= 0) {
        return time;
    }
    wchar_t date[48] = {};
    std::swprintf(date, sizeof date / sizeof date[0], L"%04d-%02d-%02d ", start.GetYear(), start.GetMonth(),
                  start.GetDay());
    return date + time;
}

std::wstring StoredDataCaption(std::optional<int> onlyShowUnreceived)
{
    std::wstring caption = GetLngText(STR_DeviceStoredData);
    // The suffix is added unless the switch is present and exactly 0, so an absent switch shows
    // it.
    if (!(onlyShowUnreceived && *onlyShowUnreceived == 0)) {
        caption += GetLngText(STR_OnlyUnreceived);
    }
    return caption;
}

std::vector<StoredDataRow> BuildStoredDataRows(const std::vector<std::vector<int>>& lengths,
                                               const std::vector<std::vector<SpO2DateTime>>& starts,
                                               const std::vector<std::wstring>& userNames, bool onlyUnreceived,
                                               const SavedRecordTest& saved)
{
    std::vector<StoredDataRow> rows;
    for (size_t u = 0; u < lengths.size(); ++u) {
        for (size_t s = 0; s < lengths[u].size(); ++s) {
            const int user = static_cast<int>(u);
            const int segment = static_cast<int>(s);
            // Saved records are skipped only when the list shows unreceived records and a test is
            // given; each row keeps its zero-based user and segment for CollectCheckedRecords.
            if (onlyUnreceived && saved && saved(user, segment)) {
                continue;
            }
            StoredDataRow row;
            row.user = user;
            row.segment = segment;
            row.cells[0] = std::to_wstring(user + 1);
            // A missing name or start leaves that cell empty.
            row.cells[1] = u < userNames.size() ? userNames[u] : std::wstring();
            row.cells[2] = std::to_wstring(segment + 1);
            row.cells[3] = FormatStoredLength(lengths[u][s]);
            if (u < starts.size() && s < starts[u].size()) {
                row.cells[4] = FormatStoredStart(starts[u][s]);
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::deque<std::pair<int, int>> CollectCheckedRecords(const std::vector<StoredDataRow>& rows,
                                                      const std::vector<bool>& checked)
{
    std::deque<std::pair<int, int>> records;
    // checked runs parallel to rows, and the shorter of the two bounds the scan; each hit becomes
    // a one-based pair, so row user 0, segment 2 gives (1, 3).
    for (size_t i = 0; i < rows.size() && i < checked.size(); ++i) {
        if (checked[i]) {
            records.emplace_back(rows[i].user + 1, rows[i].segment + 1);
        }
    }
    return records;
}

StoredDataButtons StoredDataButtonStates(bool segmented, bool listEmpty, std::optional<int> manualDelete)
{
    StoredDataButtons buttons;
    // An empty list disables receiving and the user button; a segmented device allows only
    // receiving all, and deleting all only with a nonzero manual-delete switch.
    if (listEmpty) {
        buttons.receive = false;
        buttons.userInfo = false;
    }
    if (segmented) {
        buttons.deleteData = false;
        buttons.deleteUser = false;
        buttons.receiveAll = true;
        buttons.deleteAll = manualDelete && *manualDelete != 0;
    }
    return buttons;
}

void ApplyEnteredUser(std::vector<std::vector<SpO2UserInfo>>& blocks, const std::deque<std::pair<int, int>>& records,
                      const EnteredUser& user)
{
    for (const auto& [userNumber, segmentNumber] : records) {
        const int u = userNumber - 1;
        const int s = segmentNumber - 1;
        // Pairs that fall outside the blocks are skipped; a valid pair has all seven fields of its
        // block overwritten.
        if (u < 0 || s < 0 || u >= static_cast<int>(blocks.size()) || s >= static_cast<int>(blocks[u].size())) {
            continue;
        }
        SpO2UserInfo& block = blocks[u][s];
        block.SetHeight(ThousandthsOf(user.height));
        block.SetWeight(ThousandthsOf(user.weight));
        block.SetName(user.name);
        block.SetComment(user.comment);
        block.SetNationality(user.nationality);
        block.SetSex(user.sex);
        block.SetAge(user.age);
    }
}

std::vector<KindButtonState> KindChooserButtons(const std::map<int, int>& counts, int mode)
{
    const std::pair<int, int> kinds[] = {{KindButton::SpotCheck, StoredDataKind::SpotCheck},
                                         {KindButton::Steps, StoredDataKind::DailySteps},
                                         {KindButton::Ecg, StoredDataKind::Ecg},
                                         {KindButton::Recording, StoredDataKind::Recording}};
    std::vector<KindButtonState> buttons;
    // In mode 0 the last value of each kind's entry is whether its count is above 0, and All
    // Data's is whether any kind's is. Other modes give every kind true, true and All Data false,
    // true.
    if (mode == 0) {
        bool any = false;
        for (const auto& [id, kind] : kinds) {
            const auto count = counts.find(kind);
            const bool held = count != counts.end() && count->second > 0;
            any = any || held;
            buttons.push_back({id, true, held});
        }
        buttons.push_back({KindButton::AllData, true, any});
    } else {
        for (const auto& [id, kind] : kinds) {
            buttons.push_back({id, true, true});
        }
        buttons.push_back({KindButton::AllData, false, true});
    }
    return buttons;
}

int KindChooserCaptionKey(int mode)
{
    // Mode 0 uses the stored-data caption; every other mode uses the review caption.
    return mode == 0 ? STR_DeviceStoredData : STR_Z4WReviewData;
}
