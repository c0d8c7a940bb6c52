// The stored-data download: the catalogue of the device's recordings, the user's choice,
// starting and stopping a record, the progress window and the end of each record and of the
// run. The packets of the records themselves are handled in DlgManagerDownloadSeries.cpp.
#include "spo2/live/DownloadSteps.h"

#include "common/base/Clock.h"
#include "common/files/Log.h"
#include "common/files/RecordFile.h"
#include "common/language/LngTable.h"
#include "common/text/CNumbers.h"
#include "platform/DialogCodes.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/links/Connection.h"
#include "spo2/live/LiveViewHost.h"
#include "spo2/live/StoredDataChoice.h"
#include "spo2/recording/ReadFile.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"

#include <algorithm>
#include <utility>
#include <cwchar>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace {

// How long the catalogue waits for its next reply before DataWait fires. CatalogueAlive restarts
// it on each reply.
inline constexpr int CatalogueWaitMs = 10000;

// bMergeSegmentData: segment downloads are merged unless the key is there and 0.
bool MergeSegments()
{
    return ReadSaveDataSwitch(IniName::MergeSegmentData) != 0;
}

} // namespace

// A new key always asks and resets the count to 1. The same key asks again only after
// ReRequestWaitMs and while fewer than maxAsks asks were made. With maxAsks 3, that is one ask at
// first sight and at most two more, each at least ReRequestWaitMs apart.
bool SeriesTracker::ShouldAsk(int key, uint64_t nowMs, int maxAsks)
{
    if (key != gapKey) {
        gapKey = key;
        asks = 1;
        askedAtMs = nowMs;
        return true;
    }
    if (nowMs - askedAtMs >= ReRequestWaitMs && asks < maxAsks) {
        ++asks;
        askedAtMs = nowMs;
        return true;
    }
    return false;
}

// A nonzero option is used only if the device mask offers all of its bits and the option is 1, 2
// or 4. Option 0 picks the first offered of 4, 1, 2. For example: option 0 with mask 3 gives 1,
// option 2 with mask 1 gives 0, and option 3 with mask 7 gives 0.
int ChooseFragmentMethod(int option, int mask)
{
    if (option != 0) {
        if ((mask & option) != option) {
            return 0;
        }
        return option == 1 || option == 2 || option == 4 ? option : 0;
    }
    for (const int method : {4, 1, 2}) {
        if ((mask & method) != 0) {
            return method;
        }
    }
    return 0;
}

// Maps a method to the stored-transfer subtype: 1 to 1, 2 to 3, 4 to 4, and anything else,
// including 0, to 0. StartSegmentDownload treats 0 as nothing to send.
int FragmentSubType(int method)
{
    switch (method) {
    case 1:
        return 1;
    case 2:
        return 3;
    case 4:
        return 4;
    default:
        return 0;
    }
}

// Fourteen zero-padded digits from year to second, plus a trailing backslash so the name can be
// appended to a folder path. The buffer of 40 holds that with room to spare.
std::wstring DatedFolderName(int year, int month, int day, int hour, int minute, int second)
{
    wchar_t name[40];
    std::swprintf(name, std::size(name), L"%04d%02d%02d%02d%02d%02d\\", year, month, day, hour, minute, second);
    return name;
}

// ---- Catalogue helpers ----

StoredSegment* DownloadSteps::Segment(CDlgManager& view, int user, int segment)
{
    std::vector<StoredUser>& users = view.m_stored.users;
    if (user < 0 || segment < 0 || static_cast<size_t>(user) >= users.size()) {
        return nullptr;
    }
    std::vector<StoredSegment>& segments = users[static_cast<size_t>(user)].segments;
    return static_cast<size_t>(segment) < segments.size() ? &segments[static_cast<size_t>(segment)] : nullptr;
}

int DownloadSteps::CurrentTotal(const CDlgManager& view)
{
    // The const_cast only lets this reuse Segment, which changes nothing. A missing current record
    // or a negative length counts as 0.
    const StoredSegment* segment =
        Segment(const_cast<CDlgManager&>(view), view.m_stored.currentUser, view.m_stored.currentSegment);
    return segment ? std::max(segment->length, 0) : 0;
}

// Grows the users and their segments until the 0-based pair exists, and keeps userCount at least
// the number of users. Existing entries keep their values and new ones are default-constructed.
StoredSegment& DownloadSteps::EnsureSegment(CDlgManager& view, int user, int segment)
{
    std::vector<StoredUser>& users = view.m_stored.users;
    if (users.size() <= static_cast<size_t>(user)) {
        users.resize(static_cast<size_t>(user) + 1);
    }
    std::vector<StoredSegment>& segments = users[static_cast<size_t>(user)].segments;
    if (segments.size() <= static_cast<size_t>(segment)) {
        segments.resize(static_cast<size_t>(segment) + 1);
    }
    view.m_stored.userCount = std::max(view.m_stored.userCount, static_cast<int>(users.size()));
    return segments[static_cast<size_t>(segment)];
}

// Replaces the whole catalogue with one user holding one empty segment, for sources that report a
// single record.
void DownloadSteps::EnsureOneRecord(CDlgManager& view)
{
    view.m_stored.users.assign(1, StoredUser{});
    view.m_stored.users[0].segments.resize(1);
    view.m_stored.userCount = 1;
}

// Stops the catalogue timeout if the watch is still on, then tells the parent the stored info is
// in.
void DownloadSteps::CatalogueDone(CDlgManager& view)
{
    if (view.m_download.catalogueWatch) {
        view.m_download.catalogueWatch = false;
        view.m_timers->Kill(LiveTimer::DataWait);
    }
    view.PostToParent(WM_STORED_INFO_DONE, 0, 0);
}

// Restarts the timeout only while the catalogue is still watched, so a reply arriving after
// CatalogueDone arms nothing.
void DownloadSteps::CatalogueAlive(CDlgManager& view)
{
    if (view.m_download.catalogueWatch) {
        view.RestartTimer(LiveTimer::DataWait, CatalogueWaitMs);
    }
}

// Sends two questions per segment, length then start, for segments 0 to count-1 of a 0-based user.
// A count of 0 sends nothing.
void CDlgManager::RequestSegmentInfo(int user, int count)
{
    for (int j = 0; j < count; ++j) {
        SendOldCommand(OldCommand::AskSegmentLength, user, j);
        SendOldCommand(OldCommand::AskSegmentStart, user, j);
    }
}

// ---- The catalogue ----

void CDlgManager::ReceiveStoredDataMenu()
{
    // Arms the watch and its timeout before the requests go out.
    auto startWatch = [this] {
        m_download.catalogueWatch = true;
        RestartTimer(LiveTimer::DataWait, CatalogueWaitMs);
    };
    // CatalogueDone is deferred through RunWhenIdle instead of being called here.
    auto doneWhenIdle = [this] {
        RunWhenIdle([](CDlgManager* view) { DownloadSteps::CatalogueDone(*view); });
    };

    if (!IsNewProtocol()) {
        // An old device with nothing stored gets no request and no CatalogueDone.
        if (!m_hasStoredData) {
            return;
        }
        m_stored.ClearCatalogue();
        startWatch();
        SendOldCommand(OldCommand::AskUserCount);
        doneWhenIdle();
        return;
    }

    m_stored.ClearCatalogue();
    // Variant devices ask for summaries 0 to 2, then the list, then summary 3, with a one-user
    // catalogue. No CatalogueDone is queued here.
    if (*GetDeviceVariantFlag() != 0) {
        startWatch();
        for (const int subType : {0, 1, 2}) {
            SendNewCommand(NewCmdGetStoredSummary, subType);
        }
        SendNewCommand(NewCmdGetStoredList, 0);
        SendNewCommand(NewCmdGetStoredSummary, 3);
        m_stored.userCount = 1;
        m_stored.users.resize(1);
        return;
    }

    // Every other new-protocol device first sets device item 4, which m_packInfoNew records as
    // pending.
    SendNewCommand(NewCmdSetDeviceItem, 0, 0, 4);
    m_packInfoNew.PushPendingItem(4);
    const uint8_t f0 = m_live.deviceStatus[0];
    // With the segment-data flag, status bit 0x40 selects a segment catalogue (source 6) and bit
    // 0x01 a single spot-check record (source 0). Bit 0x40 wins when both are set.
    if (*GetSegmentDataFlag() != 0) {
        if ((f0 & 0x40) != 0) {
            startWatch();
            SendNewCommand(NewCmdGetStoredSummary, 6);
            m_stored.catalogueSource = 6;
        } else if ((f0 & 0x01) != 0) {
            startWatch();
            DownloadSteps::EnsureOneRecord(*this);
            m_stored.catalogueSource = 0;
            SendNewCommand(NewCmdGetStoredSummary, 0);
            doneWhenIdle();
        } else {
            // Nothing is stored that this program reads.
            if (!m_storedDataOnly) {
                StartRealTime();
            }
            CloseIfStoredDataOnly();
        }
        return;
    }
    // Without the flag: one record, read through the stored list, treated as source 6.
    startWatch();
    DownloadSteps::EnsureOneRecord(*this);
    m_stored.catalogueSource = 6;
    SendNewCommand(NewCmdGetStoredList, 0);
    doneWhenIdle();
}


// ---- The choice ----

void CDlgManager::ReceiveStoredData()
{
    // Without a UI nothing can be chosen, so nothing happens.
    if (!m_ui) {
        return;
    }
    // Resets the summary, refusals, saved files, failure mark and saved count before any record of
    // the run is fetched.
    auto startRun = [this] {
        m_stored.downloadSummary = GetLngText(STR_DeviceStoredDataColon);
        m_stored.storeRefusal.clear();
        m_stored.downloadedFiles.clear();
        m_stored.runFailed = false;
        m_download.savedInRun = 0;
    };

    if (*GetDeviceVariantFlag() != 0) {
        const int result = m_ui->RunKindChooser(m_stored.recordCounts, 0);
        std::deque<int> kinds;
        switch (result) {
        case KindButton::SpotCheck:
            kinds.push_back(StoredDataKind::SpotCheck);
            break;
        case KindButton::Steps:
            kinds.push_back(StoredDataKind::DailySteps);
            break;
        case KindButton::Ecg:
            kinds.push_back(StoredDataKind::Ecg);
            break;
        case KindButton::Recording:
            kinds.push_back(StoredDataKind::Recording);
            break;
        case KindButton::AllData:
            // All Data takes every kind that has records, except StepDetail.
            for (const auto& [kind, count] : m_stored.recordCounts) {
                if (count > 0 && kind != StoredDataKind::StepDetail) {
                    kinds.push_back(kind);
                }
            }
            break;
        default:
            // Dismissing the chooser closes a stored-data-only view while the session is active.
            if (IsSessionActive()) {
                CloseIfStoredDataOnly();
            }
            break;
        }
        if (!kinds.empty()) {
            startRun();
            m_stored.pendingKinds.insert(m_stored.pendingKinds.end(), kinds.begin(), kinds.end());
            RequestNextRecordKind();
        }
    } else {
        std::deque<std::pair<int, int>> checked;
        const int result = m_ui->RunStoredDataChooser(m_stored, m_hasStoredData, checked);
        switch (result) {
        case StoredDataCommand::Receive: {
            startRun();
            // The chosen pairs are 1-based (user, segment).
            m_stored.checkedRecords = checked;
            m_stored.datedFolder.clear();
            m_stored.datedFolderHeld = FolderHandle();
            m_stored.mergeWanted = false;
            std::set<int> users;
            for (const auto& record : checked) {
                users.insert(record.first);
            }
            // A dated folder is made only for a new-protocol segment device when two or more
            // records of a single user are chosen and merging is on.
            if (IsNewProtocol() && *GetSegmentDataFlag() != 0 && checked.size() > 1 && users.size() <= 1 &&
                MergeSegments()) {
                const std::tm now = Clock::LocalTime(Clock::Now());
                // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
                MakeDatedFolder(DatedFolderName(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min,
                                                now.tm_sec));
            }
            m_stored.pendingAction = PendingAction::Receive;
            StartSegmentDownload();
            break;
        }
        case StoredDataCommand::Delete:
            m_stored.checkedRecords = checked;
            m_stored.pendingAction = PendingAction::Delete;
            DeleteSelectedRecord();
            break;
        case StoredDataCommand::DeleteUser:
            m_stored.checkedRecords = checked;
            m_stored.pendingAction = PendingAction::DeleteUser;
            DeleteSelectedUser();
            break;
        case StoredDataCommand::DeleteAll:
            // Set here because DeleteAllStoredData does not set it. This is what separates a
            // chosen delete-all from the automatic one after a download.
            m_live.deletePending = true;
            m_stored.pendingAction = PendingAction::DeleteAll;
            DeleteAllStoredData();
            break;
        default:
            if (IsSessionActive()) {
                CloseIfStoredDataOnly();
            }
            break;
        }
    }
    // The parent window is disabled for a stored-data-only session that is active.
    if (m_storedDataOnly && IsSessionActive() && m_parent) {
        m_parent->EnableWindow(false);
    }
}

// ---- One record ----

void CDlgManager::StartSegmentDownload()
{
    // Records the catalogue does not hold, or that hold nothing, are passed over.
    while (!m_stored.checkedRecords.empty()) {
        // Pops pairs until one names a catalogued record with samples within the longest
        // recording. Any pair that is skipped resets the current indices, so a list that runs out
        // leaves them at -1.
        const auto [user, segment] = m_stored.checkedRecords.front();
        m_stored.checkedRecords.pop_front();
        const StoredSegment* found = DownloadSteps::Segment(*this, user - 1, segment - 1);
        if (found && found->length > 0) {
            m_stored.currentUser = user - 1;
            m_stored.currentSegment = segment - 1;
            if (!IsBeyondLongestRecording(found->length)) {
                break;
            }
            // A count past the longest recording (a segment header's and an old device's byte
            // count have the room to say so) is not fetched: the device keeps the record, and
            // the run's summary says why.
            WriteLog(L"Record " + std::to_wstring(user) + L"," + std::to_wstring(segment) + L" holds "
                     + std::to_wstring(found->length) + L" samples, beyond the longest recording ("
                     + std::to_wstring(kMostRecordingSamples) + L"); it is not fetched.");
            NoteFailedRecord(BeyondLongestRecordingText());
        }
        m_stored.currentUser = m_stored.currentSegment = -1;
    }
    if (m_stored.currentUser < 0 || m_stored.currentSegment < 0) {
        // Nothing (more) to fetch: the run ends with what it saved.
        DownloadSteps::EndRun(*this);
        if (!m_storedDataOnly) {
            StartRealTime();
        }
        CloseIfStoredDataOnly();
        return;
    }

    // The collected series and the per-record download state start empty for the new record.
    m_stored.ClearCollected();
    m_download.StartRecord();
    const int userNumber = m_stored.currentUser + 1;
    const int segmentNumber = m_stored.currentSegment + 1;

    if (IsNewProtocol()) {
        m_timers->Kill(LiveTimer::KeepAlive);
        if (*GetSegmentDataFlag() != 0) {
            m_stored.segmentFolder.clear();
            // A record is merged into the dated folder only when its user has more than one
            // segment and merging is on. Otherwise segmentFolder stays empty.
            if (m_stored.users[static_cast<size_t>(m_stored.currentUser)].segments.size() > 1 && MergeSegments()) {
                m_stored.segmentFolder = m_stored.datedFolder;
                m_stored.mergeWanted = true;
            }
            SendNewCommand(NewCmd80);
            StopDownload();
            StopRealTime();
            const uint8_t f0 = m_live.deviceStatus[0];
            if (m_stored.catalogueSource == 6 && (f0 & 0x40) != 0) {
                // The option string's leading integer names the method, and the device's
                // advertised mask decides whether it is allowed.
                const int option = CNumbers::LeadingInt(GetOptions().Value(L"BLEFragTransmitMethod"));
                m_download.fragmentMethod = ChooseFragmentMethod(option, m_live.fragmentMethods);
                const int subType = FragmentSubType(m_download.fragmentMethod);
                // Subtype 0 means no method suits both sides, so no transfer is requested.
                if (subType != 0) {
                    m_packInfoNew.SetSelectors(userNumber, segmentNumber);
                    m_packInfoNew.GetStoredBlocks().Reset();
                    SendNewCommand(NewCmdStoredTransfer, StoredSpO2Data, 0, subType, userNumber, segmentNumber);
                }
            } else if (m_stored.catalogueSource == 0 && (f0 & 0x01) != 0) {
                SendNewCommand(NewCmdRecords1, 0, 0, 0);
            }
        } else {
            SendNewCommand(NewCmd80);
            SendNewCommand(NewCmdStoredSpO2, 0, 0, 0);
            // The SpO2 series is asked for first, and its attempt counter starts at 1.
            m_download.attempts[StoredSeries::SpO2] = 1;
        }
    } else {
        StopDownload();
        StopRealTime();
        // The old protocol takes the 0-based indices.
        SendOldCommand(OldCommand::SendSegment, m_stored.currentUser, m_stored.currentSegment);
    }
    // The data-wait timer is armed through a deferred step, and packets are accepted again.
    RunWhenIdle(&CDlgManager::ArmDataWaitStep);
    m_stored.stopAccepting = false;
}

// Stops both timers and gap tracking, then sends the stop that fits this device. That is the stop
// form of the stored transfer, the stops of each series, or the old stop command when
// IsOldProtocolDevice reads 0.
void CDlgManager::StopDownload()
{
    if (m_timers) {
        m_timers->Kill(LiveTimer::DataWait);
        m_timers->Kill(LiveTimer::DownloadCheck);
    }
    m_download.catalogueWatch = false;
    m_download.gapSeries = -1;
    if (IsNewProtocol()) {
        if (*GetSegmentDataFlag() != 0) {
            if (m_stored.catalogueSource == 6 && (m_live.deviceStatus[0] & 0x40) != 0) {
                SendNewCommand(NewCmdStoredTransfer, 127, 0, 2, 127, 127);
            }
        } else {
            SendNewCommand(NewCmdStoredSpO2, 0, 0, 127);
            SendNewCommand(NewCmdStoredPulse, 0, 0, 127);
            if (m_live.seriesWithPI) {
                SendNewCommand(NewCmdStoredPI, 0, 0, 127);
            }
        }
    } else if (*IsOldProtocolDevice() == 0) {
        SendOldCommand(OldCommand::StopStoredData);
    }
    m_sessionState = SessionState::Idle;
    // Disarming is deferred through RunWhenIdle, like the arm in StartSegmentDownload.
    RunWhenIdle(&CDlgManager::DisarmDataWaitStep);
}

// Runs the next step of the pending action on the remaining choice; with nothing left, the current
// indices become -1. Variant devices are driven by pending kinds instead and return at once.
void CDlgManager::ContinueSelectedRecords()
{
    if (*GetDeviceVariantFlag() != 0) {
        return;
    }
    if (m_stored.checkedRecords.empty()) {
        m_stored.currentUser = m_stored.currentSegment = -1;
        return;
    }
    switch (m_stored.pendingAction) {
    case PendingAction::Receive:
        StartSegmentDownload();
        break;
    case PendingAction::Delete:
        DeleteSelectedRecord();
        break;
    case PendingAction::DeleteUser:
        DeleteSelectedUser();
        break;
    case PendingAction::DeleteAll:
        DeleteAllStoredData();
        break;
    default:
        break;
    }
}

// Stored-data-only views and variant devices close once the stored data is done.
bool CDlgManager::ClosesAfterStoredData() const
{
    return m_storedDataOnly || *GetDeviceVariantFlag() != 0;
}

void CDlgManager::CloseIfStoredDataOnly()
{
    if (ClosesAfterStoredData()) {
        PostToParent(WM_CLOSE_VIEW, 0, 0);
    }
}

// Hands over the merge folder saved for after the close and leaves an empty one, so the merge
// starts at most once.
MergeFolder CDlgManager::TakeMergeAfterClose()
{
    return std::exchange(m_stored.mergeAfterClose, MergeFolder());
}

// ---- The end of a record ----

void DownloadSteps::MergeSeries(CDlgManager& view)
{
    StoredDataState& stored = view.m_stored;
    const size_t count = stored.spo2Series.size();
    // The series are read at every SpO2 index: a short one is padded with its marker.
    if (stored.pulseSeries.size() < count) {
        stored.pulseSeries.resize(count, MissingPulse);
    }
    if (view.m_live.seriesWithPI) {
        if (stored.piSeries.size() < count) {
            stored.piSeries.resize(count, MissingPI);
        }
        // Each sample holds PI, SpO2 and pulse in that order.
        stored.samples4.clear();
        stored.samples4.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            stored.samples4.push_back({stored.piSeries[i], stored.spo2Series[i], stored.pulseSeries[i]});
        }
        stored.piSeries.clear();
    } else {
        stored.samples2.clear();
        stored.samples2.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            stored.samples2.push_back({stored.spo2Series[i], stored.pulseSeries[i]});
        }
    }
    stored.spo2Series.clear();
    stored.pulseSeries.clear();
}

// Posts the run's end as an old SendSegment result: 4 if any record failed, 0 if at least one was
// saved. Nothing is posted when nothing was saved and nothing failed.
void DownloadSteps::EndRun(CDlgManager& view)
{
    if (view.m_stored.runFailed) {
        view.PostToSelf(WM_CMD_DONE, OldCommand::SendSegment, 4);
    } else if (view.m_download.savedInRun > 0) {
        view.PostToSelf(WM_CMD_DONE, OldCommand::SendSegment, 0);
    }
    view.m_download.savedInRun = 0;
}

LRESULT CDlgManager::OnDownloadDone(WPARAM, LPARAM)
{
    // The spot checks that are the stored data of a device without the variant flag, whole.
    if (IsNewProtocol() && *GetDeviceVariantFlag() == 0 && m_stored.records.command == NewCmdRecords1) {
        if (m_stored.records.cursor.finished && IsSessionActive()) {
            FinishSpotCheckDownload();
        }
        return 0;
    }
    // Only a record that completed in this session is saved: a message left over from a
    // cancelled or lost download saves nothing.
    if (!m_download.donePosted || !IsSessionActive()) {
        return 0;
    }
    // Consumed before saving so the same completion cannot save twice.
    m_download.donePosted = false;
    const bool variant = *GetDeviceVariantFlag() != 0;
    if (IsNewProtocol()) {
        const uint8_t f0 = m_live.deviceStatus[0];
        const uint8_t f2 = m_live.deviceStatus[2];
        // The series are zipped for variant devices, or for source-6 catalogues with a segmented
        // status whose SpO2 and pulse counts match.
        const bool segmentedStatus = (f0 & 0x40) != 0 || (f2 & 0x03) == 0x03;
        if (variant || (m_stored.catalogueSource == 6 && segmentedStatus &&
                        m_stored.spo2Series.size() == m_stored.pulseSeries.size())) {
            DownloadSteps::MergeSeries(*this);
        }
    }
    // The saving code lists the file, names the record in the summary, marks a failed one and
    // ends the run after its last record; a failure does not stop the records still chosen.
    if (!SaveRecording(true).empty()) {
        m_sessionState = SessionState::Idle;
        ++m_download.savedInRun;
        if (variant) {
            // The device's copy goes only once the recording is on disk.
            SendNewCommand(NewCmdA1, 0);
        }
    }
    m_stored.ClearCollected();
    // After the last record of the run, the saved count goes back to 0.
    const bool last = variant ? m_stored.pendingKinds.empty() : m_stored.checkedRecords.empty();
    if (last) {
        m_download.savedInRun = 0;
    }
    return 0;
}

// Destroys the window and clears both flags, so the next progress message creates a fresh one.
void DownloadSteps::CloseProgress(CDlgManager& view)
{
    view.m_download.progress.reset();
    view.m_download.progressShown = false;
    view.m_download.endPending = false;
}

// Abandons the run: later data is refused, the collected series and both choice lists are emptied,
// and the saved count is zeroed.
void DownloadSteps::DropRun(CDlgManager& view)
{
    StoredDataState& stored = view.m_stored;
    stored.stopAccepting = true;
    stored.ClearCollected();
    stored.checkedRecords.clear();
    stored.pendingKinds.clear();
    view.m_download.StartRecord();
    view.m_download.savedInRun = 0;
}

LRESULT CDlgManager::OnDownloadProgress(WPARAM wParam, LPARAM lParam)
{
    // wParam carries the done count and lParam the total. 100/100 marks the end of a record, and
    // -1/0 the user's Cancel.
    const int a = static_cast<int>(static_cast<LPARAM>(wParam));
    const int b = static_cast<int>(lParam);
    const bool finished = a == 100 && b == 100;
    const bool cancelled = a == -1 && b == 0;
    const bool stream = *IsOldProtocolDevice() != 0;

    if (!finished && !cancelled) {
        // Progress of a record that ended or was dropped shows nothing.
        if (b <= 0 || !IsSessionActive() || m_stored.stopAccepting) {
            return 0;
        }
        if (!m_download.progressShown) {
            m_sessionState = SessionState::Download;
            m_download.progressShown = true;
            m_download.endPending = true;
            if (m_ui) {
                m_download.progress = m_ui->CreateProgress(m_token, WM_DOWNLOAD_PROGRESS);
            }
            if (m_download.progress) {
                m_download.progress->SetCaption(GetLngText(STR_ReceivingDeviceStoredData));
                m_download.progress->SetText(GetLngText(LIST_UserIndex) + L" : " +
                                             std::to_wstring(m_stored.currentUser + 1) + L"," +
                                             GetLngText(LIST_DataIndex) + L" : " +
                                             std::to_wstring(m_stored.currentSegment + 1) + L".");
            }
        }
        // Done over total as a percent, computed in 64 bits and clamped to 0..100. For example,
        // 250 of 1000 gives 25, and 1200 of 1000 gives 100.
        const int percent = static_cast<int>(std::clamp<long long>(static_cast<long long>(a) * 100 / b, 0, 100));
        if (m_download.progress) {
            m_download.progress->SetPos(percent);
        } else if (percent >= 100) {
            // Without a window the end it would report is reported here.
            PostToSelf(WM_DOWNLOAD_PROGRESS, 100, 100);
        }
        return 0;
    }

    // One end per record: a repeated or stray end message changes nothing.
    if (!m_download.endPending && !(finished && m_download.donePosted)) {
        return 0;
    }
    // A Cancel that arrives before any window was shown is ignored.
    if (cancelled && !m_download.progressShown) {
        return 0;
    }

    if (finished) {
        // Further packets of this record are refused until the next record starts.
        m_stored.stopAccepting = true;
        DownloadSteps::CloseProgress(*this);
        // Stream devices restart their live stream with one StreamStart write and leave stored
        // mode. Other devices stop the transfer and move on to the next chosen record.
        if (stream) {
            if (!m_storedDataOnly) {
                m_live.streamDownload = false;
            }
            m_streamStoredMode = false;
            WriteToConnection({StreamStart});
            m_sessionState = SessionState::Idle;
            PostToParent(WM_STORED_INFO_DONE, 0, 0);
            m_stored.currentUser = m_stored.currentSegment = -1;
        } else {
            StopDownload();
            // Real-time resumes only after the last record, and only outside stored-data-only
            // views.
            if (m_stored.checkedRecords.empty() && !m_storedDataOnly) {
                StartRealTime();
            }
            ContinueSelectedRecords();
        }
        return 0;
    }

    // The user's Cancel.
    if (stream) {
        WriteToConnection({StreamStart});
        m_streamStoredMode = false;
        m_sessionState = SessionState::Idle;
        PostToParent(WM_STORED_INFO_DONE, 0, 0);
        if (!m_storedDataOnly) {
            m_live.streamDownload = false;
        }
        DownloadSteps::CloseProgress(*this);
        m_stored.currentUser = m_stored.currentSegment = -1;
    } else {
        StopDownload();
        DownloadSteps::CloseProgress(*this);
        if (!m_storedDataOnly) {
            StartRealTime();
        }
    }
    // In both cases, Cancel drops the rest of the choice.
    DownloadSteps::DropRun(*this);
    CloseIfStoredDataOnly();
    return 0;
}

void CDlgManager::CloseDownloadProgress()
{
    DownloadSteps::CloseProgress(*this);
}

void CDlgManager::ReleaseProgress()
{
    // The session went (lost link, watchdog, stop): the record in hand and the rest of the
    // choice are dropped and no end is reported.
    DownloadSteps::CloseProgress(*this);
    DownloadSteps::DropRun(*this);
    // Also ends any catalogue watch in progress.
    m_download.catalogueWatch = false;
}
