// The image buttons' placement of icon and caption, the icon and colours of each state, and
// the exact skin colours of the push buttons.
#include "ecg/shell/ButtonLook.h"

#include "ecg/shell/SystemColors.h"

#include <gtest/gtest.h>

namespace {

// One row of the placement table: the alignment and button flags go in, and the expected icon
// rectangle comes out together with the caption rectangle as PlaceButtonImage leaves it.
struct PlaceCase {
    const char* name;
    int alignment;
    bool hasText;
    bool pressed;
    bool checkBoxMode;
    RECT image;
    RECT caption;
};

// With a 100 x 60 item and a 32 x 32 icon, vertical centring gives (60 - 32) / 2 = 14 and
// horizontal centring gives (100 - 32) / 2 = 34. With text, the left icon sits at x 3 and the
// caption starts at its right edge, 35. A pressed button shifts the icon by one pixel on both
// axes, to 35, 15, but not in check-box mode. The right icon without text is expected at top 0
// rather than 14.
TEST(ButtonLook, ImagePlacementByAlignment)
{
    const RECT item{0, 0, 100, 60};
    const SIZE icon{32, 32};
    const PlaceCase cases[] = {
        {"left with text", kImageLeft, true, false, false, {3, 14, 35, 46}, {35, 0, 100, 60}},
        {"left alone", kImageLeft, false, false, false, {34, 14, 66, 46}, {0, 0, 100, 60}},
        {"top with text", kImageTop, true, false, false, {34, 3, 66, 35}, {0, 32, 100, 60}},
        {"top alone", kImageTop, false, false, false, {34, 14, 66, 46}, {0, 0, 100, 60}},
        {"right with text", kImageRight, true, false, false, {65, 14, 97, 46}, {3, 0, 65, 60}},
        {"right alone keeps its top", kImageRight, false, false, false, {34, 0, 66, 32}, {0, 0, 100, 60}},
        {"top-left corner", kImageTopLeft, true, false, false, {0, 0, 32, 32}, {0, 0, 100, 60}},
        {"pressed moves by one", kImageLeft, false, true, false, {35, 15, 67, 47}, {0, 0, 100, 60}},
        {"checked stays", kImageLeft, false, true, true, {34, 14, 66, 46}, {0, 0, 100, 60}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The caption is an in/out argument, so each case starts again from the whole item.
        RECT caption = item;
        EXPECT_EQ(PlaceButtonImage(c.alignment, item, caption, icon, c.hasText, c.pressed, c.checkBoxMode), c.image);
        EXPECT_EQ(caption, c.caption);
    }
}

// Centring truncates the half pixel. (24 - 15) / 2 = 4.5 becomes 4, giving 4..19. In a 51 x 21 box
// at 10, 10, (51 - 20) / 2 = 15.5 becomes 15 and (21 - 10) / 2 = 5.5 becomes 5, so the result is
// 25, 15.
TEST(ButtonLook, OddSpaceCentresTruncating)
{
    RECT caption{0, 0, 24, 24};
    EXPECT_EQ(PlaceButtonImage(kImageLeft, {0, 0, 24, 24}, caption, {15, 15}, false, false, false),
              (RECT{4, 4, 19, 19}));
    EXPECT_EQ(CentreIn({10, 10, 61, 31}, {20, 10}), (RECT{25, 15, 45, 25}));
}

// The out icon shows only at rest. Hover or press switches to the in icon, except that check-box
// mode ignores hover, and without an out icon the result is always false.
TEST(ButtonLook, IconOfEachState)
{
    const struct {
        bool hasOut, checkBoxMode, pressed, hovered, out;
    } cases[] = {
        {true, false, false, false, true},    // at rest
        {true, false, false, true, false},    // hovered
        {true, false, true, false, false},    // held down
        {true, true, false, true, true},      // check box: hover does not change it
        {true, true, true, false, false},     // checked
        {false, false, false, false, false},  // "in" icon only: shown in every state
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UseOutIcon(c.hasOut, c.checkBoxMode, c.pressed, c.hovered), c.out)
            << c.hasOut << c.checkBoxMode << c.pressed << c.hovered;
    }
    // These two calls differ only in the middle argument, which alone flips the result.
    EXPECT_TRUE(DrawnPressed(false, true, true));
    EXPECT_FALSE(DrawnPressed(false, false, true));
}

TEST(ButtonLook, FlatFrameAndPlainColours)
{
    // With a false second argument no frame is drawn, even when pressed. With true, pressed gives
    // sunken, hovered gives raised, and otherwise there is none.
    EXPECT_EQ(FrameFor({.pressed = true}, true), ButtonFrame::Sunken);
    EXPECT_EQ(FrameFor({.hovered = true}, true), ButtonFrame::Raised);
    EXPECT_EQ(FrameFor({}, true), ButtonFrame::None);
    EXPECT_EQ(FrameFor({.pressed = true}, false), ButtonFrame::None);

    // The six fields get distinct values, so each check shows which one was picked: hover beats
    // focus for the background (1 rather than 5), pressed text takes 2, and resting text takes 4.
    ButtonColors colors{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ButtonBackColor(colors, {.hovered = true, .focused = true}), 1u);
    EXPECT_EQ(ButtonTextColor(colors, {.pressed = true}), 2u);
    EXPECT_EQ(ButtonBackColor(colors, {.focused = true}), 5u);
    EXPECT_EQ(ButtonTextColor(colors, {}), 4u);
    // The default background follows the system button-face colour.
    EXPECT_EQ(DefaultButtonColors().backOut, GetSysColor(COLOR_BTNFACE));
}

// The table fixes a precedence: disabled over pressed, pressed over hovered, and hovered over
// focused. Focus and default give identical colours. The fifth value is 0 only at rest and 2 in
// every other state, and the two border colours change only when disabled.
TEST(ButtonLook, SkinColoursOfEachState)
{
    const COLORREF enabledOuter = RGB(122, 149, 168);
    const COLORREF enabledInner = RGB(0, 60, 116);
    const struct {
        const char* name;
        ButtonState state;
        SkinColors expected;
    } cases[] = {
        {"rest", {},
         {RGB(255, 255, 255), RGB(226, 223, 214), RGB(252, 252, 251), RGB(236, 235, 230), 0, enabledOuter,
          enabledInner}},
        {"focused", {.focused = true},
         {RGB(206, 231, 255), RGB(105, 130, 238), RGB(252, 252, 251), RGB(236, 235, 230), 2, enabledOuter,
          enabledInner}},
        {"default", {.isDefault = true},
         {RGB(206, 231, 255), RGB(105, 130, 238), RGB(252, 252, 251), RGB(236, 235, 230), 2, enabledOuter,
          enabledInner}},
        {"focused and hovered shows hover", {.hovered = true, .focused = true},
         {RGB(255, 240, 207), RGB(229, 151, 0), RGB(252, 252, 251), RGB(236, 235, 230), 2, enabledOuter,
          enabledInner}},
        {"pressed over hover", {.pressed = true, .hovered = true},
         {RGB(209, 204, 193), RGB(242, 241, 238), RGB(229, 228, 221), RGB(226, 226, 218), 2, enabledOuter,
          enabledInner}},
        {"disabled over all", {.pressed = true, .hovered = true, .focused = true, .disabled = true},
         {RGB(245, 244, 234), RGB(245, 244, 234), RGB(245, 244, 234), RGB(245, 244, 234), 2,
          RGB(216, 213, 199), RGB(201, 199, 186)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SkinColorsFor(c.state), c.expected) << c.name;
    }
}

} // namespace
