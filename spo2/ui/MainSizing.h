// How the main window's frame may be dragged: fixed at the stored size with the start screen
// and the live view, free above the least size with the review view.
#pragma once

#include "spo2/ui/MainSettings.h"

#include <optional>

// Window edges as the frame reports them while it is dragged.
namespace SizingEdge {
inline constexpr int Left = 1;
inline constexpr int Right = 2;
inline constexpr int Top = 3;
inline constexpr int TopLeft = 4;
inline constexpr int TopRight = 5;
inline constexpr int Bottom = 6;
inline constexpr int BottomLeft = 7;
inline constexpr int BottomRight = 8;
} // namespace SizingEdge

struct FrameRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const FrameRect&) const = default;
};

struct SizingResult {
    FrameRect rect;                  // the rectangle the frame takes
    std::optional<WindowSize> store; // the size to keep in the settings, when one changes
};

// The dragged frame: `proposed` is where the user drags it, `current` where it is.
SizingResult ApplySizing(int mode, int edge, const FrameRect& proposed, const FrameRect& current);
