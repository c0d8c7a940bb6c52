#include "spo2/graphs/Coordinate.h"

#include "spo2/graphs/PrintScale.h"
#include "tests/spo2/graphs/draw/DrawProbe.h"
#include "tests/support/painting/RecordingPaintDevice.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

class AxisDrawTest : public ::testing::Test {
protected:
    void SetUp() override { GuiTestApp(); }

    // The label width in the axis font, as the context measures it.
    static int LabelWidth(CDC& dc, const std::wstring& label, int height, int weight)
    {
        CFont font;
        font.CreateFont(height, weight, L"Arial", FF_SWISS);
        CGdiSelector selected(dc, font);
        return dc.GetTextExtent(label).cx;
    }
};

TEST_F(AxisDrawTest, NothingForAnEmptyRangeOrAStepAgainstIt)
{
    Canvas canvas(120, 120);
    const QImage before = canvas.Image().copy();
    CCoordinate_H flat(100, 30, 50, 50, 10);
    flat.Draw(&canvas.dc, 5, 5, kBlack, kBlack, false);
    CCoordinate_V backwards(40, 100, 70, 100, -10);
    backwards.Draw(&canvas.dc, 5, 5, kBlack, kBlack, false);
    CCoordinate_V noStep(40, 100, 70, 100, 0);
    noStep.Draw(&canvas.dc, 5, 5, kBlack, kBlack, false);
    EXPECT_EQ(canvas.Image(), before);
}

TEST_F(AxisDrawTest, HorizontalTicksCrowdedLabelsBecomeMinor)
{
    // The live trend's time axis: 550 pixels, an hour, ticks every 5 minutes, times of day.
    Canvas canvas(600, 60);
    CCoordinate_H axis(517, 27, 36000, 39600, 300);
    axis.SetFormatter(TimeOfDay);
    const int x0 = 22;
    const int y0 = 10;
    axis.Draw(&canvas.dc, x0, y0, kBlack, kBlack, false);

    // The axis line along the top, without its end pixel.
    EXPECT_EQ(canvas.Count(x0, y0, x0 + 517, y0 + 1, kBlack), 517);
    EXPECT_EQ(canvas.At(x0 + 517, y0), kWhite);

    const int fontHeight = std::clamp(27 * 2 / 5, 12, 15);
    const int major = std::max(27 / 10, 5);
    const int minor = std::max(27 / 16, 3);
    std::vector<int> ticks;
    axis.GetTicks(ticks);
    int last = x0 + axis.ValueToPixel(ticks[0]) - 2 * LabelWidth(canvas.dc, TimeOfDay(ticks[0]), fontHeight, FW_NORMAL);
    int majors = 0;
    int minors = 0;
    // 27 < 5 + 2 * 12: the end labels sit at the bottom, in the tick labels' rows, and the
    // tick labels keep a blank's width clear of them.
    const int startWidth = LabelWidth(canvas.dc, TimeOfDay(36000), fontHeight, FW_NORMAL);
    const int endWidth = LabelWidth(canvas.dc, TimeOfDay(39600), fontHeight, FW_NORMAL);
    const int blank = LabelWidth(canvas.dc, L" ", fontHeight, FW_NORMAL);
    for (size_t i = 0; i + 1 < ticks.size(); ++i) {
        const int px = x0 + axis.ValueToPixel(ticks[i]);
        const int width = LabelWidth(canvas.dc, TimeOfDay(ticks[i]), fontHeight, FW_NORMAL);
        const bool overEnds = px - width / 2 < x0 + startWidth + blank || px + width / 2 > x0 + 517 - endWidth - blank;
        const bool crowded = 1.5 * width > std::abs(px - last) || overEnds;
        // A minor tick is 3 pixels long, a major one 5: the 4th row tells them apart.
        EXPECT_EQ(canvas.At(px, y0 + minor - 1), kBlack) << i;
        EXPECT_EQ(canvas.At(px, y0 + major - 1), crowded ? kWhite : kBlack) << i;
        EXPECT_EQ(canvas.At(px, y0 + major), kWhite) << i;
        if (crowded) {
            ++minors;
        } else {
            ++majors;
            last = px;
        }
    }
    EXPECT_GT(majors, 2);
    EXPECT_GT(minors, 2);
    // No tick at the end value, only its label.
    EXPECT_EQ(canvas.At(x0 + axis.ValueToPixel(39600) - 1, y0 + 2), kWhite);
    // The end labels at the bottom: start at the left edge, end right-aligned to the right edge.
    const int row = y0 + 27 - fontHeight;
    EXPECT_GT(canvas.Ink(x0, row, x0 + endWidth, row + fontHeight, kWhite), 20);
    EXPECT_GT(canvas.Ink(x0 + 517 - endWidth, row, x0 + 517, row + fontHeight, kWhite), 20);
    EXPECT_EQ(canvas.Ink(x0 + 517, row, 600, row + fontHeight, kWhite), 0);
}

TEST_F(AxisDrawTest, HorizontalEndLabelsAtTheBottomWhenThereIsNoRoom)
{
    Canvas canvas(300, 40);
    CCoordinate_H axis(280, 20, 0, 60, 10);
    axis.Draw(&canvas.dc, 10, 5, kBlack, RGB(0, 0, 255), false);
    // 20 < 5 + 2 * 12: both end labels sit at the rectangle's bottom less the font height.
    // The tick label of 0 does not fit left of the rectangle, so the start label is alone
    // at the left; the end has no tick label at all.
    const int top = 5 + 20 - 12;
    EXPECT_GT(canvas.Ink(10, top, 22, top + 12, kWhite), 5);
    EXPECT_GT(canvas.Ink(290 - 20, top, 290, top + 12, kWhite), 5);
    EXPECT_EQ(canvas.Ink(0, 5 + 20, 300, 40, kWhite), 0);
    EXPECT_EQ(canvas.Ink(290, 5, 300, 40, kWhite), 0);
}

// The time axes of the live view and the review, low and tall, short and long: no label is
// drawn over another, at the ends least of all.
TEST_F(AxisDrawTest, HorizontalLabelsNeverOverlap)
{
    struct Case {
        const char* name;
        int width;
        int height;
        int start;
        int end;
        int step;
    };
    const Case cases[] = {
        {"live minute", 517, 27, 36000, 36060, 10},   {"live two minutes", 517, 27, 36007, 36127, 20},
        {"live hour", 517, 27, 36000, 39600, 300},    {"live odd start", 517, 27, 36017, 39617, 300},
        {"narrow live", 300, 18, 36000, 36060, 10},   {"review row", 700, 20, 79200, 82800, 600},
        {"tall review", 700, 40, 36000, 39600, 300},  {"seconds", 280, 20, 0, 60, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPaintDevice page(c.width + 40, c.height + 20);
        {
            QPainter painter(&page);
            CDC dc(painter);
            CCoordinate_H axis(c.width, c.height, c.start, c.end, c.step);
            axis.SetFormatter(TimeOfDay);
            axis.Draw(&dc, 10, 5, kBlack, kBlack, false);
        }
        const std::vector<RecordedText>& texts = page.Texts();
        ASSERT_GE(texts.size(), 2u);
        for (size_t i = 0; i < texts.size(); ++i) {
            for (size_t j = i + 1; j < texts.size(); ++j) {
                const QRectF a = texts[i].cell.adjusted(0, 1, 0, -1);
                const QRectF b = texts[j].cell.adjusted(0, 1, 0, -1);
                EXPECT_FALSE(a.intersects(b)) << QString::fromStdWString(texts[i].text).toStdString() << " over "
                                              << QString::fromStdWString(texts[j].text).toStdString();
            }
        }
    }
}

TEST_F(AxisDrawTest, VerticalTicksAndLabelsLeftOfThem)
{
    Canvas canvas(100, 240);
    CCoordinate_V axis(70, 200, 70, 100, 10);
    axis.Draw(&canvas.dc, 0, 20, kBlack, kBlack, false);
    // The axis line along the right edge.
    EXPECT_EQ(canvas.Count(70, 20, 71, 220, kBlack), 200);
    EXPECT_EQ(canvas.At(70, 221), kWhite);
    const int major = 70 / 7;
    for (int value : {70, 80, 90, 100}) {
        const int y = 20 + axis.ValueToPixel(value);
        // The tick reaches left by the major length, without its end pixel.
        EXPECT_EQ(canvas.Count(70 - major + 1, y, 71, y + 1, kBlack), major) << value;
        EXPECT_EQ(canvas.At(70 - major, y), kWhite) << value;
        // The label ends 2 pixels left of the tick.
        EXPECT_GT(canvas.Ink(0, y - 9, 70 - major - 2, y + 9, kWhite), 10) << value;
        EXPECT_EQ(canvas.Ink(70 - major - 1, y - 9, 70 - major + 1, y - 1, kWhite), 0) << value;
    }
}

TEST_F(AxisDrawTest, VerticalLabelsStayOneFontHeightApart)
{
    // Ticks every 2 over 60 pixels: 4 pixels apart, closer than a 12-pixel font.
    Canvas canvas(100, 100);
    CCoordinate_V axis(70, 60, 70, 100, 2);
    axis.Draw(&canvas.dc, 0, 20, kBlack, kBlack, false);
    std::vector<int> ticks;
    axis.GetTicks(ticks);
    int last = 20 + axis.ValueToPixel(ticks[0]) - 12;
    int majors = 0;
    for (const int tick : ticks) {
        const int y = 20 + axis.ValueToPixel(tick);
        const bool label = std::abs(y - last) >= 12;
        // Minor ticks are 7 pixels, major ones 10.
        EXPECT_EQ(canvas.At(70 - 8, y), label ? kBlack : kWhite) << tick;
        if (label) {
            last = y;
            ++majors;
        }
    }
    EXPECT_GE(majors, 3);
    EXPECT_LT(majors, static_cast<int>(ticks.size()));
}

TEST_F(AxisDrawTest, PrintingWidensPensAndFonts)
{
    const double saved = GetPrintScale();
    GetPrintScale() = 3.0;
    Canvas canvas(400, 200);
    CCoordinate_V axis(90, 180, 70, 100, 10);
    axis.Draw(&canvas.dc, 0, 10, kBlack, kBlack, true);
    GetPrintScale() = saved;
    // A 3-pixel axis line centred on the right edge.
    EXPECT_EQ(canvas.At(89, 100), kBlack);
    EXPECT_EQ(canvas.At(90, 100), kBlack);
    EXPECT_EQ(canvas.At(91, 100), kBlack);
    EXPECT_EQ(canvas.At(93, 100), kWhite);
}

} // namespace
