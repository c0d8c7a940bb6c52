/*
 * Turns QPainter's draw calls on this device into recorded texts, lines, rectangles and images in
 * device coordinates, and stores them in the owning device's vectors. The engine follows the
 * painter's transform, pen and brush through updateState, and each record takes the state that is
 * current at its draw call. The device reports its size and resolution through metric, so fonts
 * measure as they would at the given dpi. HasHorizontalRule merges lines and thin filled
 * rectangles into x intervals to decide whether a row is covered. RecordingCanvas builds a device,
 * a painter and a CDC and tears them down in reverse.
 */
#include "tests/support/painting/RecordingPaintDevice.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>
#include <QTransform>

#include <algorithm>
#include <cmath>

class RecordingPaintEngine : public QPaintEngine {
public:
    // Claiming every feature keeps QPainter from emulating any of them, so coordinates arrive
    // untransformed and the engine maps them itself with the transform it tracks.
    explicit RecordingPaintEngine(RecordingPaintDevice* owner) : QPaintEngine(QPaintEngine::AllFeatures), m_owner(owner)
    {
    }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Only the transform, pen and brush are tracked; the font comes with each text item.
    void updateState(const QPaintEngineState& state) override
    {
        const DirtyFlags flags = state.state();
        if (flags & DirtyTransform) {
            m_transform = state.transform();
        }
        if (flags & DirtyPen) {
            m_pen = state.pen();
        }
        if (flags & DirtyBrush) {
            m_brush = state.brush();
        }
    }

    // Font metrics are measured against the owner, so they use its dpi. For example, baseline (10,
    // 50), ascent 12, descent 3 and advance 40 give the cell (10, 38) with size 40 x 15.
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        const QFont font = item.font();
        const QFontMetricsF metrics(font, m_owner);
        RecordedText text;
        text.text = item.text().toStdWString();
        text.baseline = m_transform.map(p);
        text.cell = QRectF(text.baseline.x(), text.baseline.y() - metrics.ascent(),
                           metrics.horizontalAdvance(item.text()), metrics.ascent() + metrics.descent());
        // A font set in points has no pixel size, so its rounded line height is used instead.
        text.pixelSize = font.pixelSize() > 0 ? font.pixelSize() : qRound(metrics.height());
        text.weight = font.weight();
        text.family = font.family();
        text.color = m_pen.color();
        text.font = font;
        m_owner->m_texts.push_back(std::move(text));
    }

    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            AddLine(lines[i].p1(), lines[i].p2());
        }
    }

    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            AddRect(m_transform.mapRect(rects[i]));
        }
    }

    // Each pair of neighbouring points becomes a line, marked joined only when there are more than
    // two points. A filled polygon is reduced to its mapped bounding rectangle.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        if (mode == PolylineMode) {
            for (int i = 0; i + 1 < count; ++i) {
                AddLine(points[i], points[i + 1], count > 2);
            }
            return;
        }
        QPolygonF polygon;
        for (int i = 0; i < count; ++i) {
            polygon << points[i];
        }
        AddRect(m_transform.map(polygon).boundingRect());
    }

    // Paths are reduced to their bounding rectangles, so curves and ellipses are recorded as
    // rectangles.
    void drawPath(const QPainterPath& path) override { AddRect(m_transform.map(path).boundingRect()); }

    // Only the target and the source size are kept, not the pixels.
    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF&) override
    {
        m_owner->m_images.push_back({m_transform.mapRect(r), pixmap.size()});
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF&, Qt::ImageConversionFlags) override
    {
        m_owner->m_images.push_back({m_transform.mapRect(r), image.size()});
    }

private:
    // Nothing is recorded while the pen is NoPen; width and colour come from the current pen.
    void AddLine(const QPointF& from, const QPointF& to, bool joined = false)
    {
        if (m_pen.style() == Qt::NoPen) {
            return;
        }
        m_owner->m_lines.push_back(
            {m_transform.map(from), m_transform.map(to), m_pen.widthF(), m_pen.color(), joined});
    }

    // A rectangle with neither brush nor pen draws nothing, so it is dropped.
    void AddRect(const QRectF& rect)
    {
        RecordedRect recorded;
        recorded.rect = rect;
        recorded.filled = m_brush.style() != Qt::NoBrush;
        recorded.outlined = m_pen.style() != Qt::NoPen;
        recorded.fill = m_brush.color();
        recorded.outline = m_pen.color();
        if (recorded.filled || recorded.outlined) {
            m_owner->m_rects.push_back(recorded);
        }
    }

    RecordingPaintDevice* m_owner;
    QTransform m_transform;
    QPen m_pen;
    QBrush m_brush;
};

RecordingPaintDevice::RecordingPaintDevice(int width, int height, int dpi)
    : m_width(width), m_height(height), m_dpi(dpi), m_engine(std::make_unique<RecordingPaintEngine>(this))
{
}

RecordingPaintDevice::~RecordingPaintDevice() = default;

QPaintEngine* RecordingPaintDevice::paintEngine() const
{
    return m_engine.get();
}

int RecordingPaintDevice::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth: return m_width;
    case PdmHeight: return m_height;
    // For example, 960 pixels at 96 dpi give 254 mm.
    case PdmWidthMM: return qRound(m_width * 25.4 / m_dpi);
    case PdmHeightMM: return qRound(m_height * 25.4 / m_dpi);
    case PdmNumColors: return 0x7FFFFFFF;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return m_dpi;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    default: return QPaintDevice::metric(metric);
    }
}

void RecordingPaintDevice::Clear()
{
    m_texts.clear();
    m_lines.clear();
    m_rects.clear();
    m_images.clear();
}

std::vector<RecordedText> RecordingPaintDevice::Find(const std::wstring& text) const
{
    std::vector<RecordedText> found;
    for (const RecordedText& t : m_texts) {
        if (t.text == text) {
            found.push_back(t);
        }
    }
    return found;
}

std::optional<RecordedText> RecordingPaintDevice::FindFirst(const std::wstring& text) const
{
    for (const RecordedText& t : m_texts) {
        if (t.text == text) {
            return t;
        }
    }
    return std::nullopt;
}

std::optional<RecordedText> RecordingPaintDevice::FindContaining(const std::wstring& part) const
{
    for (const RecordedText& t : m_texts) {
        if (t.text.find(part) != std::wstring::npos) {
            return t;
        }
    }
    return std::nullopt;
}

std::wstring RecordingPaintDevice::AllText() const
{
    std::wstring all;
    for (const RecordedText& t : m_texts) {
        all += t.text;
        all += L'\n';
    }
    return all;
}

// Example: with x0 = 0 and x1 = 100, the pieces (0, 40) and (40.5, 100) reach 100 and return true.
// With (0, 40) and (45, 100), the gap stops the walk at 40, and the result is false.
bool RecordingPaintDevice::HasHorizontalRule(qreal y, qreal x0, qreal x1, qreal thickness) const
{
    // Pieces that cross row y, as x intervals; then whether they cover x0..x1.
    std::vector<std::pair<qreal, qreal>> pieces;
    for (const RecordedLine& line : m_lines) {
        if (std::abs(line.from.y() - line.to.y()) < 0.5 && std::abs(line.from.y() - y) <= 1.0) {
            pieces.emplace_back(std::min(line.from.x(), line.to.x()), std::max(line.from.x(), line.to.x()));
        }
    }
    for (const RecordedRect& rect : m_rects) {
        if (rect.filled && rect.rect.height() <= thickness && rect.rect.top() <= y + 1.0 &&
            rect.rect.bottom() >= y - 1.0) {
            pieces.emplace_back(rect.rect.left(), rect.rect.right());
        }
    }
    std::sort(pieces.begin(), pieces.end());
    qreal reached = x0;
    for (const auto& [from, to] : pieces) {
        if (from > reached + 1.0) {
            break;
        }
        reached = std::max(reached, to);
    }
    return reached >= x1 - 1.0;
}

// The painter begins on the device as it is built, because the device is declared first; the CDC
// then wraps that painter.
RecordingCanvas::RecordingCanvas(int width, int height) : m_device(width, height), m_painter(&m_device)
{
    m_dc = std::make_unique<CDC>(m_painter);
}

// The CDC refers to the painter, so it goes first; the painter is then ended before the device is
// destroyed.
RecordingCanvas::~RecordingCanvas()
{
    m_dc.reset();
    m_painter.end();
}
