// The skinned dialog's arithmetic: anchored controls after a resize, the caption and page
// buttons, the title band and the page area.
#include "ecg/shell/SkinLayout.h"

#include <gtest/gtest.h>

namespace {

struct AnchorCase {
    const char* name;
    RECT rect;
    Anchor topLeft;
    Anchor bottomRight;
    SIZE before;
    SIZE after;
    RECT expected;
};

TEST(SkinLayout, AnchoredControlsFollowTheClientSize)
{
    const AnchorCase cases[] = {
        // A caption button keeps its distance from the right edge.
        {"top right", {571, 0, 595, 24}, ANCHOR_TOP_RIGHT, ANCHOR_TOP_RIGHT, {600, 400}, {800, 500},
         {771, 0, 795, 24}},
        // A page button stays where it is.
        {"top left", {24, 34, 88, 90}, ANCHOR_TOP_LEFT, ANCHOR_TOP_LEFT, {600, 400}, {1000, 700}, {24, 34, 88, 90}},
        // No bottom-right anchor: the top-left one for both corners.
        {"none", {100, 100, 150, 120}, ANCHOR_BOTTOM_RIGHT, ANCHOR_NONE, {600, 400}, {700, 450},
         {200, 150, 250, 170}},
        // Stretched between the corners.
        {"stretch", {10, 100, 590, 390}, ANCHOR_TOP_LEFT, ANCHOR_BOTTOM_RIGHT, {600, 400}, {800, 600},
         {10, 100, 790, 590}},
        // Percentages of odd sizes truncate: 50 % of 601 is 300 at creation and 350 of 701.
        {"centre odd", {290, 10, 310, 30}, ANCHOR_TOP_CENTER, ANCHOR_TOP_CENTER, {601, 400}, {701, 400},
         {340, 10, 360, 30}},
        // Margins are negative left of an anchor; truncation is toward zero both ways.
        {"middle", {0, 190, 40, 210}, ANCHOR_MIDDLE_CENTER, ANCHOR_MIDDLE_CENTER, {99, 399}, {199, 599},
         {50, 290, 90, 310}},
    };
    for (const AnchorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AnchorEntry entry = MakeAnchorEntry(c.rect, c.before, c.topLeft, c.bottomRight);
        EXPECT_EQ(AnchoredRect(entry, c.before), c.rect);
        EXPECT_EQ(AnchoredRect(entry, c.after), c.expected);
    }
}

TEST(SkinLayout, NoneAsBottomRightTakesTopLeft)
{
    const AnchorEntry entry = MakeAnchorEntry({1, 2, 3, 4}, {100, 100}, ANCHOR_BOTTOM_CENTER, ANCHOR_NONE);
    EXPECT_EQ(entry.bottomRight, ANCHOR_BOTTOM_CENTER);
    EXPECT_EQ(entry.margins, (RECT{-49, -98, -47, -96}));
}

TEST(SkinLayout, CaptionButtonsRunLeftFromTheRightEdge)
{
    const RECT client{0, 0, 600, 400};
    const struct {
        CaptionButton button;
        RECT expected;
    } cases[] = {
        {CaptionButton::Close, {571, 0, 595, 24}},
        {CaptionButton::Minimise, {547, 0, 571, 24}},
        {CaptionButton::Settings, {523, 0, 547, 24}},
        {CaptionButton::Help, {499, 0, 523, 24}},
        {CaptionButton::Maximise, {475, 0, 499, 24}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CaptionButtonRect(c.button, client), c.expected) << static_cast<int>(c.button);
    }
}

TEST(SkinLayout, PageButtonsStandOnTheBandAndTheAreasSplitTheClient)
{
    const RECT client{0, 0, 800, 600};
    EXPECT_EQ(PageButtonRect(0, client, 90), (RECT{24, 34, 88, 90}));
    EXPECT_EQ(PageButtonRect(2, client, 90), (RECT{164, 34, 228, 90}));
    EXPECT_EQ(TitleBandRect(client, 90), (RECT{0, 0, 800, 90}));
    EXPECT_EQ(PageAreaRect(client, 90), (RECT{1, 91, 799, 599}));
    EXPECT_TRUE(InTitleBand({0, 0}, client, 30));
    EXPECT_TRUE(InTitleBand({799, 29}, client, 30));
    EXPECT_FALSE(InTitleBand({10, 30}, client, 30));
    EXPECT_FALSE(InTitleBand({800, 10}, client, 30));
}

} // namespace
