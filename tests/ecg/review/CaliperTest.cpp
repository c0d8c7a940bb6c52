/*
 * Tests the caliper, which turns a pixel drag into a time width, an amplitude and a heart rate.
 * MeasureCaliper does the arithmetic from dx and dy at a paper speed and gain, at 4 px per
 * millimetre. CCaliper runs the mouse protocol around it: OnMeasure toggles measure mode, and
 * OnLButtonDown starts a drag only in that mode and inside the trace rect. OnMouseMove reports the
 * rect to erase and the one to draw, clamped to the trace. OnLButtonUp measures only drags more
 * than one pixel across each way and asks for a repaint of the rect grown by 2.
 */
#include "ecg/review/Caliper.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MeasureCase {
    const char* what;
    int dx;
    int dy;
    float speed;
    float gain;
    const wchar_t* timeWidth;
    const wchar_t* amplitude;
    int heartRate;
};

const MeasureCase kMeasureCases[] = {
    {"dx 100 at 25 mm/s", 100, 40, 25.0f, 10.0f, L"1000", L"1.00", 60},
    {"dx 100 at 12.5 mm/s", 100, 40, 12.5f, 10.0f, L"2000", L"1.00", 30},
    {"dx 100 at 50 mm/s", 100, 40, 50.0f, 10.0f, L"500", L"1.00", 120},
    {"dy 40 at 5 mm/mV", 100, 40, 25.0f, 5.0f, L"1000", L"2.00", 60},
    {"dy 40 at 20 mm/mV", 100, 40, 25.0f, 20.0f, L"1000", L"0.50", 60},
    {"dx 1 at 25 mm/s", 1, 50, 25.0f, 10.0f, L"10", L"1.25", 6000},
    {"no width", 0, 10, 25.0f, 10.0f, L"0", L"0.25", 0},
};

TEST(CaliperMeasureTest, ValuesAndTexts)
{
    for (const MeasureCase& c : kMeasureCases) {
        SCOPED_TRACE(c.what);
        const CaliperMeasurement m = MeasureCaliper(c.dx, c.dy, c.speed, c.gain);
        EXPECT_EQ(m.timeWidthText, c.timeWidth);
        EXPECT_EQ(m.amplitudeText, c.amplitude);
        EXPECT_EQ(m.heartRate, c.heartRate);
        EXPECT_EQ(m.heartRateText, std::to_wstring(c.heartRate));
    }
}

TEST(CaliperMeasureTest, TimeWidthKeepsItsFloatSteps)
{
    // 1000 x 0.01f is 9.9999998 (shown as 10), not 10.
    EXPECT_DOUBLE_EQ(CaliperTimeWidth(1, 25.0f), 1000.0 * static_cast<double>(0.01f));
    EXPECT_LT(CaliperTimeWidth(1, 25.0f), 10.0);
    EXPECT_NEAR(CaliperTimeWidth(1, 25.0f), 9.9999998, 1e-7);
}

// Trace rect: left 10, top 20, right 611, bottom 320, so a press at x 5 falls outside it.
const CaliperRect kTrace{10, 20, 611, 320};

TEST(CaliperTest, MeasureButtonFlipsTheModeAndDropsTheDrag)
{
    CCaliper caliper;
    EXPECT_TRUE(caliper.OnMeasure());
    EXPECT_TRUE(caliper.OnLButtonDown({100, 100}, kTrace));
    EXPECT_TRUE(caliper.m_bDragging);
    EXPECT_FALSE(caliper.OnMeasure());
    EXPECT_FALSE(caliper.m_bDragging);
}

TEST(CaliperTest, PressOutsideTheTraceOrWithoutModeStartsNothing)
{
    CCaliper caliper;
    EXPECT_FALSE(caliper.OnLButtonDown({100, 100}, kTrace));
    caliper.OnMeasure();
    EXPECT_FALSE(caliper.OnLButtonDown({5, 100}, kTrace));
    EXPECT_FALSE(caliper.m_bDragging);
}

TEST(CaliperTest, DragDrawsAndErasesItsRectangle)
{
    CCaliper caliper;
    caliper.OnMeasure();
    ASSERT_TRUE(caliper.OnLButtonDown({100, 100}, kTrace));
    auto first = caliper.OnMouseMove(true, {150, 80}, kTrace);
    EXPECT_TRUE(first.caliperCursor);
    EXPECT_TRUE(first.capture);
    ASSERT_TRUE(first.drawNew);
    // The start (100, 100) and point (150, 80) are normalised so that top is the smaller y.
    EXPECT_EQ(*first.drawNew, (CaliperRect{100, 80, 150, 100}));
    EXPECT_FALSE(first.eraseLast);
    auto second = caliper.OnMouseMove(true, {700, 400}, kTrace); // outside: clamped
    EXPECT_FALSE(second.caliperCursor);
    ASSERT_TRUE(second.drawNew && second.eraseLast);
    EXPECT_EQ(*second.eraseLast, (CaliperRect{100, 80, 150, 100}));
    // The far corner (700, 400) clamps to (611, 320).
    EXPECT_EQ(*second.drawNew, (CaliperRect{100, 100, 611, 320}));
    // Other buttons or keys held: nothing drawn.
    auto other = caliper.OnMouseMove(false, {200, 200}, kTrace);
    EXPECT_FALSE(other.drawNew);
}

struct ReleaseCase {
    const char* what;
    CaliperPoint start;
    CaliperPoint end;
    bool measures;
    int timeWidth; // ms at 25 mm/s
};

TEST(CaliperTest, ReleaseMeasuresOnlyRealDrags)
{
    // The measured dx is one less than the coordinate difference. 201 − 100 − 1 = 100 px gives
    // 1000, and the clamped 611 − 100 − 1 = 510 px gives 5100. A difference of 1 in x or y gives
    // no measurement.
    const ReleaseCase cases[] = {
        {"101 px wide", {100, 100}, {201, 150}, true, 1000},
        {"1 px beside in x", {100, 100}, {101, 250}, false, 0},
        {"1 px beside in y", {100, 100}, {300, 99}, false, 0},
        {"ends outside: measured to the edge", {100, 100}, {900, 150}, true, 5100},
        {"2 px wide", {100, 100}, {102, 150}, true, 10},
    };
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        CCaliper caliper;
        caliper.OnMeasure();
        ASSERT_TRUE(caliper.OnLButtonDown(c.start, kTrace));
        caliper.OnMouseMove(true, c.end, kTrace);
        const auto up = caliper.OnLButtonUp(c.end, kTrace, 25.0f, 10.0f);
        EXPECT_EQ(up.measurement.has_value(), c.measures);
        if (c.measures && up.measurement) {
            EXPECT_EQ(up.measurement->timeWidthText, std::to_wstring(c.timeWidth));
        }
        // Each release ends the drag, whether or not it measured.
        EXPECT_EQ(caliper.m_ptDragStart, CCaliper::kNoPoint);
        EXPECT_FALSE(caliper.m_bDragging);
        const CaliperPoint clamped = ClampIntoRect(c.end, kTrace);
        const CaliperRect r = NormalisedRect(c.start, clamped);
        // The repaint rect is the final normalised rect grown by 2 px on every side.
        EXPECT_EQ(up.repaint, (CaliperRect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}));
    }
}

TEST(CaliperTest, ReleaseWithoutDragShowsNothing)
{
    CCaliper caliper;
    caliper.OnMeasure();
    // A release with no press before it yields no measurement.
    EXPECT_FALSE(caliper.OnLButtonUp({300, 200}, kTrace, 25.0f, 10.0f).measurement);
}

TEST(CaliperTest, LeavingTheTraceEndsMeasureMode)
{
    CCaliper caliper;
    caliper.OnMeasure();
    caliper.OnLButtonDown({100, 100}, kTrace);
    // false keeps measure mode and drops only the drag; true leaves the mode, so the later press
    // is refused.
    caliper.OnModeSwitch(false);
    EXPECT_TRUE(caliper.m_bMeasureMode);
    EXPECT_FALSE(caliper.m_bDragging);
    caliper.OnModeSwitch(true);
    EXPECT_FALSE(caliper.m_bMeasureMode);
    EXPECT_FALSE(caliper.OnLButtonDown({100, 100}, kTrace));
}

} // namespace
