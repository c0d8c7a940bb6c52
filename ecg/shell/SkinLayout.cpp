/*
 * Layout arithmetic for skinned dialogs. An anchored control is stored as the distance of each
 * edge from a percentage point of the client size, and AnchoredRect adds those distances back at a
 * new size. An edge anchored at 0 therefore keeps its gap to the left or top, and one anchored at
 * 100 keeps its gap to the right or bottom. The band, page area and buttons are fixed pixel
 * offsets from the client rectangle.
 */
#include "ecg/shell/SkinLayout.h"

namespace {

// Percent of a length, truncating toward zero as integer division does.
int Share(int percent, int length)
{
    // Example: 50 percent of 301 is 150.
    return percent * length / 100;
}

} // namespace

AnchorEntry MakeAnchorEntry(const RECT& rect, SIZE client, Anchor topLeft, Anchor bottomRight)
{
    if (bottomRight == ANCHOR_NONE) {
        // With one anchor for both corners, the control moves but keeps its size.
        bottomRight = topLeft;
    }
    AnchorEntry entry{topLeft, bottomRight, {}};
    entry.margins.left = rect.left - Share(topLeft.x, client.cx);
    entry.margins.top = rect.top - Share(topLeft.y, client.cy);
    // Example: a control spanning 10..90 in a width of 200, anchored TOP_LEFT and TOP_RIGHT, gets
    // right margin 90 - 200 = -110. At width 300 its right edge is 190, so it stretches.
    entry.margins.right = rect.right - Share(bottomRight.x, client.cx);
    entry.margins.bottom = rect.bottom - Share(bottomRight.y, client.cy);
    return entry;
}

RECT AnchoredRect(const AnchorEntry& entry, SIZE client)
{
    return RECT{Share(entry.topLeft.x, client.cx) + entry.margins.left,
                Share(entry.topLeft.y, client.cy) + entry.margins.top,
                Share(entry.bottomRight.x, client.cx) + entry.margins.right,
                Share(entry.bottomRight.y, client.cy) + entry.margins.bottom};
}

RECT TitleBandRect(const RECT& client, int bandHeight)
{
    return RECT{client.left, client.top, client.right, client.top + bandHeight};
}

RECT PageAreaRect(const RECT& client, int bandHeight)
{
    return RECT{client.left + 1, client.top + bandHeight + 1, client.right - 1, client.bottom - 1};
}

RECT CaptionButtonRect(CaptionButton button, const RECT& client)
{
    // Example: with client.right 500, Close spans 471..495 and Minimise spans 447..471.
    const int right = client.right - 5 - 24 * static_cast<int>(button);
    return RECT{right - 24, client.top, right, client.top + 24};
}

RECT PageButtonRect(int index, const RECT& client, int bandHeight)
{
    // Page 0 spans left+24..left+88 and page 1 starts at left+94, leaving a 6-pixel gap.
    const int left = client.left + 24 + 70 * index;
    const int bottom = client.top + bandHeight;
    return RECT{left, bottom - 56, left + 64, bottom};
}

bool InTitleBand(POINT point, const RECT& client, int bandHeight)
{
    const RECT band = TitleBandRect(client, bandHeight);
    // The test is half-open, so a point on the band's right or bottom edge is outside it.
    return point.x >= band.left && point.x < band.right && point.y >= band.top && point.y < band.bottom;
}
