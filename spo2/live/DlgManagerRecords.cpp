// The record transfers of a variant device and the store that keeps what they bring: spot
// checks and daily steps as rows of the two SQLite stores, step detail records as step
// files, ECG strips as cases of the ECG program's case store with their sample files.
// A kind or record is acknowledged to the device (sub-type 127) only once it is stored, so
// nothing the device may then drop is lost; a kind that fails is named in the summary and
// the run goes on with the next kind.
#include "spo2/live/DlgManager.h"

#include "common/store/AdoRecordset.h"
#include "common/files/AtomicFile.h"
#include "common/files/FolderHandle.h"
#include "common/store/CaseStore.h"
#include "common/base/Clock.h"
#include "common/language/LngTable.h"
#include "common/files/Log.h"
#include "common/files/MakeFolders.h"
#include "common/files/Paths.h"
#include "common/files/StepFile.h"
#include "platform/DialogCodes.h"
#include "spo2/app/Folders.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/live/RecordStoreText.h"
#include "spo2/recording/Spo2SingleStore.h"
#include "spo2/recording/StepStore.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <iterator>
#include <optional>
#include <system_error>

namespace {

inline constexpr int ExchangeWaitMs = 10000;
inline constexpr int SpotChecksPerPacket = 1;
inline constexpr int StepDaysPerPacket = 1;
inline constexpr int ValuePairsPerPacket = 3;
inline constexpr int EcgSamplesPerPacket = 6;

// A step record's header counts its values in two 7-bit groups: every step file written here
// is one Drevik reads.
static_assert((1 << 14) - 1 <= StepFile::MostValues);

bool IsVariantDevice()
{
    return *GetNewProtocolFlag() != 0 && *GetDeviceVariantFlag() != 0;
}

int CountOf(const std::map<int, int>& counts, int kind)
{
    const auto found = counts.find(kind);
    return found == counts.end() ? 0 : std::max(found->second, 0);
}

// The stores and files go into the data folders, which need not exist yet.
void MakeFolder(const std::wstring& folder)
{
    std::error_code error;
    MakeFolders(Paths::FromWide(folder), error);
}

} // namespace

// ---- Watching the device ----

void CDlgManager::WatchExchange()
{
    m_stored.records.watching = true;
    RestartTimer(LiveTimer::DataWait, ExchangeWaitMs);
}

void CDlgManager::EndExchangeWatch()
{
    if (m_stored.records.watching) {
        m_stored.records.watching = false;
        m_timers->Kill(LiveTimer::DataWait);
    }
}

void CDlgManager::PauseExchangeWatch()
{
    m_timers->Kill(LiveTimer::DataWait);
}

void CDlgManager::ResumeExchangeWatch()
{
    if (m_stored.records.watching) {
        RestartTimer(LiveTimer::DataWait, ExchangeWaitMs);
    }
}

void CDlgManager::GiveUpExchange()
{
    // As when the device falls silent: the session ends as not responding.
    m_stored.records.watching = false;
    m_stored.records.command = 0;
    m_stored.records.cursor.finished = true;
    StopSession();
    PostToSelf(WM_SESSION_ENDED, 1, 2);
}

bool CDlgManager::OnExchangeCommandFailed(int type, int byte1)
{
    switch (type) {
    case NewCmdRecords1:
    case NewCmdRecords2:
    case NewCmdRecords4:
    case NewCmdRecords6:
        if (m_stored.records.command != type || m_stored.records.cursor.finished) {
            // Nothing waits on it any more.
            return true;
        }
        if (byte1 == 1) {
            // Whether the device moved on to the next group is unknown, so asking for "the
            // group" again could bring the previous one in its place.
            FailRecordTransfer();
        }
        // A start or a group asked for again that went unanswered: the watchdog asks again.
        return true;
    case NewCmdGetStoredSummary:
    case NewCmdStoredTransfer:
    case NewCmdA1:
        if (!m_stored.records.watching) {
            return false;
        }
        break;
    default:
        return false;
    }
    GiveUpExchange();
    return true;
}

bool CDlgManager::OnRecordTransferStalled()
{
    RecordLists& records = m_stored.records;
    const int command = records.command;
    const bool inGroups = command == NewCmdRecords1 || command == NewCmdRecords2 || command == NewCmdRecords4 ||
                          command == NewCmdRecords6;
    if (!records.watching || !inGroups || records.cursor.finished || m_stored.stopAccepting || !IsSessionActive()) {
        return false;
    }
    const RecordTransferStep step = StallTransferStep(records.cursor, m_resendCount);
    KeepTransferEntries(step.keep);
    if (step.giveUp) {
        FailRecordTransfer();
        return true;
    }
    // The device gets the whole wait again to send the group.
    RestartTimer(LiveTimer::DataWait, ExchangeWaitMs);
    EndTransferPacket(step);
    return true;
}

void CDlgManager::KeepTransferEntries(int keep)
{
    if (keep < 0) {
        return;
    }
    RecordLists& records = m_stored.records;
    const auto size = static_cast<size_t>(keep);
    const int index = m_stored.recordIndex;
    switch (records.command) {
    case NewCmdRecords1:
        records.spotChecks.resize(std::min(size, records.spotChecks.size()));
        break;
    case NewCmdRecords2:
        records.stepDays.resize(std::min(size, records.stepDays.size()));
        break;
    case NewCmdRecords4:
        if (index >= 0 && index < static_cast<int>(records.stepDetails.size())) {
            std::vector<int32_t>& values = records.stepDetails[static_cast<size_t>(index)].values;
            values.resize(std::min(size, values.size()));
        }
        break;
    case NewCmdRecords6:
        if (index >= 0 && index < static_cast<int>(records.ecg.size())) {
            std::vector<int16_t>& samples = records.ecg[static_cast<size_t>(index)].samples;
            samples.resize(std::min(size, samples.size()));
        }
        break;
    default:
        break;
    }
}

void CDlgManager::FailRecordTransfer()
{
    // The records of this transfer are neither stored nor acknowledged, so the device keeps
    // them; what earlier transfers stored stays.
    RecordLists& records = m_stored.records;
    const int command = records.command;
    records.cursor.finished = true;
    wchar_t name[8];
    std::swprintf(name, std::size(name), L"0x%02X", static_cast<unsigned>(command));
    WriteLog(std::wstring(L"Record transfer ") + name + L" given up: the device did not send its records again (" +
             std::to_wstring(records.cursor.held) + L" of " + std::to_wstring(records.cursor.total) + L" held)");
    CloseDownloadProgress();
    if (!IsVariantDevice()) {
        // The spot checks that were a device's stored data: its run ends as failed.
        EndExchangeWatch();
        records.command = 0;
        records.spotChecks.clear();
        ClearCommandInFlight();
        m_sessionState = SessionState::Idle;
        EndDownloadedRecord(false, L"", L"");
        return;
    }
    switch (command) {
    case NewCmdRecords1:
        FinishRecordKind(STR_Z4WSingleSpo2, false);
        break;
    case NewCmdRecords2:
    case NewCmdRecords4:
        records.stepKindFailed = true;
        FinishRecordKind(STR_Z4WStep, false);
        break;
    case NewCmdRecords6:
        FinishRecordKind(STR_Z4WEcg, false);
        break;
    default:
        GiveUpExchange();
        break;
    }
}

// ---- Choosing and starting a kind ----

void CDlgManager::RequestNextRecordKind()
{
    if (!IsVariantDevice()) {
        return;
    }
    if (m_stored.pendingKinds.empty()) {
        m_stored.currentUser = -1;
        m_stored.currentSegment = -1;
        EndExchangeWatch();
        return;
    }
    const int kind = m_stored.pendingKinds.front();
    m_stored.pendingKinds.pop_front();
    RequestRecordsOfKind(kind);
}

void CDlgManager::RequestRecordsOfKind(int kind)
{
    RecordLists& records = m_stored.records;
    m_stored.stopAccepting = false;
    // A kind the device holds nothing of is done at once: asking would leave the run waiting
    // for records that never come.
    const int count = CountOf(m_stored.recordCounts, kind);
    if (count == 0 && kind == StoredDataKind::DailySteps && CountOf(m_stored.recordCounts, StoredDataKind::StepDetail) > 0) {
        records.stepKindFailed = false;
        RequestRecordsOfKind(StoredDataKind::StepDetail);
        return;
    }
    if (count == 0 && kind >= StoredDataKind::SpotCheck && kind <= StoredDataKind::Ecg) {
        records.stepKindFailed = false;
        FinishRecordKind(kind == StoredDataKind::SpotCheck ? STR_Z4WSingleSpo2
                         : kind == StoredDataKind::Ecg     ? STR_Z4WEcg
                                                           : STR_Z4WStep,
                         true);
        return;
    }
    switch (kind) {
    case StoredDataKind::SpotCheck:
        m_stored.users.assign(1, StoredUser{});
        m_stored.userCount = 1;
        records.spotChecks.clear();
        records.command = NewCmdRecords1;
        records.cursor.Start(CountOf(m_stored.recordCounts, kind), SpotChecksPerPacket);
        SendNewCommand(NewCmdGetStoredSummary, 0);
        SendNewCommand(NewCmdRecords1, 0, 0, 0);
        break;
    case StoredDataKind::DailySteps:
        m_stored.recordIndex = 0;
        m_stored.currentUser = 0;
        m_stored.currentSegment = 0;
        records.stepDays.clear();
        records.stepKindFailed = false;
        records.command = NewCmdRecords2;
        records.cursor.Start(CountOf(m_stored.recordCounts, kind), StepDaysPerPacket);
        SendNewCommand(NewCmdRecords2, 0, 0, 0);
        break;
    case StoredDataKind::StepDetail:
        m_stored.recordIndex = 0;
        records.stepDetails.assign(static_cast<size_t>(CountOf(m_stored.recordCounts, kind)), StepDetailRecord{});
        records.command = NewCmdRecords3;
        records.cursor.finished = true;
        SendNewCommand(NewCmdRecords3, 0, 0, 1);
        break;
    case StoredDataKind::Ecg:
        m_stored.recordIndex = 0;
        records.ecg.assign(static_cast<size_t>(CountOf(m_stored.recordCounts, kind)), EcgRecord{});
        records.command = NewCmdRecords5;
        records.cursor.finished = true;
        SendNewCommand(NewCmdRecords5, 0, 0, 1);
        break;
    case StoredDataKind::Recording:
        // The series flow of the download takes it from here.
        records.command = 0;
        SendNewCommand(NewCmdGetStoredList, 1);
        SendNewCommand(NewCmdStoredSpO2, 0, 0, 0);
        break;
    default:
        return;
    }
    WatchExchange();
}

// ---- Data packets ----

RecordTransferStep CDlgManager::BeginTransferPacket(int sequence, bool last)
{
    if (m_stored.stopAccepting) {
        RecordTransferStep ignored;
        ignored.ignored = true;
        return ignored;
    }
    return NextTransferStep(m_stored.records.cursor, sequence, last, m_resendCount);
}

void CDlgManager::EndTransferPacket(const RecordTransferStep& step)
{
    RecordLists& records = m_stored.records;
    const auto command = static_cast<uint8_t>(records.command);
    if (step.giveUp) {
        FailRecordTransfer();
        return;
    }
    if (step.advanced && records.watching) {
        RestartTimer(LiveTimer::DataWait, ExchangeWaitMs);
    }
    if (step.askAgain) {
        SendNewCommand(command, 0, 0, 2);
    }
    if (step.askNext) {
        SendNewCommand(command, 0, 0, 1);
    }
    if (records.cursor.total > 0) {
        PostToSelf(WM_DOWNLOAD_PROGRESS, static_cast<WPARAM>(records.cursor.held), records.cursor.total);
    }
}

void CDlgManager::HandleRecordTransferPacket(int type)
{
    // Only packets that move the transfer on restart the watchdog: a device that sends
    // without ever completing a group is asked again and given up on like a silent one.
    RecordLists& records = m_stored.records;
    const int index = m_stored.recordIndex;
    switch (type) {
    case NewRecords1: {
        if (records.command != NewCmdRecords1) {
            // A device without the variant flag sends its spot checks as its stored data, in
            // answer to the download's request for them.
            const std::vector<uint8_t>& asked = GetCommandInFlight();
            const bool requested = asked.size() >= 2 && asked[0] == NewCmdRecords1 && asked[1] == 0;
            if (IsVariantDevice() || records.command != 0 || m_stored.stopAccepting || !requested) {
                return;
            }
            const int total = !m_stored.users.empty() && !m_stored.users[0].segments.empty()
                                  ? m_stored.users[0].segments[0].length
                                  : 0;
            records.spotChecks.clear();
            records.command = NewCmdRecords1;
            records.cursor.Start(total, SpotChecksPerPacket);
            records.watching = true;
        } else if (IsVariantDevice() && records.cursor.mostHeld == 0 && records.cursor.reasks == 0) {
            // The summary queued before the transfer has brought the count by now.
            records.cursor.total = CountOf(m_stored.recordCounts, StoredDataKind::SpotCheck);
        }
        const NewSpotCheckRecord& spotCheck = m_packInfoNew.GetSpotCheck();
        const RecordTransferStep step = BeginTransferPacket(spotCheck.sequenceDigit, spotCheck.lastFlag != 0);
        if (step.ignored) {
            return;
        }
        if (step.keep >= 0) {
            records.spotChecks.resize(static_cast<size_t>(step.keep));
        }
        if (step.take > 0) {
            records.spotChecks.push_back(spotCheck);
        }
        if (step.complete && !IsVariantDevice()) {
            // Saved outside the receive path, where a box the saving shows would hold up every
            // answer of the device for as long as it is read; and before the last progress,
            // whose end starts the live values again.
            PostToSelf(WM_DOWNLOAD_DONE, 0, 0);
        }
        EndTransferPacket(step);
        if (step.complete && IsVariantDevice()) {
            PostToSelf(WM_STORE_RECORDS, StoredDataKind::SpotCheck, 0);
        }
        break;
    }
    case NewRecords2: {
        if (records.command != NewCmdRecords2) {
            return;
        }
        const RecordTransferStep step = BeginTransferPacket(m_packInfoNew.GetSequenceDigit(), m_packInfoNew.GetLastFlag() != 0);
        if (step.ignored) {
            return;
        }
        if (step.keep >= 0) {
            records.stepDays.resize(static_cast<size_t>(step.keep));
        }
        if (step.take > 0) {
            records.stepDays.push_back(m_packInfoNew.GetDailyRecord());
        }
        EndTransferPacket(step);
        if (step.complete) {
            PostToSelf(WM_STORE_RECORDS, StoredDataKind::DailySteps, index);
        }
        break;
    }
    case NewRecords3: {
        if (records.command != NewCmdRecords3 || index < 0 || index >= static_cast<int>(records.stepDetails.size())) {
            return;
        }
        if (records.watching) {
            RestartTimer(LiveTimer::DataWait, ExchangeWaitMs);
        }
        StepDetailRecord& record = records.stepDetails[static_cast<size_t>(index)];
        record.start = m_packInfoNew.GetRecordStart();
        record.count = m_packInfoNew.GetRecordCounter();
        record.values.clear();
        m_stored.stopAccepting = false;
        records.command = NewCmdRecords4;
        records.cursor.Start(record.count, ValuePairsPerPacket);
        if (record.count == 0) {
            // Nothing to fetch: the record is complete as it is.
            records.cursor.finished = true;
            PostToSelf(WM_STORE_RECORDS, StoredDataKind::StepDetail, index);
            break;
        }
        SendNewCommand(NewCmdRecords4, 0, 0, 0);
        break;
    }
    case NewRecords4: {
        if (records.command != NewCmdRecords4 || index < 0 || index >= static_cast<int>(records.stepDetails.size())) {
            return;
        }
        const RecordTransferStep step = BeginTransferPacket(m_packInfoNew.GetSequenceDigit(), m_packInfoNew.GetLastFlag() != 0);
        if (step.ignored) {
            return;
        }
        std::vector<int32_t>& values = records.stepDetails[static_cast<size_t>(index)].values;
        if (step.keep >= 0) {
            values.resize(static_cast<size_t>(step.keep));
        }
        for (int i = 0; i < step.take; ++i) {
            values.push_back(StepDetailValue(m_packInfoNew.GetValuePairs()[static_cast<size_t>(i)]));
        }
        EndTransferPacket(step);
        if (step.complete) {
            PostToSelf(WM_STORE_RECORDS, StoredDataKind::StepDetail, index);
        }
        break;
    }
    case NewRecords5: {
        if (records.command != NewCmdRecords5 || index < 0 || index >= static_cast<int>(records.ecg.size())) {
            return;
        }
        if (records.watching) {
            RestartTimer(LiveTimer::DataWait, ExchangeWaitMs);
        }
        EcgRecord& record = records.ecg[static_cast<size_t>(index)];
        record.start = m_packInfoNew.GetRecordStart();
        record.heartRate = static_cast<int16_t>(m_packInfoNew.GetEcgValue());
        record.findings = m_packInfoNew.GetEcgBytes();
        record.count = m_packInfoNew.GetRecordCounter();
        record.samples.clear();
        m_stored.stopAccepting = false;
        records.command = NewCmdRecords6;
        records.cursor.Start(record.count, EcgSamplesPerPacket);
        if (record.count == 0) {
            records.cursor.finished = true;
            m_stored.currentUser = 0;
            PostToSelf(WM_STORE_RECORDS, StoredDataKind::Ecg, index);
            break;
        }
        SendNewCommand(NewCmdRecords6, 0, 0, 0);
        break;
    }
    case NewRecords6: {
        if (records.command != NewCmdRecords6 || index < 0 || index >= static_cast<int>(records.ecg.size())) {
            return;
        }
        const RecordTransferStep step = BeginTransferPacket(m_packInfoNew.GetSequenceDigit(), m_packInfoNew.GetLastFlag() != 0);
        if (step.ignored) {
            return;
        }
        std::vector<int16_t>& samples = records.ecg[static_cast<size_t>(index)].samples;
        if (step.keep >= 0) {
            samples.resize(static_cast<size_t>(step.keep));
        }
        const auto& packetSamples = m_packInfoNew.GetEcgSamples();
        samples.insert(samples.end(), packetSamples.begin(), packetSamples.begin() + step.take);
        EndTransferPacket(step);
        if (step.complete) {
            m_stored.currentUser = 0;
            PostToSelf(WM_STORE_RECORDS, StoredDataKind::Ecg, index);
        }
        break;
    }
    default:
        break;
    }
}

void CDlgManager::FinishSpotCheckDownload()
{
    // Saved first, then acknowledged: the acknowledgement lets the device drop them.
    RecordLists& records = m_stored.records;
    records.command = 0;
    // The transfer is over: its watch goes, or it would end the session as not responding
    // while a box of the saving is read.
    EndExchangeWatch();
    // Answered: packets that come later belong to no request.
    ClearCommandInFlight();
    CloseDownloadProgress();
    const std::wstring name = SaveRecording(true);
    if (name.empty()) {
        m_stored.runFailed = true;
        return;
    }
    // The saving code has listed the file and, as the run's last record, ended the run.
    m_sessionState = SessionState::Idle;
    SendNewCommand(NewCmdRecords1, 0, 0, 127);
}

// ---- Storing ----

LRESULT CDlgManager::OnStoreRecords(WPARAM kind, LPARAM index)
{
    CloseDownloadProgress();
    StoreRecords(static_cast<int>(kind), static_cast<int>(index));
    return 0;
}

void CDlgManager::FinishRecordKind(int textKey, bool stored)
{
    RecordLists& records = m_stored.records;
    records.command = 0;
    records.cursor.finished = true;
    if (m_stored.downloadSummary.empty()) {
        m_stored.downloadSummary = GetLngText(STR_DeviceStoredDataColon);
    }
    m_stored.downloadSummary += L"\n" + GetLngText(textKey);
    if (!stored) {
        m_stored.downloadSummary += L": " + GetLngText(STR_Error);
        m_stored.runFailed = true;
        AddStoreRefusal();
    }
    if (m_stored.pendingKinds.empty()) {
        m_stored.downloadSummary += L"\n" + GetLngText(STR_ReceiveFinished);
        PostToSelf(WM_CMD_DONE, OldCommand::SendSegment, m_stored.runFailed ? 4 : 0);
    }
    m_sessionState = SessionState::Idle;
    RequestNextRecordKind();
}

void CDlgManager::StoreRecords(int kind, int index)
{
    if (!IsVariantDevice()) {
        return;
    }
    RecordLists& records = m_stored.records;
    if (!IsSessionActive()) {
        // The session ended before the records could be acknowledged: the device keeps
        // them, and storing them now would store them twice after the next download.
        records.command = 0;
        records.watching = false;
        return;
    }
    switch (kind) {
    case StoredDataKind::SpotCheck: {
        if (records.command != NewCmdRecords1) {
            return;
        }
        PauseExchangeWatch();
        const bool stored = StoreSpotChecks();
        if (stored) {
            SendNewCommand(NewCmdRecords1, 0, 0, 127);
        }
        FinishRecordKind(STR_Z4WSingleSpo2, stored);
        break;
    }
    case StoredDataKind::DailySteps: {
        if (records.command != NewCmdRecords2) {
            return;
        }
        PauseExchangeWatch();
        const bool stored = StoreStepDays();
        if (stored) {
            SendNewCommand(NewCmdRecords2, 0, 0, 127);
            if (CountOf(m_stored.recordCounts, StoredDataKind::StepDetail) > 0) {
                // The step kind finishes after its detail records.
                RequestRecordsOfKind(StoredDataKind::StepDetail);
                return;
            }
        } else {
            records.stepKindFailed = true;
        }
        FinishRecordKind(STR_Z4WStep, stored);
        break;
    }
    case StoredDataKind::StepDetail: {
        if (records.command != NewCmdRecords4 || index != m_stored.recordIndex ||
            index >= static_cast<int>(records.stepDetails.size())) {
            return;
        }
        PauseExchangeWatch();
        const bool stored = StoreStepDetail(index);
        if (stored) {
            SendNewCommand(NewCmdRecords4, 0, 0, 127);
            m_stored.recordIndex = index + 1;
            if (m_stored.recordIndex < static_cast<int>(records.stepDetails.size())) {
                records.command = NewCmdRecords3;
                records.cursor.finished = true;
                SendNewCommand(NewCmdRecords3, 0, 0, 1);
                ResumeExchangeWatch();
                return;
            }
        } else {
            records.stepKindFailed = true;
        }
        FinishRecordKind(STR_Z4WStep, !records.stepKindFailed);
        break;
    }
    case StoredDataKind::Ecg: {
        if (records.command != NewCmdRecords6 || index != m_stored.recordIndex ||
            index >= static_cast<int>(records.ecg.size())) {
            return;
        }
        PauseExchangeWatch();
        const bool stored = StoreEcgRecord(index);
        if (stored) {
            SendNewCommand(NewCmdRecords6, 0, 0, 127);
            m_stored.recordIndex = index + 1;
            if (m_stored.recordIndex < static_cast<int>(records.ecg.size())) {
                records.command = NewCmdRecords5;
                records.cursor.finished = true;
                SendNewCommand(NewCmdRecords5, 0, 0, 1);
                ResumeExchangeWatch();
                return;
            }
        }
        FinishRecordKind(STR_Z4WEcg, stored);
        break;
    }
    default:
        break;
    }
}

bool CDlgManager::StoreSpotChecks()
{
    const std::vector<NewSpotCheckRecord>& spotChecks = m_stored.records.spotChecks;
    if (spotChecks.empty()) {
        return true;
    }
    MakeFolder(GetSpo2SingleFolder());
    CDbSpo2SingleInfo store;
    store.BeginBatch();
    bool stored = true;
    for (const NewSpotCheckRecord& record : spotChecks) {
        int id = 0;
        if (!store.InsertSpo2SingleData(0, FormatRecordDateTime(record.dateTime), record.spo2, record.pulse, id)) {
            WriteLog(L"insert spo2Single DB failed!");
            stored = false;
            break;
        }
    }
    // The rows before a failing one stay.
    if (!store.EndBatch()) {
        stored = false;
    }
    SayStoreRefused(store.Refused());
    return stored;
}

bool CDlgManager::StoreStepDays()
{
    const std::vector<NewDailyRecord>& days = m_stored.records.stepDays;
    if (days.empty()) {
        return true;
    }
    MakeFolder(GetStepFolder());
    CDbStepInfo store;
    store.BeginBatch();
    bool stored = true;
    for (const NewDailyRecord& day : days) {
        int id = 0;
        if (!store.InsertStepAllDay(0, FormatRecordDate(day.dateTime), day.value2, day.value1, id)) {
            WriteLog(L"insert step DB failed!");
            stored = false;
            break;
        }
    }
    if (!store.EndBatch()) {
        stored = false;
    }
    SayStoreRefused(store.Refused());
    return stored;
}

bool CDlgManager::StoreStepDetail(int index)
{
    const StepDetailRecord& record = m_stored.records.stepDetails[static_cast<size_t>(index)];
    const std::filesystem::path path = StepFilePath(GetStepFolder(), record.start, Clock::LocalTime(Clock::Now()));
    bool fileWritten = false;
    WriteStepFile(index, path, &fileWritten);
    return fileWritten;
}

bool CDlgManager::WriteStepFile(int index, const std::filesystem::path& path, bool* fileWritten)
{
    if (fileWritten) {
        *fileWritten = false;
    }
    const std::vector<StepDetailRecord>& details = m_stored.records.stepDetails;
    if (index < 0 || index >= static_cast<int>(details.size())) {
        return false;
    }
    const StepDetailRecord& record = details[static_cast<size_t>(index)];
    // The count written is the count of values that arrived, so the file always holds what
    // its header says.
    StepFile::Header header{StepFileTime(record.start), static_cast<int32_t>(record.values.size())};
    // A new record's file: whatever stood under its name (a file of the user's moved there by
    // someone sharing the folder too) gives way, and its mode is never taken over.
    const FolderHandle folder = MakeFoldersHeld(path.parent_path());
    std::optional<FileIdentity> noModeKept;
    if (!folder || !Below::ReplaceKeepingModeOf(folder, path.filename(), StepFile::Encode(header, record.values), noModeKept)) {
        // The folder or the file that failed, and why.
        const int error = errno;
        const std::wstring reason = SystemErrorText(error);
        ShowMessage(Paths::ToWide(folder ? path : Below::RefusedName(path.parent_path(), error)) + L"\n\n" + reason + L".",
                    GetLngText(STR_FilenameError), MB_ICONERROR);
        return false;
    }
    if (fileWritten) {
        *fileWritten = true;
    }
    return !record.values.empty();
}

bool CDlgManager::CaseStoreFound()
{
    // Looked for in the folder held since the start, whatever now has its old name.
    std::error_code error;
    return std::filesystem::exists(Paths::Reached(Paths::FromWide(GetHX37Folder()) / kCaseStoreFileName), error);
}

CADODatabase* CDlgManager::OpenCaseStore()
{
    if (m_live.caseStore && m_live.caseStore->IsOpen()) {
        return m_live.caseStore.get();
    }
    if (!CaseStoreFound()) {
        return nullptr;
    }
    auto store = std::make_unique<CADODatabase>();
    try {
        if (!store->Open(MakeCaseStoreConnectionString(GetHX37Folder()), L"", L"")) {
            return nullptr;
        }
    } catch (const CADOException& e) {
        SayCaseStoreFailure(e);
        return nullptr;
    }
    m_live.caseStore = std::move(store);
    return m_live.caseStore.get();
}

bool CDlgManager::StoreEcgRecord(int index)
{
    CADODatabase* database = OpenCaseStore();
    if (!database) {
        WriteLog(L"ECG case store not open; strip not stored");
        return false;
    }
    const EcgRecord& record = m_stored.records.ecg[static_cast<size_t>(index)];
    const std::wstring time = FormatRecordDateTime(record.start);
    const std::wstring findings = EcgFindingText(record.findings);
    int id = 0;
    try {
        CADORecordset cases(database);
        if (!cases.Open(L"SELECT * FROM CaseManage")) {
            return false;
        }
        cases.AddNew();
        cases.SetFieldValue(L"CaseSmpTime", time);
        cases.SetFieldValue(L"CaseLength", std::to_wstring(record.count));
        cases.SetFieldValue(L"CaseRemark", EcgRemark(record.heartRate, findings));
        cases.SetFieldValue(L"CaseHR", std::to_wstring(record.heartRate));
        cases.SetFieldValue(L"CaseMark", findings);
        cases.SetFieldValue(L"CaseType", 0);
        cases.Update();
        if (!cases.GetFieldValue(L"ID", id)) {
            return false;
        }
    } catch (const CADOException& e) {
        SayCaseStoreFailure(e);
        return false;
    }
    // The case folder comes from the one builder Talvix also uses, under its rule: the day's
    // and the case's folders are the user's own, never another user's link or folder in their
    // place. A start or ID it refuses leaves the case without a folder, so the row goes again
    // below.
    const CaseFolder made = MakeCaseFolder(GetHX37Folder() + L"data/", time, id);
    bool fileWritten = false;
    if (made) {
        fileWritten = WriteEcgSamples(made.folder, kCaseSampleFileName, record.samples);
        if (!fileWritten) {
            const int error = errno;
            ShowMessage(Paths::ToWide(made.path / kCaseSampleFileName) + L": " + SystemErrorText(error),
                        GetLngText(STR_FilenameError), MB_ICONERROR);
        }
    } else if (!made.Unnamed()) {
        ShowMessage(Paths::ToWide(made.stopped) + L": " + SystemErrorText(made.error), GetLngText(STR_FilenameError),
                    MB_ICONERROR);
    }
    if (fileWritten) {
        return true;
    }
    // A case without its sample file would show as an empty strip: take the row back.
    try {
        CADOCommand remove(database, L"delete from CaseManage where ID = ?");
        remove.AddParameter(CADOParameter(id));
        remove.Execute();
    } catch (const CADOException& e) {
        WriteLog(L"ECG case row without sample file: " + e.GetDescription());
    }
    return false;
}
