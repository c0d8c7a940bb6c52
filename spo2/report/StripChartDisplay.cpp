/*
 * Lays out the strip-chart page as equal stacked bands for the switched-on trends, and maps page
 * points onto those bands for scrolling, hit testing, reading the time and selecting. Layout
 * writes each band's rectangle and sizes its graph; the interactive methods pair each graph with
 * its rectangle through Strips() and treat an empty rectangle as hidden. Points arrive relative to
 * the page's top-left corner and are shifted up by the band's offset before a graph sees them, so
 * they rely on the rectangles from the last Layout.
 */
#include "spo2/report/StripChartDisplay.h"

#include "spo2/graphs/TrendGraph.h"
#include "spo2/report/ReportState.h"

#include <algorithm>

void CStripChartDisplay::Layout(const RECT& area, bool print)
{
    m_pageRect = area;
    const bool shown[3] = {GetShowSpO2Trend(), GetShowPulseTrend(), GetShowPITrend()};
    RECT* const rects[3] = {&m_spo2Rect, &m_pulseRect, &m_piRect};
    const int count = static_cast<int>(std::count(std::begin(shown), std::end(shown), true));
    for (int band = 0; band < 3; ++band) {
        // Hidden bands are zeroed before the early return, so even when no band is shown, IsShown
        // rejects each stale rectangle.
        if (!shown[band]) {
            *rects[band] = RECT{0, 0, 0, 0};
        }
    }
    if (count == 0) {
        return;
    }
    const int width = area.right - area.left;
    // Integer division: a 600-high area with three bands gives 200 each, while with 601 the last
    // pixel row stays unused.
    const int height = (area.bottom - area.top) / count;
    // The right edge is the area's width, not its right coordinate, as on every report page.
    const RECT row{area.left, area.top, width, area.top + height};
    m_bandSize = SIZE{row.right - row.left, height};
    CTrendGraph* const graphs[3] = {m_spo2Graph.get(), m_pulseGraph.get(), m_piGraph.get()};
    int above = 0;
    // The shown bands pack from the top in order and skip hidden ones: for a 400-high area at top
    // 0 with pulse hidden, SpO2 gets 0..200 and PI 200..400.
    for (int band = 0; band < 3; ++band) {
        if (!shown[band]) {
            continue;
        }
        *rects[band] = RECT{row.left, row.top + height * above, row.right, row.bottom + height * above};
        graphs[band]->SetSize(m_bandSize.cx, m_bandSize.cy, print);
        ++above;
    }
}

void CStripChartDisplay::ScrollBy(const SpO2Data* data, int seconds)
{
    // The window keeps its length and the SpO2 graph's time step; the start is relative, so the
    // window moves from where it is, and a negative span is loaded as zero seconds.
    SetDataWindow(data, static_cast<unsigned>(std::max(GetTimeSpan(), 0)), m_spo2Graph->GetTimeStep(), seconds,
                  false);
}

std::array<CStripChartDisplay::Strip, 3> CStripChartDisplay::Strips() const
{
    return {Strip{m_spo2Graph.get(), &m_spo2Rect}, Strip{m_pulseGraph.get(), &m_pulseRect},
            Strip{m_piGraph.get(), &m_piRect}};
}

bool CStripChartDisplay::IsShown(const RECT& rect)
{
    return rect.left != rect.right && rect.top != rect.bottom;
}

POINT CStripChartDisplay::ToStrip(POINT point, const RECT& rect) const
{
    // Only y changes: a point 250 below the page top, on a strip that starts 200 below it, becomes
    // y = 50 in that strip.
    return POINT{point.x, point.y - (rect.top - m_pageRect.top)};
}

bool CStripChartDisplay::HitTest(POINT point) const
{
    for (const Strip& strip : Strips()) {
        // The first shown strip whose graph accepts the point decides the result.
        if (IsShown(*strip.rect) && strip.graph->HitTest(ToStrip(point, *strip.rect))) {
            return true;
        }
    }
    return false;
}

int CStripChartDisplay::PointToTime(int x, int y) const
{
    for (const Strip& strip : Strips()) {
        if (IsShown(*strip.rect)) {
            // A graph without samples (PI of a recording without it) would clamp the right
            // edge to the second before its window.
            return std::max(strip.graph->PointToSecond(ToStrip(POINT{x, y}, *strip.rect)),
                            strip.graph->GetTimeStart());
        }
    }
    // With no band shown, the SpO2 graph's window start is returned.
    return m_spo2Graph->GetTimeStart();
}

void CStripChartDisplay::SetSelection(int x, int y)
{
    for (const Strip& strip : Strips()) {
        // Hidden graphs take the point as well, because IsShown is not checked here.
        strip.graph->SetSelection(x, y);
    }
}
