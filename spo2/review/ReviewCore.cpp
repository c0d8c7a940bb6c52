/*
 * Loads a picked recording into the core's state and then drives the page frame, the two scroll
 * bars, paging and the strip chart's mouse selection from the view's window events. LoadRecording
 * opens the file and reads it through CReadFile over a duplicated stream. Only when every step
 * succeeds does it move the reader, the recording, the blocks and the held folder, name and
 * identity into the members. RefreshReport then lays the page out, applies the time window, resets
 * both bars and redraws, so SetReportKind must come first. Events normalize a ScrollInfo, tell the
 * canvas the bars changed, then either Redraw (strip chart, drawn anew) or BlitPage (the buffer
 * copied at the new origin).
 */
#include "spo2/review/ReviewCore.h"

#include "common/files/FileHandle.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "platform/DialogCodes.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/graphs/TimeLabels.h"
#include "spo2/recording/ReadFile.h"
#include "spo2/recording/ReportStatistics.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/ReportHeader.h"
#include "spo2/review/ReviewFormats.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

// RecordingBlock::None, which a successful read leaves, has no failure of its own and falls
// through to ReviewLoadFailure::None.
ReviewLoadFailure FailureOf(RecordingBlock block)
{
    switch (block) {
    case RecordingBlock::UserInfo:
        return ReviewLoadFailure::UserInfo;
    case RecordingBlock::DeviceInfo:
        return ReviewLoadFailure::DeviceInfo;
    case RecordingBlock::StartTime:
        return ReviewLoadFailure::StartTime;
    case RecordingBlock::SampleCount:
        return ReviewLoadFailure::SampleCount;
    case RecordingBlock::Samples:
        return ReviewLoadFailure::Samples;
    case RecordingBlock::None:
        break;
    }
    return ReviewLoadFailure::None;
}

// Range and page are set before a single normalization, so the position is judged against the new
// range and never against a half-updated one.
void SetRange(ScrollInfo& bar, int minimum, int maximum, int page)
{
    bar.min = minimum;
    bar.max = maximum;
    bar.page = page;
    bar = NormalizeScrollInfo(bar);
}

void SetPos(ScrollInfo& bar, int position)
{
    bar.pos = position;
    bar = NormalizeScrollInfo(bar);
}

// The bar is taken by value, so the track position only feeds ScrollTarget and is never stored in
// the member bar.
int Moved(ScrollInfo bar, int code, int line, int trackPosition)
{
    bar.trackPos = trackPosition;
    return ScrollTarget(bar, code, line);
}

// A stream of its own over the held file, for the recording reader; null (errno set) when
// none could be made.
FileHandle StreamOver(const HeldFile& held)
{
    // The descriptor is duplicated so that closing the FILE closes only the copy; the held file's
    // own descriptor stays open for the rewrite and Save As.
    const int fd = held.IsOpen() ? ::dup(held.Fd()) : -1;
    if (fd < 0)
        return {};
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        // close may overwrite errno, so the fdopen failure's errno is saved and restored for
        // LoadFailureReason.
        const int error = errno;
        ::close(fd);
        errno = error;
        return {};
    }
    return FileHandle(file, [](FILE* f) { std::fclose(f); });
}

// The vertical keys move the page by this many pixels, the vertical bar's lines by 10.
constexpr int KeyLineHeight = 20;
constexpr int BarLineHeight = 10;

} // namespace

// Samples and TooLong share one text; None gives an empty string.
const wchar_t* ReviewLoadLogText(ReviewLoadFailure failure)
{
    switch (failure) {
    case ReviewLoadFailure::Open:
        return L"打开文件失败！";
    case ReviewLoadFailure::UserInfo:
        return L"读取用户信息失败！用户信息结构体大小错误";
    case ReviewLoadFailure::DeviceInfo:
        return L"读取设备信息失败！设备信息结构体大小错误";
    case ReviewLoadFailure::StartTime:
        return L"读取存储数据开始时间失败！";
    case ReviewLoadFailure::SampleCount:
        return L"读取存储数据时间长度失败！";
    case ReviewLoadFailure::Samples:
    case ReviewLoadFailure::TooLong: // the reader has logged the count and the bound
        return L"读取存储数据失败！";
    case ReviewLoadFailure::NoSamples:
        return L"文件中的实际存储个数为0！可能在存储数据存入对象时，检查出无效数据！";
    case ReviewLoadFailure::None:
        break;
    }
    return L"";
}

ReviewCore::ReviewCore(ReviewPages& pages, ReviewCanvas& canvas, ReviewUi* ui)
    : m_pages(pages), m_canvas(canvas), m_ui(ui), m_titleDrawer(std::make_unique<CDrawReportTitle>()),
      m_userDrawer(std::make_unique<CDrawUserInfo>(&m_userBlock, &m_startTime)), m_timeWindow(ReadTimeWindowSetting()),
      m_allData(ReadAllDataSetting())
{
}

ReviewCore::~ReviewCore() = default;

int ReviewCore::Ask(const std::wstring& text, const std::optional<std::wstring>& caption, unsigned type)
{
    if (m_ui)
        return m_ui->MessageBox(text, caption, type);
    // No one to ask: the first button.
    switch (type & 0x0F) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDYES;
    default:
        return IDOK;
    }
}

// ---- Loading.

bool ReviewCore::LoadRecording(const std::wstring& path)
{
    // The horizontal position is reset before anything can fail, so even a failed load leaves the
    // bar at 0.
    SetPos(m_hBar, 0);
    // The lambda records and logs the failure and returns false without touching the recording
    // members, so the view keeps the previous recording.
    const auto fail = [this](ReviewLoadFailure failure) {
        m_lastFailure = failure;
        if (GetOptions().IsTrue(L"Log"))
            WriteLog(ReviewLoadLogText(failure));
        return false;
    };
    // The reader stays local and is moved into m_reader only on success.
    auto reader = std::make_unique<CReadFile>();
    std::shared_ptr<SpO2Data> recording;
    // The file the user picked, opened as picked (links followed: choosing it is the user's
    // word), only a regular file and without waiting (a FIFO would hold the whole program
    // until some writer came). The file stays open, and the folder holding it held: the
    // rewrite and Save As reach this very file, whatever its name holds later.
    // Each step's errno is taken as it fails: the box says the reason of the step that failed.
    m_lastLoadError = 0;
    Below::Place place;
    const HeldFile file = HeldFile::OpenPicked(Paths::Resolve(path), place);
    const std::optional<FileIdentity> identity = IdentityOf(file.Fd());
    if (!identity)
        m_lastLoadError = errno;
    // A stream is only attempted when the identity was obtained; m_lastLoadError stays 0 only when
    // both steps succeed.
    const FileHandle stream = identity ? StreamOver(file) : FileHandle();
    if (identity && !stream)
        m_lastLoadError = errno;
    if (!stream)
        return fail(ReviewLoadFailure::Open);
    RecordingBlock failed = RecordingBlock::None;
    if (!ReadRecording(*reader, stream.get(), &failed)) {
        // A Samples failure whose announced count exceeds the longest recording is reported as
        // TooLong, which has its own reason text.
        const bool tooLong = failed == RecordingBlock::Samples && IsBeyondLongestRecording(reader->GetSampleCount());
        return fail(tooLong ? ReviewLoadFailure::TooLong : FailureOf(failed));
    }
    recording = reader->GetData();
    // A recording whose samples did not pass comes out empty; the view keeps what it showed.
    if (!recording || recording->GetSampleCount() == 0)
        return fail(ReviewLoadFailure::NoSamples);

    // The commit starts here. m_reader must be assigned before the user block and start time are
    // read from it.
    m_lastFailure = ReviewLoadFailure::None;
    m_reader = std::move(reader);
    m_recording = std::move(recording);
    m_sampleCount = static_cast<int>(m_recording->GetSampleCount());
    m_userBlock = m_reader->GetUserInfo();
    m_startTime = m_reader->GetStartTime();
    // The user drawer was bound to m_userBlock and m_startTime at construction, so the assignments
    // above already change what it draws; only the duration needs setting.
    m_userDrawer->SetDuration(m_recording.get());
    m_pages.ShowTrends(true, true, UpdateHasPI());
    m_path = path;
    m_fileFolder = std::move(place.folder);
    m_fileName = std::move(place.name);
    // identity is set here, because a stream is only made when it was.
    m_fileIdentity = *identity;
    m_file = file;
    // A freshly loaded file holds its own user block, so no unwritten edits remain.
    m_userBlockUnwritten = false;
    ComputeReportStatistics(GetReportStatistics(), *m_recording);
    m_pages.SetCurrentPage(1);
    m_selectMode = 0;
    ClearSelection();
    return true;
}

std::wstring ReviewCore::LoadFailureReason() const
{
    // What is no regular file (a FIFO, a device) is no recording either.
    if (m_lastFailure == ReviewLoadFailure::Open && m_lastLoadError != 0 && m_lastLoadError != EINVAL)
        return SystemErrorText(m_lastLoadError);
    if (m_lastFailure == ReviewLoadFailure::TooLong)
        return BeyondLongestRecordingText();
    return GetLngText(STR_NotARecording);
}

// ---- Kind, refresh, layout and drawing.

void ReviewCore::SetReportKind(int kind)
{
    // Leaving the strip chart drops any selection. The zeroed rects and heights are recomputed by
    // LayoutPage in the next RefreshReport.
    if (m_kind == ReportStripChart)
        SetSelectMode(0);
    m_pageDisplayRect = RECT{};
    m_titleHeight = 0;
    m_fontHeight = 0;
    m_kind = kind;
}

void ReviewCore::RefreshReport()
{
    // Layout comes first because the pages' data windows and offsets below use the rects it hands
    // to m_pages.
    LayoutPage();
    SetDisplayStartTime();
    // With the all-data flag the window spans the whole recording, e.g. 28800 samples gives a
    // window of 28800.
    if (m_allData && m_sampleCount > 0)
        m_timeWindow = m_sampleCount;
    SetAntiAliasing(ReadReviewAntiAliasingSetting());
    if (m_kind == ReportStripChart || m_kind == ReportFullStudy)
        SetTimeWindow(m_timeWindow, true);
    if (m_kind == ReportFullStudy && m_recording) {
        m_pageCount = m_pages.ComputePageCount(static_cast<unsigned>(m_sampleCount));
        m_pages.BuildPageOffsets();
        // A window that covers the whole recording returns the full study to its first page.
        if (m_timeWindow == m_sampleCount)
            m_pages.SetCurrentPage(1);
    }
    SetPos(m_vBar, 0);
    SetPos(m_hBar, 0);
    UpdateHorzScrollBar();
    UpdateVertScrollBar();
    Redraw();
}

void ReviewCore::SetDisplayStartTime()
{
    // Seconds since midnight: 22:30:15 gives 22*3600+30*60+15 = 81015.
    m_startTimeOfDay = m_startTime.GetHour() * 3600 + m_startTime.GetMinute() * 60 + m_startTime.GetSecond();
    if (m_kind != ReportNone)
        m_pages.SetStartTime(m_kind, m_startTimeOfDay);
}

void ReviewCore::LayoutPage()
{
    if (m_kind == ReportNone)
        return;
    const bool strip = m_kind == ReportStripChart;
    // The strip chart fills the client area; the page kinds use the fixed PageContent, whose
    // height is 1066.
    m_content = strip ? m_canvas.ClientRect() : PageContent;
    const RECT& c = m_content;
    const int h = c.Height();
    const int left = strip ? 20 : c.left;
    if (strip) {
        // For a client height of 720: title 720/24 = 30, font clamp(720/32 = 22, 14, 16) = 16.
        m_titleHeight = h / 24;
        m_fontHeight = std::clamp(h / 32, 14, 16);
        m_titleRect = {left, c.top, c.right, c.top + m_titleHeight};
        m_kindLabelRect = {left, c.top, c.right - 20, c.top + m_titleHeight * 2 / 3};
    } else {
        // For PageContent's 1066: title 1066/54 = 19, font 1066/72 = 14.
        m_titleHeight = h / 54;
        m_fontHeight = h / 72;
        m_titleRect = {left, c.top, c.right, c.top + m_titleHeight};
        m_kindLabelRect = {c.left, c.top - 20, c.right - c.left, c.top + m_titleHeight * 2 / 3 - 20};
    }
    const RECT room{left, m_titleRect.bottom, c.right, c.bottom};
    // The user block's height is measured in the room below the title, with the chosen font
    // height.
    const int userHeight = m_canvas.MeasureUserBlock(room, m_fontHeight);
    m_userBlockRect = {left, m_titleRect.bottom, c.right, m_titleRect.bottom + userHeight};
    m_pageDisplayRect = {strip ? 10 : c.left, m_userBlockRect.bottom, c.right, c.bottom};
    m_pages.Layout(m_kind, m_pageDisplayRect);
}

RECT ReviewCore::SignatureRect() const
{
    const RECT& c = m_content;
    const int h = c.Height();
    // For PageContent: 1066/28 = 38 and 1066/100 = 10, so the rect spans y 1048 to 1076.
    return {c.left, c.bottom - h / 28, c.Width(), c.bottom - h / 100};
}

void ReviewCore::Redraw()
{
    if (m_kind == ReportNone)
        return;
    const RECT client = m_canvas.ClientRect();
    m_pageRect = {0, 0, std::max(m_canvas.ScreenWidth(), client.Width()), std::max(PageHeight, client.Height())};
    // The strip chart has no vertical scrolling: its bar is held at 0 on each redraw.
    if (m_kind == ReportStripChart)
        SetPos(m_vBar, 0);
    m_canvas.Redraw(*this);
}

void ReviewCore::ApplyLanguage()
{
    m_pages.SetAxisCaptions();
    Redraw();
}

void ReviewCore::BlitPage()
{
    if (m_kind == ReportNone)
        return;
    m_canvas.Blit(*this);
}

void ReviewCore::OnPaint()
{
    BlitPage();
    // The blit overwrites the buffer's area, so a non-empty strip selection is drawn again on top.
    if (m_kind == ReportStripChart && m_selectionStart != m_selectionEnd) {
        m_pages.SetSelection(m_anchor);
        m_canvas.DrawSelection(*this, m_current);
    }
}

// ---- Display settings.

void ReviewCore::SetTimeWindow(int seconds, bool absolute)
{
    // A negative window reaches the pages as 0, while m_timeWindow keeps the value as given.
    if (m_kind != ReportNone)
        m_pages.SetDataWindow(m_kind, m_recording, static_cast<unsigned>(std::max(seconds, 0)),
                              GetTimeTickStep(seconds), 0, absolute);
    m_timeWindow = seconds;
}

void ReviewCore::SetDisplayRanges(int maxSpO2, int minSpO2, int maxPulse, int minPulse, int maxPI, int minPI)
{
    m_pages.SetDisplayRanges(maxSpO2, minSpO2, maxPulse, minPulse, maxPI, minPI);
}

void ReviewCore::SetAntiAliasing(bool on)
{
    if (m_kind != ReportNone)
        m_pages.SetAntiAliasing(m_kind, on);
}

bool ReviewCore::UpdateHasPI()
{
    // Without a recording the last known flag is returned unchanged.
    if (m_recording)
        m_hasPI = m_recording->HasPI();
    return m_hasPI;
}

// ---- Close permission.

bool ReviewCore::CanClose()
{
    m_closePermission = true;
    // The user is asked only when there are excluded ranges to lose; otherwise permission stays
    // true.
    if (m_recording && !m_recording->GetExcludedRanges().empty())
        m_closePermission = Ask(GetLngText(STR_CloseReview), GetLngText(STR_Venmora), MB_YESNO | MB_ICONQUESTION) == IDYES;
    return m_closePermission;
}

// ---- Paging.

bool ReviewCore::TurnPage(bool next)
{
    // A single page cannot be turned. The result says whether another turn in the same direction
    // is possible.
    if (m_pages.ComputePageCount(static_cast<unsigned>(m_sampleCount)) == 1)
        return false;
    const int page = m_pages.GetCurrentPage() + (next ? 1 : -1);
    m_pages.SetCurrentPage(page);
    Redraw();
    return next ? HasNextPage() : page >= 2;
}

bool ReviewCore::HasNextPage()
{
    return m_pages.GetCurrentPage() < m_pages.ComputePageCount(static_cast<unsigned>(m_sampleCount));
}

bool ReviewCore::HasPrevPage() const
{
    return m_pages.GetCurrentPage() > 1;
}

bool ReviewCore::IsMultiPage()
{
    return m_recording && m_pages.ComputePageCount(static_cast<unsigned>(m_sampleCount)) > 1;
}

// ---- Scroll bars.

void ReviewCore::UpdateHorzScrollBar()
{
    if (m_kind == ReportStripChart)
        SetRange(m_hBar, 0, m_recording && m_sampleCount > 0 ? m_sampleCount - 1 : 0, m_timeWindow);
    else
        SetRange(m_hBar, 0, PageWidth - 1, m_canvas.ClientRect().Width());
    m_canvas.ScrollBarsChanged(*this);
}

void ReviewCore::UpdateVertScrollBar()
{
    const int extent = m_content.bottom;
    // The extent is the content's bottom, 1086 for the page kinds; an empty layout gives a range
    // of 0..0.
    SetRange(m_vBar, 0, extent > 0 ? extent - 1 : 0, m_canvas.ClientRect().Height());
    m_canvas.ScrollBarsChanged(*this);
}

void ReviewCore::ApplyHorzMove(int newPosition, bool fromKey)
{
    const int old = m_hBar.pos;
    SetPos(m_hBar, newPosition);
    m_canvas.ScrollBarsChanged(*this);
    // The move is measured after normalization, so a clamped move counts only the real shift. The
    // strip chart scrolls its data by that shift, while the page kinds only blit, since their
    // origin is the scroll position.
    const int moved = m_hBar.pos - old;
    if (m_kind == ReportStripChart) {
        if (fromKey)
            SetSelectMode(0);
        if (moved != 0)
            m_pages.ScrollBy(m_recording, moved);
        if (moved != 0 || fromKey)
            Redraw();
    } else {
        BlitPage();
    }
}

void ReviewCore::OnHScroll(int code, int trackPosition)
{
    SetSelectMode(0);
    // One line is a quarter of the time axis's tick step.
    const int step = GetTimeTickStep(m_timeWindow) / 4;
    ApplyHorzMove(Moved(m_hBar, code, step, trackPosition), false);
}

void ReviewCore::OnVScroll(int code, int trackPosition)
{
    SetPos(m_vBar, Moved(m_vBar, code, BarLineHeight, trackPosition));
    m_canvas.ScrollBarsChanged(*this);
    BlitPage();
}

void ReviewCore::OnMouseWheel(int delta)
{
    if (m_kind == ReportStripChart || m_kind == ReportNone)
        return;
    // The delta is taken as signed 16 bits: wheel forward is positive and moves up. With position
    // 100 and delta 120 the result is -20, which is clamped to 0. 64 bits keep the sum from
    // overflowing before the clamp.
    const int64_t position = static_cast<int64_t>(m_vBar.pos) - static_cast<int16_t>(delta);
    SetPos(m_vBar, static_cast<int>(std::clamp<int64_t>(position, 0, ScrollLimit(m_vBar))));
    m_canvas.ScrollBarsChanged(*this);
    BlitPage();
}

void ReviewCore::OnSize(int width, int height)
{
    if (width == m_lastWidth && height == m_lastHeight)
        return;
    // The first size only records the dimensions (both start at -1); repeated sizes are ignored.
    const bool first = m_lastWidth == -1 && m_lastHeight == -1;
    m_lastWidth = width;
    m_lastHeight = height;
    if (first)
        return;
    ClearSelection();
    if (m_kind == ReportStripChart) {
        LayoutPage();
        Redraw();
    } else if (m_kind != ReportNone) {
        // The bars keep each position within their new ranges.
        UpdateHorzScrollBar();
        UpdateVertScrollBar();
        BlitPage();
    }
}

void ReviewCore::OnKeyDown(int key)
{
    switch (key) {
    case ReviewKeyPageUp:
        if (m_kind == ReportFullStudy && m_pages.GetCurrentPage() > 1) {
            TurnPage(false);
            if (m_ui)
                m_ui->NotifyParent();
        }
        break;
    case ReviewKeyPageDown:
        if (m_kind == ReportFullStudy && HasNextPage()) {
            TurnPage(true);
            if (m_ui)
                m_ui->NotifyParent();
        }
        break;
    case ReviewKeyLeft:
    case ReviewKeyRight: {
        if (m_kind == ReportNone)
            break;
        const int step = GetTimeTickStep(m_timeWindow) / 4;
        ApplyHorzMove(Moved(m_hBar, key == ReviewKeyLeft ? SB_LINELEFT : SB_LINERIGHT, step, 0), true);
        break;
    }
    case ReviewKeyUp:
    case ReviewKeyDown: {
        if (m_kind == ReportNone)
            break;
        // Each vertical key moves 20 pixels, clamped between 0 and the bar's scroll limit.
        const int64_t position = static_cast<int64_t>(m_vBar.pos) + (key == ReviewKeyUp ? -KeyLineHeight : KeyLineHeight);
        SetPos(m_vBar, static_cast<int>(std::clamp<int64_t>(position, 0, ScrollLimit(m_vBar))));
        m_canvas.ScrollBarsChanged(*this);
        Redraw();
        break;
    }
    default:
        break;
    }
}

// ---- Selection.

POINT ReviewCore::ToPagePoint(POINT client) const
{
    // With a title height of 19 and a user block height of 80, client y 200 becomes page y 101;
    // the values are only meaningful after LayoutPage.
    return {client.x, client.y - (m_titleRect.Height() + m_userBlockRect.Height())};
}

void ReviewCore::ClearSelection()
{
    m_selectionStart = 0;
    m_selectionEnd = 0;
}

bool ReviewCore::SelectionBeyondEnd(int second) const
{
    // The unsigned comparison also treats a negative second as beyond the end: -1 becomes
    // 4294967295.
    return static_cast<unsigned>(second) > static_cast<unsigned>(m_sampleCount);
}

bool ReviewCore::SetSelectMode(int mode)
{
    const int previous = m_selectMode;
    m_selectMode = mode;
    // Mode 1 starts a fresh selection, clearing and blitting only when a mode was already on. Mode
    // 0 always clears and blits only when leaving another mode. Any other value is only stored.
    if (mode == 1) {
        if (previous != 0) {
            ClearSelection();
            BlitPage();
        }
    } else if (mode == 0) {
        ClearSelection();
        if (previous != 0)
            BlitPage();
    }
    return true;
}

int ReviewCore::GetSelectionStart() const
{
    return std::min(m_selectionStart, m_selectionEnd);
}

void ReviewCore::OnLButtonDown(POINT point)
{
    if (m_kind != ReportStripChart || !m_recording)
        return;
    SetSelectMode(1);
    const POINT page = ToPagePoint(point);
    if (m_pages.HitTest(page)) {
        m_anchor = page;
        // Start equals end, so OnPaint draws no selection until the mouse moves.
        m_selectionStart = m_selectionEnd = m_pages.PointToTime(m_anchor);
        // A press beyond the recording's end leaves the start there, and OnMouseMove then ignores
        // every move.
        if (SelectionBeyondEnd(m_selectionStart))
            return;
        m_pages.SetSelection(m_anchor);
        BlitPage();
    } else {
        SetSelectMode(0);
    }
}

void ReviewCore::OnMouseMove(POINT point, bool leftButtonHeld)
{
    if (SelectionBeyondEnd(m_selectionStart))
        return;
    if (m_kind != ReportStripChart || m_selectMode != 1 || !leftButtonHeld || !m_recording)
        return;
    m_current = ToPagePoint(point);
    m_selectionEnd = m_pages.PointToTime(m_current);
    if (SelectionBeyondEnd(m_selectionEnd)) {
        // The end is clamped to the sample count and nothing is drawn for that move.
        m_selectionEnd = m_sampleCount;
        return;
    }
    m_canvas.DrawSelection(*this, m_current);
}

void ReviewCore::OnLButtonUp(POINT point)
{
    if (m_kind != ReportStripChart || !m_recording)
        return;
    // A release exactly at the press point shows the values there; any other release keeps the
    // dragged selection.
    if (m_selectMode != 1)
        SetSelectMode(0);
    else if (ToPagePoint(point) == m_anchor)
        m_canvas.ShowValuesAt(*this, m_anchor);
}

void ReviewCore::OnLButtonDblClk()
{
    SetSelectMode(0);
}
