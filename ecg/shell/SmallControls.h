// The decisions of the small controls: whether a numeric edit keeps a change, where a
// picture goes in its frame, and what a gradient progress bar fills.
#pragma once

#include "platform/painting/GdiTypes.h"

#include <string_view>
#include <vector>

// What a numeric edit does with its new text.
enum class NumberEditVerdict {
    LeaveEmpty,  // an empty text stays, the last accepted text is kept
    Accept,      // becomes the last accepted text
    NotDigits,   // refused: something other than a digit (a minus sign too)
    OutOfRange,  // refused: outside min .. max
};
// max -1 means no range.
NumberEditVerdict DecideNumberEdit(std::wstring_view text, int min, int max);

// A picture of W x H fitted into a client rectangle less a one-pixel margin, keeping its
// aspect ratio, centred along the other axis. Empty for a picture without pixels.
RECT FitImageRect(const RECT& client, int imageWidth, int imageHeight);

// The gradient progress bar's painting: the rectangle inside the bar, the filled and empty
// parts, and the blocks of a bar without the smooth style.
struct ProgressLayout {
    RECT inner;
    RECT filled;
    RECT empty;
    std::vector<RECT> blocks; // the whole filled part as one block when smooth
};
struct ProgressInput {
    RECT client;
    int position = 0;
    int lower = 0;
    int upper = 100;
    bool vertical = false;
    bool smooth = false;
    int blockStep = 10;
    int blockWidth = 9;
};
ProgressLayout LayoutProgress(const ProgressInput& input);

// The gradient modes of the bar and its frame.
inline constexpr int kGradientHorizontal = 0;
inline constexpr int kGradientVertical = 1;
inline constexpr int kGradientForwardDiagonal = 2;
inline constexpr int kGradientBackwardDiagonal = 3;
// The line a gradient of that mode runs along over the rectangle (x, y, width, height).
struct GradientLine {
    PointF from;
    PointF to;
};
GradientLine GradientLineFor(int mode, const RectF& rect);
