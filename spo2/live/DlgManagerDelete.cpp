// Deleting the recordings stored in the device, record by record, user by user or all at
// once, and the results of device commands as the main window hands them back: boxes, the
// delete summary, the end of a download run and the automatic delete after it.
#include "spo2/live/DlgManager.h"

#include "common/language/LngTable.h"
#include "common/files/Log.h"
#include "platform/DialogCodes.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/live/LiveViewHost.h"
#include "spo2/live/StoredDataChoice.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"

#include <set>

namespace {

// Used both as the user and segment number that stands for every record and as the series byte of
// the delete-all transfer; Shown passes it through unchanged instead of adding one.
inline constexpr int AllRecords = 127;
// Segment argument of the old-protocol delete that covers every segment of one user.
inline constexpr int EverySegment = 255;
// Series numbers of the new-protocol stored transfer. A single-record delete walks them in
// HandleDeleteResultPacket: pulse, then SpO2, then PI when the device has that series.
inline constexpr int SpO2Series = 1;
inline constexpr int PulseSeries = 2;
inline constexpr int PISeries = 3;

// The number a user or segment shows with: counted from 1, "all" as the device names it.
int Shown(int index)
{
    // Index 0 shows as 1 and 4 as 5, while 127 stays 127.
    return index == AllRecords ? AllRecords : index + 1;
}

} // namespace

// Keeps only the first checked record of each user number, in the original order, so a per-user
// delete goes out once per user. For example (1,1),(1,3),(2,2) becomes (1,1),(2,2). An empty deque
// stays empty.
void CDlgManager::KeepFirstRecordPerUser(std::deque<std::pair<int, int>>& records)
{
    std::set<int> seen;
    std::deque<std::pair<int, int>> kept;
    for (const auto& record : records) {
        // For a user already seen, insert reports false in .second, so the record is not kept.
        if (seen.insert(record.first).second) {
            kept.push_back(record);
        }
    }
    records = std::move(kept);
}

// ---- Starting a delete ----

void CDlgManager::DeleteSelectedRecord()
{
    // The checked list holds 1-based (user, segment) pairs. Each call consumes one, and
    // ContinueSelectedRecords calls again after each result until the list is empty.
    std::deque<std::pair<int, int>>& checked = m_stored.checkedRecords;
    if (checked.empty()) {
        return;
    }
    const auto [user, segment] = checked.front();
    checked.pop_front();
    if (!IsNewProtocol()) {
        // The old protocol takes 0-based indices. The stored pair is what OnCommandDone names in
        // the result line.
        m_stored.currentUser = user - 1;
        m_stored.currentSegment = segment - 1;
        SendOldCommand(OldCommand::DeleteStoredData, user - 1, segment - 1);
        return;
    }
    // With the segment-data flag clear, the delete goes through NewCmdA1 and the D1 reply chain in
    // HandleDeleteResultPacket. The chosen record is not recorded.
    if (*GetSegmentDataFlag() == 0) {
        // Set before the send, because ReportDeleteResult posts nothing unless a delete is
        // pending.
        m_live.deletePending = true;
        SendNewCommand(NewCmdA1, 0);
        WatchExchange();
        return;
    }
    m_stored.currentUser = user - 1;
    m_stored.currentSegment = segment - 1;
    m_live.deletePending = true;
    const uint8_t status = m_live.deviceStatus[0];
    if (m_stored.catalogueSource == 6 && (status & 0x40) != 0) {
        // Starts the per-series delete at the pulse series for this 1-based user and segment. Each
        // accepted NewStoredBlock reply sends the next series.
        SendNewCommand(NewCmdStoredTransfer, PulseSeries, 0, 127, user, segment);
        WatchExchange();
    } else if (m_stored.catalogueSource == 0 && (status & 0x01) != 0) {
        // The device sends no result for this delete; its spot-check summary afterwards
        // shows whether the records are gone.
        SendNewCommand(NewCmdRecords1, 0, 0, 127);
        SendNewCommand(NewCmdGetStoredSummary, 0);
        // The flag lets CheckSpotCheckDeleteStep act exactly once; that step clears it.
        m_stored.records.spotCheckDeleteCheck = true;
        RunWhenIdle(&CDlgManager::CheckSpotCheckDeleteStep);
        WatchExchange();
    } else {
        // Nothing this device can delete: reported as refused rather than left waiting.
        ReportDeleteResult(false);
    }
}

// Static step run through RunWhenIdle. It reads whatever summary m_packInfoNew holds at that point
// and reports success only for a spot-check summary whose count at index 1 is zero.
void CDlgManager::CheckSpotCheckDeleteStep(CDlgManager* view)
{
    RecordLists& records = view->m_stored.records;
    // Returns at once when the flag was never set or was already consumed, so a second scheduled
    // call reports nothing.
    if (!records.spotCheckDeleteCheck) {
        return;
    }
    records.spotCheckDeleteCheck = false;
    const ReadSpO2PackInfoNew& info = view->m_packInfoNew;
    const bool gone = info.GetSummaryKind() == StoredDataKind::SpotCheck && info.GetSummaryCount(1) == 0;
    view->ReportDeleteResult(gone);
}

// Old protocol: one delete per distinct user, covering all of that user's segments. New protocol:
// only with the segment-data flag clear, as a single NewCmdA1 exchange. The popped checked entry
// is not used there.
void CDlgManager::DeleteSelectedUser()
{
    std::deque<std::pair<int, int>>& checked = m_stored.checkedRecords;
    if (!IsNewProtocol()) {
        // After the first call the list already holds one entry per user, so later calls keep it
        // as it is.
        KeepFirstRecordPerUser(checked);
        if (checked.empty()) {
            return;
        }
        m_stored.currentUser = checked.front().first - 1;
        // The line for the result names the user alone.
        m_stored.currentSegment = -1;
        checked.pop_front();
        SendOldCommand(OldCommand::DeleteStoredData, m_stored.currentUser, EverySegment);
        return;
    }
    // With the segment-data flag set, nothing is sent and nothing is reported.
    if (*GetSegmentDataFlag() != 0) {
        return;
    }
    m_live.deletePending = true;
    SendNewCommand(NewCmdA1, 0);
    if (!checked.empty()) {
        checked.pop_front();
    }
    WatchExchange();
}

// Only a new-protocol device with the segment-data flag, catalogue source 6 and status bit 0x40
// gets the delete. Otherwise the function returns without a send or a result, and any
// deletePending set by the caller stays set.
void CDlgManager::DeleteAllStoredData()
{
    if (!IsNewProtocol() || *GetSegmentDataFlag() == 0 || m_stored.catalogueSource != 6 ||
        (m_live.deviceStatus[0] & 0x40) == 0) {
        return;
    }
    // Both indices are set to AllRecords so that OnCommandDone picks the all-data success line and
    // clears the catalogue.
    m_stored.currentUser = AllRecords;
    m_stored.currentSegment = AllRecords;
    // The reply echoes AllRecords as its series, which is how HandleDeleteResultPacket tells this
    // apart from a single-record delete.
    SendNewCommand(NewCmdStoredTransfer, AllRecords, 0, 127, AllRecords, AllRecords);
    WatchExchange();
}

// ---- Results from the device ----

void CDlgManager::ReportDeleteResult(bool success)
{
    // The watch ends even when no delete is pending, so a stray reply still stops it.
    EndExchangeWatch();
    // deletePending makes the result post once per delete. The automatic delete after a download
    // never sets it, so it posts nothing here.
    if (!m_live.deletePending) {
        return;
    }
    m_live.deletePending = false;
    // Posted as WM_CMD_DONE with the old delete command, status 0 for success and 4 for failure,
    // so both protocols are summarised by the same branch of OnCommandDone.
    PostToSelf(WM_CMD_DONE, OldCommand::DeleteStoredData, success ? 0 : 4);
}

// Forgets all stored-record knowledge, tells the parent through m_notifyMessage with lparam 3, and
// redraws the indicator.
void CDlgManager::ClearStoredCatalogue()
{
    m_stored.ClearCatalogue();
    m_stored.recordCounts.clear();
    m_stored.pendingKinds.clear();
    m_hasStoredData = false;
    PostToParent(m_notifyMessage, 0, 3);
    DrawRecordIndicator();
}

void CDlgManager::HandleDeleteResultPacket(int type)
{
    if (m_stored.records.watching) {
        // While the record lists are watched, each reply pushes the data-wait timeout back by 10
        // s.
        RestartTimer(LiveTimer::DataWait, 10000);
    }
    const bool accepted = m_packInfoNew.GetReplyFlag();
    // A1 chain: an accepted kind 0 asks for kind 1. Kind 1 asks for kind 4 when the PI series
    // exists and otherwise ends. Kind 4 ends. Any other accepted kind is ignored.
    if (type == NewReplyD1) {
        const int kind = m_packInfoNew.GetListKind();
        if (!accepted) {
            ReportDeleteResult(false);
        } else if (kind == 0) {
            SendNewCommand(NewCmdA1, 1);
        } else if (kind == 1 && m_live.seriesWithPI) {
            SendNewCommand(NewCmdA1, 4);
        } else if (kind == 1 || kind == 4) {
            ReportDeleteResult(true);
        }
        return;
    }
    if (type != NewStoredBlock) {
        return;
    }
    // The first end byte echoes the series of the transfer being answered.
    const int series = m_packInfoNew.GetTransferEndBytes()[0];
    if (!accepted) {
        // AllRecords with no pending delete marks the automatic delete after a download. Its
        // refusal still closes a stored-data-only view.
        const bool automatic = series == AllRecords && !m_live.deletePending;
        ReportDeleteResult(false);
        if (automatic) {
            CloseIfStoredDataOnly();
        }
        return;
    }
    // Converted back to the 1-based numbers the device was sent.
    const int user = m_stored.currentUser + 1;
    const int segment = m_stored.currentSegment + 1;
    // Without PI, a pulse reply sends SpO2 and the SpO2 reply reports success. With PI, the SpO2
    // reply sends PI and the PI reply reports success.
    switch (series) {
    case PulseSeries:
        SendNewCommand(NewCmdStoredTransfer, SpO2Series, 0, 127, user, segment);
        break;
    case SpO2Series:
        if (m_live.seriesWithPI) {
            SendNewCommand(NewCmdStoredTransfer, PISeries, 0, 127, user, segment);
        } else {
            ReportDeleteResult(true);
        }
        break;
    case PISeries:
        ReportDeleteResult(true);
        break;
    case AllRecords:
        if (m_live.deletePending) {
            ReportDeleteResult(true);
        } else {
            // The delete that follows a download: nothing to report, the catalogue is gone.
            EndExchangeWatch();
            ClearStoredCatalogue();
            CloseIfStoredDataOnly();
        }
        break;
    default:
        break;
    }
}

// ---- Command results ----

void CDlgManager::OnCommandDone(WPARAM command, LPARAM status)
{
    // ReportDeleteResult and EndRun post status 0 for success and 4 for failure. Statuses 3 and 5
    // are handled below as an upload error and as no support.
    const std::wstring title = GetLngText(STR_Venmora);
    switch (command) {
    // This command shows an error only when its status is not 1.
    case 0x83:
        if (status != 1) {
            ShowMessage(GetLngText(STR_UnknownReason), title, MB_ICONERROR);
        }
        break;
    case 0x8F:
        ShowMessage(GetLngText(STR_UnknownReason), title, MB_ICONERROR);
        break;
    case 0x9B:
        m_live.realTimeSwitch = false;
        ShowMessage(GetLngText(STR_NoSupport), title, MB_ICONERROR);
        break;
    case OldCommand::SendSegment: {
        bool deleteFollows = false;
        // Status 3 ends the run: real-time resumes outside stored-data-only views, and the rest of
        // the choice is dropped.
        if (status == 3) {
            if (!m_storedDataOnly) {
                StartRealTime();
            }
            ShowMessage(GetLngText(STR_StoringDataUploadError), title, MB_ICONERROR);
            m_stored.checkedRecords.clear();
        } else if (status == 0 || status == 4) {
            EndExchangeWatch();
            // A run counts as failed when its end says so or when any record in it failed earlier.
            const bool failed = status == 4 || m_stored.runFailed;
            size_t catalogued = 0;
            for (const StoredUser& user : m_stored.users) {
                catalogued += user.segments.size();
            }
            // Only a verified run of every recording of the catalogue may empty the device.
            const bool everyRecordOnDisk = catalogued > 0 && m_stored.downloadedFiles.size() >= catalogued;
            if (!failed && IsNewProtocol() && *GetSegmentDataFlag() != 0 && *GetDeviceVariantFlag() == 0 &&
                everyRecordOnDisk && ReadSaveDataSwitch(IniName::AutoDeleteSegmentSaveData) != 0) {
                // Marked DeleteAll so that a reported result joins the delete summary.
                // deletePending stays clear, so an accepted reply clears the catalogue instead of
                // showing a box.
                m_stored.pendingAction = PendingAction::DeleteAll;
                DeleteAllStoredData();
                // True only when the delete is being watched, which defers the close to the reply
                // in HandleDeleteResultPacket.
                deleteFollows = m_stored.records.watching;
            }
            ShowMessage(m_stored.downloadSummary, title, failed ? MB_ICONERROR : MB_ICONINFORMATION);
            // Reset to the heading so the next run's summary starts fresh.
            m_stored.downloadSummary = GetLngText(STR_DeviceStoredDataColon);
            m_stored.storeRefusal.clear();
            m_stored.runFailed = false;
            // The segments of a whole run are joined; a failed run's are left as they are.
            if (!failed && *GetSegmentDataFlag() != 0 && m_stored.mergeWanted && !m_stored.datedFolder.empty()) {
                // The run's folder as it was made is the one joined.
                MergeFolder folder{RecordingDataFolder + m_stored.datedFolder, m_stored.datedFolderHeld};
                if (ClosesAfterStoredData()) {
                    // The view closes next and may ask about its recording first: the main
                    // window starts the merge tool once that is answered.
                    m_stored.mergeAfterClose = std::move(folder);
                } else if (const std::wstring told = StartMergeTool(folder, false); !told.empty()) {
                    WriteLog(L"The merge program could not be started.");
                    ShowMessage(told, GetLngText(STR_Venmora), MB_ICONERROR);
                }
            }
            // A failed run keeps its dated folder, folder handle and merge wish.
            if (!failed) {
                m_stored.datedFolder.clear();
                m_stored.datedFolderHeld = FolderHandle();
                m_stored.mergeWanted = false;
            }
        }
        if (!deleteFollows) {
            CloseIfStoredDataOnly();
        }
        break;
    }
    case OldCommand::DeleteStoredData:
        // Results of both protocols' deletes: directly from the old device, and through
        // ReportDeleteResult for the new one.
        if (status == 0 || status == 4) {
            const bool success = status == 0;
            const int user = m_stored.currentUser;
            const int segment = m_stored.currentSegment;
            const int action = m_stored.pendingAction;
            // A failure is always listed. A success is listed only while one of the delete actions
            // is pending.
            if (!success || action == PendingAction::Delete || action == PendingAction::DeleteUser ||
                action == PendingAction::DeleteAll) {
                std::wstring line;
                // A segment of -1 comes from the per-user delete.
                if (segment == -1) {
                    line = FormatLngText(GetLngText(success ? STR_UserIndexSuccess : STR_UserIndexFailed), {Shown(user)});
                } else if (success && user == AllRecords && segment == AllRecords) {
                    line = GetLngText(STR_AllDataSuccess);
                    ClearStoredCatalogue();
                } else {
                    line = FormatLngText(GetLngText(success ? STR_UserIndexDataIndexSuccess : STR_UserIndexDataIndexFailed),
                                       {Shown(user), Shown(segment)});
                }
                // The summary gains one line per answered delete and is shown once no checked
                // records remain, with an icon that follows the last result. For example, three
                // selected records give one box with three lines.
                if (m_stored.deleteSummary.empty()) {
                    m_stored.deleteSummary = GetLngText(STR_DeleteDeviceStoredDataColon);
                }
                m_stored.deleteSummary += line + L"\r\n";
                if (m_stored.checkedRecords.empty()) {
                    ShowMessage(m_stored.deleteSummary, title, success ? MB_ICONINFORMATION : MB_ICONERROR);
                    m_stored.deleteSummary = GetLngText(STR_DeleteDeviceStoredDataColon);
                    if (success) {
                        m_stored.ClearCatalogue();
                    }
                }
            }
            // Sends the next delete of the remaining choice, then asks for the next pending kind.
            ContinueSelectedRecords();
            RequestNextRecordKind();
        } else if (status == 5) {
            ShowMessage(GetLngText(STR_NoSupport), title, MB_ICONERROR);
            m_stored.checkedRecords.clear();
        }
        // The view closes once the last delete has answered.
        if (m_stored.checkedRecords.empty() && !m_live.deletePending) {
            CloseIfStoredDataOnly();
        }
        break;
    case 0xB1:
    case 0xB2:
    case 0xB4:
    case 0xB5:
    case 0xB7:
        if (status == 5) {
            ShowMessage(GetLngText(STR_NoSupport), title, MB_ICONERROR);
        } else if (status == 255) {
            ShowMessage(GetLngText(STR_UnknownReason), title, MB_ICONERROR);
        }
        break;
    case 0xB3:
    case 0xB8:
        if (status == 5) {
            ShowMessage(GetLngText(STR_NoSupport), title, MB_ICONERROR);
        }
        break;
    default:
        break;
    }
}
