/*
 * Tests the oximetry report page, which has a statistics box, SpO2 and pulse strips, and a charts
 * band with an event chart and a level chart side by side, by drawing into a recording paint
 * device and reading back its rectangles, lines, texts and images. ChartOf rebuilds one chart from
 * the recording: its axes are the longest one-pixel filled rectangles in its columns, bars stand
 * on the horizontal axis and ticks hang from it. DrawOnDevice loads a night, gives the event and
 * distribution ranges the same bounds, lays out and draws, and EventChart and LevelChart then
 * split the charts band at its middle plus half a margin.
 */
#include "spo2/report/OxiReportDisplay.h"

#include "spo2/graphs/PrintScale.h"
#include "spo2/report/DrawReportData.h"
#include "tests/spo2/report/draw/PageFixture.h"
#include "tests/support/painting/RecordingPaintDevice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The recording holds qreal geometry; the page's rectangles are whole pixels.
int Round(qreal value)
{
    return static_cast<int>(std::lround(value));
}

// One chart of the page as recorded: its axes, tick marks, bars and the texts around it.
struct RecordedChart {
    RECT plot{};                     // from the two axes
    std::vector<RECT> bars;          // filled rectangles standing on the level axis
    std::vector<int> ticks;          // x of the tick marks under the level axis
    std::vector<RecordedText> texts;
};

// The chart in the columns [x0, x1) of the charts band: the axes are its longest one-pixel
// rectangles (the device draws straight one-pixel lines as such).
RecordedChart ChartOf(const RecordingPaintDevice& device, const RECT& band, int x0, int x1)
{
    RecordedChart chart;
    QRectF horizontal;
    QRectF vertical;
    // Half a pixel of slack on each side keeps edges recorded at .5 inside the columns.
    const auto inside = [&](const QRectF& r) {
        return r.left() >= x0 - 0.5 && r.right() <= x1 + 0.5 && r.top() >= band.top - 0.5 && r.bottom() <= band.bottom + 0.5;
    };
    for (const RecordedRect& r : device.Rects()) {
        if (!r.filled || !inside(r.rect)) {
            continue;
        }
        // Among filled one-pixel-high rectangles the widest is taken as the level axis, and among
        // one-pixel-wide ones the tallest as the value axis.
        if (r.rect.height() <= 1.01 && r.rect.width() > horizontal.width()) {
            horizontal = r.rect;
        }
        if (r.rect.width() <= 1.01 && r.rect.height() > vertical.height()) {
            vertical = r.rect;
        }
    }
    // The plot's bottom is the level axis's top row, so a bar counts as standing on the axis when
    // its bottom equals that row.
    chart.plot = {Round(horizontal.left()), Round(vertical.top()), Round(horizontal.right()), Round(horizontal.top())};
    for (const RecordedRect& r : device.Rects()) {
        if (!r.filled || !inside(r.rect)) {
            continue;
        }
        const RECT rect{Round(r.rect.left()), Round(r.rect.top()), Round(r.rect.right()), Round(r.rect.bottom())};
        // Bars are more than one pixel both ways; ticks are one pixel wide and start at the axis
        // row, so they lie below it.
        if (rect.Width() > 1 && rect.Height() > 1 && rect.bottom == chart.plot.bottom) {
            chart.bars.push_back(rect);
        }
        if (rect.Width() == 1 && rect.top == chart.plot.bottom && rect.Height() > 0) {
            chart.ticks.push_back(rect.left);
        }
    }
    // A label centred under the axis end reaches past the band.
    for (const RecordedText& t : device.Texts()) {
        // A text belongs to the chart whose columns hold its cell's centre, so a label spilling
        // past the columns is still assigned to one chart.
        const QPointF centre = t.cell.center();
        if (centre.x() >= x0 && centre.x() < x1 && centre.y() >= band.top && centre.y() < band.bottom) {
            chart.texts.push_back(t);
        }
    }
    return chart;
}

// The level labels under the axis, left to right.
std::vector<RecordedText> LevelLabels(const RecordedChart& chart)
{
    std::vector<RecordedText> labels;
    for (const RecordedText& t : chart.texts) {
        // Level labels are texts whose cell starts at or below the axis row.
        if (t.cell.top() >= chart.plot.bottom) {
            labels.push_back(t);
        }
    }
    return labels;
}

class OxiReportDisplayDrawTest : public PageFixture {
protected:
    // Draws the page over the recording into a recording device of the area's size.
    void DrawOnDevice(const NightBuilder& night, RECT area, int upper = 100, int lower = 30)
    {
        const SpO2Data& data = Load(night);
        m_page.SetEventRangeMax(upper);
        m_page.SetEventRangeMin(lower);
        m_page.SetDistRangeMax(upper);
        m_page.SetDistRangeMin(lower);
        m_page.Layout(area, false);
        // The device is as large as the area's right and bottom edges, so the whole area is
        // recorded.
        m_canvas = std::make_unique<RecordingCanvas>(area.right, area.bottom);
        m_page.Draw(m_canvas->Dc(), data, false);
    }
    const RecordingPaintDevice& Device() const { return m_canvas->Device(); }
    RecordedChart EventChart() const
    {
        const RECT& c = m_page.GetChartsRect();
        // The event chart spans from the band's left to the middle plus half a margin; the level
        // chart takes the rest, up to one past the right edge.
        return ChartOf(Device(), c, c.left, c.left + c.Width() / 2 + m_page.GetMargin() / 2);
    }
    RecordedChart LevelChart() const
    {
        const RECT& c = m_page.GetChartsRect();
        return ChartOf(Device(), c, c.left + c.Width() / 2 + m_page.GetMargin() / 2, c.right + 1);
    }

    COxiReportDisplay m_page;
    std::unique_ptr<RecordingCanvas> m_canvas;
};

// Two minutes steady, then count dips whose depths cycle through 80 to 84.
NightBuilder Dips(int count)
{
    NightBuilder night;
    night.Steady(120);
    for (int i = 0; i < count; ++i) {
        night.Dip(80 + i % 5);
    }
    return night;
}

struct ScaleCase {
    const char* name;
    int events;
    int top;
};

void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

class ScaleTops : public OxiReportDisplayDrawTest, public ::testing::WithParamInterface<ScaleCase> {};

// The scale top follows the event count: 0 gives 10, 11 gives 20, 100 gives 100 and 101 gives 200.
TEST_P(ScaleTops, TopOfTheEventAxis)
{
    DrawOnDevice(Dips(GetParam().events), {0, 0, 1000, 1300});
    ASSERT_EQ(GetReportStatistics().GetEventCount(0), GetParam().events);
    const RecordedChart chart = EventChart();
    const RecordedText* top = nullptr;
    const RecordedText* zero = nullptr;
    for (const RecordedText& t : chart.texts) {
        // Only texts ending left of the value axis are axis labels; the one level with the plot
        // top within a pixel is the top label, and the lowest in the lower half, other than the
        // caption, is the zero.
        if (t.cell.right() > chart.plot.left + 0.5) {
            continue;
        }
        if (std::abs(t.cell.top() - chart.plot.top) <= 1) {
            top = &t;
        } else if (t.cell.top() > chart.plot.top + chart.plot.Height() / 2 && t.text != L"Events") {
            zero = &t;
        }
    }
    ASSERT_TRUE(top && zero);
    EXPECT_EQ(top->text, std::to_wstring(GetParam().top));
    EXPECT_EQ(zero->text, L"0");
    // The bars stack up to the events counted against the scale top.
    int height = 0;
    for (const RECT& bar : chart.bars) {
        height += bar.Height();
    }
    // The bars add up to the plot height times events over top, within one pixel per bar for
    // rounding: 11 events against 20 fill 55 % of the plot.
    EXPECT_NEAR(height, chart.plot.Height() * GetParam().events / GetParam().top, chart.bars.size());
}

INSTANTIATE_TEST_SUITE_P(Events, ScaleTops,
                         ::testing::Values(ScaleCase{"None", 0, 10}, ScaleCase{"Eleven", 11, 20},
                                           ScaleCase{"Hundred", 100, 100}, ScaleCase{"HundredAndOne", 101, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BarsCase {
    const char* name;
    int lower;
    size_t ticks;
};

void PrintTo(const BarsCase& c, std::ostream* out) { *out << c.name; }

class Bars : public OxiReportDisplayDrawTest, public ::testing::WithParamInterface<BarsCase> {};

TEST_P(Bars, OnePerBandAsTheStatisticsCountThem)
{
    // Events end at 84, 75, 33 and 31.
    DrawOnDevice(NightBuilder().Steady(120).Dip(84).Dip(75).Dip(33, 80).Dip(31, 80), {0, 0, 1000, 1300}, 100,
                 GetParam().lower);
    const RecordedChart chart = EventChart();
    std::vector<RECT> expected;
    // Bars of height 1 or less are left out of the expected bars because ChartOf only records bars
    // taller than one pixel.
    for (const RECT& bar : EventBars(GetReportStatistics(), chart.plot, 100, GetParam().lower)) {
        if (bar.Height() > 1) {
            expected.push_back(bar);
        }
    }
    ASSERT_EQ(chart.bars.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(chart.bars[i], expected[i]) << i;
    }
    // Bounds 30 to 100 give 15 ticks, 31 to 100 give 14.
    EXPECT_EQ(chart.ticks.size(), GetParam().ticks);
    // The band at the lower bound has its bar, and it ends at the axis end.
    ASSERT_FALSE(chart.bars.empty());
    EXPECT_EQ(chart.bars.back().right, chart.plot.right);
}

INSTANTIATE_TEST_SUITE_P(Bounds, Bars,
                         ::testing::Values(BarsCase{"Full30To100", 30, 15}, BarsCase{"Uneven31To100", 31, 14}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LabelCase {
    const char* name;
    int width;
    bool all;
};

void PrintTo(const LabelCase& c, std::ostream* out) { *out << c.name; }

class LevelLabelsTest : public OxiReportDisplayDrawTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LevelLabelsTest, SkippedWhenTooClose)
{
    // At 700 wide some level labels are dropped; at 2600 all 15 fit.
    DrawOnDevice(NightBuilder().Steady(600).Dip(80), {0, 0, GetParam().width, 1300});
    for (const RecordedChart& chart : {EventChart(), LevelChart()}) {
        EXPECT_EQ(chart.ticks.size(), 15u);
        const auto labels = LevelLabels(chart);
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels.front().text, L"100");
        EXPECT_EQ(labels.size() == 15u, GetParam().all) << labels.size();
        for (size_t i = 1; i < labels.size(); ++i) {
            const qreal x = labels[i].cell.center().x();
            const qreal before = labels[i - 1].cell.center().x();
            // Neighbouring label centres stay at least one and a half label widths apart, less a
            // pixel, and the labels fall from left to right.
            EXPECT_GE(x - before, 1.5 * labels[i].cell.width() - 1) << i;
            EXPECT_LT(std::stoi(labels[i].text), std::stoi(labels[i - 1].text));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, LevelLabelsTest,
                         ::testing::Values(LabelCase{"Narrow", 700, false}, LabelCase{"Wide", 2600, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OxiReportDisplayDrawTest, LevelCurveFallsToTheBottomWithoutValidTime)
{
    // A night of nothing but missing samples.
    DrawOnDevice(NightBuilder().Missing(600), {0, 0, 1000, 1300});
    const RecordedChart chart = LevelChart();
    ASSERT_GT(chart.plot.Width(), 100);
    // Nothing stands above the level axis but the value axis: the curve lies on the bottom.
    for (const RecordedRect& r : Device().Rects()) {
        // Any filled shape right of the value axis and within the plot's height fails the test.
        if (r.filled && r.rect.left() > chart.plot.left + 0.5 && r.rect.top() < chart.plot.bottom - 0.5 &&
            r.rect.top() > chart.plot.top - 0.5) {
            ADD_FAILURE() << r.rect.left() << "," << r.rect.top() << " " << r.rect.width() << "x" << r.rect.height();
        }
    }
    for (const RecordedLine& line : Device().Lines()) {
        EXPECT_FALSE(line.from.x() > chart.plot.left && line.from.y() < chart.plot.bottom - 0.5 &&
                     line.from.y() > chart.plot.top - 0.5);
    }
}

struct BandCase {
    const char* name;
    bool spo2;
    bool pulse;
};

void PrintTo(const BandCase& c, std::ostream* out) { *out << c.name; }

class HiddenBands : public OxiReportDisplayDrawTest, public ::testing::WithParamInterface<BandCase> {};

TEST_P(HiddenBands, LeaveTheirStripBlank)
{
    SetShowSpO2Trend(GetParam().spo2);
    SetShowPulseTrend(GetParam().pulse);
    DrawOnDevice(NightBuilder().Steady(600).Dip(80), {0, 0, 1000, 1300});
    // On screen each strip comes through its own bitmap.
    int spo2 = 0;
    int pulse = 0;
    for (const RecordedImage& image : Device().Images()) {
        // An image counts for a strip when its top row matches that strip's top.
        spo2 += Round(image.target.top()) == m_page.GetSpO2Rect().top;
        pulse += Round(image.target.top()) == m_page.GetPulseRect().top;
    }
    EXPECT_EQ(spo2, GetParam().spo2 ? 1 : 0);
    EXPECT_EQ(pulse, GetParam().pulse ? 1 : 0);
    // The charts band keeps its place whichever strips are hidden.
    EXPECT_EQ(m_page.GetChartsRect(), (RECT{0, 980, 980, 1246}));
    EXPECT_TRUE(Device().FindFirst(L"Graphic Summary").has_value());
}

INSTANTIATE_TEST_SUITE_P(Flags, HiddenBands,
                         ::testing::Values(BandCase{"Both", true, true}, BandCase{"NoSpO2", false, true},
                                           BandCase{"NoPulse", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OxiReportDisplayDrawTest, StatisticsBoxSeparators)
{
    DrawOnDevice(NightBuilder().Steady(600).Dip(80), {0, 0, 1000, 1300});
    const RECT& s = m_page.GetStatisticsRect();
    const RecordedText pr = *Device().FindFirst(L"PR Data");
    const RecordedText below = *Device().FindFirst(L"Low Pulse Rate(bpm)");
    // The rule under the event table, across the box.
    const int ruleY = Round(below.cell.bottom());
    EXPECT_TRUE(Device().HasHorizontalRule(ruleY, s.left, s.right - 1, 1.5));
    // The analysis parameters start three units under it.
    EXPECT_EQ(Round(Device().FindFirst(L"Analysis Parameters")->cell.top()), ruleY + 3);
    // Two separators between the three tables, a margin left of each table.
    const int c = s.Width() / 8;
    int separators = 0;
    for (const RecordedRect& r : Device().Rects()) {
        if (r.filled && r.rect.width() <= 1.01 && Round(r.rect.top()) == s.top && Round(r.rect.bottom()) == ruleY) {
            EXPECT_TRUE(Round(r.rect.left()) == 4 * c - m_page.GetMargin() || Round(r.rect.left()) > 6 * c - m_page.GetMargin());
            ++separators;
        }
    }
    EXPECT_EQ(separators, 2);
    EXPECT_LT(pr.cell.top(), ruleY);
}

struct OxiShotCase {
    const char* name;
    int lower;
};

void PrintTo(const OxiShotCase& c, std::ostream* out) { *out << c.name; }

class OxiShots : public OxiReportDisplayDrawTest, public ::testing::WithParamInterface<OxiShotCase> {};

TEST_P(OxiShots, WholePageOnScreen)
{
    // An eight-hour night from the fixture; the page keeps the default upper bound.
    const SpO2Data& data = Load(Night(8));
    COxiReportDisplay page;
    page.SetStartTime(22 * 3600 + 30 * 60);
    page.SetDistRangeMin(GetParam().lower);
    page.SetEventRangeMin(GetParam().lower);
    page.Layout({0, 0, 1000, 1300}, false);
    QImage image = WhitePage(1000, 1300);
    {
        QPainter painter(&image);
        CDC dc(painter);
        page.Draw(dc, data, false);
    }
    SaveImageShot(image, QStringLiteral("report_oximetry_%1").arg(GetParam().name));
    // The strips show the whole night.
    EXPECT_EQ(page.GetTimeSpan(), static_cast<int>(data.GetSampleCount()));
    // Ink in the bars' half of the charts band, below its caption.
    const RECT& charts = page.GetChartsRect();
    int ink = 0;
    // Pure black pixels in the bars' left half, from a quarter of the band down.
    for (int y = charts.top + charts.Height() / 4; y < charts.bottom; ++y) {
        for (int x = charts.left; x < charts.left + charts.Width() / 2; ++x) {
            ink += image.pixel(x, y) == qRgb(0, 0, 0);
        }
    }
    EXPECT_GT(ink, 500);
}

INSTANTIATE_TEST_SUITE_P(Bounds, OxiShots, ::testing::Values(OxiShotCase{"30_100", 30}, OxiShotCase{"80_100", 80}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST_F(OxiReportDisplayDrawTest, PaperScalesPensAndValueBoxesOnly)
{
    // A print scale of 3 on a 3000 × 3900 area, three times the 1000 × 1300 screen area.
    GetPrintScale() = 3.0;
    const SpO2Data& data = Load(NightBuilder().Steady(1800).Dip(80).Dip(75));
    const RECT area{0, 0, 3000, 3900};
    m_page.Layout(area, true);
    m_canvas = std::make_unique<RecordingCanvas>(area.right, area.bottom);
    m_page.Draw(m_canvas->Dc(), data, true);

    // The same fractions of the area as on screen.
    EXPECT_EQ(m_page.GetStatisticsRect(), (RECT{0, 0, 3000, 1300}));
    EXPECT_EQ(m_page.GetChartsRect(), (RECT{0, 2939, 2940, 3738}));
    // Value boxes three times as wide: the event count ends 90 right of its column.
    const int c = 3000 / 8;
    // With c = 375 the event count column ends at 750 + 37 = 787, so the count's cell ends at 877.
    const int x1 = 2 * c + c / 10;
    const RecordedText total = *Device().FindFirst(L"Total Event");
    int counts = 0;
    // Two dips give the event count 2, and it must appear once on the Total Event row.
    for (const RecordedText& t : Device().Find(L"2")) {
        if (Round(t.cell.top()) == Round(total.cell.top())) {
            EXPECT_EQ(Round(t.cell.right()), x1 + 90);
            ++counts;
        }
    }
    EXPECT_EQ(counts, 1);
    // Every rule, separator and axis is drawn with a pen three units wide.
    int wide = 0;
    for (const RecordedLine& line : Device().Lines()) {
        // Only lines in the statistics box, above 1300, or in the charts band, from 2939 down, are
        // checked; the strips between them are not.
        if (line.from.y() < 1300 || line.from.y() > 2939) {
            EXPECT_EQ(line.width, 3.0) << line.from.x() << "," << line.from.y();
            ++wide;
        }
    }
    EXPECT_GT(wide, 30);
}

} // namespace
