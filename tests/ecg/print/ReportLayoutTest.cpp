/*
 * Checks the report layout's pure calculations against fixed numbers: page geometry, cells and
 * samples per cell, how a sample run splits into rows, sample-to-pixel mapping with clamping, time
 * labels, grid dots and lines, and header text. Each test calls the layout functions directly with
 * literal rectangles, speeds and gains, so nothing is drawn and no file is read.
 */
#include "ecg/print/ReportLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(ReportLayoutTest, GeometryOfA4At600Dpi)
{
    // At scale 1.0 a cell is 591 px, and the trace box is seven cells plus one pixel wide (4138),
    // so its closing edge pixel is included.
    const ReportGeometry g = ComputeReportGeometry({0, 0, 4800, 6800}, 1.0);
    EXPECT_EQ(g.inner, (ReportRect{100, 200, 4700, 6600}));
    EXPECT_EQ(g.traceBox, (ReportRect{331, 400, 4469, 5100}));
    EXPECT_EQ(g.traceBox.Width(), 7 * 591 + 1);
    EXPECT_EQ(g.bottomBox, (ReportRect{331, 5100, 4469, 6600}));
    EXPECT_EQ(g.diagnosisArea, (ReportRect{827, 5300, 4419, 6400}));
}

TEST(ReportLayoutTest, GeometryOfOtherPagesKeepsWholeCellsCentred)
{
    struct Case {
        ReportRect page;
        double scale;
    };
    // A second page size, the same page at half scale, and a narrow page; the cell is 591 x scale
    // truncated, so 295 px at 0.5.
    const Case cases[] = {{{0, 0, 4961, 7016}, 1.0}, {{0, 0, 2480, 3508}, 0.5}, {{0, 0, 1000, 3000}, 1.0}};
    for (const Case& c : cases) {
        const ReportGeometry g = ComputeReportGeometry(c.page, c.scale);
        const int cell = static_cast<int>(591 * c.scale);
        EXPECT_EQ((g.traceBox.Width() - 1) % cell, 0);
        const int leftGap = g.traceBox.left - g.inner.left;
        const int rightGap = g.inner.right - (g.traceBox.right - 1);
        // Leftover width may be odd, so the two side gaps may differ by one pixel.
        EXPECT_LE(std::abs(leftGap - rightGap), 1);
        EXPECT_EQ(g.bottomBox.top, g.traceBox.bottom);
        EXPECT_EQ(g.bottomBox.bottom, g.inner.bottom);
    }
}

TEST(ReportLayoutTest, TenSecondCaseAt25mmPerSecond)
{
    const ReportRect box{331, 400, 4469, 5100};
    // 35 small cells over 4138 px makes each about 118.2 px.
    const int cells = ReportCells(box.Width());
    EXPECT_EQ(cells, 35);
    const float spc = ReportSamplesPerCell(25.0f);
    EXPECT_EQ(spc, 200.0f);
    EXPECT_EQ(ReportSamplesPerCell(12.5f), 400.0f);
    EXPECT_EQ(ReportSamplesPerCell(50.0f), 100.0f);
    // The file holds fewer samples than the page can show, so all 9997 are kept.
    const int count = ReportSampleCount(cells, spc, 9997, 0);
    EXPECT_EQ(count, 9997);
    const auto rows = ReportRows(box, cells, spc, count, 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].start, 0);
    EXPECT_EQ(rows[0].count, 7001); // 200 x 4138 / 118.2, the row filled
    // Row 1 starts at 7000 = 35 x 200 while row 0 ends at 7000 inclusive, so the two rows share
    // one sample.
    EXPECT_EQ(rows[1].start, 7000);
    EXPECT_EQ(rows[1].count, 2997);
    EXPECT_EQ(rows[0].label, L"00:00:00");
    EXPECT_EQ(rows[1].label, L"00:00:07");
    const int h = box.Height();
    // With h = 4700, h / 6 / 2 = 391, so the first zero line is at 400 + 391 + 50 = 841.
    EXPECT_EQ(rows[0].zeroLine, box.top + h / 6 / 2 + 50);
    EXPECT_EQ(rows[1].zeroLine - rows[0].zeroLine, 2 * (h / 6 / 2));
    EXPECT_EQ(rows[0].labelX, box.left + box.Width() / 50);
    EXPECT_EQ(rows[0].labelY, rows[0].zeroLine - h / 60 - 200);
    // Six full rows when the case is long enough: 42 s.
    EXPECT_EQ(ReportSampleCount(cells, spc, 100000, 0), 42000);
    // 42000 = 6 rows x 7000 samples is the page's capacity.
    EXPECT_EQ(ReportRows(box, cells, spc, 42000, 0).size(), 6u);
}

TEST(ReportLayoutTest, SampleCountFlooredAtZero)
{
    struct Case {
        int fileSamples;
        int firstSample;
        int count;
    };
    // The count is fileSamples minus firstSample, floored at zero: 9997 - 9000 = 997, and a start
    // past the end gives 0.
    const Case cases[] = {{9997, 0, 9997}, {9997, 9000, 997}, {9997, 9997, 0}, {9997, 12000, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(ReportSampleCount(35, 200.0f, c.fileSamples, c.firstSample), c.count);
    }
    // No samples gives no rows.
    EXPECT_TRUE(ReportRows({331, 400, 4469, 5100}, 35, 200.0f, 0, 12000).empty());
}

TEST(ReportLayoutTest, SampleHeightAndPlace)
{
    const ReportRect box{331, 400, 4469, 5100};
    // 2148 at 10 mm/mV: round(100 x 1.0 x 4.728) = 473 above the zero line.
    EXPECT_EQ(ReportSampleY(2148, 1.0f, 1000, box), 1000 - 473);
    EXPECT_EQ(ReportSampleY(1948, 1.0f, 1000, box), 1000 + 473);
    EXPECT_EQ(ReportSampleY(2048, 1.0f, 1000, box), 1000);
    EXPECT_EQ(ReportSampleY(2148, 0.5f, 1000, box), 1000 - 236); // 236.4
    // Beyond the box: at its edge.
    EXPECT_EQ(ReportSampleY(4095, 2.0f, 1000, box), box.top);
    EXPECT_EQ(ReportSampleY(-4000, 2.0f, 1000, box), box.bottom);
    EXPECT_EQ(ReportSampleX(0, 200.0f, box), 331);
    EXPECT_EQ(ReportSampleX(200, 200.0f, box), 331 + 118);
    // 7000 samples are 35 cells, landing at 4137, the last pixel inside the 4138-px width.
    EXPECT_EQ(ReportSampleX(7000, 200.0f, box), 331 + 4137);
}

TEST(ReportLayoutTest, TimeLabels)
{
    EXPECT_EQ(ReportTimeLabel(0), L"00:00:00");
    EXPECT_EQ(ReportTimeLabel(7000), L"00:00:07");
    // 3723999 ms is 3723.999 s, truncated to 1 h 2 min 3 s rather than rounded.
    EXPECT_EQ(ReportTimeLabel(3723999), L"01:02:03");
}

TEST(ReportLayoutTest, DotGridAndLineGrid)
{
    const ReportRect box{331, 400, 4469, 5100};
    const auto dots = ReportGridDots(box);
    ASSERT_FALSE(dots.empty());
    int big = 0;
    for (const ReportDot& dot : dots) {
        EXPECT_LT(dot.x, box.right);
        EXPECT_LT(dot.y, box.bottom);
        // Every dot lies strictly inside the box and is either a small or a large dot.
        EXPECT_TRUE(dot.size == 2 || dot.size == 3);
        big += dot.size == 3;
    }
    // The first dots: below the corner along the left 5 mm line (3 px, every half mm), then
    // the first millimetre column (2 px dots every millimetre, 3 px on the 5 mm lines).
    EXPECT_EQ(dots[0].x, 331);
    EXPECT_EQ(dots[0].y, 412);
    EXPECT_EQ(dots[0].size, 3);
    EXPECT_EQ(dots[1].y, 424);
    const ReportDot* firstColumn = nullptr;
    for (const ReportDot& dot : dots) {
        if (dot.x == 331 + 12) {
            firstColumn = &dot;
            break;
        }
    }
    ASSERT_NE(firstColumn, nullptr);
    EXPECT_EQ(firstColumn->y, 400);
    EXPECT_EQ(firstColumn->size, 3);
    // Dots of one column are stored one after another, one cell (118 px) apart.
    EXPECT_EQ((firstColumn + 1)->y, 400 + 118);
    EXPECT_GT(big, 0);

    const auto lines = ReportGridLines(box);
    // round(4138 / 118.2) = 35 vertical, round(4700 / 118.2) = 40 horizontal.
    ASSERT_EQ(lines.size(), 75u);
    EXPECT_EQ(lines[1].x1, 331 + 118);
    EXPECT_EQ(lines[1].y1, 401);
    EXPECT_EQ(lines[1].y2, 5099);
    // The 35 vertical lines come first, starting at the left edge; index 36 is the second
    // horizontal line, one cell below the top.
    EXPECT_EQ(lines[35 + 1].y1, 400 + 118);
}

TEST(ReportLayoutTest, HeaderText)
{
    EXPECT_EQ(ReportHeaderText(L"Name:Li Sex:Male Age:45", L"Speed", 25.0f, L"Gain", 10.0f),
              L"Name:Li Sex:Male Age:45 Speed:25.0mm/s Gain:10 mm/mV");
    // Speed keeps one decimal and gain none; an empty patient text still leaves the joining space.
    EXPECT_EQ(ReportHeaderText(L"", L"Speed", 12.5f, L"Gain", 5.0f), L" Speed:12.5mm/s Gain:5 mm/mV");
}

} // namespace
