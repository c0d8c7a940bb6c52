#include "ecg/review/draw/TraceDraw.h"

#include "common/store/CaseStore.h"
#include "ecg/review/AntiAliasLine.h"
#include "ecg/shell/draw/BufferDC.h"
#include "tests/support/GuiTestApp.h"
#include "tests/support/TempFolder.h"
#include "tests/support/painting/RecordingPaintDevice.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The trace rectangle of the page after its layout: 601 px wide.
constexpr RECT kTrace{10, 8, 611, 448};

class TraceDraw : public testing::Test {
protected:
    void SetUp() override
    {
        GuiTestApp();
        windowDc = std::make_unique<CCompatibleDC>();
        window = windowDc.get();
    }

    TempFolder folder;
    std::unique_ptr<CAntiAliasLine> layer = std::make_unique<CAntiAliasLine>();
    TracePatient patient{L"Li", L"", L"40"};
    std::unique_ptr<CCompatibleDC> windowDc;
    CCompatibleDC* window = nullptr;
    HDRAWDIB dib = DrawDibOpen();

    ~TraceDraw() override { DrawDibClose(dib); }

    // ecg1k.dat, held as the trace view holds it.
    HeldFile WriteSamples(const std::vector<int16_t>& samples)
    {
        const auto path = folder / "ecg1k.dat";
        EXPECT_TRUE(WriteEcgSamples(path, samples));
        return HeldFile::OpenRegular(path);
    }
    TraceDrawTarget Target() { return TraceDrawTarget{kTrace, &patient, layer.get(), window, dib}; }

    // The grid with the trace of the samples, as the view draws its work buffer.
    QImage Draw(const HeldFile& path, int firstSample, int speedIndex, int gainIndex, int lines)
    {
        CBufferDC grid(window, &kTrace);
        DrawGrid(&grid, kTrace, CPen(PS_SOLID, 1, kGridMinorColor), CPen(PS_SOLID, 1, kGridMajorColor));
        CBufferDC work(window, &kTrace);
        work.BitBlt(kTrace.left, kTrace.top, 601, 440, &grid, kTrace.left, kTrace.top, SRCCOPY);
        DrawTrace(&work, Target(), path, firstSample, speedIndex, gainIndex, lines);
        return work.GetCurrentBitmap().GetImage()->copy();
    }
    static int Grey(const QImage& image, int pageX, int pageY)
    {
        const QRgb c = image.pixel(pageX - kTrace.left, pageY - kTrace.top);
        return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) ? qRed(c) : -1;
    }
};

TEST_F(TraceDraw, GridHasMillimetreAndFiveMillimetreLines)
{
    const QImage image = Draw(HeldFile(), 0, 1, 1, 4);
    auto at = [&](int x, int y) {
        const QRgb c = image.pixel(x, y);
        return RGB(qRed(c), qGreen(c), qBlue(c));
    };
    EXPECT_EQ(at(0, 2), kGridMajorColor);   // i = 0: major
    EXPECT_EQ(at(4, 2), kGridMinorColor);   // 1 mm
    EXPECT_EQ(at(20, 2), kGridMajorColor);  // 5 mm
    EXPECT_EQ(at(2, 2), kGridBackground);
    EXPECT_EQ(at(2, 20), kGridMajorColor);  // horizontal major
    EXPECT_EQ(at(2, 8), kGridMinorColor);
    EXPECT_EQ(at(600, 2), kGridMajorColor); // 600 = 30 x 20
}

TEST_F(TraceDraw, YOffsetsByGain)
{
    // A flat trace of 2148: 40, 80 and 160 px above the zero line at 5, 10 and 20 mm/mV.
    const HeldFile path = WriteSamples(std::vector<int16_t>(30000, 2148));
    const int rowHeight = 440 / 2;
    const int y0 = kTrace.top + 10 + rowHeight / 2;
    const int y1 = kTrace.top + 10 + 3 * (rowHeight / 2); // row 1 leaves room for 160 px
    for (const auto& [gainIndex, offset] : {std::pair{0, 40}, std::pair{1, 80}, std::pair{2, 160}}) {
        const QImage image = Draw(path, 0, 1, gainIndex, 2);
        // The canvas shows point y in row y - 1: the band of a level line at y is y - 2, y - 1.
        const int y = y1 - offset;
        EXPECT_EQ(Grey(image, kTrace.left + 302, y - 2), 128 & 0xFF) << gainIndex;
        EXPECT_EQ(Grey(image, kTrace.left + 302, y - 1), 128) << gainIndex;
        EXPECT_NE(Grey(image, kTrace.left + 302, y), 128) << gainIndex;
    }
    // 2048 lies on the zero line.
    const HeldFile flat = WriteSamples(std::vector<int16_t>(30000, 2048));
    const QImage image = Draw(flat, 0, 1, 1, 2);
    EXPECT_EQ(Grey(image, kTrace.left + 302, y0 - 1), 128);
}

TEST_F(TraceDraw, RowsTimeLabelsAndHeader)
{
    const HeldFile path = WriteSamples(std::vector<int16_t>(24010, 2048));
    RecordingCanvas canvas(700, 500);
    DrawTrace(&canvas.Dc(), Target(), path, 0, 1, 1, 4);
    const auto& device = canvas.Device();
    EXPECT_TRUE(device.FindFirst(L"00:00:00"));
    EXPECT_TRUE(device.FindFirst(L"00:00:06"));
    EXPECT_TRUE(device.FindFirst(L"00:00:12"));
    EXPECT_TRUE(device.FindFirst(L"00:00:18"));
    // Label of row 1: x = left + w / 50, y = y0 - H / 60 - 40.
    const auto label = device.FindFirst(L"00:00:06");
    ASSERT_TRUE(label);
    EXPECT_NEAR(label->cell.left(), kTrace.left + 601 / 50, 0.5);
    EXPECT_NEAR(label->cell.top(), kTrace.top + 10 + 3 * (110 / 2) - 440 / 60 - 40, 0.5);
    EXPECT_TRUE(device.FindContaining(L"25.0 mm/s"));
    EXPECT_TRUE(device.FindContaining(L"10 mm/mV"));
    EXPECT_TRUE(device.FindContaining(L"Li"));

    // Scrolled to row 2 (first sample 12000): rows read 00:00:12 and 00:00:18.
    RecordingCanvas scrolled(700, 500);
    DrawTrace(&scrolled.Dc(), Target(), path, 12000, 1, 1, 2);
    EXPECT_EQ(scrolled.Device().Texts()[0].text, L"00:00:12");
    EXPECT_EQ(scrolled.Device().Texts()[1].text, L"00:00:18");
}

TEST_F(TraceDraw, RowsEndWithTheSamples)
{
    // 9997 samples at 25 mm/s: row 0 full (600 columns), row 1 399 columns, no row 2.
    const HeldFile path = WriteSamples(std::vector<int16_t>(9997, 2048));
    RecordingCanvas canvas(700, 500);
    DrawTrace(&canvas.Dc(), Target(), path, 0, 1, 1, 4);
    EXPECT_EQ(canvas.Device().Find(L"00:00:12").size(), 0u);
    EXPECT_EQ(canvas.Device().FindFirst(L"00:00:06").has_value(), true);
    const QImage image = Draw(path, 0, 1, 1, 4);
    const int y1 = kTrace.top + 10 + 3 * (110 / 2);
    EXPECT_EQ(Grey(image, kTrace.left + 397, y1 - 1), 128);
    EXPECT_NE(Grey(image, kTrace.left + 401, y1 - 1), 128);
    // A first sample past the end: no trace, the header still drawn.
    RecordingCanvas past(700, 500);
    DrawTrace(&past.Dc(), Target(), path, 20000, 1, 1, 4);
    EXPECT_TRUE(past.Device().FindContaining(L"mm/s"));
    EXPECT_FALSE(past.Device().FindFirst(L"00:00:20"));
}

TEST_F(TraceDraw, NoSelectedCaseDrawsNothing)
{
    const HeldFile path = WriteSamples(std::vector<int16_t>(9997, 2148));
    TraceDrawTarget target = Target();
    target.patient = nullptr;
    RecordingCanvas canvas(700, 500);
    DrawTrace(&canvas.Dc(), target, path, 0, 1, 1, 4);
    EXPECT_TRUE(canvas.Device().Texts().empty());
}

} // namespace
