// Drawing of the axes of spo2/graphs/Coordinate.h.
#include "spo2/graphs/Coordinate.h"

#include "platform/painting/Dc.h"
#include "spo2/graphs/PrintScale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A font height clamped to [low, high], the limits grown by the print scale when printing.
int ClampedFontHeight(int height, int low, int high, bool print)
{
    if (print) {
        const double scale = GetPrintScale();
        low = static_cast<int>(low * scale);
        high = static_cast<int>(high * scale);
    }
    return std::clamp(height, low, std::max(low, high));
}

CFont AxisFont(int height, int weight)
{
    CFont font;
    font.CreateFont(height, weight, L"Arial", FF_SWISS);
    return font;
}

} // namespace

void CCoordinate_H::Draw(CDC* dc, int x, int y, COLORREF axisColor, COLORREF textColor, bool print) const
{
    if (!CanDraw()) {
        return;
    }
    std::vector<int> ticks;
    GetTicks(ticks);
    const RECT r{x, y, x + m_pixelWidth, y + m_pixelHeight};

    CGdiSelector pen(*dc, CPen(PS_SOLID, GetScaleIf(print), axisColor));
    DrawAxisLine(dc, r);

    const int minor = std::max(m_pixelHeight / 16, 3);
    const int major = std::max(m_pixelHeight / 10, 5);
    const int fontHeight = ClampedFontHeight(m_pixelHeight * 2 / 5, 12, 15, print);
    CGdiSelector font(*dc, AxisFont(fontHeight, FW_NORMAL));
    dc->SetTextColor(textColor);

    // The start and end labels: a second row under the tick labels, or at the bottom when
    // there is no room for it.
    const std::wstring startLabel = FormatLabel(m_start);
    const std::wstring endLabel = FormatLabel(m_end);
    const int startWidth = dc->GetTextExtent(startLabel).cx;
    const int endWidth = dc->GetTextExtent(endLabel).cx;
    const bool atBottom = r.bottom - r.top < major + 2 * fontHeight;
    const int endRow = atBottom ? r.bottom - fontHeight : r.top + fontHeight + major;
    // At the bottom of a low axis the end labels share the tick labels' rows: a tick label
    // keeps a blank's width clear of them.
    const int tickRow = r.top + major + 1;
    const bool sharedRows = endRow < tickRow + fontHeight && tickRow < endRow + fontHeight;
    const int gap = dc->GetTextExtent(L" ").cx;

    // Labels keep 1.5 label widths from the previous one; crowded ticks stay minor.
    int last = r.left + ValueToPixel(ticks.front()) - 2 * dc->GetTextExtent(FormatLabel(ticks.front())).cx;
    for (size_t i = 0; i + 1 < ticks.size(); ++i) {
        const int px = r.left + ValueToPixel(ticks[i]);
        const int width = dc->GetTextExtent(FormatLabel(ticks[i])).cx;
        const bool overEnds =
            sharedRows && (px - width / 2 < r.left + startWidth + gap || px + width / 2 > r.right - endWidth - gap);
        if (1.5 * width > std::abs(px - last) || overEnds) {
            DrawMinorTick(dc, px, minor, r);
        } else {
            DrawMajorTick(dc, px, major, r, ticks[i]);
            last = px;
        }
    }

    dc->TextOut(r.left, endRow, startLabel);
    dc->TextOut(r.right - endWidth, endRow, endLabel);
}

void CCoordinate_H::DrawMinorTick(CDC* dc, int position, int length, const RECT& rect) const
{
    dc->MoveTo(position, rect.top);
    dc->LineTo(position, rect.top + length);
}

void CCoordinate_H::DrawMajorTick(CDC* dc, int position, int length, const RECT& rect, int value) const
{
    DrawMinorTick(dc, position, length, rect);
    const std::wstring label = FormatLabel(value);
    const int width = dc->GetTextExtent(label).cx;
    // Only a label that fits inside the axis rectangle.
    if (rect.left < position - width / 2 && position + width / 2 <= rect.right) {
        dc->TextOut(position - width / 2, rect.top + length + 1, label);
    }
}

void CCoordinate_H::DrawAxisLine(CDC* dc, const RECT& rect) const
{
    dc->MoveTo(rect.left, rect.top);
    dc->LineTo(rect.right, rect.top);
}

void CCoordinate_V::Draw(CDC* dc, int x, int y, COLORREF axisColor, COLORREF textColor, bool print) const
{
    if (!CanDraw()) {
        return;
    }
    std::vector<int> ticks;
    GetTicks(ticks);
    const RECT r{x, y, x + m_pixelWidth, y + m_pixelHeight};

    CGdiSelector pen(*dc, CPen(PS_SOLID, GetScaleIf(print), axisColor));
    DrawAxisLine(dc, r);

    const int fontHeight = ClampedFontHeight(m_pixelHeight / 9, 12, 18, print);
    CGdiSelector font(*dc, AxisFont(fontHeight, FW_BOLD));
    dc->SetTextColor(textColor);
    const int minor = m_pixelWidth / 10;
    const int major = m_pixelWidth / 7;

    // Labels at least one font height apart; the others get minor ticks.
    int last = r.top + ValueToPixel(ticks.front()) - fontHeight;
    for (const int tick : ticks) {
        const int py = r.top + ValueToPixel(tick);
        if (std::abs(py - last) < fontHeight) {
            DrawMinorTick(dc, py, minor, r);
        } else {
            DrawMajorTick(dc, py, major, r, tick);
            last = py;
        }
    }
}

void CCoordinate_V::DrawMinorTick(CDC* dc, int position, int length, const RECT& rect) const
{
    dc->MoveTo(rect.right, position);
    dc->LineTo(rect.right - length, position);
}

void CCoordinate_V::DrawMajorTick(CDC* dc, int position, int length, const RECT& rect, int value) const
{
    DrawMinorTick(dc, position, length, rect);
    const std::wstring label = FormatLabel(value);
    const SIZE size = dc->GetTextExtent(label);
    int x = rect.right - length - size.cx - 2;
    if (x <= 0) {
        x = 1;
    }
    dc->TextOut(x, position - size.cy / 2, label);
}

void CCoordinate_V::DrawAxisLine(CDC* dc, const RECT& rect) const
{
    dc->MoveTo(rect.right, rect.top);
    dc->LineTo(rect.right, rect.bottom);
}
