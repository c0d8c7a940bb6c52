/*
 * Pure functions that decide how an image button is drawn for a given ButtonState: where the icon
 * lands and how the caption rectangle gives up room for it, which icon, frame and colours apply,
 * and the colours of the push-button skin. None of them paints; the drawing code takes the
 * rectangles and colours they return. SkinColorsFor applies its state checks in a fixed order so
 * that later states win, and GradientRowColor gives one row of a vertical gradient between two of
 * those colours.
 */
#include "ecg/shell/ButtonLook.h"

#include "ecg/shell/SystemColors.h"

namespace {

// Gap in pixels between the item's edge and an image that sits beside or above a caption.
constexpr int kMarginX = 3;
constexpr int kMarginY = 3;

} // namespace

bool DrawnPressed(bool heldDown, bool checkBoxMode, bool checked)
{
    return heldDown || (checkBoxMode && checked);
}

RECT PlaceButtonImage(int alignment, const RECT& item, RECT& caption, SIZE image, bool hasText, bool pressed,
                      bool checkBoxMode)
{
    // Starting from the item keeps its top-left corner in every case that sets neither coordinate:
    // kImageTopLeft, any unknown alignment, and the top of kImageRight without text.
    RECT place = item;
    const int width = item.right - item.left;
    const int height = item.bottom - item.top;
    // Integer halves floor, e.g. a 40-wide item and a 16-wide image give left + 12; a 15-wide
    // image gives left + 12 as well.
    const int centredLeft = place.left + (width - image.cx) / 2;
    const int centredTop = place.top + (height - image.cy) / 2;
    switch (alignment) {
    case kImageLeft:
        if (hasText) {
            place.left += kMarginX;
            // With text, the caption starts past the margin and the image, e.g. a 16-wide icon
            // moves caption.left by 19.
            caption.left += kMarginX + image.cx;
        } else {
            place.left = centredLeft;
        }
        place.top = centredTop;
        break;
    case kImageTop:
        place.left = centredLeft;
        if (hasText) {
            place.top = kMarginY;
            // Only the caption's top moves, by the image height; its left and right stay as they
            // were.
            caption.top += image.cy;
        } else {
            place.top = centredTop;
        }
        break;
    case kImageRight:
        if (hasText) {
            // The caption is rebuilt from 0 rather than shifted, e.g. a caption of 0..100 with a
            // 16-wide image becomes 3..81, and the image goes at item.right - 19.
            caption.right = (caption.right - caption.left) - kMarginX - image.cx;
            caption.left = kMarginX;
            place.left = item.right - image.cx - kMarginX;
            place.top = centredTop;
        } else {
            place.left = centredLeft;
        }
        break;
    default:
        break;
    }
    // Right and bottom are derived from left and top, so every case returns a rectangle exactly
    // the image's size.
    place.right = place.left + image.cx;
    place.bottom = place.top + image.cy;
    // A checked check-box button keeps its image in place; only a held push button moves it one
    // pixel right and down.
    if (pressed && !checkBoxMode) {
        place.left += 1;
        place.top += 1;
        place.right += 1;
        place.bottom += 1;
    }
    return place;
}

bool UseOutIcon(bool hasOutIcon, bool checkBoxMode, bool pressed, bool hovered)
{
    if (!hasOutIcon) {
        return false;
    }
    // In check-box mode hovering does not leave the out icon; a push button also leaves it on
    // hover.
    return checkBoxMode ? !pressed : (!pressed && !hovered);
}

RECT CentreIn(const RECT& caption, SIZE measured)
{
    // dx and dy go negative when the text is larger than the caption, so the result then overhangs
    // both sides equally, e.g. width 50 and text 60 give dx = -5.
    const int dx = ((caption.right - caption.left) - measured.cx) / 2;
    const int dy = ((caption.bottom - caption.top) - measured.cy) / 2;
    return RECT{caption.left + dx, caption.top + dy, caption.left + dx + measured.cx,
                caption.top + dy + measured.cy};
}

ButtonFrame FrameFor(const ButtonState& state, bool drawBorder)
{
    if (!drawBorder) {
        return ButtonFrame::None;
    }
    // Pressed is tested first, so a pressed and hovered button is sunken, not raised.
    if (state.pressed) {
        return ButtonFrame::Sunken;
    }
    return state.hovered ? ButtonFrame::Raised : ButtonFrame::None;
}

ButtonColors DefaultButtonColors()
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    // All three pairs use the system face and text colours, so a button with these defaults looks
    // the same at rest, hovered and focused.
    return ButtonColors{face, text, face, text, face, text};
}

COLORREF ButtonBackColor(const ButtonColors& colors, const ButtonState& state)
{
    // Hover or press outranks focus; the focus colours apply only to a button at rest.
    if (state.hovered || state.pressed) {
        return colors.backIn;
    }
    return state.focused ? colors.backFocus : colors.backOut;
}

COLORREF ButtonTextColor(const ButtonColors& colors, const ButtonState& state)
{
    if (state.hovered || state.pressed) {
        return colors.textIn;
    }
    return state.focused ? colors.textFocus : colors.textOut;
}

SkinColors SkinColorsFor(const ButtonState& state)
{
    // The resting skin of an enabled, unfocused, non-default button, with no inner inset.
    SkinColors skin{RGB(255, 255, 255), RGB(226, 223, 214), RGB(252, 252, 251), RGB(236, 235, 230), 0,
                    RGB(122, 149, 168), RGB(0, 60, 116)};
    // The checks run from weakest to strongest and each overwrites the faces: press beats hover,
    // hover beats focus or default, and disabled replaces all four fill colours and both edges.
    if (state.focused || state.isDefault) {
        skin.faceStart = RGB(206, 231, 255);
        skin.faceEnd = RGB(105, 130, 238);
        skin.innerLeftInset = 2;
    }
    if (state.hovered) {
        skin.faceStart = RGB(255, 240, 207);
        skin.faceEnd = RGB(229, 151, 0);
        skin.innerLeftInset = 2;
    }
    if (state.pressed) {
        skin.faceStart = RGB(209, 204, 193);
        skin.faceEnd = RGB(242, 241, 238);
        skin.innerStart = RGB(229, 228, 221);
        skin.innerEnd = RGB(226, 226, 218);
        skin.innerLeftInset = 2;
    }
    if (state.disabled) {
        skin.faceStart = skin.faceEnd = skin.innerStart = skin.innerEnd = RGB(245, 244, 234);
        skin.innerLeftInset = 2;
        skin.outerEdge = RGB(216, 213, 199);
        skin.innerEdge = RGB(201, 199, 186);
    }
    return skin;
}

COLORREF GradientRowColor(COLORREF start, COLORREF end, int row, int rows)
{
    // Also avoids dividing by zero below.
    if (rows <= 0) {
        return start;
    }
    // Integer steps truncate toward zero, e.g. a channel going from 0 to 255 over 10 rows gives
    // 127 at row 5; row == rows gives the end colour.
    const auto channel = [&](int a, int b) { return a + (b - a) * row / rows; };
    return RGB(channel(GetRValue(start), GetRValue(end)), channel(GetGValue(start), GetGValue(end)),
               channel(GetBValue(start), GetBValue(end)));
}
