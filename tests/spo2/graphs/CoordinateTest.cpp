/*
 * Checks the two axis mappings between values and pixels. The horizontal one runs from start to
 * end left to right across the width. The vertical one puts the end at the top of the height. It
 * also covers negative pixel sizes, decimal labels against a set formatter, and the range setters,
 * including a step that runs against the range.
 */
#include "spo2/graphs/Coordinate.h"

#include <gtest/gtest.h>

namespace {

TEST(Coordinate, HorizontalMapsSecondsAlongTheWidth)
{
    // The arguments are pixel width 300, pixel height 30, start 0, end 3600 and step 300, so 12
    // seconds fall on each pixel.
    const CCoordinate_H axis(300, 30, 0, 3600, 300);
    EXPECT_EQ(axis.ValueToPixel(0), 0);
    EXPECT_EQ(axis.ValueToPixel(1800), 150);
    EXPECT_EQ(axis.ValueToPixel(3600), 300);
    // The double form clamps the end to the last pixel, 299, while the integer form gives 300 for
    // an exact hit.
    EXPECT_DOUBLE_EQ(axis.ValueToPixelD(3600), 299.0);
    EXPECT_EQ(axis.PixelToValue(150), 1800);
    EXPECT_EQ(axis.PixelToValue(300), 3600);
    // A point's value on the horizontal axis is read from its x.
    EXPECT_EQ(axis.PointToValue(POINT{150, 7}), 1800);
}

TEST(Coordinate, VerticalPutsTheEndAtTheTop)
{
    const CCoordinate_V axis(22, 200, 70, 100, 10);
    EXPECT_EQ(axis.ValueToPixel(100), 0);
    // 85 lies halfway down from 100 to 70, so it lands on pixel 100 of 200.
    EXPECT_EQ(axis.ValueToPixel(85), 100);
    EXPECT_EQ(axis.ValueToPixel(70), 200);
    EXPECT_DOUBLE_EQ(axis.ValueToPixelD(70), 199.0);
    EXPECT_EQ(axis.PixelToValue(0), 100);
    EXPECT_EQ(axis.PixelToValue(100), 85);
    // ... and on the vertical axis from its y.
    EXPECT_EQ(axis.PointToValue(POINT{999, 100}), 85);
}

TEST(Coordinate, NegativePixelSizeIsStoredAsZeroAndMapsToTheStart)
{
    CCoordinate_H horizontal(300, 30, 0, 3600, 300);
    horizontal.SetPixelSize(-5, 40);
    EXPECT_EQ(horizontal.GetPixelWidth(), 0);
    EXPECT_EQ(horizontal.GetPixelHeight(), 40);
    // With a width of zero, every value maps to pixel 0 and every pixel maps back to the value at
    // pixel 0.
    EXPECT_EQ(horizontal.ValueToPixel(1800), 0);
    EXPECT_DOUBLE_EQ(horizontal.ValueToPixelD(3600), 0.0);
    EXPECT_EQ(horizontal.PixelToValue(20), 0);

    CCoordinate_V vertical(22, 200, 70, 100, 10);
    vertical.SetPixelSize(22, -1);
    EXPECT_EQ(vertical.GetPixelHeight(), 0);
    EXPECT_EQ(vertical.ValueToPixel(70), 0);
    // On the vertical axis pixel 0 is the top, so a height of zero turns any pixel into the end
    // value, 100.
    EXPECT_EQ(vertical.PixelToValue(10), 100);
}

TEST(Coordinate, LabelsAreDecimalUnlessAFormatterIsSet)
{
    CCoordinate_V axis(22, 200, -20, 100, 10);
    EXPECT_EQ(axis.FormatLabel(-15), L"-15");
    EXPECT_EQ(axis.LabelText(42), L"42");
    axis.SetFormatter([](int value) { return L"<" + std::to_wstring(value) + L">"; });
    EXPECT_EQ(axis.FormatLabel(-15), L"<-15>");
    // LabelText stays decimal with a formatter set; only FormatLabel passes through it.
    EXPECT_EQ(axis.LabelText(42), L"42");
    // An empty function restores the plain decimal form.
    axis.SetFormatter({});
    EXPECT_EQ(axis.FormatLabel(7), L"7");
}

TEST(Coordinate, SettersChangeTheRange)
{
    CCoordinate_H axis(100, 10, 0, 10, 1);
    axis.SetStart(100);
    axis.SetEnd(200);
    axis.SetStep(50);
    EXPECT_EQ(axis.GetStart(), 100);
    EXPECT_EQ(axis.GetEnd(), 200);
    EXPECT_EQ(axis.GetStep(), 50);
    // 150 is halfway from 100 to 200 across 100 pixels, so it maps to pixel 50.
    EXPECT_EQ(axis.ValueToPixel(150), 50);
    EXPECT_TRUE(axis.CanDraw());
    axis.SetStep(-50);
    EXPECT_FALSE(axis.CanDraw());
}

} // namespace
