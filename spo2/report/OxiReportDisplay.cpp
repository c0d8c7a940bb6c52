/*
 * Lays out the oximetry page and computes the geometry of its bottom charts from the recording's
 * statistics. Layout splits the page area from the top into the statistics box, the heading, the
 * SpO2 strip, the pulse strip and the chart area, and it must run before the rects and graph sizes
 * are used. The free functions turn the time-below and events-below maps into percentages, x
 * positions and bar rectangles, all in integer arithmetic.
 */
#include "spo2/report/OxiReportDisplay.h"

#include "spo2/graphs/TrendGraph.h"
#include "spo2/recording/ReportStatistics.h"
#include "spo2/report/DrawReportData.h"

std::vector<int> TimeBelowPercentages(const ReportStatistics& statistics, int upper, int lower)
{
    std::vector<int> values;
    // The entry at 101 counts all valid seconds; with 900 of 3600 seconds below 90, level 90 gives
    // 25.
    const int total = LevelEntry(statistics.TimeBelowMap(), 101);
    for (int level = upper; level >= lower; --level) {
        values.push_back(total != 0 ? LevelEntry(statistics.TimeBelowMap(), level) * 100 / total : 0);
    }
    return values;
}

int LevelAxisX(int left, int width, int upper, int lower, int level)
{
    // Equal bounds have no axis to spread over: everything sits at its start.
    return upper == lower ? left : left + width * (upper - level) / (upper - lower);
}

std::vector<RECT> EventBars(const ReportStatistics& statistics, const RECT& plot, int upper, int lower)
{
    std::vector<RECT> bars;
    const int span = upper - lower;
    const auto& below = statistics.EventsBelowMap();
    const int total = LevelEntry(below, 101);
    const int top = EventScaleTop(total);
    const int width = plot.Width();
    int previous = total;
    for (const EventBand& band : EventBands(upper, lower)) {
        const int current = LevelEntry(below, band.low);
        // A bar's count is the drop in events-below from the previous band's low to this band's
        // low.
        const int height = plot.Height() * (previous - current) / top;
        const int x = LevelAxisX(plot.left, width, upper, lower, band.high);
        // The width is rounded up: a plot 700 wide, a span of 70 and a band 10 wide give 100.
        const int barWidth = (width * (band.high - band.low) + span - 1) / span;
        bars.push_back({x, plot.bottom - height, x + barWidth, plot.bottom});
        previous = current;
    }
    return bars;
}

COxiReportDisplay::COxiReportDisplay()
    : m_margin(m_pageRect.Width() / 25), m_tables(std::make_shared<CDrawReportData>())
{
}

COxiReportDisplay::~COxiReportDisplay() = default;

void COxiReportDisplay::Layout(const RECT& area, bool print)
{
    const int w = area.Width();
    const int h = area.Height();
    m_pageRect = area;
    // Recomputed from the new area; the constructor took its value from the page rect before any
    // layout.
    m_margin = w / 25;
    // Right edges lie at the width: on paper the area starts at the left margin, and the
    // content ends that much short of the area's right edge.
    m_statisticsRect = {area.left, area.top, w, area.top + h / 3};
    m_tables->SetRect(m_statisticsRect.left, m_statisticsRect.top, m_statisticsRect.right, m_statisticsRect.bottom);
    m_tables->SetRuleMargin(m_margin);
    // With h 3000 the statistics box is 1000 tall, unit is 600 and the heading 60. Each strip is
    // 600, and the charts run from the pulse bottom + 1 to 125 above the area's bottom.
    const int unit = h / 5;
    m_headingRect = {area.left, m_statisticsRect.bottom, w - m_margin / 2, m_statisticsRect.bottom + unit / 10};
    m_spo2Rect = {area.left, m_headingRect.bottom, w, m_headingRect.bottom + unit};
    m_pulseRect = {area.left, m_spo2Rect.bottom, w, m_spo2Rect.bottom + unit};
    m_chartsRect = {area.left, m_pulseRect.bottom + 1, w - m_margin / 2, area.bottom - h / 24};
    // Both strips are sized alike from the pulse rect, which has just been set.
    m_bandSize = {m_pulseRect.Width(), m_pulseRect.Height()};
    m_spo2Graph->SetSize(m_bandSize.cx, m_bandSize.cy, print);
    m_pulseGraph->SetSize(m_bandSize.cx, m_bandSize.cy, print);
}
