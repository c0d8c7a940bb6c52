/*
 * Checks CGraphics, built over a CDC, by the pixels it leaves on a WhiteCanvas. It covers where
 * fractional rectangles and lines fall with and without anti-aliasing, how its clip follows the
 * window origin, and that DrawLineSegments matches one DrawLine per pair. It also checks how a
 * hatch blends its two alphas and what the painter holds afterwards. Every drawing happens in an
 * inner block, so the CGraphics is destroyed before any pixel is read as a text row or a single
 * colour.
 */
#include "platform/painting/Graphics.h"

#include "tests/platform/painting/PaintProbe.h"
#include "tests/support/GuiTestApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        // This rectangle spans x 2 to 5 in row 0, which holds the whole coordinates 2, 3 and 4,
        // hence "..###.....". The next spans x 1.3 to 3.8 and y 1 to 1.2, which hold only x 2 and
        // 3 of row 1.
        graphics.FillRectangle(RGB(0, 0, 0), RectF{2, 0, 3, 1});
        // Without anti-aliasing a pixel is covered when its coordinate lies inside.
        graphics.FillRectangle(RGB(0, 0, 0), RectF{1.3f, 1, 2.5f, 0.2f});
        // Anti-aliased, a rectangle from 2.0 covers half of pixel 2 and half of pixel 3;
        // from 1.5 to 2.5 it covers row 2 whole.
        graphics.SetAntiAlias(true);
        // The square spans x 2 to 3 and y 1.5 to 2.5. Pixel 2 spans 1.5 to 2.5, so pixels 2 and 3
        // of row 2 are each half covered, and rows 1 and 3 are not touched.
        graphics.FillRectangle(RGB(0, 0, 0), RectF{2, 1.5f, 1, 1});
    }
    EXPECT_EQ(canvas.Row(0), "..###.....");
    EXPECT_EQ(canvas.Row(1), "..##......");
    EXPECT_EQ(canvas.Row(3), "..........");
    // Half black over white reads about 255 / 2 = 128 in red; the tolerance of 8 leaves room for
    // rounding in the coverage.
    const int half2 = qRed(canvas.Image().pixel(2, 2));
    const int half3 = qRed(canvas.Image().pixel(3, 2));
    EXPECT_NEAR(half2, 128, 8);
    EXPECT_NEAR(half3, 128, 8);
    // Pixels 1 and 4 of row 2 lie outside x 2 to 3 and stay white.
    EXPECT_EQ(canvas.At(1, 2), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(4, 2), RGB(255, 255, 255));
}

TEST_F(GraphicsTest, AntiAliasedLineOnAWholeRowStaysInThatRow)
{
    WhiteCanvas canvas(20, 6);
    {
        CGraphics graphics(canvas.dc);
        graphics.SetAntiAlias(true);
        // A one-pixel pen centred on y = 3 covers 2.5 to 3.5, exactly pixel row 3, so rows 2 and 4
        // get no coverage even when anti-aliased.
        graphics.DrawLine(RGB(0, 0, 0), 1.0f, PointF{2, 3}, PointF{17, 3});
    }
    EXPECT_EQ(canvas.At(10, 3), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(10, 2), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(10, 4), RGB(255, 255, 255));
}

TEST_F(GraphicsTest, ClipKeepsDrawingInsideItsPixels)
{
    WhiteCanvas canvas(20, 6);
    // Logical x now maps to device x + 2.
    canvas.dc.SetWindowOrg(-2, 0);
    {
        CGraphics graphics(canvas.dc);
        // The clip is logical x 4 to 10, which is device pixels 6 to 11.
        graphics.SetClip(4, 0, 6, 6);
        const PointF line[3] = {{0, 1}, {19, 1}, {19, 4}};
        // The horizontal leg crosses every clipped column of row 1; the vertical leg at logical x
        // 19 lies outside the clip and leaves nothing.
        graphics.DrawLines(RGB(0, 0, 0), 1.0f, line, 3);
    }
    // Logical 4..9 are device 6..11.
    EXPECT_EQ(canvas.Row(1), "......######........");
}

TEST_F(GraphicsTest, LineSegmentsAreTheLinesOfEachPairDrawnInOneCall)
{
    // A curve with corners, clipped, with a wide pen: every pair is a line with its own
    // flat ends, with no joins filling the corners.
    const std::vector<PointF> curve = {{2.5f, 30}, {20.25f, 8.5f}, {38, 30.75f}, {55.5f, 12}, {56, 40}, {80, 38.2f}};
    WhiteCanvas batched(90, 50);
    WhiteCanvas pieces(90, 50);
    // Both canvases get the same clip, colour and four-pixel pen; only the drawing call differs.
    for (WhiteCanvas* canvas : {&batched, &pieces}) {
        CGraphics graphics(canvas->dc);
        graphics.SetClip(4, 2, 70, 44);
        if (canvas == &batched) {
            graphics.DrawLineSegments(RGB(0, 0, 255), 4.0f, curve.data(), static_cast<int>(curve.size()));
        } else {
            for (size_t i = 0; i + 1 < curve.size(); ++i) {
                graphics.DrawLine(RGB(0, 0, 255), 4.0f, curve[i], curve[i + 1]);
            }
        }
    }
    int differing = 0;
    int blue = 0;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 90; ++x) {
            // Each mismatching pixel adds one.
            differing += batched.Image().pixel(x, y) != pieces.Image().pixel(x, y);
            blue += batched.At(x, y) == RGB(0, 0, 255);
        }
    }
    EXPECT_EQ(differing, 0);
    // Over 300 pure blue pixels shows the curve was drawn, so the equality above is not between
    // two blank images.
    EXPECT_GT(blue, 300);
    // Nothing beyond the clip.
    EXPECT_EQ(batched.Row(47), std::string(90, '.'));
    // The curve starts at x 2.5, left of the clip's x 4, so this pixel would be blue without the
    // clip.
    EXPECT_EQ(batched.At(2, 30), RGB(255, 255, 255));
}

TEST_F(GraphicsTest, HatchHasOpaqueInkAndTranslucentGaps)
{
    WhiteCanvas canvas(16, 8);
    canvas.dc.FillSolidRect(0, 0, 16, 8, RGB(0, 0, 0));
    {
        CGraphics graphics(canvas.dc);
        // Red ink at alpha 255 and white gaps at alpha 50 go over a black background.
        graphics.FillHatchRectangle(HS_DIAGCROSS, RGB(255, 0, 0), 255, RGB(255, 255, 255), 50, RectF{0, 0, 16, 8});
    }
    // The test expects these pixels on the pattern's lines, where opaque ink replaces the black
    // entirely.
    EXPECT_EQ(canvas.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(7, 0), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(9, 1), RGB(255, 0, 0));
    // A gap is white at alpha 50 over black, so 255 × 50 / 255 = 50 per channel; equal red and
    // green show no ink mixed in.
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
    // The CGraphics set anti-aliasing and a clip; the test expects transform, clipping and hint
    // all as they were before it.
    EXPECT_EQ(painter.worldTransform(), before);
    EXPECT_FALSE(painter.hasClipping());
    EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
}

} // namespace
