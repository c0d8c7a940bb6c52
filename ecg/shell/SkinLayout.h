// The arithmetic of the skinned dialogs: controls anchored to percentages of the client
// size, the title band with its caption and page buttons, and the page area below it.
#pragma once

#include "platform/painting/GdiTypes.h"

// A point of the client area in percent of its width and height; (-1, -1) is no anchor.
struct Anchor {
    int x = 0;
    int y = 0;
    friend bool operator==(const Anchor&, const Anchor&) = default;
};

inline constexpr Anchor ANCHOR_TOP_LEFT{0, 0};
inline constexpr Anchor ANCHOR_TOP_CENTER{50, 0};
inline constexpr Anchor ANCHOR_TOP_RIGHT{100, 0};
inline constexpr Anchor ANCHOR_MIDDLE_LEFT{0, 50};
inline constexpr Anchor ANCHOR_MIDDLE_CENTER{50, 50};
inline constexpr Anchor ANCHOR_MIDDLE_RIGHT{100, 50};
inline constexpr Anchor ANCHOR_BOTTOM_LEFT{0, 100};
inline constexpr Anchor ANCHOR_BOTTOM_CENTER{50, 100};
inline constexpr Anchor ANCHOR_BOTTOM_RIGHT{100, 100};
inline constexpr Anchor ANCHOR_NONE{-1, -1};

// One anchored control: its two anchors and the distances of its edges from them.
struct AnchorEntry {
    Anchor topLeft;
    Anchor bottomRight;
    RECT margins; // left, top, right, bottom edge minus the anchored point
    friend bool operator==(const AnchorEntry&, const AnchorEntry&) = default;
};

// The entry of a control at `rect` in a client area of `client`; a bottom-right anchor of
// ANCHOR_NONE takes the top-left one.
AnchorEntry MakeAnchorEntry(const RECT& rect, SIZE client, Anchor topLeft, Anchor bottomRight);
// Where the control goes in a client area of `client`.
RECT AnchoredRect(const AnchorEntry& entry, SIZE client);

// The title band across the top of the client area, and the page area below it (one pixel
// in from the border on every side).
RECT TitleBandRect(const RECT& client, int bandHeight);
RECT PageAreaRect(const RECT& client, int bandHeight);

// The caption buttons, right to left from the client's right edge, 24 x 24 at its top.
enum class CaptionButton { Close = 0, Minimise = 1, Settings = 2, Help = 3, Maximise = 4 };
inline constexpr int kCaptionButtonCount = 5;
RECT CaptionButtonRect(CaptionButton button, const RECT& client);

// Page tab i: 64 x 56, standing on the bottom of the title band, 70 pixels apart.
RECT PageButtonRect(int index, const RECT& client, int bandHeight);
inline constexpr int kMaxPages = 10;

// A press here drags the window.
bool InTitleBand(POINT point, const RECT& client, int bandHeight);
