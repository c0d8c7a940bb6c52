#include "ecg/device/DeviceCommands.h"

#include "common/files/HeldFile.h"
#include "common/files/Paths.h"
#include "common/files/WholeFile.h"
#include "common/store/AdoDatabase.h"
#include "common/store/AdoRecordset.h"
#include "common/store/CaseStore.h"
#include "common/text/CNumbers.h"
#include "ecg/device/ReceiveSide.h"
#include "ecg/device/RecorderProtocol.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/FileHelpers.h"
#include "ecg/shell/LanguageTable.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

std::wstring Lang(const wchar_t* key)
{
    return GetLanguageText(key);
}

bool IsBle(DeviceCommandEnv& env)
{
    std::lock_guard lock(env.context.stateLock);
    return IsBleRecorder(env.context.state);
}

// Sends with the reply event reset first.
bool Request(DeviceCommandEnv& env, const Report& report)
{
    env.context.link.ResetReply();
    return env.context.link.SendReport(report);
}

// A sleep that ends when the page closes.
void Pause(DeviceCommandEnv& env, int ms)
{
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait_for(lock, env.stop, std::chrono::milliseconds(ms), [] { return false; });
}

// Why a record was not stored: a case folder, its sample file or a file of the case store that
// could not be used, or the day's folder, which refuses the day's records only.
struct StoreRefusal {
    std::wstring text;
    std::filesystem::path day; // the day's folder, when it was the one refused
    int dayError = 0;
};

// The worker's own connection to the case database, opened at the first store.
class CaseStoreWriter {
public:
    explicit CaseStoreWriter(std::wstring exeDir)
        : m_exeDir(std::move(exeDir))
    {
    }

    // Stores one downloaded record: the row, the case folder and its ecg.dat from the
    // download buffer. False after any failure, with nothing of the record left behind;
    // `refused` then tells of a folder, of the sample file or of a file of the store's (the
    // store, or its journal) that could not be used.
    bool Store(const RecordRow& row, const std::wstring& dataDir, const HeldFile& buffer, int expectedBytes,
               StoreRefusal& refused)
    {
        if (!Open(refused)) {
            return false;
        }
        long long id = 0;
        try {
            CADORecordset cases(m_db.get());
            if (!cases.Open(L"SELECT * FROM CaseManage", 1)) {
                return false;
            }
            if (!cases.AddNew()) {
                return false;
            }
            const bool set = cases.SetFieldValue(L"CaseID", row.number) && cases.SetFieldValue(L"CaseType", row.kind)
                && cases.SetFieldValue(L"CaseSmpTime", row.time) && cases.SetFieldValue(L"CaseLength", row.length)
                && cases.SetFieldValue(L"CaseHR", row.heartRate) && cases.SetFieldValue(L"CaseMark", row.diagnosis);
            if (!set || !cases.Update()) {
                return false;
            }
            int value = 0;
            if (!cases.GetFieldValue(L"ID", value) || value <= 0) {
                return false;
            }
            id = value;
        } catch (const CADOException& e) {
            // A file of the store's that refused the row is named with why.
            refused.text = StoreFailureText(e.GetRefused(), {});
            return false;
        }
        const CaseFolder made = MakeCaseFolder(dataDir, row.time, id);
        bool stored = false;
        if (made) {
            // A folder an earlier store of this ID left behind starts empty again.
            std::vector<LeftBehind> left;
            const std::optional<std::vector<int16_t>> samples = ReadEcgSamples(buffer);
            const bool whole = samples && static_cast<long long>(samples->size()) * 2 == expectedBytes;
            const bool emptied = RemoveFolderContents(made.folder, left);
            stored = emptied && whole && WriteEcgSamples(made.folder, kCaseSampleFileName, *samples);
            // What stayed in the way in the case's folder, or the sample file that could not be
            // written, is named with why.
            if (!emptied) {
                refused.text = FileRefusedText(Paths::ToWide(left.front().path), left.front().error);
            } else if (!stored && whole) {
                refused.text = FileRefusedText(Paths::ToWide(made.folder.Path() / kCaseSampleFileName), errno);
            }
            if (!stored) {
                RemoveFolder(made.day, made.name, made.folder, left);
                RemoveDayFolderIfEmpty(made);
            }
        } else if (made.DayRefused()) {
            refused.day = made.stopped;
            refused.dayError = made.error;
        } else if (made.Refused()) {
            refused.text = FolderRefusedText(Paths::ToWide(made.stopped), made.error);
        }
        if (!stored) {
            RemoveRow(id);
        }
        return stored;
    }

private:
    bool Open(StoreRefusal& refused)
    {
        if (m_db && m_db->IsOpen()) {
            return true;
        }
        std::error_code error;
        const std::filesystem::path file = std::filesystem::path(m_exeDir) / kCaseStoreFileName;
        if (!std::filesystem::is_regular_file(Paths::Reached(file), error)) {
            return false;
        }
        m_db = std::make_unique<CADODatabase>();
        try {
            return m_db->Open(MakeCaseStoreConnectionString(m_exeDir));
        } catch (const CADOException& e) {
            refused.text = StoreFailureText(e.GetRefused(), {});
            return false;
        }
    }

    void RemoveRow(long long id)
    {
        try {
            CADOCommand remove(m_db.get(), L"DELETE FROM CaseManage WHERE ID = ?");
            remove.AddParameter(CADOParameter(static_cast<int>(id)));
            remove.Execute();
        } catch (const CADOException&) {
        }
    }

    std::wstring m_exeDir;
    std::unique_ptr<CADODatabase> m_db;
};

// A day whose folder was refused, with the count of its records that stayed on the recorder.
struct RefusedDay {
    std::filesystem::path folder;
    int error = 0;
    int records = 0;
};

void KeepForDay(std::vector<RefusedDay>& days, const std::filesystem::path& folder, int error)
{
    auto day = std::find_if(days.begin(), days.end(), [&](const RefusedDay& d) { return d.folder == folder; });
    if (day == days.end()) {
        day = days.insert(days.end(), RefusedDay{folder, error, 0});
    }
    ++day->records;
}

// The days a box names one by one; more are only counted, so that the box fits the screen
// however many day folders another user put in the way.
constexpr size_t kMostDaysNamed = 6;

// Each refused day's folder with why, and how many of its records stayed on the recorder.
std::wstring RefusedDaysText(const std::vector<RefusedDay>& days)
{
    std::wstring text;
    for (size_t i = 0; i < days.size() && i < kMostDaysNamed; ++i) {
        text += L"\n\n" + FolderRefusedText(Paths::ToWide(days[i].folder), days[i].error) + L"\n" +
            FormatText(Lang(L"DayRecordsKept"), {days[i].records});
    }
    if (days.size() > kMostDaysNamed) {
        text += L"\n\n" + FormatText(Lang(L"MoreDaysRefused"), {static_cast<int>(days.size() - kMostDaysNamed)});
    }
    return text;
}

// The record numbers a box names one by one; more are cut short with an ellipsis.
constexpr size_t kMostRecordsNamed = 12;

// The records longer than any case holds, which stayed on the recorder, with why.
std::wstring LongRecordsText(const std::vector<std::wstring>& numbers)
{
    if (numbers.empty()) {
        return {};
    }
    std::wstring named;
    for (size_t i = 0; i < numbers.size() && i < kMostRecordsNamed; ++i) {
        named += (i == 0 ? L"" : L", ") + numbers[i];
    }
    if (numbers.size() > kMostRecordsNamed) {
        named += L", \u2026";
    }
    return L"\n\n" + FormatText(Lang(L"LongRecordsKept"), {static_cast<int>(kMaxEcgSamples), named});
}

// The download of the rows, for both commands.
int Upload(DeviceCommandEnv& env, bool selectedOnly)
{
    const std::vector<RecordRow> rows = env.ui.Rows(selectedOnly);
    if (env.stop.stop_requested()) {
        return 0;
    }
    if (rows.empty()) {
        env.ui.ShowMessage(Lang(selectedOnly ? L"IDC_TXT_0005" : L"IDC_TXT_0011"), CommandIcon::Exclamation);
        return 0;
    }
    const int count = static_cast<int>(rows.size());
    const bool ble = IsBle(env);
    // Only the Bluetooth LE recorder streams "the next record"; every other case asks by number.
    const bool stream = ble && !selectedOnly;
    const bool keep = stream ? env.ui.KeepCase() : true;
    {
        std::lock_guard lock(env.context.stateLock);
        env.context.state.m_nRecordCount = count;
        BeginDownload(env.context.state, count);
    }
    env.ui.ShowLoading(true);
    CaseStoreWriter store(env.exeDir);
    HeldFile buffer;
    std::vector<RefusedDay> refusedDays;
    // Records longer than a case's sample file may be: they stay on the recorder.
    std::vector<std::wstring> longRecords;
    const auto keptText = [&] { return RefusedDaysText(refusedDays) + LongRecordsText(longRecords); };

    auto fail = [&](const RecordRow& row, int digit, bool streamOpen, const std::wstring& refused = {}) {
        // Part of a record is no use to anybody; it stays on the recorder.
        RemoveTmpDat(env.dataDir, buffer);
        if (streamOpen) {
            // The recorder keeps a record that did not reach the case store.
            env.context.link.SendReport(BuildBleStream(kBleStreamKeep));
        }
        {
            std::lock_guard lock(env.context.stateLock);
            EndDownload(env.context.state);
        }
        env.ui.ShowLoading(false);
        if (!env.stop.stop_requested()) {
            env.ui.ShowMessage(FormatText(Lang(L"IDC_TXT_0010"), {row.number}) + std::to_wstring(digit) +
                                   (refused.empty() ? L"" : L"\n" + refused) + keptText(),
                               CommandIcon::Exclamation);
        }
        return 0;
    };

    for (int i = 0; i < count; ++i) {
        const RecordRow& row = rows[static_cast<size_t>(i)];
        if (env.stop.stop_requested()) {
            return fail(row, 4, false);
        }
        env.ui.SetLoadingText(FormatText(Lang(L"IDC_TXT_0027"), {count, i + 1, i * 100 / count}));
        // A record longer than any case may hold, or of a day whose folder may not be used,
        // stays on the recorder, and the download goes on with the others. A record asked for
        // by number is not asked for; the stream hands out its records in turn, so that one is
        // fetched and kept there.
        const bool tooLong = CNumbers::LeadingInt(row.length) > static_cast<int>(kMaxEcgSamples);
        const DayFolder day = FindDayFolder(env.dataDir, row.time);
        if ((tooLong || day.Refused()) && !stream) {
            if (tooLong) {
                longRecords.push_back(row.number);
            } else {
                KeepForDay(refusedDays, day.stopped, day.error);
            }
            env.ui.SetLoadingPos((i + 1) * 100 / count);
            continue;
        }
        const int expected = 2 * CNumbers::LeadingInt(row.length);
        // The samples go to the file made here and are read back from it, through its
        // descriptor: another user who swaps the name meanwhile reaches none of it.
        TmpDatRefusal bufferRefused;
        buffer = CreateTmpDat(env.dataDir, &bufferRefused);
        const int bufferError = errno;
        {
            std::lock_guard lock(env.context.stateLock);
            BeginRecord(env.context.state, i, expected, buffer);
        }
        env.context.link.ResetReply();
        if (!buffer.IsOpen()) {
            const std::wstring where = Paths::ToWide(bufferRefused.path);
            return fail(row, 1, false,
                        bufferRefused.folder ? FolderRefusedText(where, bufferError) : FileRefusedText(where, bufferError));
        }
        const Report request = stream ? BuildBleStream(kBleStreamStart) : BuildWiredRecordRequest(CNumbers::LeadingInt(row.number));
        if (!env.context.link.SendReport(request)) {
            return fail(row, 2, false);
        }
        const bool woke = env.context.link.WaitReply(15000);
        bool complete = false;
        {
            std::lock_guard lock(env.context.stateLock);
            complete = woke && env.context.state.m_nReceivedBytes == expected && !env.context.state.m_bBleStreamBroken;
        }
        if (!complete) {
            return fail(row, 4, stream);
        }
        // A closing page skips the store rather than cut it short.
        if (env.stop.stop_requested()) {
            return fail(row, 4, stream);
        }
        StoreRefusal refused;
        bool stored = false;
        if (tooLong) {
            // Kept on the recorder: no case is made of it.
        } else if (day.Refused()) {
            refused.day = day.stopped;
            refused.dayError = day.error;
        } else {
            // The day's folder may still be refused here: put in its place since the look.
            stored = store.Store(row, env.dataDir, buffer, expected, refused);
        }
        if (!stored && !tooLong && refused.day.empty()) {
            return fail(row, 5, stream, refused.text);
        }
        // The samples live on in the case's own file, or on the recorder.
        RemoveTmpDat(env.dataDir, buffer);
        if (tooLong) {
            longRecords.push_back(row.number);
        } else if (!stored) {
            KeepForDay(refusedDays, refused.day, refused.dayError);
        }
        if (stream) {
            // Only a stored record may go from the recorder.
            env.context.link.SendReport(BuildBleStream(stored && !keep ? kBleStreamDelete : kBleStreamKeep));
        }
        env.ui.SetLoadingPos((i + 1) * 100 / count);
    }
    {
        std::lock_guard lock(env.context.stateLock);
        EndDownload(env.context.state);
    }
    env.ui.ShowLoading(false);
    if (refusedDays.empty() && longRecords.empty()) {
        return 1;
    }
    // The end of the download and the records that stayed, in one box.
    if (!env.stop.stop_requested()) {
        env.ui.ShowMessage(Lang(L"IDC_TXT_0009") + keptText(), CommandIcon::Exclamation);
    }
    return 2;
}

// Waits for the delete's confirmation; false when none came.
int DeleteResult(DeviceCommandEnv& env, bool confirmed, const std::wstring& failureText)
{
    if (!confirmed) {
        if (!env.stop.stop_requested()) {
            env.ui.ShowMessage(failureText + L"4", CommandIcon::Exclamation);
        }
        return 2;
    }
    return 1;
}

} // namespace

int RefreshRecordList(DeviceCommandEnv& env)
{
    const int digit = ListRecords(env.context);
    if (digit == 0) {
        return 1;
    }
    if (!env.stop.stop_requested()) {
        env.ui.ShowMessage(Lang(L"IDC_TXT_0014") + std::to_wstring(digit), CommandIcon::None);
    }
    return 0;
}

int UploadSelected(DeviceCommandEnv& env)
{
    return Upload(env, true);
}

int UploadAll(DeviceCommandEnv& env)
{
    return Upload(env, false);
}

void StopUpload(DeviceCommandEnv& env)
{
    env.context.link.SendReport(BuildStopUpload());
    Pause(env, 200);
}

int DeleteSelected(DeviceCommandEnv& env)
{
    const std::vector<RecordRow> rows = env.ui.Rows(true);
    if (env.stop.stop_requested()) {
        return 0;
    }
    if (rows.empty()) {
        env.ui.ShowMessage(Lang(L"IDC_TXT_0005"), CommandIcon::Exclamation);
        return 0;
    }
    for (const RecordRow& row : rows) {
        const std::wstring failure = FormatText(Lang(L"IDC_TXT_0012"), {row.number});
        if (!Request(env, BuildDeleteOne(CNumbers::LeadingInt(row.number)))) {
            env.ui.ShowMessage(failure + L"1", CommandIcon::Exclamation);
            return 0;
        }
        const bool confirmed = env.context.link.WaitReply(1000);
        if (!confirmed) {
            return DeleteResult(env, false, failure);
        }
        AckReply(env.context);
    }
    return 1;
}

int DeleteAll(DeviceCommandEnv& env)
{
    const std::vector<RecordRow> rows = env.ui.Rows(false);
    if (env.stop.stop_requested()) {
        return 0;
    }
    if (rows.empty()) {
        env.ui.ShowMessage(Lang(L"IDC_TXT_0011"), CommandIcon::Exclamation);
        return 0;
    }
    int filter = 0;
    {
        std::lock_guard lock(env.context.stateLock);
        filter = env.context.state.m_nListFilter;
    }
    const std::wstring failure = Lang(L"IDC_TXT_0013");
    if (!Request(env, BuildDeleteAll(filter))) {
        env.ui.ShowMessage(failure + L"1", CommandIcon::Exclamation);
        return 0;
    }
    if (!env.context.link.WaitReply(3000)) {
        return DeleteResult(env, false, failure);
    }
    AckReply(env.context);
    return 1;
}

int WriteSettings(DeviceCommandEnv& env)
{
    // The controls as they are now: a write queued behind a running command sends what the
    // user set last.
    env.ui.ReadSettingsControls();
    const std::wstring language = env.ui.LanguageText();
    Report report{};
    {
        std::lock_guard lock(env.context.stateLock);
        CDevicePageState& state = env.context.state;
        for (const LanguageEntry& entry : state.m_languages) {
            if (entry.first == language) {
                state.m_nLanguageCode = entry.second;
                break;
            }
        }
        const bool fda = state.m_bFdaMode == 1;
        report = IsBleRecorder(state) ? BuildBleSettingsWrite(state, fda) : BuildWiredSettingsWrite(state, fda, false);
        TheApp().m_nAnalyze = state.m_bFdaMode == 0 ? 1 : 0;
    }
    const std::wstring failed = Lang(L"IDC_TXT_0083");
    if (!Request(env, report)) {
        env.ui.ShowLinkState(failed + L"1");
        env.ui.ShowSettingsResult(failed);
        return 0;
    }
    if (!env.context.link.WaitReply(1000)) {
        env.ui.ShowSettingsResult(failed);
        return 0;
    }
    if (!AckReply(env.context)) {
        env.ui.ShowSettingsResult(failed);
        return 0;
    }
    env.ui.ShowSettingsResult(Lang(L"IDC_TXT_0025"));
    return 1;
}

int UpgradeFirmware(DeviceCommandEnv& env)
{
    const std::wstring path = env.ui.FirmwareFile();
    const bool force = env.ui.ForceUpgrade();
    const bool ble = IsBle(env);
    // The image the user chose (a link the user names is followed), opened once as a regular
    // file: its length and its blocks come from that one file.
    const HeldFile file(OpenRegularFile(Paths::FromWide(path), Links::Followed));
    const long long size = file.Size();
    const FirmwareImage image = DescribeFirmwareImage(path, size < 0 ? 0 : size);
    const std::optional<Report> header = ble ? BuildBleFirmwareHeader(image, force) : BuildWiredFirmwareHeader(image, force);
    if (!header) {
        env.ui.ShowMessage(Lang(L"IDC_TXT_0064"), CommandIcon::None);
        return 0;
    }
    if (ble) {
        if (!Request(env, BuildBleUpgradeEntry())) {
            env.ui.ShowMessage(Lang(L"IDC_TXT_0059"), CommandIcon::None);
            return 0;
        }
        if (!env.context.link.WaitReply(1000)) {
            if (!env.stop.stop_requested()) {
                env.ui.ShowMessage(Lang(L"IDC_TXT_0060"), CommandIcon::None);
            }
            return 0;
        }
    }
    if (!Request(env, *header)) {
        env.ui.ShowMessage(Lang(L"IDC_TXT_0059"), CommandIcon::None);
        return 0;
    }
    if (!env.context.link.WaitReply(1000)) {
        if (!env.stop.stop_requested()) {
            env.ui.ShowMessage(Lang(L"IDC_TXT_0060"), CommandIcon::None);
        }
        return 0;
    }
    if (!file.IsOpen()) {
        env.ui.ShowMessage(L"open file error", CommandIcon::None);
        return 0;
    }
    env.ui.ShowLoading(true);
    env.ui.SetLoadingText(FormatText(Lang(L"IDC_TXT_0065"), {0}));

    const size_t blockBytes = ble ? kBleBlockBytes : kWiredBlockBytes;
    const long long blocks = FirmwareBlockCount(image.length, ble);
    auto fail = [&](const wchar_t* key) {
        env.ui.ShowLoading(false);
        if (!env.stop.stop_requested()) {
            env.ui.ShowMessage(Lang(key), CommandIcon::None);
        }
        return 0;
    };
    std::vector<uint8_t> bytes(blockBytes);
    for (long long k = 0; k < blocks; ++k) {
        std::fill(bytes.begin(), bytes.end(), uint8_t{0});
        // A block past the file's end is sent as zeros, as is the rest of the last one.
        const std::optional<std::string> read = file.ReadAt(k * static_cast<long long>(blockBytes), blockBytes);
        if (read) {
            std::copy(read->begin(), read->end(), bytes.begin());
        }
        const Report block = ble ? BuildBleFirmwareBlock(bytes) : BuildWiredFirmwareBlock(static_cast<int>(k), bytes);
        int resends = 0;
        for (;;) {
            {
                std::lock_guard lock(env.context.stateLock);
                env.context.state.m_nUpgradeStatus = 0;
                if (!ble) {
                    env.context.state.m_nUpgradeSeq = 0;
                }
            }
            if (!Request(env, block)) {
                return fail(L"IDC_TXT_0061");
            }
            // Only the block's own reply ends the wait: a wake without a status (a stray
            // reply) waits on for the rest of the time.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(15000);
            int status = 0;
            int seq = 0;
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0 || !env.context.link.WaitReply(static_cast<int>(left.count()))) {
                    return fail(L"IDC_TXT_0062");
                }
                {
                    std::lock_guard lock(env.context.stateLock);
                    status = env.context.state.m_nUpgradeStatus;
                    seq = env.context.state.m_nUpgradeSeq;
                }
                if (!ble || status == 1 || status == 2) {
                    break;
                }
                env.context.link.ResetReply();
            }
            const bool done = ble ? status == 1 : (seq == (k & 0x7F) && status != 2);
            if (done) {
                break;
            }
            if (++resends > kMaxBlockResends) {
                return fail(L"IDC_TXT_0062");
            }
        }
        const int percent = static_cast<int>((k + 1) * 100 / blocks);
        env.ui.SetLoadingText(FormatText(Lang(L"IDC_TXT_0065"), {percent}));
        env.ui.SetLoadingPos(percent);
    }
    if (image.kind == FirmwareKind::Res) {
        env.ui.ShowLoading(false);
        env.ui.ListChanged();
        env.ui.ShowMessage(Lang(L"IDC_TXT_0063"), CommandIcon::None);
        const IdentifyResult result = IdentifyDevice(env.context, 0);
        env.ui.ConnectEnded(result);
        if (result.ok) {
            env.ui.ListChanged();
        }
        return 1;
    }
    // A program image: the recorder restarts and comes back; its arrival ends this wait.
    env.reconnected.Reset();
    env.reconnectPending = true;
    env.ui.SetLoadingText(Lang(L"Upgradetip1"));
    env.reconnected.Wait(kRestartWaitMs, env.stop);
    env.ui.ShowLoading(false);
    env.reconnectPending = false;
    if (env.stop.stop_requested()) {
        return 0;
    }
    const IdentifyResult result = IdentifyDevice(env.context, 1);
    env.ui.ConnectEnded(result);
    if (result.ok) {
        env.ui.ListChanged();
        env.ui.ShowMessage(Lang(L"IDC_TXT_0063"), CommandIcon::None);
    } else {
        env.ui.SearchWhenIdle();
        env.ui.ShowMessage(Lang(L"Upgradetip2"), CommandIcon::None);
    }
    return 1;
}

void RunDeviceCommand(DeviceCommandEnv& env, int command)
{
    switch (command) {
    case kCmdIdentify: {
        const IdentifyResult result = IdentifyDevice(env.context, 0);
        env.ui.ConnectEnded(result);
        if (result.ok) {
            env.ui.ListChanged();
            env.ui.Connected();
        }
        break;
    }
    case kCmdUploadSelected:
    case kCmdUploadAll: {
        const bool selected = command == kCmdUploadSelected;
        const int uploaded = selected ? UploadSelected(env) : UploadAll(env);
        if (uploaded == 0) {
            break;
        }
        if (selected || !IsBle(env)) {
            StopUpload(env);
        }
        if (uploaded == 1) {
            env.ui.ShowMessage(Lang(L"IDC_TXT_0009"), CommandIcon::None);
        }
        if (RefreshRecordList(env) == 1) {
            env.ui.ListChanged();
        }
        break;
    }
    case kCmdDeleteSelected:
    case kCmdDeleteAll: {
        const int result = command == kCmdDeleteSelected ? DeleteSelected(env) : DeleteAll(env);
        if (result != 0 && RefreshRecordList(env) == 1) {
            env.ui.ListChanged();
        }
        break;
    }
    case kCmdWriteSettings:
        WriteSettings(env);
        break;
    case kCmdRefreshList:
        if (RefreshRecordList(env) == 1) {
            env.ui.ListChanged();
        }
        break;
    case kCmdUpgradeFirmware:
        UpgradeFirmware(env);
        break;
    default:
        break;
    }
}
