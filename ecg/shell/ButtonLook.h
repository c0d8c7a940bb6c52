// What the image buttons draw where, in which state: the placement of the icon and the
// caption, the icon and colours of each state, and the skin of the push buttons.
#pragma once

#include "platform/painting/GdiTypes.h"

// The state of one drawing.
struct ButtonState {
    bool pressed = false;  // held down, or checked in check-box mode
    bool hovered = false;
    bool focused = false;
    bool disabled = false;
    bool isDefault = false;
};

// Pressed as drawn: held down, or checked when the button keeps a check state.
bool DrawnPressed(bool heldDown, bool checkBoxMode, bool checked);

// Image alignments.
inline constexpr int kImageLeft = 0;
inline constexpr int kImageTop = 1;
inline constexpr int kImageRight = 2;
inline constexpr int kImageTopLeft = 3;

// Where the image goes in the item rectangle; the caption rectangle makes room for it.
// Margins 3 x 3; a pressed push button moves the image by (1, 1).
RECT PlaceButtonImage(int alignment, const RECT& item, RECT& caption, SIZE image, bool hasText, bool pressed,
                      bool checkBoxMode);

// Whether the "out" icon is drawn (only at rest, and only when there is one).
bool UseOutIcon(bool hasOutIcon, bool checkBoxMode, bool pressed, bool hovered);

// The text measured at `measured` (from the caption rectangle's corner) centred in `caption`.
RECT CentreIn(const RECT& caption, SIZE measured);

// The flat frame of a plain image button.
enum class ButtonFrame { None, Sunken, Raised };
ButtonFrame FrameFor(const ButtonState& state, bool drawBorder);

// The six colours of a plain image button and the ones a state uses.
struct ButtonColors {
    COLORREF backIn, textIn, backOut, textOut, backFocus, textFocus;
};
ButtonColors DefaultButtonColors();
COLORREF ButtonBackColor(const ButtonColors& colors, const ButtonState& state);
COLORREF ButtonTextColor(const ButtonColors& colors, const ButtonState& state);

// The skin of a push button: the face gradients and the inner rectangle's left inset of the
// state, and the two rounded edges.
struct SkinColors {
    COLORREF faceStart, faceEnd, innerStart, innerEnd;
    int innerLeftInset;     // 2 once any of focus, default, hover, press or disabled applies
    COLORREF outerEdge, innerEdge;
    friend bool operator==(const SkinColors&, const SkinColors&) = default;
};
SkinColors SkinColorsFor(const ButtonState& state);

// The fixed parts of the skin: the shadow lines and the well behind an enabled face.
inline constexpr COLORREF kSkinShadowLeft = RGB(226, 222, 203);
inline constexpr COLORREF kSkinShadowBottom = RGB(248, 247, 242);
inline constexpr COLORREF kSkinWellStart = RGB(220, 214, 194);
inline constexpr COLORREF kSkinWellEnd = RGB(245, 244, 235);

// The colour of row `row` of a vertical gradient over `rows` rows, as GDI's gradient fill
// gives it: the start colour on the first row, each channel moving linearly toward the end.
COLORREF GradientRowColor(COLORREF start, COLORREF end, int row, int rows);
