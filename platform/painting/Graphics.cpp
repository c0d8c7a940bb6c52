/*
 * Draws floating-point lines and filled or hatched rectangles through a device context's painter.
 * The constructor saves the painter state and the destructor restores it, so everything an object
 * changes lasts only as long as that object. The constructor also records the starting logical
 * transform. SetAntiAlias places a half-pixel shift on top of that transform, and SetClip sets its
 * clip under the unshifted one. Each drawing call sets its own pen or fill, converts points into
 * reused member buffers, and draws. Covered decides which pixels a rectangle fills, depending on
 * the anti-alias setting.
 */
#include "platform/painting/Graphics.h"

#include "platform/cpu/VectorState.h"

#include <cmath>

CGraphics::CGraphics(CDC& dc) : m_dc(dc), m_painter(dc.GetPainter())
{
    // Clip, transform, render hints and composition mode changed below are all undone by the
    // matching restore in the destructor.
    m_painter.save();
    // The unshifted transform is kept so that switching anti-aliasing on repeatedly does not add
    // the half-pixel shift more than once.
    m_logical = m_painter.worldTransform();
    // SourceOver blends colours that have alpha over the pixels already there.
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
}

CGraphics::~CGraphics()
{
    m_painter.restore();
}

void CGraphics::SetAntiAlias(bool on)
{
    m_antiAlias = on;
    m_painter.setRenderHint(QPainter::Antialiasing, on);
    // Anti-aliased, Qt gives a pixel the area from its coordinate to the next; here a pixel
    // is the area around its coordinate, half a unit each way.
    m_painter.setWorldTransform(on ? QTransform::fromTranslate(0.5, 0.5) * m_logical : m_logical);
}

void CGraphics::SetClip(int x, int y, int width, int height)
{
    // The clip names whole pixels, so it is set in the context's own coordinates.
    const QTransform current = m_painter.worldTransform();
    // Under the shifted transform, an anti-aliased clip would start half a pixel off. A negative
    // width or height gives an empty clip.
    m_painter.setWorldTransform(m_logical);
    // Successive clips intersect, so they only ever narrow the drawable area.
    m_painter.setClipRect(QRect(x, y, std::max(width, 0), std::max(height, 0)), Qt::IntersectClip);
    // Restoring the caller's transform keeps any half-pixel shift for later drawing.
    m_painter.setWorldTransform(current);
}

void CGraphics::PreparePen(COLORREF color, float width, int alpha)
{
    QPen pen(ToQColor(color, alpha), width);
    // Flat caps end a line exactly at its end points instead of extending it by half the pen
    // width.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    m_painter.setPen(pen);
    m_painter.setBrush(Qt::NoBrush);
}

void CGraphics::DrawLines(COLORREF color, float width, const PointF* points, int count, int alpha)
{
    if (count < 2) {
        return;
    }
    PreparePen(color, width, alpha);
    // The buffer is reused across calls, so drawing repeatedly grows it only when a polyline is
    // longer than any before.
    m_points.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        m_points[static_cast<size_t>(i)] = QPointF(points[i].X, points[i].Y);
    }
    m_painter.drawPolyline(m_points.data(), count);
    ClearUpperVectorState();
}

void CGraphics::DrawLine(COLORREF color, float width, PointF from, PointF to, int alpha)
{
    PreparePen(color, width, alpha);
    m_painter.drawLine(QPointF(from.X, from.Y), QPointF(to.X, to.Y));
    ClearUpperVectorState();
}

void CGraphics::DrawLineSegments(COLORREF color, float width, const PointF* points, int count, int alpha)
{
    if (count < 2) {
        return;
    }
    PreparePen(color, width, alpha);
    // n points give n - 1 independent segments; 4 points draw 3 lines.
    m_lines.resize(static_cast<size_t>(count - 1));
    for (int i = 0; i + 1 < count; ++i) {
        m_lines[static_cast<size_t>(i)] =
            QLineF(points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y);
    }
    m_painter.drawLines(m_lines.data(), count - 1);
    ClearUpperVectorState();
}

QRectF CGraphics::Covered(const RectF& rect) const
{
    if (m_antiAlias) {
        return QRectF(rect.X, rect.Y, rect.Width, rect.Height);
    }
    // Without anti-aliasing a pixel is covered when its coordinate lies in the rectangle.
    const double left = std::ceil(rect.X);
    const double top = std::ceil(rect.Y);
    return QRectF(left, top, std::ceil(rect.X + rect.Width) - left, std::ceil(rect.Y + rect.Height) - top);
}

void CGraphics::FillRectangle(COLORREF color, const RectF& rect, int alpha)
{
    m_painter.fillRect(Covered(rect), ToQColor(color, alpha));
    ClearUpperVectorState();
}

void CGraphics::FillHatchRectangle(int hatchStyle, COLORREF fore, int foreAlpha, COLORREF back, int backAlpha,
                                   const RectF& rect)
{
    // The tile is premultiplied, so each colour is premultiplied before setPixel.
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    const QRgb ink = qPremultiply(ToQColor(fore, foreAlpha).rgba());
    const QRgb gap = qPremultiply(ToQColor(back, backAlpha).rgba());
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            tile.setPixel(x, y, HatchCovers(hatchStyle, x, y) ? ink : gap);
        }
    }
    QBrush pattern(tile);
    // Aligned to the device's pixels: undo the window origin and any half-pixel shift.
    const POINT origin = m_dc.GetWindowOrg();
    const double shift = m_antiAlias ? 0.5 : 0.0;
    // With window origin (3, 0), the tile starts at logical x = 3, which is device x = 0. The 0.5
    // cancels the anti-alias shift so the hatch stays on whole device pixels.
    pattern.setTransform(QTransform::fromTranslate(origin.x - shift, origin.y - shift));
    m_painter.fillRect(Covered(rect), pattern);
    ClearUpperVectorState();
}
