// Drawing of the trend graph of spo2/graphs/TrendGraph.h.
#include "spo2/graphs/TrendGraph.h"

#include "platform/painting/Dc.h"
#include "platform/painting/GdiObjects.h"
#include "platform/painting/Graphics.h"
#include "spo2/app/draw/DrawSpO2Label.h"
#include "spo2/graphs/PrintScale.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Dashes given by their two ends, each a line of its own, in the selected pen, all in one call.
void DrawDashes(CDC* dc, const std::vector<POINT>& ends)
{
    const std::vector<int> counts(ends.size() / 2, 2);
    if (!counts.empty()) {
        dc->PolyPolyline(ends.data(), counts.data(), static_cast<int>(counts.size()));
    }
}

// The hints a painter begins with on a bitmap, which drawing through a bitmap of its own has.
QPainter::RenderHints FreshRenderHints()
{
    static const QPainter::RenderHints hints = [] {
        QImage one(1, 1, kBitmapFormat);
        QPainter painter(&one);
        return painter.renderHints();
    }();
    return hints;
}

} // namespace

void CTrendGraph::Draw(CDC* dc, const RECT& rect, bool drawCriteria, bool drawExcluded, bool print)
{
    if (rect.left == rect.right || rect.top == rect.bottom) {
        return;
    }
    if (print) {
        // Straight onto the page: the rectangle's corner becomes the graph's origin.
        const POINT origin = dc->SetWindowOrg(-rect.left, -rect.top);
        DrawContent(dc, drawCriteria, drawExcluded, print);
        dc->SetWindowOrg(origin.x, origin.y);
        return;
    }
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (dc->GetImage()) {
        // Already off screen (the review's page buffer, a live panel): a bitmap of its own
        // would be made, filled twice and copied for the same pixels. A context of its own
        // over the same painter, with its device origin at the rectangle's corner (where
        // hatches line up), starts from the same defaults, clipped as the bitmap's edge clipped.
        QPainter& painter = dc->GetPainter();
        painter.save();
        painter.translate(rect.left, rect.top);
        {
            CDC graph(painter);
            painter.setRenderHints(FreshRenderHints());
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setOpacity(1.0);
            painter.setClipRect(QRect(0, 0, width, height), Qt::IntersectClip);
            graph.FillSolidRect(0, 0, width, height, m_backgroundColor);
            DrawContent(&graph, drawCriteria, drawExcluded, print);
        }
        painter.restore();
        return;
    }
    // Through a memory bitmap and one block transfer, so frequent redraws do not flicker.
    CCompatibleDC memory(dc, width, height);
    memory.FillSolidRect(0, 0, width, height, m_backgroundColor);
    DrawContent(&memory, drawCriteria, drawExcluded, print);
    dc->BitBlt(rect.left, rect.top, width, height, &memory, 0, 0, SRCCOPY);
}

void CTrendGraph::DrawContent(CDC* dc, bool drawCriteria, bool drawExcluded, bool print)
{
    DrawCaption(dc, print);
    DrawTimeAxis(dc, print);
    DrawEvents(dc, print);
    DrawValueAxis(dc, print);
    DrawGrid(dc, print);
    if (drawCriteria) {
        DrawCriteriaLine(dc, print);
    }
    DrawCurve(dc, print);
    if (drawExcluded) {
        DrawExcluded(dc, print);
    }
}

void CTrendGraph::DrawCaption(CDC* dc, bool print)
{
    int height = m_top * 4 / 5;
    if (!print) {
        height = std::clamp(height, 13, 16);
    }
    const POINT at{m_left, m_top - GetBarHeight(print) - height};
    dc->SetTextColor(m_textColor);
    if (!m_caption.empty() && m_caption[0] == L'S') {
        DrawSpO2Label(dc, m_caption, at, height, m_textColor, true, false);
        return;
    }
    CFont font;
    font.CreateFont(height, FW_BOLD, L"Tahoma", FF_SWISS);
    CGdiSelector selected(*dc, font);
    dc->TextOut(at.x, at.y, m_caption);
}

void CTrendGraph::DrawTimeAxis(CDC* dc, bool print)
{
    m_timeAxis->Draw(dc, m_left, m_height - m_timeAxis->GetPixelHeight(), m_axisColor, m_textColor, print);
}

void CTrendGraph::DrawEvents(CDC* dc, bool /*print*/)
{
    FillRangeBars(dc, m_visibleEvents, m_top - m_barHeight, m_barHeight);
}

void CTrendGraph::FillRangeBars(CDC* dc, const std::map<int, int>& ranges, int y, int height)
{
    CGraphics graphics(*dc);
    graphics.SetAntiAlias(m_antiAlias);
    const std::vector<float>& sampleX = SampleX();
    for (const auto& [start, duration] : ranges) {
        int s = start;
        int e = start + duration;
        if (e <= 0 || s >= m_span || duration == 0) {
            continue;
        }
        s = std::max(s, 0);
        e = std::min(e, m_span);
        const float left = sampleX[static_cast<size_t>(s)];
        const float width = std::max(sampleX[static_cast<size_t>(e)] - left, 1.0f);
        graphics.FillRectangle(RGB(0, 0, 0), RectF{left, static_cast<float>(y), width,
                                                   static_cast<float>(height)});
    }
}

void CTrendGraph::DrawValueAxis(CDC* dc, bool print)
{
    m_valueAxis->Draw(dc, 0, m_top, m_axisColor, m_textColor, print);
}

void CTrendGraph::DrawGrid(CDC* dc, bool print)
{
    std::vector<int> ticks;
    m_valueAxis->GetTicks(ticks);
    // The bottom edge is the time axis already.
    size_t first = 0;
    if (!ticks.empty() && ticks.front() == m_valueAxis->GetStart()) {
        first = 1;
    }
    const int dash = print ? static_cast<int>(5 * GetPrintScale()) : 5;
    CGdiSelector pen(*dc, CPen(PS_SOLID, GetScaleIf(print), m_gridColor));
    std::vector<POINT> dashes;
    for (size_t i = first; i < ticks.size(); ++i) {
        const int y = m_top + m_valueAxis->ValueToPixel(ticks[i]);
        for (int x = m_left; x < m_right && dash > 0; x += 4 * dash) {
            dashes.push_back({x, y});
            dashes.push_back({x + dash, y});
        }
    }
    DrawDashes(dc, dashes);
}


void CTrendGraph::DrawCriteriaLine(CDC* dc, bool print)
{
    const int level = GetDesaturationCriteria();
    const int y = m_top + m_valueAxis->ValueToPixel(level);
    // The mapping clamps a level outside the range onto the plot's edge, where it would
    // pass for a level the graph shows: outside the range there is no line.
    const int low = std::min(m_valueAxis->GetStart(), m_valueAxis->GetEnd());
    const int high = std::max(m_valueAxis->GetStart(), m_valueAxis->GetEnd());
    if (level < low || level > high || y < m_top || y >= m_bottom) {
        return;
    }
    CGdiSelector pen(*dc, CPen(PS_SOLID, GetScaleIf(print), RGB(255, 0, 0)));
    // Not grown when printing.
    std::vector<POINT> dashes;
    for (int x = m_left; x < m_right; x += 24) {
        dashes.push_back({x, y});
        dashes.push_back({x + 8, y});
    }
    DrawDashes(dc, dashes);
}

void CTrendGraph::DrawCurve(CDC* dc, bool print)
{
    if (m_count == 0) {
        return;
    }
    {
        CGraphics graphics(*dc);
        graphics.SetClip(m_left, m_top, m_right - m_left, m_bottom - m_top);
        graphics.SetAntiAlias(m_antiAlias);
        const float width = static_cast<float>(GetScaleIf(print));
        // Each run is one polyline, on paper too: a line per pair of points looks the same at
        // print resolution (only the joins differ) but makes the printed page's drawing twice
        // as long, and compressing it is most of a printed report's time.
        for (const std::vector<PointF>& run : m_curveRuns) {
            if (!run.empty()) {
                graphics.DrawLines(m_curveColor, width, run.data(), static_cast<int>(run.size()));
            }
        }
    }
    if (m_span > static_cast<int>(m_count)) {
        DrawLiveCursor(dc, print);
    }
}

void CTrendGraph::DrawLiveCursor(CDC* dc, bool print)
{
    const int x = static_cast<int>(SampleX()[m_count - 1] + 0.5f);
    CGdiSelector pen(*dc, CPen(PS_SOLID, GetScaleIf(print), RGB(128, 128, 128)));
    dc->MoveTo(x, m_top);
    dc->LineTo(x, m_bottom);
}

void CTrendGraph::DrawExcluded(CDC* dc, bool print)
{
    if (m_count == 0) {
        return;
    }
    const int newest = static_cast<int>(m_count) - 1;
    std::unique_ptr<CGraphics> graphics;
    if (!print) {
        graphics = std::make_unique<CGraphics>(*dc);
        graphics->SetAntiAlias(m_antiAlias);
    }
    const std::vector<float>& sampleX = SampleX();
    for (const auto& [start, duration] : m_visibleExcluded) {
        int s = start;
        int e = start + duration;
        if (e <= 0 || s >= m_span || duration == 0) {
            continue;
        }
        s = std::max(s, 0);
        // Also not beyond the newest sample: a range starting later still shows as a
        // one-pixel bar.
        e = std::min({e, m_span, newest});
        const float xs = sampleX[static_cast<size_t>(s)];
        const float xe = sampleX[static_cast<size_t>(std::max(e, 0))];
        if (!print) {
            graphics->FillHatchRectangle(HS_DIAGCROSS, RGB(0, 0, 0), 255, RGB(255, 255, 255), 50,
                                         RectF{xs, static_cast<float>(m_top), std::max(xe - xs, 1.0f),
                                               static_cast<float>(m_bottom - m_top)});
            continue;
        }
        const int width = std::max(static_cast<int>(xe - xs), 1);
        dc->FillRect(RECT{static_cast<int>(xs), m_top, static_cast<int>(xs) + width, m_bottom},
                     CBrush(HS_DIAGCROSS, RGB(0, 0, 0)));
    }
}

void CTrendGraph::DrawSelection(CDC* dc, POINT point, const RECT& row)
{
    if (m_count == 0) {
        return;
    }
    const auto inside = [this](int x) { return m_left + 10 <= x && x <= m_right + 10; };
    if (!inside(m_selectionAnchor.x) || !inside(m_selectionEnd.x)) {
        return;
    }
    if (point.x - 10 > static_cast<int>(SampleX()[m_count - 1] + 0.5f) || point.x < m_left + 10) {
        return;
    }
    CGdiSelector pen(*dc, CPen(PS_DASH, 1, RGB(255, 0, 0)));
    CGdiSelector brush(*dc, CBrush::Hollow());
    const int mode = dc->SetROP2(R2_XORPEN);
    // Drawn by exclusive or: drawing the old band again erases it.
    dc->Rectangle(m_selectionAnchor.x, m_top + row.top, m_selectionEnd.x, m_bottom + row.top);
    m_selectionEnd = point;
    dc->Rectangle(m_selectionAnchor.x, m_top + row.top, point.x, m_bottom + row.top);
    dc->SetROP2(mode);
}

void CTrendGraph::DrawValueAt(CDC* dc, const POINT& point, int yOffset, const std::wstring& label, bool hundredths)
{
    const int v = m_timeAxis->PixelToValue(point.x - m_left - 10);
    if (!IsValidAt(v)) {
        return;
    }
    const int sample = GetSample(v - m_timeAxis->GetStart());
    wchar_t time[32];
    const int hours = (v / 3600) % 24;
    std::swprintf(time, 32, L"%02d:%02d:%02d", hours, v / 60 % 60, v % 60);
    wchar_t value[32];
    if (hundredths) {
        std::swprintf(value, 32, L"%4.1f", sample / 100.0);
    } else {
        std::swprintf(value, 32, L"%d", sample);
    }
    const std::wstring readOut = std::wstring(time) + label + value;
    const int cx = m_timeAxis->ValueToPixel(v) + m_left + 10;
    // Without the top margin, so the read-out sits above the plotted point.
    const int cy = m_valueAxis->ValueToPixel(sample);

    {
        CGdiSelector pen(*dc, CPen(PS_SOLID, 1, RGB(0, 128, 0)));
        dc->MoveTo(cx, m_top + yOffset);
        dc->LineTo(cx, m_bottom + yOffset);
    }
    const COLORREF text = dc->SetTextColor(RGB(64, 0, 0));
    const COLORREF background = dc->SetBkColor(RGB(200, 200, 200));
    // Measured in the font the context holds, before Tahoma 16 is selected.
    const int w = dc->GetTextExtent(readOut).cx;
    CFont font;
    font.CreateFont(16, FW_NORMAL, L"Tahoma", FF_SWISS);
    CGdiSelector selected(*dc, font);
    const POINT at = w + cx > m_right ? POINT{cx - w - 10, cy + yOffset} : POINT{cx + 10, cy + yOffset};
    if (label.find(L"SpO2") != std::wstring::npos) {
        CGdiSelector boxPen(*dc, CPen(PS_SOLID, 1, RGB(200, 200, 200)));
        CGdiSelector boxBrush(*dc, CBrush(RGB(200, 200, 200)));
        dc->Rectangle(at.x, at.y, at.x + w - 8, at.y + 16);
        DrawSpO2Label(dc, readOut, at, 16, RGB(64, 0, 0), false, false);
    } else {
        dc->TextOut(at.x, at.y, readOut);
    }
    dc->SetTextColor(text);
    dc->SetBkColor(background);
}
