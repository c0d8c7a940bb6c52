// Float drawing on a device context, as GDI+ does it: anti-aliased or not, pixel centres on
// whole coordinates, colours with alpha, polylines, filled and hatched rectangles, a clip.
// It draws through the context's painter in the context's window origin.
#pragma once

#include "platform/painting/Dc.h"
#include "platform/painting/GdiTypes.h"

#include <QLineF>
#include <QPointF>

#include <vector>

class CGraphics {
public:
    // Starts without anti-aliasing and without a clip of its own; the painter's state comes
    // back when the object goes.
    explicit CGraphics(CDC& dc);
    ~CGraphics();
    CGraphics(const CGraphics&) = delete;
    CGraphics& operator=(const CGraphics&) = delete;

    void SetAntiAlias(bool on);
    // Drawing stays within the pixels [x, x + width) x [y, y + height) (logical coordinates).
    void SetClip(int x, int y, int width, int height);

    // Flat ends; a width of 1 draws one-pixel lines.
    void DrawLines(COLORREF color, float width, const PointF* points, int count, int alpha = 255);
    void DrawLine(COLORREF color, float width, PointF from, PointF to, int alpha = 255);
    // Every consecutive pair of points as a line of its own, with its own flat ends and no
    // joins, as DrawLine for each pair would draw them, but handed over in one call.
    void DrawLineSegments(COLORREF color, float width, const PointF* points, int count, int alpha = 255);
    // Pixels whose centres lie in the rectangle are covered (partly, when anti-aliased).
    void FillRectangle(COLORREF color, const RectF& rect, int alpha = 255);
    // An 8 x 8 hatch (HS_ styles) aligned to the device origin, ink and gaps each with alpha.
    void FillHatchRectangle(int hatchStyle, COLORREF fore, int foreAlpha, COLORREF back, int backAlpha,
                            const RectF& rect);

private:
    void PreparePen(COLORREF color, float width, int alpha);
    QRectF Covered(const RectF& rect) const;

    CDC& m_dc;
    QPainter& m_painter;
    QTransform m_logical;
    bool m_antiAlias = false;
    std::vector<QPointF> m_points;
    std::vector<QLineF> m_lines;
};
