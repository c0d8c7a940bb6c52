#include "spo2/graphs/draw/SweepWaveGraph.h"

#include "spo2/graphs/LinearMap.h"
#include "tests/spo2/graphs/draw/DrawProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWave = RGB(255, 255, 0);

class SweepWaveGraphTest : public ::testing::Test {
protected:
    void SetUp() override { GuiTestApp(); }

    // The live view's sweep: 465 x 125, 300 samples a sweep, values -2..130, one channel.
    static std::unique_ptr<CSweepWaveGraph> LiveSweep(bool antiAlias)
    {
        auto sweep = std::make_unique<CSweepWaveGraph>(465, 125, 300, -2, 130, nullptr, 1);
        sweep->SetChannelColor(kWave, 0);
        sweep->SetAntiAlias(antiAlias);
        return sweep;
    }

    static COLORREF At(const CSweepWaveGraph& sweep, int x, int y)
    {
        const QRgb c = sweep.GetBitmap().GetImage()->pixel(x, y);
        return RGB(qRed(c), qGreen(c), qBlue(c));
    }

    // Pixels of the wave colour in columns [x0, x1).
    static int WaveIn(const CSweepWaveGraph& sweep, int x0, int x1)
    {
        int n = 0;
        for (int x = std::max(x0, 0); x < std::min(x1, 465); ++x) {
            for (int y = 0; y < 125; ++y) {
                n += At(sweep, x, y) == kWave;
            }
        }
        return n;
    }
};

struct GeometryCase {
    const char* name;
    int width, capacity;
    int erase;
};

// Test names print the case name, not the bytes.
void PrintTo(const GeometryCase& c, std::ostream* os)
{
    *os << c.name;
}

class EraseWidths : public SweepWaveGraphTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(EraseWidths, SmallestPowerOfTwoOfSamplesAtLeastSixPixelsWide)
{
    const GeometryCase& c = GetParam();
    const CSweepWaveGraph sweep(c.width, 50, c.capacity, 0, 100, nullptr, 1);
    EXPECT_EQ(sweep.GetEraseWidth(), c.erase);
}

INSTANTIATE_TEST_SUITE_P(Examples, EraseWidths,
    ::testing::Values(GeometryCase{"Live", 465, 300, 6},       // 4 samples: 6.2 pixels
                      GeometryCase{"Wide", 600, 100, 6},       // 1 sample: 6 pixels
                      GeometryCase{"Dense", 300, 1000, 9},     // 32 samples: 9.6 pixels
                      GeometryCase{"TooNarrow", 4, 16, 3}),    // stops at the capacity
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SweepWaveGraphTest, SlotsAndValuesMapOntoTheArea)
{
    const auto sweep = LiveSweep(false);
    EXPECT_FLOAT_EQ(sweep->SlotX(0), 0.0f);
    EXPECT_FLOAT_EQ(sweep->SlotX(299), static_cast<float>(LinearMapD(299, 0, 300, 0, 465)));
    EXPECT_FLOAT_EQ(sweep->SlotX(1), 1.55f);
    EXPECT_FLOAT_EQ(sweep->ValueY(130), 0.0f);
    EXPECT_FLOAT_EQ(sweep->ValueY(200), 0.0f);    // above the maximum: the top row
    EXPECT_FLOAT_EQ(sweep->ValueY(-10), 124.0f);  // below the minimum: the bottom row
    EXPECT_FLOAT_EQ(sweep->ValueY(-2), 124.0f);
}

TEST_F(SweepWaveGraphTest, ChannelsOutsideTheRangeAreRefused)
{
    const auto sweep = LiveSweep(false);
    EXPECT_FALSE(sweep->SetChannelColor(kWave, 1));
    EXPECT_FALSE(sweep->SetChannelColor(kWave, -1));
    EXPECT_FALSE(sweep->AddSample(50, 1));
    const int samples[3] = {1, 2, 3};
    EXPECT_EQ(sweep->ShowSamples(samples, 3, 1), 0);
    EXPECT_EQ(WaveIn(*sweep, 0, 465), 0);
}

TEST_F(SweepWaveGraphTest, TraceGrowsFromTheLeftBeforeTheFirstWrap)
{
    const auto sweep = LiveSweep(false);
    EXPECT_TRUE(sweep->AddSample(64, 0));
    EXPECT_EQ(WaveIn(*sweep, 0, 465), 0);  // one point: nothing to join yet
    for (int i = 1; i < 100; ++i) {
        sweep->AddSample(64, 0);
    }
    const int y = static_cast<int>(sweep->ValueY(64));
    EXPECT_EQ(At(*sweep, 50, y), kWave);
    EXPECT_EQ(At(*sweep, 150, y), kWave);
    EXPECT_EQ(WaveIn(*sweep, 156, 465), 0);  // 99 * 1.55 = 153.45 is where it ends
}

TEST_F(SweepWaveGraphTest, AfterTheWrapTheOldTraceIsErasedAheadOfTheWritePosition)
{
    const auto sweep = LiveSweep(false);
    for (int i = 0; i < 300; ++i) {
        sweep->AddSample(64, 0);
    }
    const int y = static_cast<int>(sweep->ValueY(64));
    // The 300th sample lands at x = LinearMapD(299, 0, 300, 0, 465) = 463.45.
    EXPECT_EQ(At(*sweep, 462, y), kWave);
    EXPECT_EQ(At(*sweep, 1, y), kWave);

    // The 301st goes to slot 0: a bar from -3 to 3 is cleared, and the old trace from
    // slot 1 (x 1.55) for 6 pixels.
    sweep->AddSample(100, 0);
    for (int x = 0; x <= 7; ++x) {
        EXPECT_EQ(At(*sweep, x, y), kBlack) << x;
    }
    EXPECT_EQ(At(*sweep, 9, y), kWave);
    EXPECT_EQ(WaveIn(*sweep, 0, 8), 0);

    // The 302nd joins slot 0 to slot 1 and moves the bar on to slot 2 (x 3.1).
    sweep->AddSample(100, 0);
    const int y2 = static_cast<int>(sweep->ValueY(100));
    EXPECT_EQ(At(*sweep, 0, y2), kWave);
    for (int x = 4; x <= 9; ++x) {
        EXPECT_EQ(At(*sweep, x, y), kBlack) << x;
    }
    EXPECT_EQ(At(*sweep, 10, y), kWave);
    SaveImageShot(sweep->GetBitmap().GetImage()->copy(), QStringLiteral("SweepAfterWrapDetail"));
}

TEST_F(SweepWaveGraphTest, ShowSamplesTakesOneSweepAndRedrawsEverything)
{
    const auto sweep = LiveSweep(false);
    std::vector<int> block(500);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = 40 + static_cast<int>(i % 50);
    }
    for (int i = 0; i < 350; ++i) {
        sweep->AddSample(120, 0);
    }
    EXPECT_EQ(sweep->ShowSamples(block.data(), 500, 0), 300);
    // The old trace is gone and the block spans the whole width from slot 0.
    const int top = static_cast<int>(sweep->ValueY(120));
    int old = 0;
    for (int x = 0; x < 465; ++x) {
        old += At(*sweep, x, top) == kWave;
    }
    EXPECT_EQ(old, 0);
    EXPECT_GT(WaveIn(*sweep, 0, 20), 0);
    EXPECT_GT(WaveIn(*sweep, 440, 465), 0);
    const std::vector<unsigned char> bytes(10, 64);
    EXPECT_EQ(sweep->ShowSamples(bytes.data(), 10, 0), 10);
    EXPECT_EQ(WaveIn(*sweep, 20, 465), 0);
}

TEST_F(SweepWaveGraphTest, RedrawLeavesTheGapAheadOfTheSweep)
{
    const auto sweep = LiveSweep(false);
    for (int i = 0; i < 400; ++i) {
        sweep->AddSample(64, 0);
    }
    // 100 written since the wrap: slots 0..99 new, 100..299 old; the first 5 old points
    // (slots 100..104) are not joined after a redraw.
    sweep->Redraw();
    const int y = static_cast<int>(sweep->ValueY(64));
    EXPECT_EQ(At(*sweep, 100, y), kWave);   // 99 * 1.55 = 153.45 .. the new part ends
    EXPECT_EQ(WaveIn(*sweep, 154, 161), 0); // 99.x .. 104 * 1.55 = 161.2
    EXPECT_EQ(At(*sweep, 170, y), kWave);
}

TEST_F(SweepWaveGraphTest, BlitCopiesTheWholeWaveIntoThePanel)
{
    const auto sweep = LiveSweep(true);
    for (int i = 0; i < 340; ++i) {
        sweep->AddSample(64 + static_cast<int>(40 * std::sin(i / 9.0)), 0);
    }
    Canvas panel(700, 450, RGB(30, 30, 30));
    sweep->Blit(&panel.dc, 5, 313);
    EXPECT_EQ(panel.At(4, 313), RGB(30, 30, 30));
    EXPECT_EQ(panel.At(5 + 465, 313), RGB(30, 30, 30));
    EXPECT_EQ(panel.At(5, 313 + 125), RGB(30, 30, 30));
    EXPECT_EQ(panel.Image().copy(5, 313, 465, 125), sweep->GetBitmap().GetImage()->copy());
    SaveImageShot(panel.Image().copy(0, 300, 480, 150), QStringLiteral("SweepAfterWrap"));
}

TEST_F(SweepWaveGraphTest, BackgroundPainterPaintsErasedAreas)
{
    const auto sweep = LiveSweep(false);
    sweep->SetBackgroundPainter([](CGraphics& graphics, const RectF& rect) {
        graphics.FillRectangle(RGB(0, 0, 90), rect);
    });
    sweep->Redraw();
    EXPECT_EQ(At(*sweep, 200, 60), RGB(0, 0, 90));
}

} // namespace
