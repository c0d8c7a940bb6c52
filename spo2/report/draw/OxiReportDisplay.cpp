/*
 * Draws the oximetry report page. Draw first sets a data window over all samples, then draws the
 * statistics tables, the SpO2 and pulse trends where shown, and two charts sharing m_chartsRect:
 * the events chart fills its left half and the level chart starts m_margin right of its middle.
 * Both charts take the pen and the Arial font that Draw selects. Each chart then selects its own
 * Tahoma font for the axis text. Both charts get their tick levels from the same upper/lower band
 * through DrawLevelTicks.
 */
#include "spo2/report/OxiReportDisplay.h"

#include "platform/painting/Dc.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/draw/DrawSpO2Label.h"
#include "spo2/graphs/LinearMap.h"
#include "spo2/graphs/PrintScale.h"
#include "spo2/graphs/TimeLabels.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/recording/ReportStatistics.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/DrawReportData.h"
#include "spo2/report/ReportState.h"
#include "spo2/report/draw/FittedText.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);

void Line(CDC& dc, int x1, int y1, int x2, int y2)
{
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
}

// A number right-aligned in its box, drawn past the box when wider.
void RightAligned(CDC& dc, const std::wstring& text, RECT box)
{
    dc.DrawText(text, box, DT_RIGHT | DT_NOCLIP);
}

// The ticks of a level axis from upper down to lower by the band step, with the level under
// each tick unless it would come closer than one and a half label widths to the last one.
void DrawLevelTicks(CDC& dc, int left, int width, int axisY, int tick, int upper, int lower)
{
    const int step = GetLevelStep(upper - lower);
    // lastX starts at 0, so the first label is dropped only when its tick lies within one and a
    // half label widths of x = 0; ticks themselves are always drawn.
    int lastX = 0;
    // Levels go down from upper by step, so lower gets a tick only if upper - lower is a multiple
    // of step: with upper 90, lower 80 and a step of 4, ticks fall at 90, 86 and 82.
    for (int level = upper; level >= lower; level -= step) {
        const int x = LevelAxisX(left, width, upper, lower, level);
        Line(dc, x, axisY, x, axisY + tick);
        const std::wstring label = std::to_wstring(level);
        const int labelWidth = dc.GetTextExtent(label).cx;
        if (x - lastX >= 1.5 * labelWidth) {
            dc.TextOut(x - labelWidth / 2, axisY + tick, label);
            lastX = x;
        }
    }
}

} // namespace

void COxiReportDisplay::Draw(CDC& dc, const SpO2Data& data, bool print)
{
    const unsigned n = data.GetSampleCount();
    // The window starts at sample 0 and spans every sample, so the trends show the whole
    // recording; it must be set before the graphs below draw.
    SetDataWindow(&data, n, GetTimeTickStep(static_cast<int>(n)), 0, true);
    DrawStatistics(dc, {data.GetSpO2Param(0), data.GetSpO2Param(1), data.GetPulseParam(0), data.GetPulseParam(1)},
                   print);
    DrawGraphicSummaryCaption(dc, m_headingRect);
    if (GetShowSpO2Trend()) {
        m_spo2Graph->Draw(&dc, m_spo2Rect, true, true, print);
    }
    if (GetShowPulseTrend()) {
        m_pulseGraph->Draw(&dc, m_pulseRect, false, true, print);
    }

    // The pen is GetScaleIf(print) wide, and the font is a thirteenth of the charts' height; both
    // stay selected for the two chart calls.
    const CPen pen(PS_SOLID, GetScaleIf(print), kBlack);
    CFont font;
    font.CreateFont(m_chartsRect.Height() / 13, FW_NORMAL, L"Arial", FF_SWISS);
    CGdiSelector penSelected(dc, pen);
    CGdiSelector fontSelected(dc, font);
    // Values run from 100 at the top of the level chart's axis to 0 at its bottom.
    DrawLevelChart(dc, 100, 0, m_levelMax, m_levelMin);
    DrawEventChart(dc, m_eventMax, m_eventMin);
}

void COxiReportDisplay::DrawStatistics(CDC& dc, const std::vector<int>& params, bool print)
{
    const RECT& s = m_statisticsRect;
    const int fontH = s.Height() / 21;
    const SIZE table = m_tables->DrawEventTable(dc, {s.left, s.top}, fontH, print);
    // The event table's size places everything else: its right edge starts the distribution table,
    // and its bottom is the line under all three tables.
    const POINT p{s.left + table.cx, s.top + table.cy};

    const CPen pen(PS_SOLID, GetScaleIf(print), kBlack);
    CGdiSelector penSelected(dc, pen);
    Line(dc, s.left, p.y, s.right, p.y);
    // Each separator runs m_margin left of the table after it, from the top down to that line.
    Line(dc, p.x - m_margin, s.top, p.x - m_margin, p.y);
    m_tables->DrawEventDistributionTable(dc, {p.x, s.top}, fontH, m_eventMax, m_eventMin, print);
    const int x = m_tables->LevelTableLeft(p.x, fontH);
    Line(dc, x - m_margin, s.top, x - m_margin, p.y);
    m_tables->DrawLevelTable(dc, {x, s.top}, fontH, m_levelMax, m_levelMin, print);
    // The analysis parameters go under the line, three scaled units lower, in the order SpO2 0,
    // SpO2 1, pulse 0, pulse 1.
    m_tables->DrawAnalysisParameters(dc, params, {s.left, p.y + 3 * GetScaleIf(print)}, fontH);
}

void COxiReportDisplay::DrawLevelChart(CDC& dc, int valueTop, int valueBottom, int upper, int lower)
{
    const std::vector<int> values = TimeBelowPercentages(GetReportStatistics(), upper, lower);
    // With no percentages, nothing of this chart is drawn, not even its axes or caption.
    if (values.empty()) {
        return;
    }
    const RECT& c = m_chartsRect;
    const std::wstring caption = GetLngText(STR_Spo2At);
    const SIZE captionExtent = dc.GetTextExtent(caption);
    // The caption and time-label widths are measured in the Arial font Draw selected, before the
    // local Tahoma font.
    const int w = std::max(captionExtent.cx, dc.GetTextExtent(GetLngText(STR_Time)).cx);
    // The axis sits m_margin plus the wider of the two texts right of the charts' middle, which
    // leaves room for the axis name.
    const int x0 = c.left + c.Width() / 2 + m_margin + w;
    const int xEnd = c.right;
    const int yTop = c.top + captionExtent.cy + 5;
    // The plot is two thirds of the charts' height tall and starts 5 units below the caption.
    const int yBottom = yTop + c.Height() * 2 / 3;

    CFont font;
    font.CreateFont(c.Height() / 13, FW_NORMAL, L"Tahoma", FF_SWISS);
    CGdiSelector fontSelected(dc, font);
    const std::wstring unit = GetLngText(STR_PercentTime);
    const int blank = dc.GetTextExtent(L" ").cx;
    // The axis name ends a blank left of the axis and starts clear of the events chart.
    const int chartsMiddle = c.left + c.Width() / 2;
    DrawTahomaInRoomEndingAt(dc, unit, x0 - blank, yTop + (yBottom - yTop) / 2, c.Height() / 13, false,
                             RoomBefore(chartsMiddle, x0 - blank, blank));
    // The width of "1234" sets the box for the 100 and 0 labels; each label ends a blank left of
    // the axis.
    const SIZE number = dc.GetTextExtent(L"1234");
    RightAligned(dc, L"100", {x0 - number.cx, yTop, x0 - blank, yTop + number.cy});
    RightAligned(dc, L"0", {x0 - number.cx, yBottom - number.cy, x0 - blank, yBottom});

    Line(dc, x0, yTop, x0, yBottom);
    Line(dc, x0, yBottom, xEnd, yBottom);
    // Tick length is a tenth of the room below the axis.
    DrawLevelTicks(dc, x0, xEnd - x0, yBottom, (c.bottom - yBottom) / 10, upper, lower);
    // The caption ends at the page's right edge.
    const int captionX = c.left + c.Width() / 2 + m_margin;
    DrawSpO2LabelInRoom(dc, caption, {captionX, c.top}, c.Height() / 13 - 1, kBlack, false, false,
                        m_pageRect.Width() - captionX);

    const int k = static_cast<int>(values.size());
    for (int i = 0; i < k; ++i) {
        // Each value is clamped to valueBottom..valueTop, so the line stays inside the range the
        // 100 and 0 labels mark; points are spaced by index from x0 to xEnd.
        const int v = std::clamp(values[i], valueBottom, valueTop);
        const int x = LinearMapRound(i, 0, k - 1, x0, xEnd);
        const int y = LinearMapRound(v, valueTop, valueBottom, yTop, yBottom);
        if (i == 0) {
            dc.MoveTo(x, y);
        } else {
            dc.LineTo(x, y);
        }
    }
}

void COxiReportDisplay::DrawEventChart(CDC& dc, int upper, int lower)
{
    const RECT& c = m_chartsRect;
    const std::wstring caption = GetLngText(STR_Spo2EventsAt);
    // The caption ends before the level chart's, which is on the same line.
    DrawSpO2LabelInRoom(dc, caption, {c.left, c.top}, c.Height() / 13 - 1, kBlack, false, false,
                        RoomBefore(c.left, c.left + c.Width() / 2 + m_margin, TahomaBlank(dc, c.Height() / 13 - 1)));
    // This is also measured in Draw's Arial font, and the plot's left edge lies that caption width
    // right of c.left.
    const SIZE captionExtent = dc.GetTextExtent(caption);
    const SIZE number = dc.GetTextExtent(L"12345");
    const int top = c.top + captionExtent.cy + 5;
    const RECT plot{c.left + captionExtent.cx, top, c.left + c.Width() / 2, top + c.Height() * 2 / 3};

    CFont font;
    font.CreateFont(c.Height() / 13, FW_NORMAL, L"Tahoma", FF_SWISS);
    CGdiSelector fontSelected(dc, font);
    const std::wstring events = GetLngText(STR_Events);
    const int blank = dc.GetTextExtent(L" ").cx;
    // The axis name may use only the room between c.left and a blank before the axis.
    DrawTahomaInRoomEndingAt(dc, events, plot.left - blank, plot.top + plot.Height() / 2, c.Height() / 13, false,
                             plot.left - blank - c.left);
    Line(dc, plot.left, plot.top, plot.left, plot.bottom);
    Line(dc, plot.left, plot.bottom, plot.right, plot.bottom);
    DrawLevelTicks(dc, plot.left, plot.Width(), plot.bottom, (c.bottom - plot.bottom) / 10, upper, lower);

    const ReportStatistics& statistics = GetReportStatistics();
    // The top label comes from EventScaleTop of the events-below map's entry for 101.
    const int scaleTop = EventScaleTop(LevelEntry(statistics.EventsBelowMap(), 101));
    RightAligned(dc, std::to_wstring(scaleTop), {plot.left - number.cx, plot.top, plot.left - blank, plot.top + number.cy});
    RightAligned(dc, L"0", {plot.left - number.cx, plot.bottom - number.cy, plot.left - blank, plot.bottom});

    const CBrush black(kBlack);
    for (const RECT& bar : EventBars(statistics, plot, upper, lower)) {
        // Bars of zero height are skipped rather than filled.
        if (bar.Height() > 0) {
            dc.FillRect(bar, black);
        }
    }
}
