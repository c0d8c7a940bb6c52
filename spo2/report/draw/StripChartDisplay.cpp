// Drawing of the strip-chart page of spo2/report/StripChartDisplay.h.
#include "spo2/report/StripChartDisplay.h"

#include "platform/painting/Dc.h"
#include "spo2/graphs/TrendGraph.h"

// When no strip is shown, the whole page rect is filled white and nothing else is drawn; otherwise
// all three graphs are drawn in their rects.
void CStripChartDisplay::Draw(CDC& dc, bool print)
{
    const auto strips = Strips();
    bool any = false;
    for (const Strip& strip : strips) {
        any = any || IsShown(*strip.rect);
    }
    if (!any) {
        dc.FillSolidRect(m_pageRect, RGB(255, 255, 255));
        return;
    }
    // Only the SpO2 strip carries the desaturation criteria line; all show exclusions.
    m_spo2Graph->Draw(&dc, m_spo2Rect, true, true, print);
    m_pulseGraph->Draw(&dc, m_pulseRect, false, true, print);
    m_piGraph->Draw(&dc, m_piRect, false, true, print);
}

// Draws the selection at (x, y) on each shown strip, in that strip's own rect.
void CStripChartDisplay::DrawSelection(CDC& dc, int x, int y)
{
    for (const Strip& strip : Strips()) {
        if (IsShown(*strip.rect)) {
            strip.graph->DrawSelection(&dc, POINT{x, y}, *strip.rect);
        }
    }
}

// Nothing is drawn for a point that fails HitTest. Otherwise each shown strip writes its value at
// the point on its top edge; the PI strip does so only when hasPI is true.
void CStripChartDisplay::DrawValuesAt(bool hasPI, POINT point, CDC& dc)
{
    if (!HitTest(point)) {
        return;
    }
    if (IsShown(m_spo2Rect)) {
        m_spo2Graph->DrawValueAt(&dc, point, m_spo2Rect.top, L" SpO2:", false);
    }
    if (IsShown(m_pulseRect)) {
        m_pulseGraph->DrawValueAt(&dc, point, m_pulseRect.top, L" PR:", false);
    }
    if (IsShown(m_piRect) && hasPI) {
        m_piGraph->DrawValueAt(&dc, point, m_piRect.top, L" PI:", true);
    }
}
