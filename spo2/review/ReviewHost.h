// What the review core asks of the rest of the program: the four report page displays, the
// window with its page buffer, and the user (message boxes, file and option dialogs, the
// context menu, the parent's notification). The view supplies them; tests supply fakes.
#pragma once

#include "platform/painting/GdiTypes.h"
#include "spo2/report/ReportFrame.h"
#include "spo2/review/AnaParam.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class SpO2Data;

// The review shows no report until a kind is chosen (the kinds are the report pages').
inline constexpr int ReportNone = 0;

// The page displays of kinds 1 to 4, as the review drives them. Operations named after a
// kind's page act on that page only.
class ReviewPages {
public:
    virtual ~ReviewPages() = default;

    // The time-axis origin (seconds of the day) of a kind's page.
    virtual void SetStartTime(int kind, int secondsOfDay) = 0;
    virtual int GetStartTime(int kind) const = 0;
    // Loads count seconds into a kind's graphs: from start when absolute, else from its
    // current start plus start, kept within the recording (which may be null).
    virtual void SetDataWindow(int kind, const std::shared_ptr<SpO2Data>& recording, unsigned count, int tickStep,
                               int start, bool absolute) = 0;
    virtual void SetAntiAliasing(int kind, bool on) = 0;
    virtual void SetExcludedRanges(int kind, const SpO2Data& recording) = 0;
    virtual void SetEvents(int kind, const SpO2Data& recording) = 0;
    // Lays a kind's page out in the area, for the screen.
    virtual void Layout(int kind, const RECT& area) = 0;
    // The program-wide trend display ranges, written and applied to all four pages.
    virtual void SetDisplayRanges(int maxSpO2, int minSpO2, int maxPulse, int minPulse, int maxPI, int minPI) = 0;
    // The program-wide trend bands the pages show.
    virtual void ShowTrends(bool spo2, bool pulse, bool pi) = 0;
    // All four pages take their axis captions from the current language again.
    virtual void SetAxisCaptions() = 0;

    // The strip chart; points are page points.
    virtual void ScrollBy(const std::shared_ptr<SpO2Data>& recording, int seconds) = 0;
    virtual bool HitTest(POINT point) const = 0;
    virtual int PointToTime(POINT point) const = 0;
    virtual void SetSelection(POINT anchor) = 0;

    // The full study.
    virtual int ComputePageCount(unsigned sampleCount) = 0;
    virtual void BuildPageOffsets() = 0;
    virtual void SetCurrentPage(int page) = 0;
    virtual int GetCurrentPage() const = 0;
};

class ReviewCore;

// The window and its page buffer.
class ReviewCanvas {
public:
    virtual ~ReviewCanvas() = default;
    virtual RECT ClientRect() const = 0;
    virtual int ScreenWidth() const = 0;
    // The height the user block takes when drawn at that font height into the room.
    virtual int MeasureUserBlock(const RECT& room, int fontHeight) = 0;
    // Renders the core's current page into the buffer and copies it to the window.
    virtual void Redraw(const ReviewCore& review) = 0;
    // Copies the buffer to the window (page kinds at the scroll origin); nothing is rendered.
    virtual void Blit(const ReviewCore& review) = 0;
    // The strip chart's selection band, on the window only, from its anchor to the point.
    virtual void DrawSelection(const ReviewCore& review, POINT current) = 0;
    // The strip chart's values of the second under the point, on the window.
    virtual void ShowValuesAt(const ReviewCore& review, POINT point) = 0;
    // The scroll bars' ranges or positions changed.
    virtual void ScrollBarsChanged(const ReviewCore&) {}
};

// The four commands of the strip chart's context menu.
enum ReviewMenuCommand : int {
    ID_SHOW_EXCLUDED = 32867,
    ID_EXCLUDE = 32868,
    ID_UNDO_CURRENT = 32869,
    ID_UNDO_ALL = 32870,
};

// The states of the context menu's four items.
struct ContextMenuState {
    bool showExcludedEnabled = true;
    bool excludeEnabled = false;
    bool undoCurrentEnabled = false;
    bool undoAllEnabled = false;
    friend bool operator==(const ContextMenuState&, const ContextMenuState&) = default;
};

// The excluded ranges as the Exclude Data dialog lists them, row i being range i.
struct ExclusionList {
    std::vector<std::wstring> texts;
    std::vector<int> starts;
    std::vector<int> ends;
};

// The Exclude Data dialog's results.
inline constexpr int ExcludeDialogUndoAll = 1000;
inline constexpr int ExcludeDialogUndoCurrent = 1001;

class ReviewUi {
public:
    virtual ~ReviewUi() = default;
    // A translated message box (MB_ type bits); the IDOK ... code of the pressed button.
    virtual int MessageBox(const std::wstring& text, const std::optional<std::wstring>& caption, unsigned type) = 0;
    // The save-file dialog with the filter ("name|pattern|" pairs); nothing on Cancel.
    virtual std::optional<std::wstring> ChooseSaveFile(const std::wstring& filter) = 0;
    // The Exclude Data dialog over the list with the row at the focus time preselected: 1001
    // with the chosen starts, 1000, or what else ended it.
    virtual int RunExcludeDialog(const ExclusionList& list, int focusTime, std::vector<int>& chosenStarts) = 0;
    // The analysis parameters dialog; true on OK, with the values changed.
    virtual bool RunAnalysisParamsDialog(AnaParamValues& values) = 0;
    // Tracks the context menu at a screen point; the chosen command, 0 for none.
    virtual int TrackContextMenu(const ContextMenuState& state, POINT screenPoint) = 0;
    // Posts the notification message (0, 0) to the parent.
    virtual void NotifyParent() = 0;
};
