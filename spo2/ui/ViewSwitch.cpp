/*
 * Carries out a switch through the window's steps: an unchanged mode returns at once, and without
 * force a refusal from the current view keeps it. Otherwise the title is reset, the views are
 * released, the new content is shown and the window is refreshed, in that order.
 */
#include "spo2/ui/ViewSwitch.h"

int SwitchView(int current, int mode, bool force, ViewSwitchSteps& steps)
{
    if (mode == current) {
        return current;
    }
    if (!force) {
        if (current == ViewMode::Live && !steps.AskLiveViewToClose()) {
            return current;
        }
        if (current == ViewMode::Review && !steps.AskReviewViewToClose()) {
            return current;
        }
    }
    steps.ResetTitle();
    steps.ReleaseViews();
    switch (mode) {
    case ViewMode::Live:
        steps.ShowLiveView();
        break;
    case ViewMode::Review:
        steps.ShowReviewView();
        break;
    default:
        steps.ShowStartScreen(current);
        break;
    }
    steps.Refresh(mode);
    return mode;
}
