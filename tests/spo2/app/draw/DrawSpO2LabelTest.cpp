#include "spo2/app/draw/DrawSpO2Label.h"

#include "platform/painting/Dc.h"
#include "tests/support/GuiTestApp.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <ostream>
#include <string>

namespace {

constexpr COLORREF kInk = RGB(0, 0, 160);

class DrawSpO2LabelTest : public ::testing::Test {
protected:
    void SetUp() override { GuiTestApp(); }

    // Extent of a text in Tahoma of a height, measured by a context like the one drawn into.
    static SIZE Extent(const std::wstring& text, int height, bool bold)
    {
        CCompatibleDC dc(nullptr, 4, 4);
        CFont font;
        font.CreateFont(height, bold ? FW_BOLD : FW_NORMAL, L"Tahoma", FF_SWISS);
        CGdiSelector selected(dc, font);
        return dc.GetTextExtent(text);
    }

    // The bounding box of the pixels in the ink colour (bluish), or an empty rectangle.
    static QRect InkBox(const QImage& image, const QRect& within)
    {
        QRect box;
        for (int y = within.top(); y <= within.bottom(); ++y) {
            for (int x = within.left(); x <= within.right(); ++x) {
                const QRgb c = image.pixel(x, y);
                if (qBlue(c) > 90 && qRed(c) < 110 && qGreen(c) < 110) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        return box;
    }
};

TEST_F(DrawSpO2LabelTest, TextWithoutSpO2IsOneTextOfItsOwnExtent)
{
    CCompatibleDC dc(nullptr, 120, 40);
    dc.FillSolidRect(0, 0, 120, 40, RGB(255, 255, 255));
    const SIZE size = DrawSpO2Label(&dc, L"PR", {5, 7}, 20, kInk, false, false);
    EXPECT_EQ(size, Extent(L"PR", 20, false));
    EXPECT_EQ(SpO2LabelExtent(dc, L"PR", 20, false, false), size);
    const QRect ink = InkBox(*dc.GetCurrentBitmap().GetImage(), QRect(0, 0, 120, 40));
    EXPECT_GE(ink.left(), 5);
    EXPECT_GE(ink.top(), 7);
    EXPECT_LE(ink.right(), 5 + size.cx);
    EXPECT_LE(ink.bottom(), 7 + size.cy);
}

struct LabelCase {
    const char* name;
    const wchar_t* text;
    int height;
    bool compact;
    const wchar_t* before; // the text in front of "SpO2"
};

// Test names print the case name, not the bytes.
void PrintTo(const LabelCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpO2LabelPieces : public DrawSpO2LabelTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(SpO2LabelPieces, TheTwoIsSmallerAndLowerAndTheRestFollows)
{
    const LabelCase& c = GetParam();
    CCompatibleDC dc(nullptr, 360, 120);
    dc.FillSolidRect(0, 0, 360, 120, RGB(255, 255, 255));
    const POINT origin{10, 40};
    const SIZE size = DrawSpO2Label(&dc, c.text, origin, c.height, kInk, true, c.compact);

    int subscript = c.height * 3 / 4;
    if (c.compact) {
        subscript = static_cast<int>(subscript * 0.9);
    }
    const SIZE before = *c.before ? Extent(c.before, c.height, true) : SIZE{};
    const SIZE spo = Extent(L"SpO", c.height, true);
    const SIZE two = Extent(L"2", subscript, true);
    const int twoX = origin.x + before.cx + spo.cx;
    const int twoY = origin.y + spo.cy / 2 - 3 - (c.compact ? 14 : 0);
    EXPECT_EQ(size, (SIZE{twoX + two.cx, spo.cy / 2 - 3 + two.cy}));
    // Measured without drawing: all of it, the rest too, and the same height.
    const std::wstring rest = std::wstring(c.text).substr(std::wstring(c.before).size() + 4);
    EXPECT_EQ(SpO2LabelExtent(dc, c.text, c.height, true, c.compact),
              (SIZE{twoX + two.cx + Extent(rest, c.height, true).cx - origin.x, size.cy}));

    // The ink of the "2" lies in its own cell, which sits lower than the "SpO" cell unless
    // compact, and the "2" is smaller than the main text.
    const QImage& image = *dc.GetCurrentBitmap().GetImage();
    const QRect twoInk = InkBox(image, QRect(twoX, 0, two.cx, 120));
    ASSERT_FALSE(twoInk.isEmpty());
    EXPECT_GE(twoInk.top(), twoY);
    EXPECT_LE(twoInk.bottom(), twoY + two.cy);
    EXPECT_LT(two.cy, spo.cy);
    if (!c.compact) {
        // The "S" has no descender, so its ink ends on the base line.
        const QRect spoInk = InkBox(image, QRect(origin.x + before.cx, 0, Extent(L"S", c.height, true).cx, 120));
        EXPECT_GT(twoInk.bottom(), spoInk.bottom());
    }
}

INSTANTIATE_TEST_SUITE_P(Captions, SpO2LabelPieces,
    ::testing::Values(
        LabelCase{"UnitAfter", L"SpO2 (%)", 20, false, L""},
        LabelCase{"Alone", L"SpO2", 20, false, L""},
        LabelCase{"OnlyFirstLowered", L"Mean SpO2 SpO2", 24, false, L"Mean "},
        LabelCase{"CompactLarge", L"SpO2 (%)", 40, true, L""},
        LabelCase{"CompactSmall", L"SpO2", 17, true, L""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawSpO2LabelTest, FontAndBackgroundModeComeBackAndTheColourStays)
{
    CCompatibleDC dc(nullptr, 260, 70);
    CFont before;
    before.CreateFont(12, FW_NORMAL, L"Arial");
    dc.SelectObject(before);
    dc.SetBkMode(OPAQUE);
    DrawSpO2Label(&dc, L"SpO2 (%)", {8, 8}, 32, kInk, true, false);
    EXPECT_EQ(dc.GetCurrentFont().GetQFont(), before.GetQFont());
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    EXPECT_EQ(dc.GetTextColor(), kInk);
}

TEST_F(DrawSpO2LabelTest, SheetOfCaptions)
{
    // The caption among its neighbours, for a person to look at.
    CCompatibleDC dc(nullptr, 260, 170);
    dc.FillSolidRect(0, 0, 260, 170, RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    POINT at{8, 8};
    at.y += DrawSpO2Label(&dc, L"SpO2 (%)", at, 32, kInk, true, false).cy + 8;
    at.y += DrawSpO2Label(&dc, L"Mean SpO2: 96", at, 20, RGB(0, 0, 0), false, false).cy + 8;
    at.y += DrawSpO2Label(&dc, L"PR (bpm)", at, 20, RGB(0, 128, 0), true, false).cy + 24;
    DrawSpO2Label(&dc, L"SpO2", at, 40, RGB(255, 0, 0), true, true);
    SaveImageShot(*dc.GetCurrentBitmap().GetImage(), QStringLiteral("DrawSpO2Label"));
    EXPECT_FALSE(InkBox(*dc.GetCurrentBitmap().GetImage(), QRect(0, 0, 260, 60)).isEmpty());
}

} // namespace
