// The main window's view switching as a state machine without widgets: which of the three
// contents (start screen, live view, review view) the window shows, and the order of the
// steps that change it. The window supplies the steps; tests supply fakes.
#pragma once

// The report page the review view shows: ReportKind, or ReportNone before a recording is shown.
#include "spo2/report/ReportFrame.h"
#include "spo2/review/ReviewHost.h"

// The main window's contents.
namespace ViewMode {
inline constexpr int None = 0;
inline constexpr int Live = 1;
inline constexpr int Review = 2;
} // namespace ViewMode


// What a switch does, step by step, in the order SwitchView calls them.
class ViewSwitchSteps {
public:
    virtual ~ViewSwitchSteps() = default;
    // The current view's consent to go: the live view ends and saves its recording, the
    // review view asks about unsaved exclusions. False keeps everything as it is.
    virtual bool AskLiveViewToClose() = 0;
    virtual bool AskReviewViewToClose() = 0;
    // The title before the views go.
    virtual void ResetTitle() = 0;
    // Lets go of the live view, the review view and the current view, in this order.
    virtual void ReleaseViews() = 0;
    // Mode 1 and 2: the new view in the area between the bars; mode 0: the start screen,
    // focus on the start button that fits the mode left.
    virtual void ShowLiveView() = 0;
    virtual void ShowReviewView() = 0;
    virtual void ShowStartScreen(int previousMode) = 0;
    // Every mode, last: menu, status bar, caption.
    virtual void Refresh(int mode) = 0;
};

// Switches from `current` to `mode`; returns the mode in force afterwards (the current one
// when nothing was needed or the view refused to go). Without force the current view is
// asked first.
int SwitchView(int current, int mode, bool force, ViewSwitchSteps& steps);
