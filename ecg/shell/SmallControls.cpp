/*
 * Pure layout and validation helpers for the small shell controls: a numeric edit's verdict on new
 * text, a picture's place inside its frame, a progress bar's filled, empty and block rectangles,
 * and the two points a gradient runs between. Each function works only on its arguments and keeps
 * no state, so callers may use them in any order.
 */
#include "ecg/shell/SmallControls.h"

#include "common/text/CNumbers.h"

#include <climits>
#include <cwctype>

NumberEditVerdict DecideNumberEdit(std::wstring_view text, int min, int max)
{
    if (text.empty()) {
        return NumberEditVerdict::LeaveEmpty;
    }
    // The range test runs before the digit scan, so text that fails both tests is reported as
    // OutOfRange rather than NotDigits.
    const int value = CNumbers::LeadingInt(text);
    // With max -1 the range is skipped whatever min holds, and only the digit scan can refuse the
    // text.
    if (max != -1 && (value < min || value > max)) {
        return NumberEditVerdict::OutOfRange;
    }
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            return NumberEditVerdict::NotDigits;
        }
    }
    return NumberEditVerdict::Accept;
}

RECT FitImageRect(const RECT& client, int imageWidth, int imageHeight)
{
    if (imageWidth <= 0 || imageHeight <= 0) {
        return {};
    }
    // The usable area is two pixels smaller on each axis, one pixel of margin per side, matched by
    // the +1 and -1 in the returned rectangle.
    const int w = client.right - client.left - 2;
    const int h = client.bottom - client.top - 2;
    const float sx = static_cast<float>(w) / static_cast<float>(imageWidth);
    const float sy = static_cast<float>(h) / static_cast<float>(imageHeight);
    int xoff = 0;
    int yoff = 0;
    // The smaller scale wins. For example, a 102x52 client gives w=100 and h=50; a 200x50 picture
    // then has sx 0.5 and sy 1, so yoff = (50 - 50*0.5) * 0.5 = 12, and the picture fills the
    // width and is centred vertically.
    if (sy >= sx) {
        yoff = static_cast<int>((static_cast<float>(h) - static_cast<float>(imageHeight) * sx) * 0.5f);
    } else {
        xoff = static_cast<int>((static_cast<float>(w) - static_cast<float>(imageWidth) * sy) * 0.5f);
    }
    return RECT{client.left + xoff + 1, client.top + yoff + 1, client.right - xoff - 1, client.bottom - yoff - 1};
}

ProgressLayout LayoutProgress(const ProgressInput& in)
{
    ProgressLayout out;
    const RECT rc{in.client.left + 1, in.client.top + 1, in.client.right - 1, in.client.bottom - 1};
    out.inner = rc;
    // A zero or negative span is clamped to 1 so the division never divides by zero. The fraction
    // is position over upper - lower as given, so position 25 with 0..100 is 0.25.
    int divisor = in.upper - in.lower;
    if (divisor < 1) {
        divisor = 1;
    }
    const float fraction = static_cast<float>(in.position) / static_cast<float>(divisor);
    if (in.vertical) {
        // Vertical bars fill from the bottom up: with an inner height of 100 and a fraction of
        // 0.25, top is bottom - 25.
        const int top = rc.bottom - static_cast<int>(fraction * static_cast<float>(rc.bottom - rc.top));
        out.filled = RECT{rc.left, top, rc.right, rc.bottom};
        out.empty = RECT{rc.left, rc.top, rc.right, top};
    } else {
        const int right = rc.left + static_cast<int>(static_cast<float>(rc.right - rc.left) * fraction);
        out.filled = RECT{rc.left, rc.top, right, rc.bottom};
        out.empty = RECT{right, rc.top, rc.right, rc.bottom};
    }
    const RECT& f = out.filled;
    if (in.smooth) {
        out.blocks.push_back(f);
    } else if (in.blockStep > 0) {
        if (in.vertical) {
            // Blocks start blockStep apart and are blockWidth long, leaving a gap of blockStep -
            // blockWidth, which is 1 pixel with the defaults; the last block may run past the
            // filled part.
            for (int y = f.bottom; y > f.top; y -= in.blockStep) {
                out.blocks.push_back(RECT{f.left, y - in.blockWidth, f.right, y});
            }
        } else {
            for (int x = f.left; x < f.right; x += in.blockStep) {
                out.blocks.push_back(RECT{x, f.top, x + in.blockWidth, f.bottom});
            }
        }
    }
    return out;
}

GradientLine GradientLineFor(int mode, const RectF& r)
{
    const float right = r.X + r.Width;
    const float bottom = r.Y + r.Height;
    switch (mode) {
    case kGradientVertical: return {{r.X, r.Y}, {r.X, bottom}};
    case kGradientForwardDiagonal: return {{r.X, r.Y}, {right, bottom}};
    case kGradientBackwardDiagonal: return {{right, r.Y}, {r.X, bottom}};
    // Any other mode, kGradientHorizontal included, runs left to right along the top edge.
    default: return {{r.X, r.Y}, {right, r.Y}};
    }
}
