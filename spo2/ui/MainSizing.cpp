/*
 * Computes the rectangle the main window's frame takes while one of its edges is dragged. In the
 * review view, the proposed size is kept but raised to at least 708 x 556. In any other view, the
 * size comes from the current frame and the proposed size is ignored, and a size other than the
 * fixed one is returned for storing. Sized keeps the edges that are not dragged in place.
 */
#include "spo2/ui/MainSizing.h"

#include "spo2/ui/ViewSwitch.h"

#include <cstdlib>

namespace {

bool MovesTop(int edge)
{
    return edge == SizingEdge::Top || edge == SizingEdge::TopLeft || edge == SizingEdge::TopRight;
}

bool MovesLeft(int edge)
{
    return edge == SizingEdge::Left || edge == SizingEdge::TopLeft || edge == SizingEdge::BottomLeft;
}

// The rectangle with the size, the dragged edges moving and the others staying.
FrameRect Sized(FrameRect rect, int edge, int width, int height)
{
    if (MovesTop(edge)) {
        rect.top = rect.bottom - height;
    } else {
        rect.bottom = rect.top + height;
    }
    if (MovesLeft(edge)) {
        rect.left = rect.right - width;
    } else {
        rect.right = rect.left + width;
    }
    return rect;
}

} // namespace

SizingResult ApplySizing(int mode, int edge, const FrameRect& proposed, const FrameRect& current)
{
    SizingResult result;
    if (mode == ViewMode::Review) {
        const int height = proposed.Height() < kMainWindowHeight ? kMainWindowHeight : proposed.Height();
        const int width = proposed.Width() < kMainWindowWidth ? kMainWindowWidth : proposed.Width();
        result.rect = Sized(proposed, edge, width, height);
        return result;
    }
    // The distance from the fixed size is added above it. A current height of 600 gives 556 + 44 =
    // 600, and a current height of 500 gives 556 + 56 = 612.
    const int height = kMainWindowHeight + std::abs(current.Height() - kMainWindowHeight);
    const int width = kMainWindowWidth + std::abs(current.Width() - kMainWindowWidth);
    // The size is stored only when it differs from the fixed 708 x 556.
    if (height != kMainWindowHeight || width != kMainWindowWidth) {
        result.store = WindowSize{width, height};
    }
    result.rect = Sized(proposed, edge, width, height);
    return result;
}
