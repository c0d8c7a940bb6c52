// The review's editing: exclusions and their undo, the context menu, the exclusion list,
// the analysis parameters, the user block rewrite and Save As.
#include "spo2/review/ReviewCore.h"

#include "common/files/AtomicFile.h"
#include "common/files/Paths.h"
#include "common/files/Log.h"
#include "common/files/RecordFile.h"
#include "platform/DialogCodes.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/recording/ReadFile.h"
#include "spo2/recording/ReportStatistics.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/review/ReviewFormats.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const wchar_t* const RecordingExtension = L".SpO2";

} // namespace

// ---- Exclusions.

bool ReviewCore::ExcludeSelection()
{
    if (m_selectionStart == m_selectionEnd || !m_recording)
        return false;
    const int64_t a = m_selectionStart;
    const int64_t b = m_selectionEnd;
    const int64_t start = b - a > 0 ? a : b;
    const int64_t length = b - a > 0 ? b - a : a - b;
    if (length > INT32_MAX || !m_recording->AddExcludedRange(static_cast<int>(start), static_cast<int>(length))) {
        // Refused: only the drawn selection goes.
        BlitPage();
        return false;
    }
    RefreshAfterEdit();
    ClearSelection();
    m_anchor = {0, 0};
    m_current = {-1, -1};
    return true;
}

void ReviewCore::ExcludeCommand()
{
    ExcludeSelection();
    ClearSelection();
}

void ReviewCore::PushExcludedRanges()
{
    if (m_recording && m_kind != ReportNone)
        m_pages.SetExcludedRanges(m_kind, *m_recording);
}

void ReviewCore::PushEvents()
{
    if (m_recording && m_kind != ReportNone)
        m_pages.SetEvents(m_kind, *m_recording);
}

void ReviewCore::RefreshAfterEdit()
{
    PushExcludedRanges();
    PushEvents();
    ComputeReportStatistics(GetReportStatistics(), *m_recording);
    Redraw();
}

void ReviewCore::UndoCurrent(int start)
{
    if (!m_recording)
        return;
    m_recording->RemoveExcludedRange(start);
    RefreshAfterEdit();
    ClearSelection();
}

void ReviewCore::UndoSelected(const std::vector<int>& starts)
{
    if (!m_recording)
        return;
    m_recording->RemoveExcludedRanges(starts);
    RefreshAfterEdit();
    ClearSelection();
}

void ReviewCore::UndoAll()
{
    if (!m_recording)
        return;
    m_recording->SetExcludedRanges({});
    RefreshAfterEdit();
    ClearSelection();
}

void ReviewCore::ConfirmUndoAll()
{
    if (Ask(GetLngText(STR_UndoingAll), GetLngText(STR_Venmora), MB_OKCANCEL) == IDOK)
        UndoAll();
}

// ---- The context menu.

void ReviewCore::OnRButtonUp(POINT point, POINT screenPoint)
{
    if (m_kind != ReportStripChart || !m_recording)
        return;
    m_rangeUnderMenu = -1;
    const POINT page = ToPagePoint(point);
    ContextMenuState state;
    if (!m_pages.HitTest(page))
        return;
    const int t = m_pages.PointToTime(page);
    if (SelectionBeyondEnd(t))
        return;
    const SpO2Data::RangeMap& ranges = m_recording->GetExcludedRanges();
    if (!ranges.empty())
        state.undoAllEnabled = true;
    for (const auto& [start, length] : ranges) {
        if (start <= t && static_cast<int64_t>(t) < static_cast<int64_t>(start) + length) {
            m_rangeUnderMenu = start;
            state.excludeEnabled = false;
            state.undoCurrentEnabled = true;
            state.undoAllEnabled = true;
        }
    }
    bool inside = false;
    if (m_selectionStart != m_selectionEnd) {
        if (m_selectionStart > m_selectionEnd)
            std::swap(m_selectionStart, m_selectionEnd);
        if (m_selectionStart <= t && t <= m_selectionEnd) {
            state.showExcludedEnabled = false;
            state.excludeEnabled = true;
            inside = true;
        }
    }
    if (!inside) {
        ClearSelection();
        m_anchor = {0, 0};
        m_current = {-1, -1};
        BlitPage();
    }
    m_menuState = state;
    const int command = m_ui ? m_ui->TrackContextMenu(state, screenPoint) : 0;
    if (command != 0)
        OnCommand(command);
}

void ReviewCore::OnCommand(int command)
{
    switch (command) {
    case ID_SHOW_EXCLUDED:
        if (m_menuState.showExcludedEnabled)
            ShowExcludedData();
        break;
    case ID_EXCLUDE:
        if (m_menuState.excludeEnabled)
            ExcludeCommand();
        break;
    case ID_UNDO_CURRENT:
        if (m_menuState.undoCurrentEnabled)
            UndoCurrent(m_rangeUnderMenu);
        break;
    case ID_UNDO_ALL:
        if (m_menuState.undoAllEnabled)
            ConfirmUndoAll();
        break;
    default:
        break;
    }
}

// ---- The Exclude Data dialog.

void ReviewCore::BuildExclusionList()
{
    if (!m_recording)
        return;
    m_exclusions = ExclusionList{};
    const int64_t d = m_pages.GetStartTime(ReportStripChart);
    for (const auto& [start, length] : m_recording->GetExcludedRanges()) {
        const int64_t end = static_cast<int64_t>(start) + length;
        m_exclusions.texts.push_back(FormatRecordingTime(m_startTime, start + d) + L"   -   "
                                     + FormatRecordingTime(m_startTime, end + d));
        m_exclusions.starts.push_back(start);
        m_exclusions.ends.push_back(static_cast<int>(end));
    }
}

void ReviewCore::ShowExcludeDialog()
{
    int focusTime = 0;
    if (m_rangeUnderMenu != -1)
        focusTime = m_rangeUnderMenu;
    if (GetSelectionStart() != 0)
        focusTime = GetSelectionStart();
    std::vector<int> chosen;
    const int result = m_ui ? m_ui->RunExcludeDialog(m_exclusions, focusTime, chosen) : IDCANCEL;
    if (result == ExcludeDialogUndoCurrent)
        UndoSelected(chosen);
    else if (result == ExcludeDialogUndoAll)
        UndoAll();
}

void ReviewCore::ShowExcludedData()
{
    BuildExclusionList();
    ShowExcludeDialog();
}

void ReviewCore::ExcludeDataCommand()
{
    ExcludeSelection();
    BuildExclusionList();
    ShowExcludeDialog();
}

// ---- Analysis parameters.

void ReviewCore::EditAnalysisParams()
{
    if (!m_recording || !m_ui)
        return;
    AnaParamValues values;
    values.percentDrop = m_recording->GetSpO2Param(0);
    values.spo2Duration = m_recording->GetSpO2Param(1);
    values.rateChange = m_recording->GetPulseParam(0);
    values.pulseDuration = m_recording->GetPulseParam(1);
    values.criteriaLevel = GetDesaturationCriteria();
    if (!m_ui->RunAnalysisParamsDialog(values))
        return;
    m_recording->SetSpO2Params(values.percentDrop, values.spo2Duration);
    m_recording->SetPulseParams(values.rateChange, values.pulseDuration);
    SetDesaturationCriteria(values.criteriaLevel);
    m_recording->Analyze();
    PushEvents();
    ComputeReportStatistics(GetReportStatistics(), *m_recording);
    Redraw();
}

// ---- The user block rewrite.

bool ReviewCore::WriteUserBlock(std::wstring* savedAs)
{
    // In place, without truncation: only the user block's bytes change. The file is opened
    // again only as the very file loaded (the folder holding it held, no link followed at its
    // name, the same device and inode): in a folder other users write, its name may hold a link to another of the
    // user's files by now, or another file. A recording another user put there is theirs, and
    // what is written into it theirs to read: only the user's own file of one name is written.
    // Every byte, the sync and the close are checked, so a full disk or a failing device is
    // not taken for a written block.
    bool written = false;
    int error = ENOENT;
    const int fd = m_file.IsOpen() ? Below::OpenSameForUpdate(m_fileFolder, m_fileName, m_fileIdentity) : -1;
    if (fd < 0) {
        error = errno;
    } else {
        const std::string_view bytes(reinterpret_cast<const char*>(&m_userBlock), sizeof m_userBlock);
        written = ::lseek(fd, UserInfoOffset, SEEK_SET) == UserInfoOffset && AtomicFile::WriteAll(fd, bytes)
            && ::fsync(fd) == 0;
        const int writeError = errno;
        const bool closed = ::close(fd) == 0;
        error = written ? errno : writeError;
        written = closed && written;
    }
    // Edits that did not reach the file stay the view's: every later Save As carries them.
    m_userBlockUnwritten = !written;
    if (!written) {
        const std::filesystem::path file = m_file.IsOpen() ? m_fileFolder.Path() / m_fileName : Paths::Resolve(m_path);
        const std::wstring where = L"\n" + Paths::ToWide(file) + L"\n\n" + SystemErrorText(error) + L".";
        if (!m_file.IsOpen()) {
            // Nothing loaded that a copy could be made of.
            Ask(GetLngText(STR_FilenameError) + where, std::nullopt, MB_OK);
        } else if (Ask(GetLngText(STR_UserInfoNotWritten) + where + L"\n\n" + GetLngText(STR_SaveAsInstead),
                       std::nullopt, MB_YESNO | MB_ICONWARNING) == IDYES) {
            // The edits are not lost: they go with the copy, a new file of the user's.
            const std::wstring copy = SaveAs();
            if (savedAs) {
                *savedAs = copy;
            }
        }
    }
    return written;
}

// ---- Save As.

std::wstring ReviewCore::WithRecordingExtension(const std::wstring& path)
{
    const std::wstring_view extension(RecordingExtension);
    if (path.size() >= extension.size() && path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
        return path;
    return path + RecordingExtension;
}

std::wstring ReviewCore::SaveAs()
{
    if (!m_ui)
        return {};
    const std::wstring filter = GetLngText(STR_Spo2RecordingFiles) + L"(*.SpO2)|" + L"*.SpO2|";
    const std::optional<std::wstring> chosen = m_ui->ChooseSaveFile(filter);
    if (!chosen || chosen->empty())
        return {};
    const std::wstring target = WithRecordingExtension(*chosen);

    const std::filesystem::path destination = Paths::Resolve(target);
    bool copied = false;
    bool tooLong = false;
    int error = 0;
    // What a refusal names: the copy, or a folder on the way to it that was refused.
    std::filesystem::path refused = destination;
    struct stat targetStat {};
    // The loaded file itself under any name (a link, another spelling) is no target: the
    // copy would be made from a file it is replacing.
    const bool sameFile = m_file.IsOpen() && ::stat(destination.c_str(), &targetStat) == 0
        && FileIdentity{targetStat.st_dev, targetStat.st_ino} == m_fileIdentity;
    if (m_file.IsOpen() && !sameFile) {
        // The file loaded, read through the descriptor kept since the load: its name may hold
        // another file by now (in a folder other users write, a link to another of the
        // user's files).
        const long long size = m_file.Size();
        // A file grown past the longest recording since it was loaded is not read at all.
        tooLong = size >= 0 && static_cast<std::uintmax_t>(size) > kMostRecordingBytes;
        std::optional<std::string> whole =
            size >= 0 && !tooLong ? m_file.ReadAt(0, static_cast<std::size_t>(size)) : std::nullopt;
        // A file that shrank while it was read is no whole copy.
        const bool read = whole && whole->size() == static_cast<std::size_t>(size);
        constexpr std::size_t kBlockAt = UserInfoOffset;
        if (read && m_userBlockUnwritten && whole->size() >= kBlockAt + sizeof m_userBlock) {
            whole->replace(kBlockAt, sizeof m_userBlock, reinterpret_cast<const char*>(&m_userBlock), sizeof m_userBlock);
        }
        copied = read && AtomicFile::Replace(destination, *whole, refused);
        error = read && !copied ? errno : 0;
    }
    if (!copied) {
        // A copy that could not be made names the file and why.
        std::wstring why;
        if (tooLong) {
            why = L"\n" + Paths::ToWide(m_fileFolder.Path() / m_fileName) + L"\n\n" + BeyondLongestRecordingText();
        } else if (error != 0) {
            why = L"\n" + Paths::ToWide(refused) + L"\n\n" + SystemErrorText(error) + L".";
        }
        Ask(GetLngText(STR_CopyFileFailed) + why, GetLngText(STR_Venmora), MB_ICONWARNING);
        return {};
    }
    return target;
}
