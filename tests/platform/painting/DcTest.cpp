/*
 * Checks the CDC drawing context against exact pixels on a WhiteCanvas: where lines end, how wide
 * and dashed pens draw, PolyPolyline against LineTo, rectangle and fill edges, hatch alignment,
 * the window origin, BitBlt, exclusive-or outlines, selectors that restore objects, and a
 * painter's own state. Every fixture reaches GuiTestApp in SetUp before any canvas is built. The
 * parameterised suites name each case, and PrintTo and the name generator both use that name so
 * that failures read by case. The paper suite writes one PDF through CDC and one through a plain
 * QPainter, renders both with pdftoppm and compares the pixels, and it skips itself when the tool
 * is not found.
 */
#include "platform/painting/Dc.h"

#include "tests/platform/painting/PaintProbe.h"
#include "tests/support/GuiTestApp.h"

#include <gtest/gtest.h>

#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstring>
#include <ostream>
#include <vector>

namespace {

// Base of every test here, the parameterised suites included, so the GUI application exists before
// a canvas is made.
class DcTest : public ::testing::Test {
protected:
    void SetUp() override { GuiTestApp(); }
};

// One LineTo case: a segment from `from` to `to`, the pixels that must come out black, and the end
// pixel that must stay white.
struct LineCase {
    const char* name;
    POINT from;
    POINT to;
    std::vector<POINT> inked;
    POINT left;       // the end pixel, left out
};

// Test names print the case name, not the bytes.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

// Joins the fixture to the LineCase parameter.
class LineEnds : public DcTest, public ::testing::WithParamInterface<LineCase> {};

// Draws one segment on a 12 by 8 canvas. The current position must end at `to`, so that a
// following LineTo carries on from there.
TEST_P(LineEnds, LineToLeavesOutItsEndPixel)
{
    const LineCase& c = GetParam();
    WhiteCanvas canvas(12, 8);
    canvas.dc.MoveTo(c.from.x, c.from.y);
    canvas.dc.LineTo(c.to.x, c.to.y);
    // Only the listed pixels are checked. For Right these are x 2 and x 7 on row 1, the first and
    // last inked pixels before the left-out x 8.
    for (const POINT& p : c.inked) {
        EXPECT_EQ(canvas.At(p.x, p.y), RGB(0, 0, 0)) << p.x << "," << p.y;
    }
    EXPECT_EQ(canvas.At(c.left.x, c.left.y), RGB(255, 255, 255));
    EXPECT_EQ(canvas.dc.GetCurrentPosition(), c.to);
}

// Slanted checks only its first pixel and its left-out end, so the pixels stepped between them are
// not pinned down.
INSTANTIATE_TEST_SUITE_P(Directions, LineEnds,
    ::testing::Values(
        LineCase{"Right", {2, 1}, {8, 1}, {{2, 1}, {7, 1}}, {8, 1}},
        LineCase{"Left", {8, 1}, {2, 1}, {{8, 1}, {3, 1}}, {2, 1}},
        LineCase{"Down", {3, 0}, {3, 6}, {{3, 0}, {3, 5}}, {3, 6}},
        LineCase{"Up", {3, 6}, {3, 0}, {{3, 6}, {3, 1}}, {3, 0}},
        LineCase{"Slanted", {1, 1}, {9, 5}, {{1, 1}}, {9, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// From x 2 to x 9: x 2..8 are inked and x 9 is left blank. Whole rows are compared, so a stray
// pixel fails the test.
TEST_F(DcTest, LineRowsAreExact)
{
    WhiteCanvas canvas(12, 3);
    canvas.dc.MoveTo(2, 1);
    canvas.dc.LineTo(9, 1);
    EXPECT_EQ(canvas.Row(0), "............");
    EXPECT_EQ(canvas.Row(1), "..#######...");
}

TEST_F(DcTest, WidePensAreCentredAndSolid)
{
    WhiteCanvas canvas(40, 9);
    canvas.dc.SelectObject(CPen(PS_DASH, 3, RGB(0, 0, 0)));
    // Only x 6..33 is checked below, away from both ends, so the shape of the line ends is left
    // untested.
    canvas.dc.MoveTo(5, 4);
    canvas.dc.LineTo(35, 4);
    // Three rows around y 4, without gaps: a dash style needs a one-pixel pen.
    for (int x = 6; x < 34; ++x) {
        EXPECT_EQ(canvas.At(x, 3), RGB(0, 0, 0)) << x;
        EXPECT_EQ(canvas.At(x, 4), RGB(0, 0, 0)) << x;
        EXPECT_EQ(canvas.At(x, 5), RGB(0, 0, 0)) << x;
    }
    // Rows 2 and 6 stay white, because the three-pixel pen covers exactly y 3 to 5 around y 4.
    EXPECT_EQ(canvas.At(20, 2), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(20, 6), RGB(255, 255, 255));
}

// Row 0 uses the default opaque mode, so its gaps take the red background. Row 2 is transparent,
// so its gaps keep the white. Over 60 pixels the rhythm 18+6+18+6 comes to 48, which leaves 12
// pixels of the third dash.
TEST_F(DcTest, DashesAreEighteenOnSixOffWithOpaqueGaps)
{
    WhiteCanvas canvas(60, 3);
    canvas.dc.SelectObject(CPen(PS_DASH, 1, RGB(0, 0, 0)));
    canvas.dc.SetBkColor(RGB(255, 0, 0));
    canvas.dc.MoveTo(0, 0);
    canvas.dc.LineTo(60, 0);
    // Switched only after the first line, so the two rows differ in nothing but the background
    // mode.
    canvas.dc.SetBkMode(TRANSPARENT);
    canvas.dc.MoveTo(0, 2);
    canvas.dc.LineTo(60, 2);
    EXPECT_EQ(canvas.Row(0), std::string(18, '#') + std::string(6, 'r') + std::string(18, '#') + std::string(6, 'r') +
                                 std::string(12, '#'));
    EXPECT_EQ(canvas.Row(2), std::string(18, '#') + std::string(6, '.') + std::string(18, '#') + std::string(6, '.') +
                                 std::string(12, '#'));
}

// PolyPolyline of two-point lines in one pen against the same lines drawn with MoveTo and
// LineTo one at a time: the pixels must be the same.
struct PolyCase {
    const char* name;
    CPen pen;
    // OPAQUE or TRANSPARENT. The dashed and dotted pens show the difference in their gaps.
    int bkMode;
    // R2_COPYPEN or R2_XORPEN. The exclusive-or case combines with the blue fill laid under the
    // left half of the canvas.
    int rop2;
};

void PrintTo(const PolyCase& c, std::ostream* out)
{
    *out << c.name;
}

class PolyPolylines : public DcTest, public ::testing::WithParamInterface<PolyCase> {};

// Draws the same ten segments on two canvases, one in a single PolyPolyline call and one segment
// by segment, and then compares every pixel.
TEST_P(PolyPolylines, DrawTheSamePixelsAsLineToPieceByPiece)
{
    const PolyCase& c = GetParam();
    // Short dashes on two rows, a slanted line, a zero-length one, lines meeting at a
    // corner, lines overlapping and lines meeting end to end.
    const std::vector<POINT> points = {{3, 4},   {11, 4},  {35, 4},  {43, 4},  {3, 12},  {60, 12},
                                       {5, 20},  {40, 30}, {50, 20}, {50, 20}, {10, 40}, {40, 40},
                                       {40, 40}, {40, 55}, {20, 12}, {30, 12}, {60, 45}, {70, 45},
                                       {70, 45}, {80, 45}};
    // Twenty points make ten polylines of two points each, so counts holds 2 ten times.
    const std::vector<int> counts(points.size() / 2, 2);
    WhiteCanvas batched(90, 60);
    WhiteCanvas pieces(90, 60);
    // Both canvases get the same fill, background, pen, mode, raster operation and current
    // position (1,1). The two results can then differ only in how the lines were drawn.
    for (WhiteCanvas* canvas : {&batched, &pieces}) {
        // Something under the lines, for the exclusive-or mode to combine with.
        canvas->dc.FillSolidRect(0, 0, 45, 60, RGB(30, 160, 220));
        canvas->dc.SetBkColor(RGB(255, 0, 0));
        canvas->dc.SelectObject(c.pen);
        canvas->dc.SetBkMode(c.bkMode);
        canvas->dc.SetROP2(c.rop2);
        // No segment starts at (1,1), so PolyPolyline leaving the position where it was can be
        // seen.
        canvas->dc.MoveTo(1, 1);
    }
    // Passes ten polylines, taken from counts.size().
    ASSERT_TRUE(batched.dc.PolyPolyline(points.data(), counts.data(), static_cast<int>(counts.size())));
    // The current position is neither used nor moved.
    EXPECT_EQ(batched.dc.GetCurrentPosition(), (POINT{1, 1}));
    // at indexes the first point of each polyline in turn: 0, 2, 4 and so on.
    size_t at = 0;
    for (const int count : counts) {
        pieces.dc.MoveTo(points[at].x, points[at].y);
        for (int k = 1; k < count; ++k) {
            pieces.dc.LineTo(points[at + static_cast<size_t>(k)].x, points[at + static_cast<size_t>(k)].y);
        }
        at += static_cast<size_t>(count);
    }
    const QImage& a = batched.Image();
    const QImage& b = pieces.Image();
    int differing = 0;
    // Counts pixels that are neither white nor the blue fill, that is, what the pen changed.
    int inked = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += a.pixel(x, y) != b.pixel(x, y);
            inked += a.pixel(x, y) != qRgb(255, 255, 255) && a.pixel(x, y) != qRgb(30, 160, 220);
        }
    }
    EXPECT_EQ(differing, 0);
    // More than 60 such pixels, so two canvases that both drew nothing cannot pass on zero
    // differences alone.
    EXPECT_GT(inked, 60);
}

// Covers solid, opaque-dashed and transparent-dotted one-pixel pens, solid pens 3, 4 and 5 wide,
// and a 4-wide pen in exclusive-or mode.
INSTANTIATE_TEST_SUITE_P(Pens, PolyPolylines,
    ::testing::Values(PolyCase{"OnePixelSolid", CPen(PS_SOLID, 1, RGB(0, 0, 0)), OPAQUE, R2_COPYPEN},
                      PolyCase{"OnePixelDashedOpaque", CPen(PS_DASH, 1, RGB(0, 0, 0)), OPAQUE, R2_COPYPEN},
                      PolyCase{"OnePixelDottedTransparent", CPen(PS_DOT, 1, RGB(0, 0, 255)), TRANSPARENT, R2_COPYPEN},
                      PolyCase{"ThreePixels", CPen(PS_SOLID, 3, RGB(0, 0, 0)), OPAQUE, R2_COPYPEN},
                      PolyCase{"FivePixelsRed", CPen(PS_SOLID, 5, RGB(255, 0, 0)), OPAQUE, R2_COPYPEN},
                      PolyCase{"FourPixelsExclusiveOr", CPen(PS_SOLID, 4, RGB(255, 0, 0)), OPAQUE, R2_XORPEN}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DcTest, PolyPolylineRunsDashesOnAroundAPolylinesCorners)
{
    WhiteCanvas canvas(30, 30);
    canvas.dc.SelectObject(CPen(PS_DASH, 1, RGB(0, 0, 0)));
    canvas.dc.SetBkMode(TRANSPARENT);
    // 20 pixels along row 2 (18 on, 2 off), then down column 22: 4 more off, 18 on.
    const POINT points[5] = {{2, 2}, {22, 2}, {22, 28}, {2, 27}, {20, 27}};
    // The first polyline is points 0..2 and has a corner at (22,2). The second is points 3 and 4.
    const int counts[2] = {3, 2};
    ASSERT_TRUE(canvas.dc.PolyPolyline(points, counts, 2));
    // x 2..19 are inked and x 20..21 start the gap. x 22 belongs to the vertical segment, still
    // inside the gap.
    EXPECT_EQ(canvas.Row(2), ".." + std::string(18, '#') + std::string(10, '.'));
    std::string column;
    for (int y = 2; y < 28; ++y) {
        column += canvas.At(22, y) == RGB(0, 0, 0) ? '#' : '.';
    }
    // Column 22 from y 2 to y 27: 4 off pixels finish the 6-pixel gap that started on row 2, then
    // 18 on, then 4 off of the next gap. y 28 is the left-out end.
    EXPECT_EQ(column, std::string(4, '.') + std::string(18, '#') + std::string(4, '.'));
    // The next polyline starts its dashes afresh.
    EXPECT_EQ(canvas.Row(27), ".." + std::string(18, '#') + std::string(10, '.'));
}

// A PS_NULL pen still reports success while drawing nothing. A null points array or zero polylines
// returns false.
TEST_F(DcTest, PolyPolylineWithANullPenDrawsNothingAndRefusesNoPoints)
{
    WhiteCanvas canvas(20, 6);
    canvas.dc.SelectObject(CPen(PS_NULL, 1, RGB(0, 0, 0)));
    const POINT points[2] = {{1, 2}, {15, 2}};
    const int counts[1] = {2};
    EXPECT_TRUE(canvas.dc.PolyPolyline(points, counts, 1));
    EXPECT_EQ(canvas.Row(2), std::string(20, '.'));
    EXPECT_FALSE(canvas.dc.PolyPolyline(nullptr, counts, 1));
    EXPECT_FALSE(canvas.dc.PolyPolyline(points, counts, 0));
}

// With a hollow brush only the pen shows. Rectangle(2,1,7,6) outlines x 2..6 and y 1..5, one pixel
// inside the given right edge 7 and bottom edge 6.
TEST_F(DcTest, RectangleOutlinesItsRightAndBottomPixelsInside)
{
    WhiteCanvas canvas(10, 8);
    canvas.dc.SelectObject(CBrush::Hollow());
    canvas.dc.Rectangle(2, 1, 7, 6);
    EXPECT_EQ(canvas.Row(0), "..........");
    EXPECT_EQ(canvas.Row(1), "..#####...");
    EXPECT_EQ(canvas.Row(2), "..#...#...");
    EXPECT_EQ(canvas.Row(4), "..#...#...");
    EXPECT_EQ(canvas.Row(5), "..#####...");
    EXPECT_EQ(canvas.Row(6), "..........");
}

// With the default pen the outline is as above, and the brush fills x 3..5 inside it.
TEST_F(DcTest, RectangleFillsItsInsideWithTheBrush)
{
    WhiteCanvas canvas(10, 8);
    canvas.dc.SelectObject(CBrush(RGB(0, 0, 255)));
    canvas.dc.Rectangle(2, 1, 7, 6);
    EXPECT_EQ(canvas.Row(1), "..#####...");
    EXPECT_EQ(canvas.Row(3), "..#bbb#...");
    // Without a pen the filled area stops one pixel short at the right and the bottom.
    WhiteCanvas bare(10, 8);
    bare.dc.SelectObject(CPen::Null());
    bare.dc.SelectObject(CBrush(RGB(0, 0, 255)));
    bare.dc.Rectangle(2, 1, 7, 6);
    EXPECT_EQ(bare.Row(1), "..bbbb....");
    EXPECT_EQ(bare.Row(4), "..bbbb....");
    EXPECT_EQ(bare.Row(5), "..........");
}

// FillRect over (1,1)-(5,3) covers x 1..4 and y 1..2. A rectangle whose left equals its right
// draws nothing.
TEST_F(DcTest, FillRectLeavesOutRightAndBottom)
{
    WhiteCanvas canvas(8, 5);
    canvas.dc.FillRect(RECT{1, 1, 5, 3}, CBrush(RGB(255, 0, 0)));
    canvas.dc.FillRect(RECT{6, 1, 6, 3}, CBrush(RGB(255, 0, 0)));  // empty
    EXPECT_EQ(canvas.Row(0), "........");
    EXPECT_EQ(canvas.Row(1), ".rrrr...");
    EXPECT_EQ(canvas.Row(2), ".rrrr...");
    EXPECT_EQ(canvas.Row(3), "........");
}

// The fill colour stays as the background colour, which opaque dash gaps and hatch gaps then take.
TEST_F(DcTest, FillSolidRectAlsoSetsTheBackgroundColour)
{
    WhiteCanvas canvas(4, 4);
    canvas.dc.FillSolidRect(0, 0, 2, 2, RGB(0, 0, 255));
    EXPECT_EQ(canvas.dc.GetBkColor(), RGB(0, 0, 255));
    EXPECT_EQ(canvas.Row(1), "bb..");
}

// With window origin (0,0) and with (3,-2), a rectangle over the same device area shows the same
// rows, so the hatch follows device pixels rather than logical ones. Each row repeats every 8
// pixels.
TEST_F(DcTest, DiagonalCrossHatchIsAlignedToTheDevice)
{
    for (const POINT origin : {POINT{0, 0}, POINT{3, -2}}) {
        WhiteCanvas canvas(16, 8);
        canvas.dc.SetWindowOrg(origin.x, origin.y);
        canvas.dc.SetBkColor(RGB(255, 0, 0));
        canvas.dc.FillRect(RECT{origin.x, origin.y, origin.x + 16, origin.y + 8}, CBrush(HS_DIAGCROSS, RGB(0, 0, 0)));
        EXPECT_EQ(canvas.Row(0), "#rrrrrr##rrrrrr#") << origin.x;
        EXPECT_EQ(canvas.Row(1), "r#rrrr#rr#rrrr#r") << origin.x;
        EXPECT_EQ(canvas.Row(3), "rrr##rrrrrr##rrr") << origin.x;
    }
    // Transparent: the gaps keep what was there.
    WhiteCanvas canvas(8, 2);
    // Default background mode is opaque, as the red gaps above show. Here it is switched off.
    canvas.dc.SetBkMode(TRANSPARENT);
    canvas.dc.FillRect(RECT{0, 0, 8, 2}, CBrush(HS_DIAGCROSS, RGB(0, 0, 0)));
    EXPECT_EQ(canvas.Row(0), "#......#");
}

// SetWindowOrg(-5,-4) returns the old origin (0,0) and maps logical (0,0) to device (5,4). The
// line from x 0 to 3 inks device x 5..7 on row 4, and the fill (0,2)-(2,3) lands at x 5..6 on row
// 6.
TEST_F(DcTest, WindowOriginShiftsEveryLogicalCoordinate)
{
    WhiteCanvas canvas(12, 8);
    const POINT before = canvas.dc.SetWindowOrg(-5, -4);
    EXPECT_EQ(before, (POINT{0, 0}));
    canvas.dc.MoveTo(0, 0);
    canvas.dc.LineTo(3, 0);
    canvas.dc.FillRect(RECT{0, 2, 2, 3}, CBrush(RGB(255, 0, 0)));
    EXPECT_EQ(canvas.Row(4), ".....###....");
    EXPECT_EQ(canvas.Row(6), ".....rr.....");
    EXPECT_EQ(canvas.dc.GetWindowOrg(), (POINT{-5, -4}));
}

// Copies 3 by 2 pixels from source (1,1) to target (4,2). The source's red x 1..2 and blue x 3
// land at target x 4..5 and x 6.
TEST_F(DcTest, BitBltCopiesTheSourceRectangle)
{
    WhiteCanvas source(6, 6);
    source.dc.FillRect(RECT{1, 1, 3, 3}, CBrush(RGB(255, 0, 0)));
    source.dc.FillRect(RECT{3, 1, 4, 3}, CBrush(RGB(0, 0, 255)));
    WhiteCanvas target(8, 6);
    EXPECT_TRUE(target.dc.BitBlt(4, 2, 3, 2, &source.dc, 1, 1, SRCCOPY));
    EXPECT_EQ(target.Row(1), "........");
    EXPECT_EQ(target.Row(2), "....rrb.");
    EXPECT_EQ(target.Row(3), "....rrb.");
    EXPECT_EQ(target.Row(4), "........");
    // A source rectangle reaching beyond the bitmap copies what exists.
    WhiteCanvas edge(8, 6);
    // Source origin (3,-1): target row 0 maps to source row -1, which does not exist, and stays
    // white. The blue at source (3,1) lands at target (0,2).
    EXPECT_TRUE(edge.dc.BitBlt(0, 0, 4, 4, &source.dc, 3, -1, SRCCOPY));
    EXPECT_EQ(edge.Row(0), "........");
    EXPECT_EQ(edge.Row(2), "b.......");
    // This raster code is refused: BitBlt returns false.
    EXPECT_FALSE(edge.dc.BitBlt(0, 0, 4, 4, &source.dc, 0, 0, 0x00EE0086));
}

TEST_F(DcTest, XorBandDrawnTwiceLeavesTheImageAsItWas)
{
    WhiteCanvas canvas(120, 60);
    // Something to draw over: a gradient with a few shapes.
    for (int y = 0; y < 60; ++y) {
        // Each row gets its own colour, so the outline crosses many different pixels rather than
        // one flat colour.
        canvas.dc.FillSolidRect(0, y, 120, 1, RGB(y * 4, 255 - y * 3, (y * 7) % 256));
    }
    canvas.dc.SelectObject(CBrush(RGB(20, 200, 90)));
    canvas.dc.Rectangle(30, 10, 70, 40);
    // copy() makes a snapshot that the later drawing on the canvas does not change.
    const QImage before = canvas.Image().copy();

    canvas.dc.SelectObject(CPen(PS_DASH, 1, RGB(255, 0, 0)));
    canvas.dc.SelectObject(CBrush::Hollow());
    // SetROP2 returns the mode it replaces, and a fresh canvas starts in R2_COPYPEN.
    const int previous = canvas.dc.SetROP2(R2_XORPEN);
    EXPECT_EQ(previous, R2_COPYPEN);
    canvas.dc.Rectangle(12, 5, 93, 51);
    const QImage once = canvas.Image().copy();
    // Every pixel of the outline changes once (dashes and, opaque, the gaps); nothing else.
    int changed = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 120; ++x) {
            changed += once.pixel(x, y) != before.pixel(x, y);
        }
    }
    // The outline covers x 12..92 and y 5..50, which is 81 by 46 pixels. Its perimeter is 2*81 +
    // 2*46 - 4 = 250, since each corner pixel would otherwise be counted twice.
    EXPECT_EQ(changed, 2 * (93 - 12) + 2 * (51 - 5) - 4);
    canvas.dc.Rectangle(12, 5, 93, 51);
    // Sizes are checked first so that memcmp reads no further than both images hold.
    ASSERT_EQ(canvas.Image().sizeInBytes(), before.sizeInBytes());
    EXPECT_EQ(0, std::memcmp(canvas.Image().constBits(), before.constBits(), before.sizeInBytes()));

    // A band of no width draws nothing, so the first erase of a new band is harmless.
    canvas.dc.Rectangle(40, 5, 40, 51);
    EXPECT_EQ(0, std::memcmp(canvas.Image().constBits(), before.constBits(), before.sizeInBytes()));
}

// CGdiSelector selects an object for its scope and puts the earlier one back when it is destroyed.
// A SelectPen made through it inside the scope is undone too, back to the pen from before the
// selector.
TEST_F(DcTest, SelectorsPutBackWhatWasSelected)
{
    WhiteCanvas canvas(4, 4);
    const CPen red(PS_SOLID, 2, RGB(255, 0, 0));
    CFont arial;
    arial.CreateFont(14, FW_NORMAL, L"Arial");
    {
        CGdiSelector pen(canvas.dc, red);
        CGdiSelector font(canvas.dc, arial);
        CGdiSelector brush(canvas.dc, CBrush::Hollow());
        EXPECT_EQ(canvas.dc.GetCurrentPen().GetColor(), RGB(255, 0, 0));
        EXPECT_EQ(canvas.dc.GetCurrentFont().GetQFont(), arial.GetQFont());
        EXPECT_EQ(canvas.dc.GetCurrentBrush().GetKind(), CBrush::Kind::Hollow);
        pen.SelectPen(CPen(PS_SOLID, 1, RGB(0, 0, 255)));
        EXPECT_EQ(canvas.dc.GetCurrentPen().GetColor(), RGB(0, 0, 255));
    }
    // After the scope the canvas has a black pen of width 1, the default font and a solid brush
    // again.
    EXPECT_EQ(canvas.dc.GetCurrentPen().GetColor(), RGB(0, 0, 0));
    EXPECT_EQ(canvas.dc.GetCurrentPen().GetWidth(), 1);
    EXPECT_EQ(canvas.dc.GetCurrentFont().GetQFont(), CFont().GetQFont());
    EXPECT_EQ(canvas.dc.GetCurrentBrush().GetKind(), CBrush::Kind::Solid);

    // While selected, the strip receives the drawing. Afterwards the canvas's own bitmap is
    // current again and the strip keeps the red.
    CBitmap strip;
    strip.CreateCompatibleBitmap(&canvas.dc, 3, 2);
    const CBitmap own = canvas.dc.GetCurrentBitmap();
    {
        CGdiSelector bitmap(canvas.dc, strip);
        EXPECT_EQ(canvas.dc.GetCurrentBitmap(), strip);
        canvas.dc.FillSolidRect(0, 0, 3, 2, RGB(255, 0, 0));
    }
    EXPECT_EQ(canvas.dc.GetCurrentBitmap(), own);
    EXPECT_EQ(strip.GetImage()->pixel(2, 1), qRgb(255, 0, 0));
}

// CDC over a painter it did not make must leave that painter's pen and transform as they were. The
// red pixel at device x 3 comes from the painter's translate of 2 plus the window origin's 1.
TEST_F(DcTest, ContextOverACallersPainterLeavesItsStateAlone)
{
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::green, 4));
    painter.translate(2, 0);
    {
        CDC dc(painter);
        dc.SetWindowOrg(-1, 0);
        dc.FillSolidRect(0, 0, 1, 1, RGB(255, 0, 0));
    }
    EXPECT_EQ(painter.pen().color(), QColor(Qt::green));
    EXPECT_EQ(painter.worldTransform(), QTransform::fromTranslate(2, 0));
    painter.end();
    EXPECT_EQ(image.pixel(3, 0), qRgb(255, 0, 0));
}

// Wide lines on paper: what CDC writes into a PDF must print as the same pixels as each
// polyline drawn plainly with the same pen, however it is written out.
struct PaperCase {
    const char* name;
    int width;
    // The points of all polylines, one after another. counts says how many points each takes, as
    // PolyPolyline reads them.
    std::vector<POINT> points;
    std::vector<int> counts;
    bool shorter;  // the page is written in fewer bytes than the plain one
};

void PrintTo(const PaperCase& c, std::ostream* os)
{
    *os << c.name;
}

// A row of `dashes` dashes `length` long, one every `step`, from (x, y) across or down.
std::vector<POINT> DashRow(int x, int y, int length, int step, int dashes, bool across)
{
    // Two points per dash, its start and its start plus length, so each dash is a count of 2.
    std::vector<POINT> points;
    for (int i = 0; i < dashes; ++i) {
        const int at = i * step;
        points.push_back(across ? POINT{x + at, y} : POINT{x, y + at});
        points.push_back(across ? POINT{x + at + length, y} : POINT{x, y + at + length});
    }
    return points;
}

// Appends the parts in order, so point lists and their counts can be joined in step.
template <typename T>
std::vector<T> Joined(std::initializer_list<std::vector<T>> parts)
{
    std::vector<T> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A page of 600 x 300 pixels at 300 dpi, drawn by `draw`, written to `path`.
template <typename Draw>
qint64 WritePage(const QString& path, Draw&& draw)
{
    {
        // The scope ends the painter and then the writer, so the file is complete before its size
        // is read. 144 by 72 points at 300 dpi is 600 by 300 pixels.
        QPdfWriter writer(path);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QSizeF(144, 72), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        draw(painter);
    }
    // The file size in bytes, compared between the two pages when a case is marked shorter.
    return QFileInfo(path).size();
}

// Renders a PDF to a PNG at 300 dpi. With -singlefile the output is stem plus ".png", with no page
// number. A nonzero exit gives a null image.
QImage RenderPage(const QString& pdftoppm, const QString& pdf)
{
    // Drops the four characters of ".pdf".
    const QString stem = pdf.chopped(4);
    if (QProcess::execute(pdftoppm, {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf, stem}) != 0) {
        return {};
    }
    return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

class WideLinesOnPaper : public DcTest, public ::testing::WithParamInterface<PaperCase> {};

TEST_P(WideLinesOnPaper, PrintAsEachPolylineDrawnPlainly)
{
    const PaperCase& c = GetParam();
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    }
    QTemporaryDir folder;
    const QColor ink(0, 0, 200);
    const QTransform page = QTransform::fromTranslate(7, 5);
    const qint64 viaDc = WritePage(folder.filePath(QStringLiteral("dc.pdf")), [&](QPainter& painter) {
        CDC dc(painter);
        dc.SetWindowOrg(-7, -5);
        dc.SelectObject(CPen(PS_SOLID, c.width, RGB(0, 0, 200)));
        // Taken after the pen is selected, so only what PolyPolyline leaves behind is compared.
        const QTransform before = painter.worldTransform();
        ASSERT_TRUE(dc.PolyPolyline(c.points.data(), c.counts.data(), static_cast<int>(c.counts.size())));
        // Nothing of how it was written stays with the painter.
        EXPECT_EQ(painter.worldTransform(), before);
        EXPECT_EQ(painter.pen().style(), Qt::SolidLine);
        dc.MoveTo(10, 290);
        dc.LineTo(580, 290);
    });
    const qint64 plain = WritePage(folder.filePath(QStringLiteral("plain.pdf")), [&](QPainter& painter) {
        painter.setTransform(page);
        painter.setPen(QPen(ink, c.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        size_t at = 0;
        for (const int count : c.counts) {
            QPolygonF line;
            for (int k = 0; k < count; ++k) {
                // The 0.5 moves each integer point to the centre of its pixel.
                line << QPointF(c.points[at + static_cast<size_t>(k)].x + 0.5, c.points[at + static_cast<size_t>(k)].y + 0.5);
            }
            painter.drawPolyline(line);
            at += static_cast<size_t>(count);
        }
        // Pairs with the CDC page's MoveTo(10,290) and LineTo(580,290).
        painter.drawLine(QLineF(10.5, 290.5, 580.5, 290.5));
    });
    const QImage a = RenderPage(pdftoppm, folder.filePath(QStringLiteral("dc.pdf")));
    const QImage b = RenderPage(pdftoppm, folder.filePath(QStringLiteral("plain.pdf")));
    ASSERT_FALSE(a.isNull());
    // Both pages must render to the same size before their pixels can be compared one by one.
    ASSERT_EQ(a.size(), b.size());
    SaveImageShot(a, QStringLiteral("WideLinesOnPaper_") + QString::fromLatin1(c.name));
    int differing = 0;
    int inked = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += a.pixel(x, y) != b.pixel(x, y);
            inked += a.pixel(x, y) != qRgb(255, 255, 255);
        }
    }
    EXPECT_EQ(differing, 0);
    // At least 500 non-white pixels, so two blank renders cannot pass.
    EXPECT_GT(inked, 500);
    // Only cases marked shorter expect the CDC file to be smaller. The others need only matching
    // pixels.
    if (c.shorter) {
        EXPECT_LT(viaDc, plain);
    }
}

// RowAcross: 6 dashes 24 long, one every 96, from (20,40) with a 4-pixel pen. RowDown: 10 dashes 8
// long every 24 going down. OddWidth: 40 dashes 5 long every 13 with a 3-pixel pen.
INSTANTIATE_TEST_SUITE_P(Rows, WideLinesOnPaper,
    ::testing::Values(
        PaperCase{"RowAcross", 4, DashRow(20, 40, 24, 96, 6, true), std::vector<int>(6, 2), true},
        PaperCase{"RowDown", 4, DashRow(40, 20, 8, 24, 10, false), std::vector<int>(10, 2), true},
        // Three pixels wide: a dash is not a whole number of pen widths long.
        PaperCase{"OddWidth", 3, DashRow(20, 60, 5, 13, 40, true), std::vector<int>(40, 2), true},
        // Rows among a polyline and a lone line, in one call.
        PaperCase{"RowsAmongOtherLines", 4,
                  Joined<POINT>({DashRow(20, 100, 10, 30, 8, true), {{20, 150}, {200, 120}, {300, 180}},
                                 DashRow(320, 30, 6, 20, 12, false), {{400, 200}, {560, 200}}}),
                  Joined<int>({std::vector<int>(8, 2), {3}, std::vector<int>(12, 2), {2}}), true},
        // Not a row: one dash out of step, dashes that touch, two dashes only, a slanted row.
        PaperCase{"OutOfStep", 4, Joined<POINT>({DashRow(20, 40, 10, 30, 4, true), {{141, 40}, {151, 40}}}),
                  std::vector<int>(5, 2), false},
        PaperCase{"Touching", 4, DashRow(20, 40, 10, 10, 6, true), std::vector<int>(6, 2), false},
        PaperCase{"TwoDashes", 5, DashRow(20, 40, 10, 30, 2, true), std::vector<int>(2, 2), false},
        PaperCase{"Slanted", 4, {{20, 20}, {30, 30}, {50, 50}, {60, 60}, {80, 80}, {90, 90}}, std::vector<int>(3, 2),
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
