#include "platform/painting/Graphics.h"

#include "tests/platform/painting/PaintProbe.h"
#include "tests/support/GuiTestApp.h"

#include <gtest/gtest.h>

namespace {

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override { GuiTestApp(); }
};

TEST_F(GraphicsTest, PixelCentresLieOnWholeCoordinates)
{
    WhiteCanvas canvas(10, 4);
    {
        CGraphics graphics(canvas.dc);
        graphics.FillRectangle(RGB(0, 0, 0), RectF{2, 0, 3, 1});
        // Without anti-aliasing a pixel is covered when its coordinate lies inside.
        graphics.FillRectangle(RGB(0, 0, 0), RectF{1.3f, 1, 2.5f, 0.2f});
        // Anti-aliased, a rectangle from 2.0 covers half of pixel 2 and half of pixel 3;
        // from 1.5 to 2.5 it covers row 2 whole.
        graphics.SetAntiAlias(true);
        graphics.FillRectangle(RGB(0, 0, 0), RectF{2, 1.5f, 1, 1});
    }
    EXPECT_EQ(canvas.Row(0), "..###.....");
    EXPECT_EQ(canvas.Row(1), "..##......");
    EXPECT_EQ(canvas.Row(3), "..........");
    const int half2 = qRed(canvas.Image().pixel(2, 2));
    const int half3 = qRed(canvas.Image().pixel(3, 2));
    EXPECT_NEAR(half2, 128, 8);
    EXPECT_NEAR(half3, 128, 8);
    EXPECT_EQ(canvas.At(1, 2), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(4, 2), RGB(255, 255, 255));
}

TEST_F(GraphicsTest, AntiAliasedLineOnAWholeRowStaysInThatRow)
{
    WhiteCanvas canvas(20, 6);
    {
        CGraphics graphics(canvas.dc);
        graphics.SetAntiAlias(true);
        graphics.DrawLine(RGB(0, 0, 0), 1.0f, PointF{2, 3}, PointF{17, 3});
    }
    EXPECT_EQ(canvas.At(10, 3), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(10, 2), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(10, 4), RGB(255, 255, 255));
}

TEST_F(GraphicsTest, ClipKeepsDrawingInsideItsPixels)
{
    WhiteCanvas canvas(20, 6);
    canvas.dc.SetWindowOrg(-2, 0);
    {
        CGraphics graphics(canvas.dc);
        graphics.SetClip(4, 0, 6, 6);
        const PointF line[3] = {{0, 1}, {19, 1}, {19, 4}};
        graphics.DrawLines(RGB(0, 0, 0), 1.0f, line, 3);
    }
    // Logical 4..9 are device 6..11.
    EXPECT_EQ(canvas.Row(1), "......######........");
}

TEST_F(GraphicsTest, HatchHasOpaqueInkAndTranslucentGaps)
{
    WhiteCanvas canvas(16, 8);
    canvas.dc.FillSolidRect(0, 0, 16, 8, RGB(0, 0, 0));
    {
        CGraphics graphics(canvas.dc);
        graphics.FillHatchRectangle(HS_DIAGCROSS, RGB(255, 0, 0), 255, RGB(255, 255, 255), 50, RectF{0, 0, 16, 8});
    }
    EXPECT_EQ(canvas.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(7, 0), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(9, 1), RGB(255, 0, 0));
    const QRgb gap = canvas.Image().pixel(3, 0);
    EXPECT_NEAR(qRed(gap), 50, 2);
    EXPECT_EQ(qRed(gap), qGreen(gap));
}

TEST_F(GraphicsTest, PainterStateComesBack)
{
    WhiteCanvas canvas(4, 4);
    QPainter& painter = canvas.dc.GetPainter();
    const QTransform before = painter.worldTransform();
    {
        CGraphics graphics(canvas.dc);
        graphics.SetAntiAlias(true);
        graphics.SetClip(0, 0, 1, 1);
    }
    EXPECT_EQ(painter.worldTransform(), before);
    EXPECT_FALSE(painter.hasClipping());
    EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
}

} // namespace
