// Scroll bars as Windows keeps them: a range min..max, a page, a position, and the codes a
// bar sends its owner (WM_HSCROLL, WM_VSCROLL). The bar never moves by itself: the owner
// works out the new position from the code and sets it. The last position a bar takes is
// max - page + 1, so that the last page ends on max.
#pragma once

enum ScrollCode : int {
    SB_LINEUP = 0,
    SB_LINELEFT = 0,
    SB_LINEDOWN = 1,
    SB_LINERIGHT = 1,
    SB_PAGEUP = 2,
    SB_PAGELEFT = 2,
    SB_PAGEDOWN = 3,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4, // the thumb was let go; the track position is where
    SB_THUMBTRACK = 5,    // the thumb is being dragged; the track position is where
    SB_TOP = 6,
    SB_LEFT = 6,
    SB_BOTTOM = 7,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
};

struct ScrollInfo {
    int min = 0;
    int max = 0;
    int page = 0;     // 0 for a bar without a page
    int pos = 0;
    int trackPos = 0; // where the thumb is while it is dragged
};

// The last position: max - page + 1 (max when page is 0), never below min.
int ScrollLimit(const ScrollInfo& info);

// The bar as Windows stores what it was given: the page at most the whole range
// (max - min + 1, 0 when max is below min) and not negative, the position within
// min..ScrollLimit.
ScrollInfo NormalizeScrollInfo(ScrollInfo info);

// The owner's usual answer to a code, with `line` the step of one line:
//   line up: pos - line when min + line < pos, else min; line down: pos + line when
//   pos < limit - line, else the limit; page up: when pos > min, the larger of pos - page
//   and min; page down: when pos < limit, the smaller of pos + page and the limit; top: min;
//   bottom: the limit; thumb track and thumb position: the track position; any other code:
//   the position unchanged. The result stays within min..limit.
int ScrollTarget(const ScrollInfo& info, int code, int line);
