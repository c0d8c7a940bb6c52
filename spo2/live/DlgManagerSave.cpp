// The live view's recording files: the crash-safe copy of the live recording, the save of a
// live or downloaded recording with its side files, the spot-check points, and the start of
// the merge program. A recording counts as saved only once all of its files are in place
// and the recording reads back with the samples received; until then nothing that holds it
// (the live rings, the crash-safe file, the device's store) is let go.
#include "common/store/AdoDatabase.h"
#include "common/base/Clock.h"
#include "common/text/CodePage.h"
#include "common/files/AtomicFile.h"
#include "common/files/FileHandle.h"
#include "common/language/LngTable.h"
#include "common/files/Log.h"
#include "common/files/MakeFolders.h"
#include "common/files/Paths.h"
#include "common/files/RandomName.h"
#include "platform/DialogCodes.h"
#include "platform/PrivateMessages.h"
#include "spo2/app/Folders.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/live/CompanionStart.h"
#include "spo2/live/DlgManager.h"
#include "spo2/live/RecordStoreText.h"
#include "spo2/recording/ReadFile.h"
#include "spo2/recording/SaveFileSet.h"
#include "spo2/recording/SideFiles.h"
#include "spo2/recording/Spo2SingleStore.h"
#include "spo2/recording/ValidFileName.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/OldPacketProtocol.h"
#include "spo2/device/TimedSampleRing.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <ctime>
#include <filesystem>
#include <span>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {


std::wstring Printf(const wchar_t* format, ...)
{
    wchar_t text[128];
    va_list args;
    va_start(args, format);
    const int n = std::vswprintf(text, std::size(text), format, args);
    va_end(args);
    return n < 0 ? std::wstring() : std::wstring(text, static_cast<size_t>(n));
}

SpO2DateTime LocalNow()
{
    const std::tm t = Clock::LocalTime(Clock::Now());
    return SpO2DateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

// A storage mode that says how the samples written are laid out: the one given when it
// means that layout, else the layout's own. A file whose mode disagrees with its samples
// cannot be read.
int32_t StorageModeFor(int32_t given, size_t sampleSize)
{
    if (SampleSizeForMode(given) == static_cast<int>(sampleSize)) {
        return given;
    }
    return sampleSize == sizeof(SpO2Sample2) ? TwoByteStorageMode : 2;
}

// The name a side file or a recording path has in its folder.
std::filesystem::path NameOf(const std::wstring& windowsPath)
{
    return Paths::Resolve(windowsPath).filename();
}

// The sample CSV of the samples, made as the save writes it; the samples stay where they are
// until the save is done.
template <class Sample>
SaveFileSet::FileWriter CsvWriter(std::span<const Sample> samples, SpO2DateTime start, int interval)
{
    return [samples, start, interval](const SaveFileSet::PieceSink& sink) {
        return SideFiles::WriteSampleCsv(samples, start, interval, sink);
    };
}

// The data folder, named as a refusal names it: without a separator at its end.
std::filesystem::path DataFolderPath()
{
    const std::filesystem::path data = Paths::Resolve(RecordingDataFolder);
    return data.has_filename() ? data : data.parent_path();
}

} // namespace

LRESULT CDlgManager::OnFlushRecording(WPARAM, LPARAM)
{
    WriteRecordingFile();
    return 0;
}

void CDlgManager::WriteRecordingFile()
{
    if (m_recordingFile.suffix.empty()) {
        const SpO2DateTime now = LocalNow();
        m_recordingFile.suffix = Printf(L"_%04d%02d%02d%02d%02d%02d", now.GetYear(), now.GetMonth(), now.GetDay(), now.GetHour(),
                                        now.GetMinute(), now.GetSecond()) +
                                 L".SpO2";
        m_recordingFile.path = RecordingDataFolder + m_recordingFile.suffix;
    }
    std::filesystem::path atFault;
    if (!m_recordingFile.file && !CreateCrashSafeFile(atFault)) {
        const int error = errno;
        const std::wstring reason = SystemErrorText(error);
        const std::wstring shown = Paths::ToWide(Below::RefusedName(atFault, error));
        // A flush follows every sample while it fails: the log hears of a run of failures once,
        // as the user does.
        if (!m_recordingFile.troubleSaid) {
            WriteLog(L"Creating the recording file failed: " + shown + L": " + reason);
        }
        // The folder or file at fault and why, as every refusal says it.
        SayRecordingFileTrouble(shown + L"\n\n" + reason + L".");
        return;
    }
    const int fd = ::fileno(m_recordingFile.file.get());
    const bool fourByte = m_live.sampleFormat == SampleFormat::FourByte;
    const bool twoByte = m_live.sampleFormat == SampleFormat::TwoByte;
    const int held = fourByte ? m_live.ring4->Size() : twoByte ? m_live.ring2->Size() : 0;
    const std::string_view samples = fourByte  ? BytesOf(SamplesOf(*m_live.ring4))
                                     : twoByte ? BytesOf(SamplesOf(*m_live.ring2))
                                               : std::string_view();
    const int32_t count = held;
    bool ok = true;
    if (m_live.flushedCount == 0) {
        // Nothing of the recording is in the file yet (or the last try failed): all of it.
        const SpO2DateTime start = fourByte ? m_live.ring4->GetStartTime() : m_live.ring2->GetStartTime();
        SpO2DeviceInfo device = m_packInfo.GetDeviceInfo();
        if (fourByte || twoByte) {
            device.SetStorageMode(StorageModeFor(device.GetPIType(), fourByte ? sizeof(SpO2Sample4) : sizeof(SpO2Sample2)));
        }
        std::string header = RecordingHeader(m_live.sessionUser, device, start, count);
        if (!fourByte && !twoByte) {
            header.resize(SampleCountOffset); // without a format nothing follows the start time
        }
        ok = AtomicFile::WriteAllAt(fd, 0, header) && AtomicFile::WriteAllAt(fd, SamplesOffset, samples) &&
             ::ftruncate(fd, static_cast<off_t>(header.size() + samples.size())) == 0;
    } else {
        int32_t stored = 0;
        ok = ::pread(fd, &stored, sizeof stored, SampleCountOffset) == static_cast<ssize_t>(sizeof stored);
        if (ok && stored != 0 && (fourByte || twoByte)) {
            ok = AtomicFile::WriteAllAt(fd, SamplesOffset, samples) &&
                 AtomicFile::WriteAllAt(fd, SampleCountOffset, std::string_view(reinterpret_cast<const char*>(&count), sizeof count));
        }
    }
    // The copy is there for a crash: it must be on the disk, not in a cache.
    ok = ok && ::fsync(fd) == 0;
    if (!ok) {
        const std::wstring reason = SystemErrorText(errno);
        if (!m_recordingFile.troubleSaid) {
            WriteLog(L"Writing the recording file failed: " + m_recordingFile.path + L": " + reason);
        }
        SayRecordingFileTrouble(Paths::ToWide(m_recordingFile.folder.Path() / m_recordingFile.name) + L"\n\n" + reason + L".");
        return;
    }
    m_recordingFile.troubleSaid = false;
    if (fourByte || twoByte) {
        m_live.flushedCount = held;
    }
}

bool CDlgManager::CreateCrashSafeFile(std::filesystem::path& atFault)
{
    atFault = DataFolderPath();
    FolderHandle data = MakeFoldersHeld(atFault);
    if (!data) {
        return false;
    }
    // The first write into the folder, as every other writer's: what killed writers left
    // half-made under the temporary naming goes.
    Below::RemoveStaleTemporaries(data);
    // The Data folder may be shared: a name someone else has taken (a file, or a link that
    // would lead the recording into another file) is left alone, and an unforeseeable one
    // is made in its place.
    const std::wstring stamp = m_recordingFile.suffix.substr(0, m_recordingFile.suffix.size() - std::wstring_view(L".SpO2").size());
    std::wstring suffix = m_recordingFile.suffix;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path name = Paths::FromWide(suffix);
        atFault = data.Path() / name;
        const int fd = Below::CreateNew(data, name);
        if (fd >= 0) {
            FILE* const stream = ::fdopen(fd, "w+b");
            if (!stream) {
                const int error = errno;
                Below::Remove(data, name, IdentityOf(fd));
                ::close(fd);
                errno = error;
                return false;
            }
            m_recordingFile.file = FileHandle(stream, [](FILE* f) { std::fclose(f); });
            m_recordingFile.folder = std::move(data);
            m_recordingFile.name = name;
            m_recordingFile.suffix = suffix;
            m_recordingFile.path = RecordingDataFolder + suffix;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
        suffix = stamp + L"-" + RandomNamePart() + L".SpO2";
    }
    return false;
}

void CDlgManager::SayRecordingFileTrouble(const std::wstring& text)
{
    if (m_recordingFile.troubleSaid) {
        return;
    }
    m_recordingFile.troubleSaid = true;
    // Not from inside the receive pass that flushed: while a box waits for the user the event
    // loop runs on, and a pass that is still running would hold every sample back.
    m_recordingFile.troubleToSay = text;
    PostToSelf(RecordingFileTroubleMessage(), 0, 0);
}

unsigned CDlgManager::RecordingFileTroubleMessage()
{
    // Taken from the program's counter on first use.
    static const unsigned id = NextPrivateMessageId();
    return id;
}

LRESULT CDlgManager::OnRecordingFileTrouble(WPARAM, LPARAM)
{
    const std::wstring text = std::exchange(m_recordingFile.troubleToSay, std::wstring());
    if (!text.empty()) {
        ShowMessage(text, GetLngText(STR_FilenameError), MB_ICONERROR);
    }
    return 0;
}

std::wstring CDlgManager::GetRecordingFileName() const
{
    // The path is in the Windows form; its last part is only found once it is resolved.
    return Paths::ToWide(Paths::Resolve(m_recordingFile.path).filename());
}

void CDlgManager::DeleteCrashSafeFile()
{
    if (m_recordingFile.file) {
        // Only the file this view made goes, from the folder it was made in; whatever else
        // stands under its name now stays.
        Below::Remove(m_recordingFile.folder, m_recordingFile.name, IdentityOf(::fileno(m_recordingFile.file.get())));
    }
    // Before the first flush there is no file, only the folder, which stays. A box already on
    // its way is still shown.
    std::wstring troubleToSay = std::move(m_recordingFile.troubleToSay);
    m_recordingFile = RecordingFileState{};
    m_recordingFile.troubleToSay = std::move(troubleToSay);
    m_live.flushedCount = 0;
}

bool CDlgManager::StopAndSaveRecording()
{
    if (m_sessionState == SessionState::Demo) {
        DeleteCrashSafeFile();
        StopReplayAndDisconnect();
        return true;
    }
    bool result = true;
    if (m_live.ring4->Size() > 0 || m_live.ring2->Size() > 0) {
        for (;;) {
            // A session that ended by itself (end mark 2) offers no Cancel.
            SpO2UserInfo user = m_live.sessionUser;
            std::wstring fileName = m_live.saveFileName;
            const int answer = m_ui ? m_ui->RunUserInfoDialog(user, fileName, m_endMark) : IDCANCEL;
            if (answer == IDOK) {
                m_live.sessionUser = user;
                SetSaveFileName(fileName);
                std::wstring path;
                const SaveResult saved = SaveLiveRecording(path);
                if (saved == SaveResult::NameInUse) {
                    // Another file has that name: it stays, and the user picks another. The
                    // message names it and why (a name no file may have is said as it is).
                    ShowMessage(path.empty() ? fileName : path + L"\n\n" + SystemErrorText(EEXIST) + L".",
                                GetLngText(STR_FilenameError), MB_ICONERROR);
                    continue;
                }
                if (saved == SaveResult::Failed) {
                    // The recording stays in memory and in its crash-safe file; the view stays.
                    return false;
                }
                m_sessionState = SessionState::Idle;
                StopSession();
            } else if (answer == IDNO) {
                DeleteCrashSafeFile();
                m_sessionState = SessionState::Idle;
            } else {
                result = !IsSessionActive();
            }
            break;
        }
    }
    if (result) {
        StopSession();
        StopDrawTimer();
    }
    return result;
}

std::wstring CDlgManager::SaveRecording(bool downloaded)
{
    std::wstring path;
    if (!downloaded) {
        return SaveLiveRecording(path) == SaveResult::Saved ? path : std::wstring();
    }
    if (IsNewProtocol() && m_stored.catalogueSource == 0) {
        return SaveSpotChecks();
    }
    return SaveDownloadedRecording(path) == SaveResult::Saved ? path : std::wstring();
}

bool CDlgManager::LiveSaveUsesFourByteRing() const
{
    const bool fourByte = m_live.sampleFormat == SampleFormat::FourByte;
    if ((fourByte ? m_live.ring4->Size() : m_live.ring2->Size()) == 0) {
        return m_live.ring4->Size() > 0;
    }
    return fourByte;
}

void CDlgManager::WriteTxtSidecar(bool downloaded, const std::wstring& stem, SaveFileSet& files)
{
    std::wstring text;
    if (downloaded) {
        const StoredSegment& segment =
            m_stored.users[static_cast<size_t>(m_stored.currentUser)].segments[static_cast<size_t>(m_stored.currentSegment)];
        const bool fourByte = !m_stored.samples4.empty();
        const int count = static_cast<int>(fourByte ? m_stored.samples4.size() : m_stored.samples2.size());
        text = SideFiles::PersonBlock(segment.userInfo) + SideFiles::DownloadBlock(fourByte ? 0 : 1, segment.start, count);
    } else {
        const bool fourByte = LiveSaveUsesFourByteRing();
        text = SideFiles::PersonBlock(m_live.sessionUser) + SideFiles::LiveDeviceBlock(m_packInfo.GetDeviceInfo()) +
               SideFiles::LiveTimeBlock(fourByte ? m_live.ring4->GetStartTime() : m_live.ring2->GetStartTime(),
                                        fourByte ? m_live.ring4->Size() : m_live.ring2->Size());
    }
    files.Add(NameOf(SideFiles::TextFileName(stem)), SideFiles::ToFileText(text));
}

void CDlgManager::ExportCsv(bool downloaded, const std::wstring& stem, int interval, SaveFileSet& files)
{
    // The rows are made while the file is written: a week of them is over 20 MB.
    const std::filesystem::path path = NameOf(SideFiles::CsvFileName(stem, interval));
    if (downloaded) {
        const SpO2DateTime start =
            m_stored.users[static_cast<size_t>(m_stored.currentUser)].segments[static_cast<size_t>(m_stored.currentSegment)].start;
        if (!m_stored.samples4.empty()) {
            files.Add(path, CsvWriter(std::span<const SpO2Sample4>(m_stored.samples4), start, interval));
        } else {
            files.Add(path, CsvWriter(std::span<const SpO2Sample2>(m_stored.samples2), start, interval));
        }
    } else if (LiveSaveUsesFourByteRing()) {
        files.Add(path, CsvWriter(SamplesOf(*m_live.ring4), m_live.ring4->GetStartTime(), interval));
    } else {
        files.Add(path, CsvWriter(SamplesOf(*m_live.ring2), m_live.ring2->GetStartTime(), interval));
    }
}

void CDlgManager::ExportWaveCsv(const std::wstring& stem, SaveFileSet& files)
{
    std::vector<uint8_t> wave;
    wave.reserve(m_live.wave.Held());
    for (uint64_t i = m_live.wave.First(); i < m_live.wave.Total(); ++i) {
        wave.push_back(m_live.wave.At(i));
    }
    files.Add(NameOf(SideFiles::WaveFileName(stem)), SideFiles::WaveCsv(wave));
}

void CDlgManager::ExportPointCsv(const std::wstring& path, SaveFileSet& files)
{
    std::vector<SpotCheckRecord> points;
    points.reserve(m_stored.records.spotChecks.size());
    for (const NewSpotCheckRecord& record : m_stored.records.spotChecks) {
        points.push_back({record.dateTime, record.spo2, record.pulse});
    }
    files.Add(NameOf(path), SideFiles::PointCsv(points));
}

CDlgManager::SaveResult CDlgManager::SaveLiveRecording(std::wstring& finalPath)
{
    const std::wstring stem = m_live.saveFileName;
    if (!IsValidFileName(stem)) {
        return SaveResult::NameInUse;
    }
    const bool fourByte = LiveSaveUsesFourByteRing();
    const int count = fourByte ? m_live.ring4->Size() : m_live.ring2->Size();
    if (count == 0) {
        return SaveResult::Failed;
    }
    const size_t sampleSize = fourByte ? sizeof(SpO2Sample4) : sizeof(SpO2Sample2);
    const SpO2DateTime start = fourByte ? m_live.ring4->GetStartTime() : m_live.ring2->GetStartTime();

    SpO2DeviceInfo device;
    if (*IsOldProtocolDevice() != 0) {
        device.SetStorageMode(m_live.sampleFormat);
    } else if (IsNewProtocol()) {
        device.SetDeviceType(std::wstring_view(L"BLE"));
        device.SetStorageMode(m_packInfoNew.GetStorageModel());
    } else {
        device = m_packInfo.GetDeviceInfo();
    }
    device.SetStorageMode(StorageModeFor(device.GetPIType(), sampleSize));

    const std::string header = RecordingHeader(m_live.sessionUser, device, start, count);
    const std::string_view samples = fourByte ? BytesOf(SamplesOf(*m_live.ring4)) : BytesOf(SamplesOf(*m_live.ring2));

    finalPath = RecordingDataFolder + stem + L".SpO2";
    const std::filesystem::path recording = NameOf(finalPath);
    const std::filesystem::path dataPath = DataFolderPath();
    FolderHandle data = MakeFoldersHeld(dataPath);
    if (SayFolderRefused(data, dataPath, errno)) {
        return SaveResult::Failed;
    }
    SaveFileSet files(std::move(data));
    files.Add(recording, std::vector<std::string_view>{header, samples});
    WriteTxtSidecar(false, stem, files);
    ExportCsv(false, stem, 60, files);
    ExportCsv(false, stem, 1, files);
    ExportWaveCsv(stem, files);
    if (const std::optional<std::filesystem::path> taken = files.FirstTaken()) {
        // What holds the name, for the message.
        finalPath = Paths::ToWide(files.Folder().Path() / *taken);
        return SaveResult::NameInUse;
    }
    if (!files.Commit(SaveFileSet::Existing::Refuse)) {
        const std::wstring reason = SystemErrorText(errno);
        WriteLog(L"Saving the recording failed: " + files.FailedFile() + L": " + reason);
        // The file that could not be written and why, as a taken name is said.
        ShowMessage(files.FailedFile().empty() ? stem : files.FailedFile() + L"\n\n" + reason + L".",
                    GetLngText(STR_FilenameError), MB_ICONERROR);
        return SaveResult::Failed;
    }
    if (!RecordingReadsBack(files.Folder(), recording, files.Placed(recording), m_live.sessionUser, device, start, count,
                            samples)) {
        files.Undo();
        WriteLog(L"The saved recording did not read back: " + finalPath);
        ShowMessage(stem, GetLngText(STR_FilenameError), MB_ICONERROR);
        return SaveResult::Failed;
    }
    DeleteCrashSafeFile();
    // The full export empties the ring it exported, once the recording is safe.
    if (fourByte) {
        m_live.ring4->Clear();
    } else {
        m_live.ring2->Clear();
    }
    m_sessionState = SessionState::Idle;
    return SaveResult::Saved;
}

std::wstring CDlgManager::MakeUniqueSegmentName(const SpO2UserInfo& segmentUser, const std::string& deviceUserName, int u, int d,
                                                const SpO2DateTime& start, int count) const
{
    std::wstring person = segmentUser.GetNameText();
    MakeValidFileName(person);
    // The device's name for its user reaches the file name too: it gets the same cleaning.
    std::wstring deviceUser = CodePage::AnsiToWide(deviceUserName);
    MakeValidFileName(deviceUser);
    return person + L"_" + deviceUser +
           Printf(L"_%d_%d_%04d%02d%02d%02d%02d%02d_%d", u + 1, d + 1, start.GetYear(), start.GetMonth(), start.GetDay(),
                  start.GetHour(), start.GetMinute(), start.GetSecond(), count);
}

std::wstring CDlgManager::MakeSegmentFileName(const std::wstring& folder, const std::wstring& stem)
{
    return folder.empty() ? RecordingDataFolder + stem + L".SpO2" : RecordingDataFolder + folder + stem + L".part";
}

FolderHandle CDlgManager::SegmentFolder(std::filesystem::path& atFault) const
{
    if (!m_stored.segmentFolder.empty() && m_stored.segmentFolder == m_stored.datedFolder && m_stored.datedFolderHeld) {
        return m_stored.datedFolderHeld;
    }
    atFault = DataFolderPath();
    FolderHandle data = MakeFoldersHeld(atFault);
    if (m_stored.segmentFolder.empty() || !data) {
        return data;
    }
    // A folder of the run's own: the user's, through a link only of the user's own.
    const std::filesystem::path own = Paths::FromWide(Paths::ToNativeSeparators(m_stored.segmentFolder));
    atFault = data.Path() / own;
    return Below::Walk(data, own, Below::Owner::User);
}

void CDlgManager::SayStoreRefused(const std::optional<RefusedFile>& refused)
{
    if (!refused) {
        return;
    }
    // Nothing of the batch went into a file SQLite was not let open: the file and its reason,
    // said in the box that ends the download. A box of its own here would come up in the
    // middle of the run, whose steps go on under it.
    const std::wstring reason = SystemErrorText(refused->error);
    const std::wstring shown = Paths::ToWide(Paths::NamedNow(refused->path));
    WriteLog(L"The store file cannot be used: " + shown + L": " + reason);
    m_stored.storeRefusal = shown + L"\n" + reason + L".";
}

void CDlgManager::AddStoreRefusal()
{
    std::wstring& refusal = m_stored.storeRefusal;
    if (!refusal.empty() && m_stored.downloadSummary.find(refusal) == std::wstring::npos) {
        m_stored.downloadSummary += L"\n" + refusal;
    }
    refusal.clear();
}

void CDlgManager::SayCaseStoreFailure(const CADOException& failure)
{
    // A file or folder at fault is named with why in the user's language; anything else in
    // the provider's words.
    if (failure.GetRefused()) {
        SayStoreRefused(failure.GetRefused());
        return;
    }
    ShowMessage(failure.GetDescription(), L"", MB_OK);
}

bool CDlgManager::SayFolderRefused(const FolderHandle& folder, const std::filesystem::path& atFault, int error)
{
    if (folder) {
        return false;
    }
    // Nothing is written into a folder that could not be reached: the folder and its reason.
    const std::wstring reason = SystemErrorText(error);
    const std::wstring shown = Paths::ToWide(Paths::NamedNow(Below::RefusedName(atFault, error)));
    WriteLog(L"The folder of the recording cannot be used: " + shown + L": " + reason);
    ShowMessage(shown + L"\n\n" + reason + L".", GetLngText(STR_FilenameError), MB_ICONERROR);
    return true;
}

bool CDlgManager::MakeDatedFolder(const std::wstring& name)
{
    std::wstring plain = name; // "yyyymmddhhmmss\\"
    while (!plain.empty() && (plain.back() == L'\\' || plain.back() == L'/')) {
        plain.pop_back();
    }
    const FolderHandle data = MakeFoldersHeld(DataFolderPath());
    FolderHandle dated = data ? Below::MakeFolder(data, Paths::FromWide(plain), Below::Owner::User) : FolderHandle();
    if (dated) {
        m_stored.datedFolder = name;
        m_stored.datedFolderHeld = std::move(dated);
        return true;
    }
    // Another user's folder or a link where the run's folder goes: the records are saved
    // one by one in the data folder instead, and nothing is joined.
    const int error = errno;
    const std::wstring reason = SystemErrorText(error);
    // The folder that failed: the data folder itself, or the run's own in it.
    const std::wstring shown =
        Paths::ToWide(Below::RefusedName(data ? Paths::Resolve(RecordingDataFolder + name) : DataFolderPath(), error));
    WriteLog(L"The folder of the joined records cannot be made: " + shown + L": " + reason);
    ShowMessage(GetLngText(STR_JoinFolderRefused) + L"\n" + shown + L"\n" + reason, GetLngText(STR_FilenameError), MB_ICONERROR);
    m_stored.datedFolder.clear();
    m_stored.datedFolderHeld = FolderHandle();
    return false;
}

CDlgManager::SaveResult CDlgManager::SaveDownloadedRecording(std::wstring& finalPath)
{
    const int u = m_stored.currentUser;
    const int d = m_stored.currentSegment;
    const bool fourByte = !m_stored.samples4.empty();
    const int count = static_cast<int>(fourByte ? m_stored.samples4.size() : m_stored.samples2.size());
    const bool known = u >= 0 && u < static_cast<int>(m_stored.users.size()) && d >= 0 &&
                       d < static_cast<int>(m_stored.users[static_cast<size_t>(u)].segments.size());
    if (!known || count < 1 || IsBeyondLongestRecording(count)) {
        // Nothing to write, or more than any recording holds (the device's count grew while
        // the record came): the record is not saved, and the run must say so.
        const std::wstring why = IsBeyondLongestRecording(count) ? BeyondLongestRecordingText() : std::wstring();
        m_stored.samples4.clear();
        m_stored.samples2.clear();
        EndDownloadedRecord(false, {}, {}, why);
        return SaveResult::Failed;
    }
    const StoredUser& user = m_stored.users[static_cast<size_t>(u)];
    const StoredSegment& segment = user.segments[static_cast<size_t>(d)];

    std::wstring stem = MakeUniqueSegmentName(segment.userInfo, user.name, u, d, segment.start, count);
    finalPath = MakeSegmentFileName(m_stored.segmentFolder, stem);
    // The side files land beside the recording, and the summary names it with its folder.
    stem = m_stored.segmentFolder + stem;
    const std::wstring shownName = stem + (m_stored.segmentFolder.empty() ? L".SpO2" : L".part");

    SpO2DeviceInfo device;
    device.SetStorageMode(fourByte ? 0 : TwoByteStorageMode);
    if (IsNewProtocol()) {
        device.SetDeviceType(std::wstring_view(L"BLE"));
    }
    const std::string header = RecordingHeader(segment.userInfo, device, segment.start, count);
    const std::string_view samples = fourByte ? BytesOf(std::span<const SpO2Sample4>(m_stored.samples4))
                                              : BytesOf(std::span<const SpO2Sample2>(m_stored.samples2));

    const std::filesystem::path recording = NameOf(finalPath);
    std::filesystem::path folderPath;
    FolderHandle folder = SegmentFolder(folderPath);
    if (SayFolderRefused(folder, folderPath, errno)) {
        m_stored.samples4.clear();
        m_stored.samples2.clear();
        EndDownloadedRecord(false, shownName, finalPath);
        return SaveResult::Failed;
    }
    SaveFileSet files(std::move(folder));
    files.Add(recording, std::vector<std::string_view>{header, samples});
    WriteTxtSidecar(true, stem, files);
    ExportCsv(true, stem, 60, files);
    ExportCsv(true, stem, 1, files);
    bool saved = files.Commit(SaveFileSet::Existing::Replace);
    if (!saved) {
        const std::wstring reason = SystemErrorText(errno);
        WriteLog(L"Saving the downloaded recording failed: " + files.FailedFile() + L": " + reason);
        // The file that could not be written, and why.
        ShowMessage(files.FailedFile() + L"\n\n" + reason + L".", GetLngText(STR_FilenameError), MB_ICONERROR);
    } else if (!RecordingReadsBack(files.Folder(), recording, files.Placed(recording), segment.userInfo, device, segment.start,
                                   count, samples)) {
        // The files it replaced come back.
        files.Undo();
        WriteLog(L"The downloaded recording did not read back: " + finalPath);
        ShowMessage(stem, GetLngText(STR_FilenameError), MB_ICONERROR);
        saved = false;
    } else {
        files.Keep();
    }
    // The next record starts from empty lists, whatever became of this one.
    m_stored.samples4.clear();
    m_stored.samples2.clear();
    if (saved) {
        m_sessionState = SessionState::Idle;
    }
    EndDownloadedRecord(saved, shownName, finalPath);
    return saved ? SaveResult::Saved : SaveResult::Failed;
}

std::wstring CDlgManager::SaveSpotChecks()
{
    bool saved = true;
    {
        CDbSpo2SingleInfo store;
        for (const NewSpotCheckRecord& record : m_stored.records.spotChecks) {
            int id = 0;
            if (!store.InsertSpo2SingleData(0, FormatRecordDateTime(record.dateTime), record.spo2, record.pulse, id)) {
                WriteLog(L"insert spo2Single DB failed!");
                saved = false;
            }
        }
        SayStoreRefused(store.Refused());
    }
    const int u = m_stored.currentUser;
    const int d = m_stored.currentSegment;
    const bool known = u >= 0 && u < static_cast<int>(m_stored.users.size()) && d >= 0 &&
                       d < static_cast<int>(m_stored.users[static_cast<size_t>(u)].segments.size());
    std::wstring path;
    if (!known) {
        saved = false;
    } else {
        const StoredUser& user = m_stored.users[static_cast<size_t>(u)];
        const std::wstring stem = MakeUniqueSegmentName(user.segments[static_cast<size_t>(d)].userInfo, user.name, u, d, LocalNow(),
                                                        static_cast<int>(m_stored.records.spotChecks.size()));
        path = RecordingDataFolder + m_stored.segmentFolder + stem + L"_point.csv";
        std::filesystem::path folderPath;
        FolderHandle folder = SegmentFolder(folderPath);
        if (SayFolderRefused(folder, folderPath, errno)) {
            saved = false;
        } else {
            SaveFileSet files(std::move(folder));
            ExportPointCsv(path, files);
            if (!files.Commit(SaveFileSet::Existing::Replace)) {
                const std::wstring reason = SystemErrorText(errno);
                WriteLog(L"Saving the spot checks failed: " + files.FailedFile() + L": " + reason);
                // The file that could not be written, and why.
                ShowMessage(files.FailedFile() + L"\n\n" + reason + L".", GetLngText(STR_FilenameError), MB_ICONERROR);
                saved = false;
            }
        }
    }
    m_stored.records.spotChecks.clear();
    EndDownloadedRecord(saved, path, path);
    return saved ? path : std::wstring();
}

void CDlgManager::NoteFailedRecord(const std::wstring& why)
{
    const int u = m_stored.currentUser + 1;
    const int d = m_stored.currentSegment + 1;
    m_stored.runFailed = true;
    m_stored.downloadSummary += L"\n" + FormatLngText(GetLngText(STR_UserIndexDataIndexFailed), {u, d});
    if (!why.empty()) {
        m_stored.downloadSummary += L" " + why;
    }
    AddStoreRefusal();
}

void CDlgManager::EndDownloadedRecord(bool saved, const std::wstring& name, const std::wstring& path, const std::wstring& why)
{
    if (saved) {
        const int u = m_stored.currentUser + 1;
        const int d = m_stored.currentSegment + 1;
        m_stored.downloadSummary += L"\n" + FormatLngText(GetLngText(STR_UserIndexDataIndexFilename), {u, d}) + name;
        m_stored.downloadedFiles.push_back(path);
    } else {
        NoteFailedRecord(why);
    }
    const bool variant = IsNewProtocol() && *GetDeviceVariantFlag() != 0;
    const bool last = variant ? m_stored.pendingKinds.empty() : m_stored.checkedRecords.empty();
    if (!last) {
        return;
    }
    if (!m_stored.runFailed) {
        m_stored.downloadSummary += L"\n" + GetLngText(STR_ReceiveFinished);
        if (!variant && !m_stored.segmentFolder.empty() && m_stored.downloadSummary.size() > 3000) {
            m_stored.downloadSummary = GetLngText(STR_DeviceStoredData) + GetLngText(STR_ReceiveFinished) + L"\n" +
                                       GetLngText(STR_FileStorageDirectory) + m_stored.segmentFolder;
        }
    }
    PostToSelf(WM_CMD_DONE, OldCommand::SendSegment, m_stored.runFailed ? 4 : 0);
}

std::wstring CDlgManager::StartMergeTool(const MergeFolder& dataFolder, bool wait, Launcher& launcher)
{
    std::wstring folder = dataFolder.path;
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    std::wstring language;
    GetSpO2Ini().GetValue(IniName::General, IniName::Language, language);
    const std::filesystem::path shown = Paths::Resolve(folder);
    if (!dataFolder.held) {
        // Nothing to hand: the folder could not be reached.
        return Paths::ToWide(shown) + L"\n\n" + SystemErrorText(ENOENT) + L".";
    }
    // The merge program runs in its own folder; the data folder is the one held here, which
    // it keeps, and it names that folder by the path the folder has.
    CompanionStart start = PrepareCompanion(Paths::FromWide(GetJointFolder() + L"Merlix"),
                                            {Paths::DescriptorPath(dataFolder.held).wstring(), language});
    start.request.inherited.push_back(dataFolder.held.Fd());
    // The wait keeps the event loop running, so the windows repaint; the caller keeps the
    // user out of them meanwhile.
    return StartCompanion(std::move(start), launcher, wait);
}
