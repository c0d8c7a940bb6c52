#include "ecg/review/AntiAliasLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class AntiAlias : public testing::Test {
protected:
    std::unique_ptr<CAntiAliasLine> line = std::make_unique<CAntiAliasLine>();

    void SetUp() override
    {
        line->Clear();
        line->SetColor(RGB(0, 0, 0));
    }
    // All three bytes of a grey pixel; -1 when they differ.
    int Grey(int x, int y) const
    {
        const uint8_t* p = line->PixelAt(x, y);
        return p[0] == p[1] && p[1] == p[2] ? p[0] : -1;
    }
    int Touched() const
    {
        int count = 0;
        for (int y = 1; y < CAntiAliasLine::kHeight; ++y) {
            for (int x = 0; x < CAntiAliasLine::kWidth; ++x) {
                count += Grey(x, y) != 255;
            }
        }
        return count;
    }
};

TEST(AntiAliasTable, TellingEntries)
{
    const auto& table = CAntiAliasLine::IndexTable();
    struct Entry {
        int k;
        double d;
    };
    for (const Entry e : {Entry{0, 0.000000}, Entry{1, 0.000010}, Entry{2, 0.017540}, Entry{3, 0.027899},
                          Entry{64, 0.295487}, Entry{127, 0.495383}, Entry{128, 0.498462}, Entry{129, 0.501541},
                          Entry{192, 0.701147}, Entry{193, 0.704517}, Entry{254, 0.972105}, Entry{255, 0.982464}}) {
        EXPECT_NEAR(table[static_cast<size_t>(e.k)], e.d, 0.0000005) << e.k;
    }
    for (size_t k = 1; k < 256; ++k) {
        EXPECT_LT(table[k - 1], table[k]);
    }
}

TEST(AntiAliasTable, LevelsByDistance)
{
    EXPECT_EQ(CAntiAliasLine::LevelOf(0.5f), 128);
    EXPECT_EQ(CAntiAliasLine::LevelOf(0.49f), 128); // the band, though the table gives 125
    EXPECT_EQ(CAntiAliasLine::LevelOf(-0.5f), 128);
    EXPECT_EQ(CAntiAliasLine::LevelOf(0.0f), 0);
    EXPECT_EQ(CAntiAliasLine::LevelOf(1.5f), 255);
    EXPECT_EQ(CAntiAliasLine::LevelOf(0.70710677f), 193);
    // Without the band 0.49 would be 125.
    const auto& table = CAntiAliasLine::IndexTable();
    EXPECT_LE(table[125], 0.49f);
    EXPECT_GT(table[126], 0.49f);
    EXPECT_EQ(CAntiAliasLine::LevelOf(0.52f), 134);
}

TEST(AntiAliasTable, Octants)
{
    struct Row {
        int dx;
        int dy;
        int octant;
    };
    for (const Row r : {Row{5, 2, 0}, Row{5, -2, 1}, Row{2, -5, 2}, Row{-2, -5, 3}, Row{-5, -2, 4}, Row{-5, 2, 5},
                        Row{-2, 5, 6}, Row{2, 5, 7}, Row{3, 3, 0}, Row{-3, -3, 4}, Row{0, 4, 7}, Row{0, -4, 2}}) {
        EXPECT_EQ(CAntiAliasLine::GetOctant(r.dx, r.dy), r.octant) << r.dx << "," << r.dy;
    }
}

TEST_F(AntiAlias, CanvasHeader)
{
    const BITMAPINFOHEADER& h = line->GetBitmapInfo();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 1920);
    EXPECT_EQ(h.biHeight, 1080);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biSizeImage, 2073600u);
    EXPECT_EQ(h.biXPelsPerMeter, 1024);
    EXPECT_EQ(h.biYPelsPerMeter, 768);
    EXPECT_EQ(h.biClrUsed, 24u);
    // Canvas point (x, y) lies in memory row 1080 - y.
    EXPECT_EQ(line->PixelAt(3, 1080) - line->GetBits(), 9);
}

TEST_F(AntiAlias, HorizontalLineIsATwoPixelBandOfHalfGrey)
{
    line->MoveTo(10, 10);
    line->LineTo(20, 10);
    for (int x = 10; x <= 19; ++x) {
        EXPECT_EQ(Grey(x, 9), 128) << x;
        EXPECT_EQ(Grey(x, 10), 128) << x;
    }
    EXPECT_EQ(Grey(10, 11), 255);
    EXPECT_EQ(Grey(20, 10), 255);
    EXPECT_EQ(Grey(20, 9), 255);
    EXPECT_EQ(Touched(), 20);
}

TEST_F(AntiAlias, DiagonalIsFullOnTheCentreAndLightBeside)
{
    line->MoveTo(10, 10);
    line->LineTo(20, 20);
    for (int x = 10; x <= 19; ++x) {
        EXPECT_EQ(Grey(x, x), 0) << x;
        EXPECT_EQ(Grey(x, x - 1), 193) << x;
    }
    EXPECT_EQ(Grey(10, 11), 193);
    EXPECT_EQ(Grey(20, 20), 255);
    EXPECT_EQ(Touched(), 21);
}

TEST_F(AntiAlias, LineColourBlendsPerComponent)
{
    line->SetColor(RGB(255, 0, 0));
    line->MoveTo(10, 10);
    line->LineTo(20, 10);
    const uint8_t* p = line->PixelAt(12, 10);
    EXPECT_EQ(p[2], 255); // red stays
    EXPECT_EQ(p[1], 128);
    EXPECT_EQ(p[0], 128);
}

TEST_F(AntiAlias, PointsOutsideAreClampedOntoTheCanvas)
{
    line->MoveTo(100, 0);
    line->LineTo(110, 0);
    // y = 0 and y = -1 both land in row 1.
    EXPECT_EQ(Grey(100, 1), 128 * 128 / 255);
    line->Clear();
    line->MoveTo(100, -5);
    line->LineTo(102, -5);
    EXPECT_NE(Grey(100, 1), 255);
    line->Clear();
    line->MoveTo(2000, 500);
    line->LineTo(2010, 500);
    EXPECT_NE(Grey(1919, 500), 255);
    line->Clear();
    line->MoveTo(-30, 1200);
    line->LineTo(-20, 1200);
    EXPECT_NE(Grey(0, 1079), 255);
    // Memory row 0 (y = 1080) is never written.
    for (int x = 0; x < CAntiAliasLine::kWidth; ++x) {
        ASSERT_EQ(line->GetBits()[3 * x], 0xFF);
    }
}

TEST_F(AntiAlias, EmptySegmentDrawsNothingAndKeepsTheOctant)
{
    line->MoveTo(0, 10);
    line->LineTo(1, 15);  // octant 7
    line->LineTo(1, 15);  // nothing
    line->Clear();
    line->LineTo(2, 12);  // rises after octant 7: moved up one
    EXPECT_EQ(Touched() > 0, true);
    // Its start column (1) has the line centre at y 14, not 15.
    EXPECT_LT(Grey(1, 14), 255);
}

TEST_F(AntiAlias, JoinShiftMovesTheRestOfThePolyline)
{
    line->MoveTo(0, 0 + 50);
    line->LineTo(1, 5 + 50);
    line->Clear();
    line->LineTo(2, 2 + 50);
    line->LineTo(30, 2 + 50); // level after a rise: back down one (octant 1 then dy = 0)
    // The level segment: shifted up by one for the rise, down by one for the level:
    // its band is rows 51 and 52 from column 2 on... the shifts cancel.
    EXPECT_EQ(Grey(10, 51), 128);
    EXPECT_EQ(Grey(10, 52), 128);
    line->Clear();
    line->MoveTo(0, 100);
    line->LineTo(5, 100); // octant 0
    line->LineTo(10, 95); // rises after level: up one
    line->LineTo(20, 95); // level after a rise: down one
    EXPECT_EQ(Grey(15, 94), 128);
    EXPECT_EQ(Grey(15, 95), 128);
}

// Every octant: a segment whose first-octant image is (20, 10) gives the pixels of the
// octant-0 segment, carried over by the octant's inverse map.
TEST_F(AntiAlias, EveryOctantIsTheFirstOctantMapped)
{
    const int x0 = 500;
    const int y0 = 500;
    line->MoveTo(x0, y0);
    line->LineTo(x0 + 20, y0 + 10);
    int pattern[41][41];
    int touched = 0;
    for (int v = -20; v <= 20; ++v) {
        for (int u = -20; u <= 20; ++u) {
            pattern[v + 20][u + 20] = Grey(x0 + u, y0 + v);
            touched += pattern[v + 20][u + 20] != 255;
        }
    }
    EXPECT_EQ(pattern[20][20], 65); // distance 0.3 at the start
    EXPECT_EQ(Touched(), touched);
    EXPECT_GT(touched, 20);
    struct Dir {
        int dx;
        int dy;
        int octant;
    };
    for (const Dir d : {Dir{20, -10, 1}, Dir{10, -20, 2}, Dir{-10, -20, 3}, Dir{-20, -10, 4}, Dir{-20, 10, 5},
                        Dir{-10, 20, 6}, Dir{10, 20, 7}}) {
        line->Clear();
        line->MoveTo(x0, y0);
        line->LineTo(x0 + d.dx, y0 + d.dy);
        EXPECT_EQ(Touched(), touched) << d.octant;
        for (int v = -20; v <= 20; ++v) {
            for (int u = -20; u <= 20; ++u) {
                const int map[8][2] = {{u, v}, {u, -v}, {v, -u}, {-v, -u}, {-u, -v}, {-u, v}, {-v, u}, {v, u}};
                ASSERT_EQ(Grey(x0 + map[d.octant][0], y0 + map[d.octant][1]), pattern[v + 20][u + 20])
                    << "octant " << d.octant << " at " << u << "," << v;
            }
        }
    }
}

TEST_F(AntiAlias, SetDcNullIsReported)
{
    std::wstring told;
    line->SetNullDcNotice([&](const std::wstring& text) { told = text; });
    line->SetDC(nullptr);
    EXPECT_EQ(told, L"Perhaps pDC is NULL!");
    EXPECT_EQ(line->GetDC(), nullptr);
}

} // namespace
