// The review of one stored recording, headless: the load, the layout of the page frame, the
// scroll bars, paging of the full study, the strip chart's selection, what is redrawn and
// what only copied from the buffer, the exclusions with their undo, the analysis
// parameters, the user block rewrite and Save As. The view (CDlgReview) forwards its window
// events here and supplies the page displays, its window and the user's dialogs.
#pragma once

#include "common/files/FolderHandle.h"
#include "common/files/HeldFile.h"
#include "common/files/RecordFile.h"
#include "platform/painting/GdiTypes.h"
#include "spo2/review/ReviewHost.h"
#include "platform/ScrollInfo.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CDrawReportTitle;
class CDrawUserInfo;
class CReadFile;

// The keys the view handles, by their Windows key codes.
enum ReviewKey : int {
    ReviewKeyPageUp = 0x21,
    ReviewKeyPageDown = 0x22,
    ReviewKeyLeft = 0x25,
    ReviewKeyUp = 0x26,
    ReviewKeyRight = 0x27,
    ReviewKeyDown = 0x28,
};

// The log texts of a failed load, by the step that failed; TooLong: a sample count beyond the
// longest recording, refused before a sample is read.
enum class ReviewLoadFailure { None, Open, UserInfo, DeviceInfo, StartTime, SampleCount, Samples, TooLong, NoSamples };
const wchar_t* ReviewLoadLogText(ReviewLoadFailure failure);

class ReviewCore {
public:
    // The page kinds are drawn as a fixed page of this size.
    static constexpr int PageWidth = 768;
    static constexpr int PageHeight = 1086;
    static constexpr RECT PageContent{40, 20, 768, 1086};

    // The time window and the all-data flag come from SpO2.ini. The ui may be null (no
    // questions asked: every box answers its first button).
    ReviewCore(ReviewPages& pages, ReviewCanvas& canvas, ReviewUi* ui);
    ~ReviewCore();
    ReviewCore(const ReviewCore&) = delete;
    ReviewCore& operator=(const ReviewCore&) = delete;

    // ---- What the main window calls.
    // Reads a .SpO2 file; false (logged when option "Log" is "true") leaves the view as it
    // was. Draws nothing.
    bool LoadRecording(const std::wstring& path);
    ReviewLoadFailure GetLastLoadFailure() const { return m_lastFailure; }
    // Why the last load failed, in the user's language: the system's reason of the step that
    // could not open the file, or that it is no recording.
    std::wstring LoadFailureReason() const;
    void SetReportKind(int kind);
    int GetReportKind() const { return m_kind; }
    void RefreshReport();
    void Redraw();
    void BlitPage();
    // After a language change: the pages' captions in the new language, then drawn again.
    void ApplyLanguage();
    // Asks before discarding exclusions; the answer is kept.
    bool CanClose();
    bool GetClosePermission() const { return m_closePermission; }

    int GetTimeWindow() const { return m_timeWindow; }
    void SetTimeWindow(int seconds, bool absolute);
    bool GetAllData() const { return m_allData; }
    void SetAllData(bool allData) { m_allData = allData; }
    void SetDisplayRanges(int maxSpO2, int minSpO2, int maxPulse, int minPulse, int maxPI, int minPI);
    void SetAntiAliasing(bool on);
    bool UpdateHasPI();

    bool TurnPage(bool next);
    bool HasNextPage();
    bool HasPrevPage() const;
    bool IsMultiPage();

    // ---- Window events (client coordinates).
    void OnSize(int width, int height);
    void OnHScroll(int code, int trackPosition);
    void OnVScroll(int code, int trackPosition);
    void OnMouseWheel(int delta);
    // Never consumes the key.
    void OnKeyDown(int key);
    void OnLButtonDown(POINT point);
    void OnMouseMove(POINT point, bool leftButtonHeld);
    void OnLButtonUp(POINT point);
    void OnLButtonDblClk();
    void OnPaint();
    // The context menu of the strip chart at the click (client and screen points).
    void OnRButtonUp(POINT point, POINT screenPoint);
    // The context menu's commands and the main window's review commands.
    void OnCommand(int command);
    bool SetSelectMode(int mode);

    // ---- Editing.
    bool ExcludeSelection();
    void ExcludeCommand();
    void UndoCurrent(int start);
    void UndoSelected(const std::vector<int>& starts);
    void UndoAll();
    void ConfirmUndoAll();
    void BuildExclusionList();
    void ShowExcludeDialog();
    void ShowExcludedData();
    // The main window's Exclude Data command: exclude the selection, then the dialog.
    void ExcludeDataCommand();
    void EditAnalysisParams();
    // Writes the view's user block over the loaded file's: only into the very file loaded,
    // never into what another user has put under its name since (a link, another file), and
    // only while it is the user's own file with no other name; false after the message, which
    // names the file and why. Whatever kept the block out of the file (another file in its
    // place, the file gone, a refusal, a write error), the message offers Save As; taken, the
    // copy has the view's user block and `savedAs` (when given) its path.
    bool WriteUserBlock(std::wstring* savedAs = nullptr);
    // Copies the loaded file under a chosen name, read from the file as it was opened at the
    // load, whatever its name holds now; while the view's user block could not be written
    // into the file, the copy has it in place of the file's. The new path, empty when nothing
    // was copied.
    std::wstring SaveAs();
    // The context menu the last right click built.
    const ContextMenuState& GetContextMenuState() const { return m_menuState; }
    int GetRangeUnderMenu() const { return m_rangeUnderMenu; }
    const ExclusionList& GetExclusionList() const { return m_exclusions; }
    // The smaller end of the selection, 0 without one.
    int GetSelectionStart() const;
    // The Save As file name rule: ".SpO2" appended unless the name already ends with it.
    static std::wstring WithRecordingExtension(const std::wstring& path);

    // ---- What the drawing reads.
    const std::shared_ptr<SpO2Data>& GetRecording() const { return m_recording; }
    int GetSampleCount() const { return m_sampleCount; }
    SpO2UserInfo& UserBlock() { return m_userBlock; }
    const SpO2UserInfo& UserBlock() const { return m_userBlock; }
    const SpO2DateTime& StartTimeBlock() const { return m_startTime; }
    const std::wstring& GetPath() const { return m_path; }
    // The title and the user block drawers (the latter bound to the view's blocks).
    const CDrawReportTitle& TitleDrawer() const { return *m_titleDrawer; }
    const CDrawUserInfo& UserDrawer() const { return *m_userDrawer; }
    int GetStartTimeOfDay() const { return m_startTimeOfDay; }
    bool HasPI() const { return m_hasPI; }
    const RECT& ContentRect() const { return m_content; }
    const RECT& TitleRect() const { return m_titleRect; }
    const RECT& KindLabelRect() const { return m_kindLabelRect; }
    const RECT& UserBlockRect() const { return m_userBlockRect; }
    const RECT& PageDisplayRect() const { return m_pageDisplayRect; }
    // (C.left, C.bottom - h / 28, width of C, C.bottom - h / 100).
    RECT SignatureRect() const;
    int GetTitleHeight() const { return m_titleHeight; }
    int GetFontHeight() const { return m_fontHeight; }
    // The buffer's area: at least the screen's width by 1086, and the client area.
    const RECT& PageRect() const { return m_pageRect; }
    // The two scroll bars as Windows keeps them (range, page, position).
    const ScrollInfo& HorzBar() const { return m_hBar; }
    const ScrollInfo& VertBar() const { return m_vBar; }
    // The window origin of the page kinds: the two scroll positions.
    POINT ScrollOrigin() const { return {m_hBar.pos, m_vBar.pos}; }
    int GetSelectMode() const { return m_selectMode; }
    int GetSelectionBegin() const { return m_selectionStart; }
    int GetSelectionEnd() const { return m_selectionEnd; }
    POINT GetAnchor() const { return m_anchor; }
    POINT GetCurrentPoint() const { return m_current; }
    int GetFullStudyPageCount() const { return m_pageCount; }
    // A client point as a point of the page below the title and the user block.
    POINT ToPagePoint(POINT client) const;

    // Lays the current kind's page out again, and the horizontal bar after a new window;
    // the main window calls them after the display parameters changed.
    void LayoutPage();
    void UpdateHorzScrollBar();

private:
    void SetDisplayStartTime();
    void UpdateVertScrollBar();
    void ApplyHorzMove(int newPosition, bool fromKey);
    void PushExcludedRanges();
    void PushEvents();
    // The refresh after an exclusion, an undo or new parameters.
    void RefreshAfterEdit();
    void ClearSelection();
    bool SelectionBeyondEnd(int second) const;
    int Ask(const std::wstring& text, const std::optional<std::wstring>& caption, unsigned type);

    ReviewPages& m_pages;
    ReviewCanvas& m_canvas;
    ReviewUi* m_ui;

    std::shared_ptr<SpO2Data> m_recording;
    int m_sampleCount = 0;
    std::unique_ptr<CReadFile> m_reader;
    SpO2UserInfo m_userBlock;
    SpO2DateTime m_startTime;
    std::wstring m_path;
    // The loaded file as it was opened: its folder held, its name there, its identity, and
    // the open file itself (read only), for the rewrite and Save As.
    FolderHandle m_fileFolder;
    std::filesystem::path m_fileName;
    FileIdentity m_fileIdentity;
    HeldFile m_file;
    // The user's edits of the user block that the file does not hold: its rewrite failed.
    bool m_userBlockUnwritten = false;
    std::unique_ptr<CDrawReportTitle> m_titleDrawer;
    std::unique_ptr<CDrawUserInfo> m_userDrawer;
    ReviewLoadFailure m_lastFailure = ReviewLoadFailure::None;
    int m_lastLoadError = 0; // errno of the open step that failed
    int m_kind = ReportNone;
    int m_timeWindow;
    bool m_allData;
    int m_startTimeOfDay = 0;
    bool m_hasPI = false;
    RECT m_content{};
    RECT m_titleRect{};
    RECT m_kindLabelRect{};
    RECT m_userBlockRect{};
    RECT m_pageDisplayRect{};
    int m_titleHeight = 0;
    int m_fontHeight = 0;
    RECT m_pageRect{0, 0, PageWidth, PageHeight};
    ScrollInfo m_hBar;
    ScrollInfo m_vBar;
    int m_pageCount = 1;
    int m_lastWidth = -1;
    int m_lastHeight = -1;
    int m_selectMode = 0;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    POINT m_anchor{0, 0};
    POINT m_current{-1, -1};
    int m_rangeUnderMenu = -1;
    ContextMenuState m_menuState;
    ExclusionList m_exclusions;
    bool m_closePermission = true;
};
