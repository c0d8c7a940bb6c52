#include "spo2/graphs/TrendGraph.h"

#include "spo2/app/LanguageKeys.h"
#include "spo2/graphs/PrintScale.h"
#include "tests/spo2/graphs/draw/DrawProbe.h"
#include "tests/support/painting/RecordingPaintDevice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kCurve = RGB(0, 0, 255);
constexpr COLORREF kGrid = RGB(220, 220, 220);

bool IsSpO2(int value)
{
    return value >= 0 && value <= 100;
}

bool IsPulse(int value)
{
    return value >= 0 && value <= 254;
}

struct PrintScaleGuard {
    double saved = GetPrintScale();
    ~PrintScaleGuard() { GetPrintScale() = saved; }
};

// The report-style graph: ten minutes of SpO2 with a gap, a lone sample, two events and an
// excluded range, on white.
std::unique_ptr<CTrendGraph> ReportGraph(int width, int height, bool print)
{
    auto graph = std::make_unique<CTrendGraph>(SIZE{1, 1}, 0, 3600, 300, 100, 70, 10, IsSpO2);
    graph->SetStartTime(22 * 3600 + 15 * 60);
    graph->SetTimeWindow(0, 600, 60);
    graph->SetLabelFormatters(TimeOfDay, {});
    graph->SetCurveColor(kCurve);
    graph->SetAxisCaption(L"SpO2", L"%", false);
    for (int i = 0; i < 600; ++i) {
        int value = 96 + static_cast<int>(std::lround(2 * std::sin(i / 25.0)));
        if (i >= 420 && i < 450) {
            value = 89 - (i - 420) / 6;  // a desaturation
        }
        if ((i >= 200 && i < 220) || i == 299 || i == 301) {
            value = 127;
        }
        graph->PushSample(value);
    }
    graph->SetEvents({{100, 30}, {415, 40}});
    graph->SetExcludedRanges({{250, 40}});
    graph->SetSize(width, height, print);
    return graph;
}

class TrendGraphDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiTestApp();
        LoadLanguage(L"");
    }
    void TearDown() override { GetDesaturationCriteria() = 88; }
};

TEST_F(TrendGraphDrawTest, ReportGraphProbes)
{
    const auto graph = ReportGraph(600, 300, false);
    Canvas canvas(620, 320);
    graph->Draw(&canvas.dc, RECT{10, 10, 610, 310}, true, true, false);
    SaveImageShot(canvas.Image(), QStringLiteral("TrendGraphReportProbes"));

    const int L = graph->GetLeftMargin();
    const int T = graph->GetTopMargin();
    const int R = graph->GetRightEdge();
    const int B = graph->GetBottomEdge();
    ASSERT_EQ(L, 24);
    ASSERT_EQ(T, 30);
    const auto& x = graph->GetSampleX();
    auto at = [&](int gx, int gy) { return canvas.At(gx + 10, gy + 10); };

    // Criteria line at 88: red dashes of 8 every 24 from the left margin.
    const int yc = T + graph->GetValueAxis().ValueToPixel(88);
    for (int dx : {0, 7, 24, 31}) {
        EXPECT_EQ(at(L + dx, yc), kRed) << dx;
    }
    for (int dx : {8, 15, 23}) {
        EXPECT_NE(at(L + dx, yc), kRed) << dx;
    }

    // Grid at 90: dashes of 5 every 20, in the grid colour; none at the bottom value 70.
    const int yg = T + graph->GetValueAxis().ValueToPixel(90);
    EXPECT_EQ(at(L + 0, yg), kGrid);
    EXPECT_EQ(at(L + 4, yg), kGrid);
    EXPECT_EQ(at(L + 5, yg), kWhite);
    EXPECT_EQ(at(L + 20, yg), kGrid);
    EXPECT_EQ(at(L + 40, T + graph->GetValueAxis().ValueToPixel(100)), kGrid);
    EXPECT_EQ(at(L + 40, B), kBlack);  // the time axis line, not grid

    // Event bars in the row above the plot: 4 pixels (T / 5 = 6, at most 4) from x[100].
    const int bar = 4;
    const int xe = static_cast<int>(std::ceil(x[100])) + 2;
    for (int y = T - bar; y < T; ++y) {
        EXPECT_EQ(at(xe, y), kBlack) << y;
    }
    EXPECT_EQ(at(xe, T - bar - 1), kWhite);
    EXPECT_EQ(at(static_cast<int>(x[60]), T - 2), kWhite);

    // Hatching over the excluded range (250..290): ink on the diagonals, light between.
    int ink = 0;
    int light = 0;
    for (int gx = static_cast<int>(std::ceil(x[250])) + 1; gx < static_cast<int>(x[290]) - 1; ++gx) {
        const int gy = B - 10;  // far below the curve
        const bool diagonal = (gx % 8) == (gy % 8) || (gx + gy) % 8 == 7;
        if (diagonal) {
            ink += at(gx, gy) == kBlack;
        } else {
            light += at(gx, gy) == kWhite;
        }
    }
    EXPECT_GT(ink, 6);
    EXPECT_GT(light, 20);

    // No curve in the gap 200..220.
    EXPECT_EQ(canvas.Count(static_cast<int>(x[202]) + 10, 10 + T, static_cast<int>(x[218]) + 10, 10 + B, kCurve), 0);
    // The window is full: no live cursor.
    EXPECT_EQ(canvas.Count(10 + L, 10 + T, 10 + R, 10 + B, RGB(128, 128, 128)), 0);
    // The caption sits above the bars, from the left margin.
    EXPECT_GT(canvas.Ink(10 + L, 10 + T - bar - 16, 10 + L + 60, 10 + T - bar, kWhite), 30);
}

TEST_F(TrendGraphDrawTest, OneSampleRunIsAOnePixelStroke)
{
    CTrendGraph graph(SIZE{1, 1}, 0, 3600, 300, 100, 70, 10, IsSpO2);
    graph.SetTimeWindow(0, 60, 10);
    graph.SetCurveColor(kCurve);
    for (int i = 0; i < 60; ++i) {
        graph.PushSample(i == 30 ? 90 : 127);
    }
    graph.SetSize(600, 300, false);
    Canvas canvas(600, 300);
    graph.Draw(&canvas.dc, RECT{0, 0, 600, 300}, false, false, false);
    const int x = static_cast<int>(graph.GetSampleX()[30]);
    const int y = graph.GetTopMargin() + graph.GetValueAxis().ValueToPixel(90);
    const int strokes = canvas.Count(0, 0, 600, 300, kCurve);
    EXPECT_GE(strokes, 1);
    EXPECT_LE(strokes, 2);
    EXPECT_EQ(canvas.Count(x - 1, y - 1, x + 3, y + 2, kCurve), strokes);
}

TEST_F(TrendGraphDrawTest, CriteriaOutsideTheRangeDrawsNoLine)
{
    // The mapping would clamp 60 onto the bottom row and 101 onto the top one.
    const auto graph = ReportGraph(600, 300, false);
    for (const int level : {60, 69, 70, 101}) {
        GetDesaturationCriteria() = level;
        Canvas canvas(600, 300);
        graph->Draw(&canvas.dc, RECT{0, 0, 600, 300}, true, false, false);
        EXPECT_EQ(canvas.Count(0, 0, 600, 300, kRed), 0) << level;
    }
    GetDesaturationCriteria() = 100;
    Canvas top(600, 300);
    graph->Draw(&top.dc, RECT{0, 0, 600, 300}, true, false, false);
    EXPECT_GT(top.Count(0, graph->GetTopMargin(), 600, graph->GetTopMargin() + 1, kRed), 100);
}

TEST_F(TrendGraphDrawTest, LiveCursorMarksTheNewestSampleUntilTheWindowIsFull)
{
    CTrendGraph graph(SIZE{1, 1}, 0, 3600, 300, 120, 30, 20, IsPulse);
    graph.SetTimeWindow(0, 60, 10);
    for (int i = 0; i < 25; ++i) {
        graph.PushSample(70 + i % 5);
    }
    graph.SetSize(550, 144, false);
    Canvas canvas(550, 144);
    graph.Draw(&canvas.dc, RECT{0, 0, 550, 144}, false, false, false);
    const int cx = static_cast<int>(graph.GetSampleX()[24] + 0.5f);
    const int T = graph.GetTopMargin();
    const int B = graph.GetBottomEdge();
    int grey = 0;
    for (int y = T; y < B; ++y) {
        grey += canvas.At(cx, y) == RGB(128, 128, 128);
    }
    EXPECT_GE(grey, (B - T) * 3 / 4);  // the curve crosses it once
    EXPECT_EQ(canvas.At(cx, B), kBlack);  // LineTo leaves out (x, B): the axis line is there
}

TEST_F(TrendGraphDrawTest, EmptyGraphDrawsAxesCaptionAndGridOnly)
{
    CTrendGraph graph(SIZE{1, 1}, 0, 3600, 300, 100, 70, 10, IsSpO2);
    graph.SetAxisCaption(L"SpO2", L"%", false);
    graph.SetCurveColor(kCurve);
    graph.SetExcludedRanges({{10, 100}});
    graph.SetSize(550, 144, false);
    Canvas canvas(550, 144);
    graph.Draw(&canvas.dc, RECT{0, 0, 550, 144}, true, true, false);
    EXPECT_EQ(canvas.Count(0, 0, 550, 144, kCurve), 0);
    EXPECT_GT(canvas.Count(0, 0, 550, 144, kGrid), 50);
    EXPECT_GT(canvas.Count(0, 0, 550, 144, kRed), 20);
    // No hatching without samples: nothing dark inside the plot but the criteria line.
    const int T = graph.GetTopMargin();
    EXPECT_EQ(canvas.Count(graph.GetLeftMargin() + 1, T + 1, graph.GetRightEdge(), T + 10, kBlack), 0);
    // A zero-sized rectangle draws nothing.
    Canvas untouched(10, 10);
    graph.Draw(&untouched.dc, RECT{2, 2, 2, 8}, true, true, false);
    EXPECT_EQ(untouched.Ink(0, 0, 10, 10, kWhite), 0);
}

TEST_F(TrendGraphDrawTest, RangeStartingBeyondTheNewestSampleIsAOnePixelBar)
{
    CTrendGraph graph(SIZE{1, 1}, 0, 3600, 300, 100, 70, 10, IsSpO2);
    graph.SetTimeWindow(0, 600, 60);
    for (int i = 0; i < 100; ++i) {
        graph.PushSample(97);
    }
    graph.SetExcludedRanges({{300, 50}});
    graph.SetSize(600, 300, true);  // the printed form fills whole pixels
    Canvas canvas(600, 300);
    CDC& dc = canvas.dc;
    dc.SetBkMode(TRANSPARENT);
    graph.Draw(&dc, RECT{0, 0, 600, 300}, false, true, true);
    // e is cut to the newest sample (99), before s: one pixel wide at x[300].
    const int xs = static_cast<int>(graph.GetSampleX()[300]);
    const int T = graph.GetTopMargin();
    int column = 0;
    int beside = 0;
    for (int y = T; y < graph.GetBottomEdge(); ++y) {
        column += canvas.At(xs, y) == kBlack;
        beside += canvas.At(xs + 1, y) == kBlack;
    }
    EXPECT_GT(column, 10);
    EXPECT_EQ(beside, 0);
}

TEST_F(TrendGraphDrawTest, SelectionBandMovesByExclusiveOr)
{
    const auto graph = ReportGraph(600, 300, false);
    Canvas canvas(620, 320);
    const RECT row{10, 10, 610, 310};
    graph->Draw(&canvas.dc, row, false, false, false);
    const QImage plain = canvas.Image().copy();
    const int L = graph->GetLeftMargin();
    const int T = graph->GetTopMargin();
    const int B = graph->GetBottomEdge();

    const int anchor = L + 10 + 100;
    graph->SetSelection(anchor, 150);
    graph->DrawSelection(&canvas.dc, POINT{anchor + 200, 150}, row);
    const QImage first = canvas.Image().copy();
    int changed = 0;
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 620; ++x) {
            changed += first.pixel(x, y) != plain.pixel(x, y);
        }
    }
    EXPECT_EQ(changed, 2 * 200 + 2 * (B - T) - 4);

    // Moving away and back leaves the image as the first band left it.
    graph->DrawSelection(&canvas.dc, POINT{anchor + 50, 150}, row);
    EXPECT_NE(canvas.Image(), first);
    graph->DrawSelection(&canvas.dc, POINT{anchor + 200, 150}, row);
    EXPECT_EQ(canvas.Image(), first);
    EXPECT_EQ(graph->GetSelectionEnd(), (POINT{anchor + 200, 150}));

    // Beyond the newest sample or left of the plot: nothing moves.
    const int newest = static_cast<int>(graph->GetSampleX()[599] + 0.5f);
    graph->DrawSelection(&canvas.dc, POINT{newest + 11, 150}, row);
    graph->DrawSelection(&canvas.dc, POINT{L + 9, 150}, row);
    EXPECT_EQ(canvas.Image(), first);
    // A new anchor restarts the band; the old one stays as drawn (the caller redraws).
    graph->SetSelection(anchor + 10, 150);
    EXPECT_EQ(graph->GetSelectionEnd(), (POINT{anchor + 10, 150}));
}

TEST_F(TrendGraphDrawTest, ReadOutGoesLeftOfTheCursorNearTheRightEdge)
{
    const auto graph = ReportGraph(600, 300, false);
    const int L = graph->GetLeftMargin();
    const int T = graph->GetTopMargin();
    const COLORREF box = RGB(200, 200, 200);
    for (const bool nearRight : {false, true}) {
        Canvas canvas(620, 320);
        graph->Draw(&canvas.dc, RECT{10, 10, 610, 310}, false, false, false);
        const int wanted = nearRight ? 590 : 40;
        const int cx = graph->GetTimeAxis().ValueToPixel(graph->GetTimeAxis().GetStart() + wanted) + L + 10;
        // The second under the cursor, as the graph reads it back from the pixel.
        const int second = graph->GetTimeAxis().PixelToValue(cx - L - 10) - graph->GetTimeAxis().GetStart();
        const std::wstring label = L" SpO2:";
        // Measured in the context's own font before Tahoma 16 is selected.
        const int w = canvas.dc.GetTextExtent(TimeOfDay(graph->GetTimeAxis().GetStart() + second) + label +
                                              std::to_wstring(graph->GetSample(second)))
                          .cx;
        graph->DrawValueAt(&canvas.dc, POINT{cx, 100}, 10, label, false);
        const int cy = graph->GetValueAxis().ValueToPixel(graph->GetSample(second)) + 10;
        const int left = nearRight ? cx - w - 10 : cx + 10;
        ASSERT_EQ(w + cx > graph->GetRightEdge(), nearRight);
        // The grey box at the read-out's corner, w - 8 wide and 16 high, under the text;
        // nothing grey on the cursor's other side.
        EXPECT_GT(canvas.Count(left, cy, left + w - 8, cy + 16, box), (w - 8) * 16 / 2) << nearRight;
        // (Anti-aliased axis labels may hold a stray pixel of that grey.)
        const int otherLeft = nearRight ? cx + 10 : cx - w - 10;
        EXPECT_LT(canvas.Count(otherLeft, cy, otherLeft + w - 8, cy + 16, box), 8) << nearRight;
        // The green cursor from T to B at cx.
        EXPECT_EQ(canvas.At(cx, T + 10 + 3), RGB(0, 128, 0));
        EXPECT_EQ(canvas.dc.GetTextColor(), RGB(0, 0, 0));  // restored
    }
}

TEST_F(TrendGraphDrawTest, PulseCaptionInBoldTahomaAndSpO2ThroughTheLabel)
{
    auto draw = [](const std::wstring& name) {
        CTrendGraph graph(SIZE{1, 1}, 0, 60, 10, 120, 30, 20, IsPulse);
        graph.SetAxisCaption(name, L"bpm", false);
        graph.SetColors(kBlack, kBlack, kWhite, kGrid);
        graph.SetSize(550, 144, false);
        auto canvas = std::make_unique<Canvas>(550, 144);
        graph.Draw(&canvas->dc, RECT{0, 0, 550, 144}, false, false, false);
        return canvas;
    };
    // "PR    20bpm(per division)" in Tahoma 14 (T 18 * 4 / 5) bold at (L, T - 3 - 14).
    const auto pr = draw(L"PR");
    Canvas expected(550, 144);
    CFont bold;
    bold.CreateFont(14, FW_BOLD, L"Tahoma", FF_SWISS);
    expected.dc.SelectObject(bold);
    expected.dc.TextOut(22, 18 - 3 - 14, L"PR    20bpm(per division)");
    // Left of the margin the value axis's top label reaches up into these rows.
    EXPECT_EQ(pr->Image().copy(22, 0, 528, 18 - 3), expected.Image().copy(22, 0, 528, 18 - 3));
    // An S caption goes through the SpO2 label: its "2" hangs lower than the caption row.
    const auto spo2 = draw(L"SpO2");
    EXPECT_GT(spo2->Ink(22, 0, 120, 18 - 3, kWhite), 30);
}

TEST_F(TrendGraphDrawTest, LiveTrendPairOnBlack)
{
    // Two one-hour graphs of the live view in the built-in scheme's colours, the window
    // not yet full, anti-aliased.
    Canvas panel(550, 310, kBlack);
    const COLORREF spo2Color = RGB(0, 225, 255);
    const COLORREF prColor = RGB(255, 255, 0);
    CTrendGraph spo2(SIZE{1, 1}, 0, 3600, 300, 100, 70, 10, IsSpO2);
    CTrendGraph pr(SIZE{1, 1}, 0, 3600, 300, 120, 30, 20, IsPulse);
    for (CTrendGraph* graph : {&spo2, &pr}) {
        graph->SetLabelFormatters(TimeOfDay, {});
        graph->SetStartTime(9 * 3600 + 30 * 60);
        graph->SetTimeWindow(0, 3600, 300);
        graph->SetAntiAlias(true);
    }
    spo2.SetColors(RGB(128, 128, 128), spo2Color, kBlack, RGB(80, 80, 80));
    spo2.SetCurveColor(spo2Color);
    spo2.SetAxisCaption(L"SpO2", L"%", false);
    pr.SetColors(RGB(128, 128, 128), prColor, kBlack, RGB(80, 80, 80));
    pr.SetCurveColor(prColor);
    pr.SetAxisCaption(L"PR", GetLngText(STR_Bpm), false);
    for (int i = 0; i < 2400; ++i) {
        spo2.PushSample(i > 1500 && i < 1530 ? 127 : 95 + static_cast<int>(3 * std::sin(i / 90.0)) - (i / 700) % 2 * 4);
        pr.PushSample(72 + static_cast<int>(12 * std::sin(i / 140.0)));
    }
    spo2.SetSize(550, 144, false);
    pr.SetSize(550, 144, false);
    spo2.Draw(&panel.dc, RECT{0, 5, 550, 149}, false, false, false);
    pr.Draw(&panel.dc, RECT{0, 159, 550, 303}, false, false, false);
    SaveImageShot(panel.Image(), QStringLiteral("TrendGraphLivePair"));
    // Anti-aliased: only part of the curve has the exact colour.
    EXPECT_GT(panel.Count(0, 5, 550, 149, spo2Color), 80);
    EXPECT_GT(panel.Count(0, 159, 550, 303, prColor), 80);
    EXPECT_GT(panel.Count(0, 0, 550, 310, RGB(128, 128, 128)), 100);
}

TEST_F(TrendGraphDrawTest, ReportStyleShotWithSelectionAndReadOut)
{
    const auto graph = ReportGraph(700, 260, false);
    Canvas canvas(720, 270);
    graph->Draw(&canvas.dc, RECT{10, 5, 710, 265}, true, true, false);
    const int L = graph->GetLeftMargin();
    graph->SetSelection(L + 10 + 380, 100);
    graph->DrawSelection(&canvas.dc, POINT{L + 10 + 480, 100}, RECT{0, 5, 720, 265});
    const int cx = graph->GetTimeAxis().ValueToPixel(graph->GetTimeAxis().GetStart() + 430) + L + 10;
    graph->DrawValueAt(&canvas.dc, POINT{cx, 100}, 5, L" SpO2:", false);
    SaveImageShot(canvas.Image(), QStringLiteral("TrendGraphReport"));
    EXPECT_GT(canvas.Count(0, 0, 720, 270, RGB(200, 200, 200)), 100);
}

// On paper as on screen each run is one polyline through its points (a two-point run is a
// single line): the same points and pen as separate lines would have, only joined.
TEST_F(TrendGraphDrawTest, PrintedCurveIsOnePolylinePerRun)
{
    PrintScaleGuard guard;
    GetPrintScale() = 3.0;
    const auto graph = ReportGraph(1800, 900, true);
    const RECT place{40, 30, 40 + 1800, 30 + 900};
    RecordingCanvas canvas(1900, 1000);
    graph->Draw(&canvas.Dc(), place, true, true, true);

    std::vector<RecordedLine> curve;
    std::vector<RecordedLine> grid;
    std::vector<RecordedLine> criteria;
    for (const RecordedLine& line : canvas.Device().Lines()) {
        if (line.color == QColor(0, 0, 255)) {
            curve.push_back(line);
        } else if (line.color == QColor(220, 220, 220)) {
            grid.push_back(line);
        } else if (line.color == QColor(255, 0, 0)) {
            criteria.push_back(line);
        }
    }
    // The gap and the lone samples split the curve into several runs.
    const auto& runs = graph->GetCurveRuns();
    ASSERT_GE(runs.size(), 3u);
    size_t pairs = 0;
    for (const auto& run : runs) {
        for (size_t i = 0; i + 1 < run.size(); ++i) {
            ASSERT_LT(pairs, curve.size());
            const RecordedLine& line = curve[pairs++];
            EXPECT_EQ(line.joined, run.size() > 2) << "pair " << pairs;
            EXPECT_NEAR(line.from.x(), run[i].X + place.left, 1e-3);
            EXPECT_NEAR(line.from.y(), run[i].Y + place.top, 1e-3);
            EXPECT_NEAR(line.to.x(), run[i + 1].X + place.left, 1e-3);
            EXPECT_NEAR(line.to.y(), run[i + 1].Y + place.top, 1e-3);
            EXPECT_EQ(line.width, 3.0);
        }
    }
    EXPECT_EQ(curve.size(), pairs);
    EXPECT_GT(pairs, 50u);

    // Grid and criteria dashes stay lines of their own too, each as long as before.
    const int L = graph->GetLeftMargin() + place.left;
    const int R = graph->GetRightEdge() + place.left;
    ASSERT_FALSE(grid.empty());
    for (const RecordedLine& dash : grid) {
        EXPECT_FALSE(dash.joined);
        EXPECT_DOUBLE_EQ(dash.to.x() - dash.from.x(), 15.0);
        EXPECT_DOUBLE_EQ(dash.to.y(), dash.from.y());
    }
    const size_t dashesPerRow = static_cast<size_t>((R - L + 59) / 60);
    EXPECT_EQ(grid.size() % dashesPerRow, 0u);
    ASSERT_EQ(criteria.size(), static_cast<size_t>((R - L + 23) / 24));
    for (size_t i = 0; i < criteria.size(); ++i) {
        EXPECT_FALSE(criteria[i].joined);
        EXPECT_DOUBLE_EQ(criteria[i].from.x(), L + 24.0 * static_cast<double>(i) + 0.5);
        EXPECT_DOUBLE_EQ(criteria[i].to.x() - criteria[i].from.x(), 8.0);
    }
}

TEST_F(TrendGraphDrawTest, PrintedToPdfAtScaleThree)
{
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    }
    PrintScaleGuard guard;
    GetPrintScale() = 3.0;
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("graph.pdf"));
    const RECT place{150, 150, 150 + 1800, 150 + 900};
    {
        QPdfWriter writer(pdf);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        CDC dc(painter);
        const auto graph = ReportGraph(1800, 900, true);
        graph->Draw(&dc, place, true, true, true);
    }
    const QString stem = folder.filePath(QStringLiteral("page"));
    ASSERT_EQ(QProcess::execute(pdftoppm, {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                           QStringLiteral("-singlefile"), pdf, stem}),
              0);
    QImage page(stem + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    page = page.convertToFormat(QImage::Format_RGB32);
    SaveImageShot(page.copy(0, 0, 2100, 1200), QStringLiteral("TrendGraphPrinted"));

    // Scaled layout: T = 900 / 8 = 112, clamped to 54..90 at scale 3.
    const auto graph = ReportGraph(1800, 900, true);
    ASSERT_EQ(graph->GetTopMargin(), 90);
    auto reddish = [&](int x, int y) {
        const QRgb c = page.pixel(x, y);
        return qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90;
    };
    auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 80; };
    const int T = graph->GetTopMargin();
    const int L = graph->GetLeftMargin();
    const int yc = place.top + T + graph->GetValueAxis().ValueToPixel(88);
    // Criteria dashes: 8 of every 24 device pixels, 3 pixels thick.
    int red = 0;
    for (int x = place.left + L; x < place.left + L + 240; ++x) {
        red += reddish(x, yc);
    }
    EXPECT_GT(red, 60);
    EXPECT_LT(red, 140);
    // The axis lines are 3 pixels thick.
    const int axisY = place.top + graph->GetBottomEdge();
    int thick = 0;
    for (int y = axisY - 3; y <= axisY + 3; ++y) {
        thick += dark(place.left + 900, y);
    }
    EXPECT_GE(thick, 2);
    EXPECT_LE(thick, 5);
    // The hatch over the excluded range prints dark diagonals.
    const auto& x = graph->GetSampleX();
    int hatch = 0;
    for (int px = place.left + static_cast<int>(x[255]); px < place.left + static_cast<int>(x[285]); ++px) {
        hatch += dark(px, place.top + graph->GetBottomEdge() - 40);
    }
    EXPECT_GT(hatch, 10);
    // Nothing outside the graph's rectangle.
    int outside = 0;
    for (int y = 0; y < place.top - 2; y += 3) {
        for (int px = 0; px < page.width(); px += 3) {
            outside += page.pixel(px, y) != qRgb(255, 255, 255);
        }
    }
    EXPECT_EQ(outside, 0);
}

} // namespace
