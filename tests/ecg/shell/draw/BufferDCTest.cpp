// The buffered device context: nothing reaches the target until it goes, then the whole
// rectangle at once, filled with the target's background colour under the drawing, in the
// target's own coordinates; on paper it draws straight onto the target.
#include "ecg/shell/draw/BufferDC.h"

#include "tests/ecg/shell/TalvixShots.h"

#include <gtest/gtest.h>

#include <QPicture>

namespace {

class BufferDCTest : public testing::Test {
protected:
    static void SetUpTestSuite() { GuiTestApp(); }
};

// Drops the alpha byte so pixels compare with plain 0xRRGGBB values.
QRgb At(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

TEST_F(BufferDCTest, CopiesTheRectangleWhenItGoes)
{
    QImage image(100, 60, kBitmapFormat);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        CDC target(painter);
        target.SetBkColor(RGB(0, 128, 0));
        const RECT rect{10, 10, 60, 40};
        {
            // The buffer covers (10, 10) to (60, 40); what is drawn into it is copied to the
            // target only when it is destroyed at the end of this block.
            CBufferDC buffer(&target, &rect);
            EXPECT_TRUE(buffer.IsMemory());
            buffer.FillSolidRect(RECT{20, 20, 30, 30}, RGB(255, 0, 0));
            // The blue fill covers the red one, and the yellow is drawn on top of the blue.
            buffer.FillSolidRect(RECT{0, 0, 100, 60}, RGB(0, 0, 255)); // clipped to the rectangle
            buffer.FillSolidRect(RECT{30, 15, 35, 20}, RGB(255, 255, 0));
            EXPECT_EQ(At(image, 25, 25), 0xFFFFFFu) << "nothing reaches the target before the end";
        }
    }
    SaveTalvixShot(image, QStringLiteral("buffer-dc"));
    // RECT right and bottom are exclusive: (60, 40) stays white while (59, 39) is blue, and (9, 9)
    // lies outside.
    EXPECT_EQ(At(image, 9, 9), 0xFFFFFFu);
    EXPECT_EQ(At(image, 60, 40), 0xFFFFFFu);
    EXPECT_EQ(At(image, 10, 10), 0x0000FFu);
    // The yellow fill at (30, 15) to (35, 20) lands at those same image pixels, not shifted by the
    // buffer's origin (10, 10).
    EXPECT_EQ(At(image, 32, 17), 0xFFFF00u);   // target coordinates, not the buffer's
    EXPECT_EQ(At(image, 59, 39), 0x0000FFu);
}

TEST_F(BufferDCTest, FillsWithTheTargetBackgroundAndKeepsTheTargetOrigin)
{
    QImage image(80, 40, kBitmapFormat);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        CDC target(painter);
        // With the origin at 100, logical x 110 to 130 maps to image x 10 to 30, and the red fill
        // at 120 to 130 maps to 20 to 30.
        target.SetWindowOrg(100, 0);   // logical x 100 is the image's left edge
        target.SetBkColor(RGB(0, 128, 0));
        const RECT rect{110, 5, 130, 25};
        CBufferDC buffer(&target, &rect);
        buffer.FillSolidRect(RECT{120, 5, 130, 25}, RGB(255, 0, 0));
    }
    // x 12 shows the background green 0x008000 under the drawing, x 22 the red, and x 31 lies
    // outside the rectangle.
    EXPECT_EQ(At(image, 12, 10), 0x008000u);
    EXPECT_EQ(At(image, 22, 10), 0xFF0000u);
    EXPECT_EQ(At(image, 31, 10), 0xFFFFFFu);
}

TEST_F(BufferDCTest, WithoutRectangleTakesTheWholeTarget)
{
    QImage image(30, 20, kBitmapFormat);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        CDC target(painter);
        target.SetBkColor(RGB(10, 20, 30));
        // With no rectangle the buffer takes the whole 30 x 20 target, so even the far corner (29,
        // 19) gets the background colour.
        CBufferDC buffer(&target);
        EXPECT_EQ(buffer.GetRect(), (RECT{0, 0, 30, 20}));
    }
    EXPECT_EQ(At(image, 29, 19), qRgb(10, 20, 30) & 0xFFFFFFu);
}

TEST_F(BufferDCTest, OnPaperDrawsStraightOntoTheTarget)
{
    QPicture picture;
    {
        QPainter painter(&picture);
        CDC target(painter);
        target.SetBkColor(RGB(0, 0, 255));
        const RECT rect{0, 0, 40, 20};
        CBufferDC buffer(&target, &rect);
        // A QPicture target is not buffered; the fills are recorded straight onto it, and the
        // replay shows red at (5, 5) and the blue background at (30, 15).
        EXPECT_FALSE(buffer.IsMemory());
        buffer.FillSolidRect(RECT{0, 0, 10, 10}, RGB(255, 0, 0));
    }
    QImage image(40, 20, kBitmapFormat);
    image.fill(Qt::white);
    QPainter replay(&image);
    replay.drawPicture(0, 0, picture);
    replay.end();
    EXPECT_EQ(At(image, 5, 5), 0xFF0000u);
    EXPECT_EQ(At(image, 30, 15), 0x0000FFu);
}

} // namespace
