// Scroll bars with Windows' rules: the last position is max - page + 1, each scroll code
// moves the position by the owner's rule, and the bar itself only reports.
#include "platform/ScrollInfo.h"
#include "platform/dialogs/ScrollBar.h"

#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QScrollBar>

#include <climits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One row of the table: the scroll state, a scroll code, the line step and the position
// ScrollTarget must return.
struct CodeCase {
    const char* name;
    ScrollInfo info; // min, max, page, pos, trackPos
    int code;
    int line;
    int expected;
};

void PrintTo(const CodeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScrollTargetTable : public ::testing::TestWithParam<CodeCase> {};

// ScrollTarget moves by a line for line codes and by a page for page codes, goes to min or the
// limit for top and bottom, and takes trackPos for thumb codes. It clamps the result to [min,
// limit] and returns pos unchanged for any other code.
TEST_P(ScrollTargetTable, MovesAsTheOwnerOfAWindowsBarDoes)
{
    const CodeCase& c = GetParam();
    EXPECT_EQ(ScrollTarget(c.info, c.code, c.line), c.expected);
}

// A strip chart of 1000 seconds, 300 seconds across: positions 0..700.
constexpr ScrollInfo At(int pos, int trackPos = 0)
{
    // With max 999 and page 300, the limit is 999 - 300 + 1 = 700.
    return ScrollInfo{0, 999, 300, pos, trackPos};
}

// Worked rows: PageUp from 500 by 300 gives 200. PageKindBottom gives 1085 - 600 + 1 = 486.
// NonZeroMin goes from -45 to -55 and is held at -50. From INT_MAX - 5, a step of 100 must stop at
// the limit INT_MAX - 1 + 1 rather than wrap.
INSTANTIATE_TEST_SUITE_P(
    Codes, ScrollTargetTable,
    ::testing::Values(
        CodeCase{"LineUpByOneStep", At(100), SB_LINEUP, 75, 25},
        CodeCase{"LineUpStopsAtMin", At(60), SB_LINEUP, 75, 0},
        CodeCase{"LineUpExactlyOneStepAboveMinGoesToMin", At(75), SB_LINEUP, 75, 0},
        CodeCase{"LineDownByOneStep", At(100), SB_LINEDOWN, 75, 175},
        CodeCase{"LineDownStopsAtLimit", At(650), SB_LINEDOWN, 75, 700},
        CodeCase{"LineDownExactlyOneStepBelowLimitGoesToLimit", At(625), SB_LINEDOWN, 75, 700},
        CodeCase{"PageUpByAPage", At(500), SB_PAGEUP, 75, 200},
        CodeCase{"PageUpNotBelowMin", At(100), SB_PAGEUP, 75, 0},
        CodeCase{"PageUpAtMinStays", At(0), SB_PAGEUP, 75, 0},
        CodeCase{"PageDownByAPage", At(100), SB_PAGEDOWN, 75, 400},
        CodeCase{"PageDownNotBeyondLimit", At(600), SB_PAGEDOWN, 75, 700},
        CodeCase{"PageDownAtLimitStays", At(700), SB_PAGEDOWN, 75, 700},
        CodeCase{"TopIsMin", At(400), SB_TOP, 75, 0},
        CodeCase{"BottomIsMaxMinusPagePlusOne", At(0), SB_BOTTOM, 75, 700},
        CodeCase{"ThumbTrackTakesTheTrackPosition", At(10, 333), SB_THUMBTRACK, 75, 333},
        CodeCase{"ThumbPositionTakesTheTrackPosition", At(10, 444), SB_THUMBPOSITION, 75, 444},
        CodeCase{"ThumbBeyondTheLimitIsHeldAtIt", At(10, 900), SB_THUMBPOSITION, 75, 700},
        CodeCase{"EndScrollChangesNothing", At(123), SB_ENDSCROLL, 75, 123},
        CodeCase{"UnknownCodeChangesNothing", At(123), 42, 75, 123},
        // A page kind: 1086 pixels high in a window 600 high, lines of 10.
        CodeCase{"PageKindBottom", ScrollInfo{0, 1085, 600, 0, 0}, SB_BOTTOM, 10, 486},
        // No page: the last position is max itself.
        CodeCase{"NoPageBottomIsMax", ScrollInfo{0, 50, 0, 0, 0}, SB_BOTTOM, 1, 50},
        // A page wider than the range: nowhere to go.
        CodeCase{"PageWiderThanRangeStaysAtMin", ScrollInfo{0, 99, 500, 0, 0}, SB_PAGEDOWN, 1, 0},
        CodeCase{"NonZeroMin", ScrollInfo{-50, 49, 10, -45, 0}, SB_LINEUP, 10, -50},
        CodeCase{"NearIntMaxDoesNotWrap", ScrollInfo{0, INT_MAX, 1, INT_MAX - 5, 0}, SB_LINEDOWN, 100, INT_MAX}),
    [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

TEST(ScrollInfo, LimitAndNormalisationFollowWindows)
{
    // An empty page leaves the limit at max (0 here); 767 - 1000 + 1 is negative and is held at
    // min.
    EXPECT_EQ(ScrollLimit(ScrollInfo{0, 999, 300, 0, 0}), 700);
    EXPECT_EQ(ScrollLimit(ScrollInfo{0, 0, 0, 0, 0}), 0);
    EXPECT_EQ(ScrollLimit(ScrollInfo{0, 767, 1000, 0, 0}), 0) << "never below min";
    // The page is cut to the range's 100, making the limit 0, so pos 80 becomes 0; a negative page
    // becomes 0, and with page 10 the limit is 90, so 120 becomes 90.
    const ScrollInfo normal = NormalizeScrollInfo(ScrollInfo{0, 99, 500, 80, 0});
    EXPECT_EQ(normal.page, 100) << "the page is at most the range";
    EXPECT_EQ(normal.pos, 0);
    EXPECT_EQ(NormalizeScrollInfo(ScrollInfo{0, 99, -4, 120, 0}).page, 0);
    EXPECT_EQ(NormalizeScrollInfo(ScrollInfo{0, 99, 10, 120, 0}).pos, 90);
    EXPECT_EQ(NormalizeScrollInfo(ScrollInfo{10, 5, 3, 0, 0}).pos, 10) << "an empty range holds min";
}

class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler records every (code, track) pair and, when follow is set, acts as the owner,
        // moving the bar by ScrollTarget with a line of 25; with follow cleared, the codes are
        // only recorded.
        helper.SetHandler([this](int code, int track) {
            codes.emplace_back(code, track);
            if (follow)
                helper.SetScrollPos(ScrollTarget(helper.GetScrollInfo(), code, 25));
        });
        helper.SetScrollInfo(ScrollInfo{0, 999, 300, 100, 0});
    }

    // The QScrollBar member is built after this one, so the application must be declared first.
    QApplication& app = TestApp(); // before the first widget
    QScrollBar bar{Qt::Horizontal};
    CScrollBar helper{&bar};
    std::vector<std::pair<int, int>> codes;
    bool follow = true;
};

TEST_F(ScrollBarTest, TheBarHoldsTheWindowsRangeAsItsOwn)
{
    EXPECT_EQ(bar.minimum(), 0);
    // The Qt bar's maximum is the limit 700, not the scroll max 999, while GetScrollInfo still
    // reports 999.
    EXPECT_EQ(bar.maximum(), 700);
    EXPECT_EQ(bar.pageStep(), 300);
    EXPECT_EQ(bar.value(), 100);
    const ScrollInfo info = helper.GetScrollInfo();
    EXPECT_EQ(info.max, 999);
    EXPECT_EQ(info.page, 300);
    EXPECT_EQ(helper.GetScrollLimit(), 700);
    // 5000 is clamped to the limit 700.
    EXPECT_EQ(helper.SetScrollPos(5000), 100) << "returns the position before";
    EXPECT_EQ(helper.GetScrollPos(), 700);
    // A narrower range keeps the position inside it.
    helper.SetScrollRange(0, 499, 300);
    EXPECT_EQ(helper.GetScrollPos(), 200);
    EXPECT_EQ(bar.maximum(), 200);
}

// Each slider action reaches the handler as exactly one code. Without an owner that follows, the
// value and the slider position stay at 100; with one, a page down gives 100 + 300 = 400 and
// ToMaximum gives the limit 700.
TEST_F(ScrollBarTest, EachUserActionArrivesAsItsCode)
{
    const std::pair<QAbstractSlider::SliderAction, int> actions[] = {
        {QAbstractSlider::SliderSingleStepAdd, SB_LINEDOWN}, {QAbstractSlider::SliderSingleStepSub, SB_LINEUP},
        {QAbstractSlider::SliderPageStepAdd, SB_PAGEDOWN},   {QAbstractSlider::SliderPageStepSub, SB_PAGEUP},
        {QAbstractSlider::SliderToMaximum, SB_BOTTOM},        {QAbstractSlider::SliderToMinimum, SB_TOP},
    };
    follow = false;
    for (const auto& [action, code] : actions) {
        codes.clear();
        bar.triggerAction(action);
        ASSERT_EQ(codes.size(), 1u) << code;
        EXPECT_EQ(codes[0].first, code);
        EXPECT_EQ(bar.value(), 100) << "an owner that ignores the code leaves the bar alone: " << code;
        EXPECT_EQ(bar.sliderPosition(), 100) << code;
    }
    follow = true;
    bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar.value(), 400) << "the owner's rule moves it";
    bar.triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(bar.value(), 700);
}

// While the slider is down, each move arrives as SB_THUMBTRACK with its position, and release
// sends SB_THUMBPOSITION with the last one. Without an owner that follows, the thumb returns to
// 100; with one, the value moves on the first track.
TEST_F(ScrollBarTest, DraggingTheThumbTracksThenSetsThePosition)
{
    follow = false;
    bar.setSliderDown(true);
    bar.setSliderPosition(250);
    bar.setSliderPosition(260);
    EXPECT_EQ(bar.value(), 100) << "tracking does not move the position by itself";
    bar.setSliderDown(false);
    const std::vector<std::pair<int, int>> expected = {{SB_THUMBTRACK, 250}, {SB_THUMBTRACK, 260}, {SB_THUMBPOSITION, 260}};
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(bar.value(), 100);
    EXPECT_EQ(bar.sliderPosition(), 100) << "the thumb goes back when the owner did not follow";

    codes.clear();
    follow = true;
    bar.setSliderDown(true);
    bar.setSliderPosition(500);
    EXPECT_EQ(bar.value(), 500) << "an owner that follows the track moves it at once";
    bar.setSliderDown(false);
    EXPECT_EQ(bar.value(), 500);
    const std::vector<std::pair<int, int>> followed = {{SB_THUMBTRACK, 500}, {SB_THUMBPOSITION, 500}};
    EXPECT_EQ(codes, followed);
}

} // namespace
