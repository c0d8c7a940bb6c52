/*
 * Checks BitBlt with SRCAND between CDC canvases, and the DrawDib calls that draw a 24-bit DIB
 * into a CDC. The SRCAND tests show that each colour byte is combined with AND and that both
 * contexts' window origins apply. SmallDib builds a white DIB three pixels wide in memory. The
 * DrawDib tests check row order for bottom-up and top-down heights, drawing only the part of the
 * source that lies inside the DIB, stretching to the destination, and refusal of other bit counts
 * or a null handle.
 */
#include "platform/painting/Dc.h"
#include "platform/painting/DrawDib.h"

#include "tests/platform/painting/PaintProbe.h"
#include "tests/support/GuiTestApp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class DibTest : public ::testing::Test {
protected:
    void SetUp() override { GuiTestApp(); }
};

TEST_F(DibTest, SrcAndCombinesEveryColourByte)
{
    WhiteCanvas target(4, 2);
    target.dc.FillSolidRect(0, 0, 4, 1, RGB(0xF0, 0x0F, 0xFF));
    WhiteCanvas source(4, 2);
    source.dc.FillSolidRect(0, 0, 1, 2, RGB(0x3C, 0x3C, 0x3C));
    source.dc.FillSolidRect(1, 0, 1, 2, RGB(0, 0, 0));
    // Column 2 stays white in the source: the target shows through.
    EXPECT_TRUE(target.dc.BitBlt(0, 0, 3, 2, &source.dc, 0, 0, SRCAND));
    // 0xF0 & 0x3C = 0x30, 0x0F & 0x3C = 0x0C and 0xFF & 0x3C = 0x3C.
    EXPECT_EQ(target.At(0, 0), RGB(0x30, 0x0C, 0x3C));
    EXPECT_EQ(target.At(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(target.At(2, 0), RGB(0xF0, 0x0F, 0xFF));
    // Target row 1 is still white, so the AND gives the source's grey.
    EXPECT_EQ(target.At(0, 1), RGB(0x3C, 0x3C, 0x3C));
    EXPECT_EQ(target.At(3, 0), RGB(0xF0, 0x0F, 0xFF)); // outside the block
    EXPECT_EQ(target.At(2, 1), RGB(255, 255, 255));
}

TEST_F(DibTest, SrcAndHonoursBothWindowOrigins)
{
    WhiteCanvas target(6, 3);
    target.dc.SetWindowOrg(100, 50);
    WhiteCanvas source(3, 3);
    source.dc.FillSolidRect(1, 1, 1, 1, RGB(0, 0, 0));
    source.dc.SetWindowOrg(10, 10);
    // Target logical (102,50) is device (2,0) and source logical (10,10) is device (0,0). The
    // black source pixel at device (1,1) therefore lands at target device (3,1).
    EXPECT_TRUE(target.dc.BitBlt(102, 50, 3, 3, &source.dc, 10, 10, SRCAND));
    EXPECT_EQ(target.Row(1), "...#..");
    EXPECT_EQ(target.Row(0), "......");
}

// A 3 x 2 bottom-up DIB: rows of 9 bytes padded to 12, the bottom row first.
struct SmallDib {
    BITMAPINFOHEADER header;
    // Two rows of 12 bytes, all 0xFF, so every pixel starts white.
    std::vector<uint8_t> bits = std::vector<uint8_t>(24, 0xFF);
    SmallDib(int height)
    {
        header.biWidth = 3;
        header.biHeight = height;
        header.biBitCount = 24;
    }
    // memoryRow counts rows in storage order. Bytes go blue, green, red, the order of a 24-bit
    // DIB.
    void Set(int memoryRow, int x, COLORREF c)
    {
        // A stride of 12: 3 pixels times 3 bytes is 9, padded to a multiple of 4.
        uint8_t* p = bits.data() + memoryRow * 12 + x * 3;
        p[0] = static_cast<uint8_t>(GetBValue(c));
        p[1] = static_cast<uint8_t>(GetGValue(c));
        p[2] = static_cast<uint8_t>(GetRValue(c));
    }
};

TEST_F(DibTest, DrawDibShowsABottomUpDibTopRowFirst)
{
    SmallDib dib(2);
    dib.Set(0, 0, RGB(255, 0, 0)); // memory row 0: the bottom row
    dib.Set(1, 2, RGB(0, 0, 255)); // memory row 1: the top row
    HDRAWDIB handle = DrawDibOpen();
    WhiteCanvas target(5, 4);
    // Draws 3 by 2 from (0,0) to (1,1), one to one. Memory row 1 shows on target row 1 and memory
    // row 0 on target row 2.
    EXPECT_TRUE(DrawDibDraw(handle, &target.dc, 1, 1, 3, 2, &dib.header, dib.bits.data(), 0, 0, 3, 2,
                            DDF_BACKGROUNDPAL));
    EXPECT_EQ(target.Row(0), ".....");
    EXPECT_EQ(target.Row(1), "...b.");
    EXPECT_EQ(target.Row(2), ".r...");
    EXPECT_EQ(target.Row(3), ".....");

    // A negative height is top-down; a source part reaching out of the DIB draws what exists.
    SmallDib topDown(-2);
    topDown.Set(0, 1, RGB(0, 0, 0));
    WhiteCanvas other(4, 3);
    // Source from x -1, 4 wide and 3 high, over a 3 by 2 DIB. Source column -1 maps to target x 0,
    // so DIB column 1 of the top row lands at target (2,0).
    EXPECT_TRUE(DrawDibDraw(handle, &other.dc, 0, 0, 4, 3, &topDown.header, topDown.bits.data(), -1, 0, 4, 3, 0));
    EXPECT_EQ(other.Row(0), "..#.");
    EXPECT_EQ(other.Row(1), "....");

    // Only 24-bit DIBs, and a handle is needed.
    SmallDib wrong(2);
    wrong.header.biBitCount = 32;
    EXPECT_FALSE(DrawDibDraw(handle, &other.dc, 0, 0, 3, 2, &wrong.header, wrong.bits.data(), 0, 0, 3, 2, 0));
    EXPECT_FALSE(DrawDibDraw(nullptr, &other.dc, 0, 0, 3, 2, &dib.header, dib.bits.data(), 0, 0, 3, 2, 0));
    EXPECT_TRUE(DrawDibClose(handle));
}

TEST_F(DibTest, DrawDibStretchesToTheDestination)
{
    SmallDib dib(2);
    dib.Set(1, 0, RGB(0, 0, 0));
    HDRAWDIB handle = DrawDibOpen();
    WhiteCanvas target(6, 4);
    target.dc.SetWindowOrg(10, 0);
    // 3 by 2 stretched to 6 by 4 doubles each pixel. Destination x 10 is device x 0 under the
    // window origin, so the black top-left pixel fills x 0..1 and y 0..1.
    EXPECT_TRUE(DrawDibDraw(handle, &target.dc, 10, 0, 6, 4, &dib.header, dib.bits.data(), 0, 0, 3, 2, 0));
    EXPECT_EQ(target.Row(0), "##....");
    EXPECT_EQ(target.Row(1), "##....");
    EXPECT_EQ(target.Row(2), "......");
    DrawDibClose(handle);
}

} // namespace
