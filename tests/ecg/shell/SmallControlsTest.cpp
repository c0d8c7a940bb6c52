// The numeric edit's decision, the picture fit and the gradient bar's parts.
#include "ecg/shell/SmallControls.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Empty text is LeaveEmpty. A max below min (0, -1) means no range, so only the digit check
// applies, at any length. With a range, the value read from the text is checked first: "-1" and
// "99999999999" are OutOfRange, while "15a" and "a" read 15 and 0, land in range, and then fail as
// NotDigits.
TEST(SmallControls, NumberEditDecision)
{
    using V = NumberEditVerdict;
    const struct {
        const wchar_t* text;
        int min, max;
        V expected;
    } cases[] = {
        {L"151", 0, 150, V::OutOfRange},
        {L"15a", 0, 150, V::NotDigits},
        {L"150", 0, 150, V::Accept},
        {L"0", 0, 150, V::Accept},
        {L"-1", 0, 150, V::OutOfRange},
        {L"-1", 0, -1, V::NotDigits},           // no range: the minus sign is not a digit
        {L"123456789012345", 0, -1, V::Accept}, // no range: any run of digits
        {L"", 0, 150, V::LeaveEmpty},
        {L"a", 0, 150, V::NotDigits},           // reads as 0, in range, but not digits
        {L"99999999999", 0, 150, V::OutOfRange},
        {L" 5", 0, 150, V::NotDigits},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecideNumberEdit(c.text, c.min, c.max), c.expected) << c.text;
    }
}

// The picture is scaled to fit, keeping its shape, and centred in the client minus a one-pixel
// border. Traced: the inner box is 100 x 100, 200 x 100 scales to 100 x 50, and the top is 1 +
// (100 - 50) / 2 = 26. A zero width gives an empty RECT.
TEST(SmallControls, ImageFit)
{
    const struct {
        RECT client;
        int w, h;
        RECT expected;
    } cases[] = {
        {{0, 0, 102, 102}, 200, 100, {1, 26, 101, 76}},
        {{0, 0, 102, 102}, 100, 200, {26, 1, 76, 101}},
        {{0, 0, 102, 102}, 50, 50, {1, 1, 101, 101}},   // enlarged to fill
        {{10, 20, 112, 72}, 100, 50, {11, 21, 111, 71}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitImageRect(c.client, c.w, c.h), c.expected) << c.w << "x" << c.h;
    }
    EXPECT_EQ(FitImageRect({0, 0, 10, 10}, 0, 5), RECT{});
}

// The inner box is the client minus one pixel on each side. With the input's default bounds,
// position 25 fills 25 of the 100 inner pixels. Blocks are 9 wide on a 10-pixel step, and the last
// one starting inside the fill runs past it to 30.
TEST(SmallControls, ProgressParts)
{
    ProgressInput in;
    in.client = {0, 0, 102, 22};
    in.position = 0;
    ProgressLayout layout = LayoutProgress(in);
    EXPECT_EQ(layout.inner, (RECT{1, 1, 101, 21}));
    EXPECT_EQ(layout.empty, (RECT{1, 1, 101, 21}));   // all white
    EXPECT_TRUE(layout.blocks.empty());

    in.position = 25;
    layout = LayoutProgress(in);
    EXPECT_EQ(layout.filled, (RECT{1, 1, 26, 21}));
    ASSERT_EQ(layout.blocks.size(), 3u);             // 1, 11, 21: 9 wide, 1-pixel gaps
    EXPECT_EQ(layout.blocks[1], (RECT{11, 1, 20, 21}));
    EXPECT_EQ(layout.blocks[2], (RECT{21, 1, 30, 21})); // the last block is not cut

    in.position = 100;
    in.smooth = true;
    layout = LayoutProgress(in);
    ASSERT_EQ(layout.blocks.size(), 1u);
    EXPECT_EQ(layout.blocks[0], layout.inner);

    // Vertical bars fill from the bottom: 50 fills y 51 to 101 and leaves 1 to 51 empty, and the
    // first block sits at the bottom, 92 to 101.
    in.vertical = true;
    in.smooth = false;
    in.client = {0, 0, 22, 102};
    in.position = 50;
    layout = LayoutProgress(in);
    EXPECT_EQ(layout.filled, (RECT{1, 51, 21, 101}));
    EXPECT_EQ(layout.empty, (RECT{1, 1, 21, 51}));
    EXPECT_EQ(layout.blocks.front(), (RECT{1, 92, 21, 101}));

    // With lower equal to upper, filled.top stays at the inner bottom, 101, so nothing is filled.
    in.lower = 5;
    in.upper = 5;   // an empty range divides by 1
    in.position = 0;
    EXPECT_EQ(LayoutProgress(in).filled.top, 101);
}

// Horizontal runs from top-left to top-right, vertical to bottom-left, and the forward diagonal to
// bottom-right, while the backward diagonal starts at top-right.
TEST(SmallControls, GradientLines)
{
    const RectF r{0, 0, 10, 20};
    EXPECT_EQ(GradientLineFor(kGradientHorizontal, r).to, (PointF{10, 0}));
    EXPECT_EQ(GradientLineFor(kGradientVertical, r).to, (PointF{0, 20}));
    EXPECT_EQ(GradientLineFor(kGradientForwardDiagonal, r).to, (PointF{10, 20}));
    EXPECT_EQ(GradientLineFor(kGradientBackwardDiagonal, r).from, (PointF{10, 0}));
}

} // namespace
