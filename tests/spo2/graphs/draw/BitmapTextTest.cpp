/*
 * Tests CBitmapText, which cuts a bitmap strip into equal-width cells (one per character of a
 * string) and draws text by placing those cells left to right. SetUp starts the GUI test app
 * before any GDI object is made. Strip paints each cell a distinct colour, so pixel probes on a
 * Canvas show which cell landed where and how far each character advanced.
 */
#include "spo2/graphs/draw/BitmapText.h"

#include "tests/spo2/graphs/draw/DrawProbe.h"

#include <gtest/gtest.h>

namespace {

class BitmapTextTest : public ::testing::Test {
protected:
    void SetUp() override { GuiTestApp(); }

    // A strip whose cell i is filled with the colour (i * 20, 100, 255 - i * 20).
    static CBitmap Strip(int cells, int cellWidth, int height)
    {
        CBitmap strip;
        strip.CreateCompatibleBitmap(nullptr, cells * cellWidth, height);
        CCompatibleDC dc;
        CGdiSelector selected(dc, strip);
        for (int i = 0; i < cells; ++i) {
            // CellColor keeps every component within 0..255 only for i up to 12, which covers the
            // 12-cell strips used here.
            dc.FillSolidRect(i * cellWidth, 0, cellWidth, height, CellColor(i));
        }
        return strip;
    }
    static COLORREF CellColor(int i) { return RGB(i * 20, 100, 255 - i * 20); }
};

TEST_F(BitmapTextTest, StripsAreCutIntoEqualCells)
{
    CBitmapText text;
    CBitmap strip;
    strip.CreateCompatibleBitmap(nullptr, 492, 44);
    EXPECT_TRUE(text.AddStrip(nullptr, strip, L"0123456789- "));
    ASSERT_NE(text.FindGlyph(L'5'), nullptr);
    // 492 pixels over 12 characters gives 41-pixel cells, so '5' at index 5 spans x 205..246 and
    // the space at index 11 ends at 492.
    EXPECT_EQ(*text.FindGlyph(L'5'), (RECT{205, 0, 246, 44}));
    EXPECT_EQ(*text.FindGlyph(L' '), (RECT{451, 0, 492, 44}));
    // A single icon with one character is one cell.
    CBitmap icon;
    icon.CreateCompatibleBitmap(nullptr, 37, 20);
    EXPECT_TRUE(text.AddStrip(nullptr, icon, L"l"));
    EXPECT_EQ(*text.FindGlyph(L'l'), (RECT{0, 0, 37, 20}));
}

TEST_F(BitmapTextTest, WidthThatDoesNotDivideAddsNothing)
{
    CBitmapText text;
    CBitmap strip;
    strip.CreateCompatibleBitmap(nullptr, 240, 22);
    // 240 / 11 is not a whole number, so the strip is refused and no glyph is added. An empty
    // string, a null bitmap and an unknown resource id are refused too.
    EXPECT_FALSE(text.AddStrip(nullptr, strip, L"0123456789-"));
    EXPECT_EQ(text.FindGlyph(L'0'), nullptr);
    EXPECT_FALSE(text.AddStrip(nullptr, strip, L""));
    EXPECT_FALSE(text.AddStrip(nullptr, CBitmap(), L"0"));
    EXPECT_FALSE(text.AddStripFromResource(nullptr, 99999, L"0"));
}

TEST_F(BitmapTextTest, CharactersWithoutAGlyphAreSkipped)
{
    CBitmapText text;
    ASSERT_TRUE(text.AddStrip(nullptr, Strip(12, 10, 8), L"0123456789- "));
    Canvas drawn(60, 10);
    EXPECT_TRUE(text.Draw(&drawn.dc, L"1.5", 2, 1));
    // "1" and "5" side by side, nothing for ".".
    EXPECT_EQ(drawn.At(2, 1), CellColor(1));
    // Cells are 10 wide and 8 high, drawn from (2, 1). '1' covers x 2..11, and '5' follows at x 12
    // because '.' takes no width. x 22 and y 9 stay white.
    EXPECT_EQ(drawn.At(11, 8), CellColor(1));
    EXPECT_EQ(drawn.At(12, 1), CellColor(5));
    EXPECT_EQ(drawn.At(21, 8), CellColor(5));
    EXPECT_EQ(drawn.At(22, 1), RGB(255, 255, 255));
    EXPECT_EQ(drawn.At(2, 9), RGB(255, 255, 255));
    EXPECT_FALSE(text.Draw(nullptr, L"1", 0, 0));
}

TEST_F(BitmapTextTest, LaterStripsOverrideAndTheFallbackFillsIn)
{
    CBitmapText text;
    ASSERT_TRUE(text.AddStrip(nullptr, Strip(12, 10, 8), L"0123456789- "));
    CBitmap dot = Strip(1, 4, 8);
    {
        CCompatibleDC dc;
        CGdiSelector selected(dc, dot);
        dc.FillSolidRect(0, 0, 4, 8, RGB(255, 0, 0));
    }
    ASSERT_TRUE(text.AddStrip(nullptr, dot, L"1"));
    CBitmap fallback;
    fallback.CreateCompatibleBitmap(nullptr, 3, 8);  // black
    text.SetFallbackGlyph(fallback);
    Canvas drawn(60, 10);
    // '1' uses the 4-wide red cell added last, and 'x' has no glyph, so it gets the 3-wide
    // fallback. '2' therefore starts at x 7 and ends before x 17.
    text.Draw(&drawn.dc, L"1x2", 0, 0);
    EXPECT_EQ(drawn.At(0, 0), RGB(255, 0, 0));   // "1" from the later strip, 4 wide
    EXPECT_EQ(drawn.At(4, 0), RGB(0, 0, 0));     // fallback, 3 wide
    EXPECT_EQ(drawn.At(7, 0), CellColor(2));
    EXPECT_EQ(drawn.At(17, 0), RGB(255, 255, 255));
}

TEST_F(BitmapTextTest, GlyphsComeFromAPrivateCopy)
{
    CBitmapText text;
    CBitmap strip = Strip(2, 5, 5);
    ASSERT_TRUE(text.AddStrip(nullptr, strip, L"ab"));
    {
        CCompatibleDC dc;
        CGdiSelector selected(dc, strip);
        // Blackening the source after AddStrip must not show in the drawn 'b'.
        dc.FillSolidRect(0, 0, 10, 5, RGB(0, 0, 0));
    }
    Canvas drawn(20, 5);
    text.Draw(&drawn.dc, L"b", 0, 0);
    EXPECT_EQ(drawn.At(0, 0), CellColor(1));
}

} // namespace
