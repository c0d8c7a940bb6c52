/*
 * Implements CDC, a GDI-style drawing context over a QPainter. Pen, brush, font, colours,
 * background mode, raster operation and window origin are kept as state and turned into painter
 * settings only when something is drawn. Lines of one pixel are filled span by span, so that end
 * pixels, dashes and exclusive or come out pixel for pixel; wide pens, text and images go through
 * QPainter, with extra care for PDF pages. CCompatibleDC paints into a bitmap of its own,
 * CMeasuringDC computes sizes without painting, and CGdiSelector selects a pen, brush, font or
 * bitmap and puts the previous one back when it is destroyed.
 */
#include "platform/painting/Dc.h"

#include "platform/cpu/VectorState.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

namespace {

// The dash patterns of one-pixel pens: on, off, on, off ... in pixels.
constexpr std::array<int, 2> kDash = {18, 6};
constexpr std::array<int, 2> kDot = {3, 3};

// Any other style, solid included, gives an empty pattern, which StrokeCosmetic draws as an
// unbroken line.
std::span<const int> PatternOf(int style)
{
    switch (style) {
    case PS_DASH: return kDash;
    case PS_DOT: return kDot;
    default: return {};
    }
}

// Wide lines are centred on the pixels their coordinates name, half a unit further on. On
// paper that half moves into the page's transform for the length of one call, so that whole
// coordinates are written as whole numbers: the same lines in less than half the bytes,
// which the PDF writer would otherwise compress page after page.
class HalfUnitOnPaper {
public:
    // Only a PDF paint engine counts as paper; a painter without an engine counts as screen.
    explicit HalfUnitOnPaper(QPainter& painter)
        : m_painter(painter),
          m_onPaper(painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf)
    {
        if (m_onPaper) {
            // The transform is kept whole, so the destructor restores it exactly rather than
            // translating back.
            m_kept = painter.worldTransform();
            painter.translate(0.5, 0.5);
        }
    }
    ~HalfUnitOnPaper()
    {
        if (m_onPaper) {
            m_painter.setWorldTransform(m_kept);
        }
    }
    HalfUnitOnPaper(const HalfUnitOnPaper&) = delete;
    HalfUnitOnPaper& operator=(const HalfUnitOnPaper&) = delete;

    bool OnPaper() const { return m_onPaper; }
    // What is left to add to a coordinate.
    double Offset() const { return m_onPaper ? 0.0 : 0.5; }

private:
    QPainter& m_painter;
    bool m_onPaper;
    QTransform m_kept;
};

// The dashes of one row: how many of the two-point polylines from `points` on are equally
// long, on one horizontal or vertical line, each a fixed step further on than the one before,
// with a gap between them.
struct DashRow {
    int dashes = 0;
    int length = 0;
    int step = 0;
};

// Reads counts only up to `polylines`. E.g. (0,5)-(4,5), (10,5)-(14,5), (20,5)-(24,5) give length
// 4, step 10 and 3 dashes.
DashRow FindDashRow(const POINT* points, const int* counts, int polylines)
{
    if (polylines < 2 || counts[0] != 2 || counts[1] != 2) {
        return {};
    }
    const POINT a = points[0];
    const POINT b = points[1];
    const bool across = a.y == b.y;
    if (!across && a.x != b.x) {
        return {};
    }
    auto along = [across](const POINT& p) { return across ? p.x : p.y; };
    auto beside = [across](const POINT& p) { return across ? p.y : p.x; };
    DashRow row{1, along(b) - along(a), along(points[2]) - along(a)};
    // The step must be longer than the dash so that a gap remains; dashes of zero length or
    // running backwards give no row.
    if (row.length <= 0 || row.step <= row.length) {
        return {};
    }
    // Dash 0 defines the row; the loop checks from dash 1 on and stops at the first polyline that
    // is not two points or is out of line.
    while (row.dashes < polylines && counts[row.dashes] == 2) {
        const POINT& start = points[2 * row.dashes];
        const POINT& end = points[2 * row.dashes + 1];
        if (beside(start) != beside(a) || beside(end) != beside(a) ||
            along(start) != along(a) + row.dashes * row.step || along(end) != along(start) + row.length) {
            break;
        }
        ++row.dashes;
    }
    return row;
}

// "&&" gives "&", "&File" gives "File", and a '&' at the very end stays.
QString StripPrefixes(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

// A length past which no start of the text fits the width: starts of 16, 32, 64, ...
// characters are measured until one is wider, so a long text (a remark of thousands of
// characters in a list cell) costs a few short measurements, not one for each length.
qsizetype FitBound(const QString& text, const TextMetrics& metrics, int width)
{
    // E.g. for 100 characters where 16 and 32 fit and 64 do not, the bound is 64; the answer lies
    // below it.
    qsizetype n = 16;
    while (n < text.size() && metrics.Advance(text.left(n)) <= width) {
        n *= 2;
    }
    return std::min(n, text.size());
}

// The longest start of the line that fits with "..." after it.
QString EndEllipsis(const QString& line, const TextMetrics& metrics, int width)
{
    const qsizetype bound = FitBound(line, metrics, width);
    // The bound equals the length only when the text is shorter than the first probe or every
    // probe fitted, so only then can the whole line fit.
    if (bound == line.size() && metrics.Advance(line) <= width) {
        return line;
    }
    const QString dots = QStringLiteral("...");
    // At most one character short, since the whole line is too wide; when not even one character
    // fits with the dots, "..." alone is returned, wider or not.
    for (qsizetype n = std::min(bound, line.size() - 1); n > 0; --n) {
        const QString candidate = line.left(n) + dots;
        if (metrics.Advance(candidate) <= width) {
            return candidate;
        }
    }
    return dots;
}

// The longest start of the word (one character at least) that fits the width.
qsizetype FittingPrefix(const QString& word, const TextMetrics& metrics, int width)
{
    // Stops at one character even when that one is wider, so the caller always advances.
    qsizetype n = FitBound(word, metrics, width);
    while (n > 1 && metrics.Advance(word.left(n)) > width) {
        --n;
    }
    return n;
}

// One line broken between words so that each piece fits the width. The blanks where a
// line breaks are dropped; a word wider than the width stands alone on its line, or, as in
// an edit control, is broken between characters.
QStringList WrapWords(const QString& line, const TextMetrics& metrics, int width, bool breakWords)
{
    QStringList out;
    QString current;
    qsizetype pos = 0;
    const qsizetype n = line.size();
    auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (pos < n) {
        // Each pass takes the blanks before one word and the word itself.
        qsizetype start = pos;
        while (start < n && isBlank(line[start])) {
            ++start;
        }
        qsizetype end = start;
        while (end < n && !isBlank(line[end])) {
            ++end;
        }
        const QString blanks = line.mid(pos, start - pos);
        QString word = line.mid(start, end - start);
        pos = end;
        if (word.isEmpty()) {
            break; // blanks at the end of the line are not drawn
        }
        // Blanks before the first word of the text stay; after a break they go.
        QString lead = current.isEmpty() && !out.isEmpty() ? QString() : blanks;
        while (!word.isEmpty()) {
            // The current line as it would be with this word added.
            const QString candidate = current + lead + word;
            if (metrics.Advance(candidate) <= width) {
                current = candidate;
                break;
            }
            // The line is full: it goes out and the word is tried again on an empty line, without
            // its blanks.
            if (!current.isEmpty()) {
                out << current;
                current.clear();
                lead.clear();
                continue;
            }
            // Unbroken: the wide word goes out as a line of its own, blanks before it included.
            if (!breakWords) {
                out << lead + word;
                break;
            }
            // Keeps as many characters as fit, at least one, and sends the rest round again; the
            // last piece becomes the current line so that the following words can join it.
            const qsizetype keep = FittingPrefix(lead + word, metrics, width);
            const QString piece = (lead + word).left(keep);
            word = (lead + word).mid(keep);
            lead.clear();
            if (word.isEmpty()) {
                current = piece;
            } else {
                out << piece;
            }
        }
    }
    // An empty input line still yields one line, so a blank line keeps its height.
    if (!current.isEmpty() || out.isEmpty()) {
        out << current;
    }
    return out;
}

} // namespace

// The caller's painter is borrowed: its state is saved here and restored by the destructor, so the
// transform, pen and composition mode this context sets do not stay on it.
CDC::CDC(QPainter& painter)
{
    painter.save();
    AttachPainter(&painter, false);
}

CDC::CDC() = default;

CDC::~CDC()
{
    // An owned painter is ended by CCompatibleDC instead.
    if (m_painter && !m_ownPainter) {
        m_painter->restore();
    }
}

void CDC::AttachPainter(QPainter* painter, bool own)
{
    m_painter = painter;
    m_ownPainter = own;
    // The origin is applied on top of the transform the painter had when attached.
    m_base = painter->worldTransform();
    // Metrics depend on the paint device, so they are rebuilt the next time they are asked for.
    m_metrics.reset();
    ApplyTransform();
}

void CDC::ApplyTransform()
{
    // The origin translation applies first: with origin (100, 50), the point (100, 50) lands where
    // (0, 0) lay under the base transform.
    m_painter->setWorldTransform(QTransform::fromTranslate(-m_origin.x, -m_origin.y) * m_base);
}

QImage* CDC::GetImage() const
{
    // Only an image device offers pixels to combine with; any other device, or no painter, gives
    // null.
    QPaintDevice* device = m_painter ? m_painter->device() : nullptr;
    if (device && device->devType() == QInternal::Image) {
        return static_cast<QImage*>(device);
    }
    return nullptr;
}

CPen CDC::SelectObject(const CPen& pen)
{
    // Selecting only swaps the stored object; the painter takes it at the next drawing call.
    return std::exchange(m_pen, pen);
}

CBrush CDC::SelectObject(const CBrush& brush)
{
    return std::exchange(m_brush, brush);
}

CFont CDC::SelectObject(const CFont& font)
{
    // Cached metrics belong to the old font.
    m_metrics.reset();
    return std::exchange(m_font, font);
}

COLORREF CDC::SetTextColor(COLORREF color)
{
    return std::exchange(m_textColor, color);
}

COLORREF CDC::SetBkColor(COLORREF color)
{
    return std::exchange(m_bkColor, color);
}

int CDC::SetBkMode(int mode)
{
    return std::exchange(m_bkMode, mode);
}

int CDC::SetROP2(int mode)
{
    return std::exchange(m_rop2, mode);
}

POINT CDC::SetWindowOrg(int x, int y)
{
    const POINT previous = std::exchange(m_origin, POINT{x, y});
    ApplyTransform();
    return previous;
}

POINT CDC::MoveTo(int x, int y)
{
    return std::exchange(m_position, POINT{x, y});
}

void CDC::PrepareShape(bool mixed)
{
    // Exclusive or needs the pixels, so it is used only on an image and only for shapes that ask
    // for it; fills, text and images always draw over.
    const bool exclusiveOr = mixed && m_rop2 == R2_XORPEN && GetImage() != nullptr;
    m_painter->setCompositionMode(exclusiveOr ? QPainter::RasterOp_SourceXorDestination
                                              : QPainter::CompositionMode_SourceOver);
    m_painter->setRenderHint(QPainter::Antialiasing, false);
}

void CDC::FillSpan(int x, int y, int width, int height, COLORREF color)
{
    m_painter->fillRect(QRect(x, y, width, height), ToQColor(color));
    ClearUpperVectorState();
}

void CDC::StrokeCosmetic(const POINT* points, int count)
{
    // element and left carry across segments, so dashes run on from one segment into the next.
    const std::span<const int> pattern = PatternOf(m_pen.GetStyle());
    size_t element = 0;
    int left = pattern.empty() ? 0 : pattern[0];
    for (int i = 0; i + 1 < count; ++i) {
        const POINT from = points[i];
        const POINT to = points[i + 1];
        const int dx = to.x - from.x;
        const int dy = to.y - from.y;
        if (dx != 0 && dy != 0) {
            // Slanted lines: Qt's flat-capped one-pixel lines leave out the end pixel too.
            QPen pen(ToQColor(m_pen.GetColor()), 1);
            pen.setCapStyle(Qt::FlatCap);
            if (!pattern.empty()) {
                pen.setDashPattern({qreal(pattern[0]), qreal(pattern[1])});
                m_painter->setBackgroundMode(m_bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
                m_painter->setBackground(ToQColor(m_bkColor));
            }
            m_painter->setPen(pen);
            m_painter->drawLine(QPoint(from.x, from.y), QPoint(to.x, to.y));
            ClearUpperVectorState();
            continue;
        }
        // Here one of dx and dy is zero, so n is the length; the end pixel is left out, e.g. (2,3)
        // to (6,3) fills x 2 to 5.
        int n = std::abs(dx) + std::abs(dy);
        if (n == 0) {
            continue;
        }
        const int sx = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
        const int sy = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
        POINT at = from;
        auto span = [&](int k, COLORREF color) {
            // k pixels from `at` along the direction.
            const int x0 = sx < 0 ? at.x - k + 1 : at.x;
            const int y0 = sy < 0 ? at.y - k + 1 : at.y;
            FillSpan(x0, y0, sx != 0 ? k : 1, sy != 0 ? k : 1, color);
        };
        if (pattern.empty()) {
            span(n, m_pen.GetColor());
            continue;
        }
        while (n > 0) {
            // With kDot a 7-pixel line draws 3 pixels, skips 3, draws 1, and leaves 2 of the dash
            // for the next segment.
            const int k = std::min(n, left);
            if (element % 2 == 0) {
                span(k, m_pen.GetColor());
            } else if (m_bkMode == OPAQUE) {
                span(k, m_bkColor);
            }
            at.x += sx * k;
            at.y += sy * k;
            n -= k;
            left -= k;
            if (left == 0) {
                element = (element + 1) % pattern.size();
                left = pattern[element];
            }
        }
    }
}

// Round caps and joins; no brush, so a polyline is never filled.
void CDC::UseWidePen()
{
    QPen pen(ToQColor(m_pen.GetColor()), m_pen.GetWidth());
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    m_painter->setPen(pen);
    m_painter->setBrush(Qt::NoBrush);
}

void CDC::StrokeWide(const POINT* points, int count)
{
    UseWidePen();
    const HalfUnitOnPaper half(*m_painter);
    const double offset = half.Offset();
    QPolygonF line;
    line.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Centred on the pixels the coordinates name.
        line << QPointF(points[i].x + offset, points[i].y + offset);
    }
    m_painter->drawPolyline(line);
    ClearUpperVectorState();
}

bool CDC::LineTo(int x, int y)
{
    const POINT points[2] = {m_position, {x, y}};
    // The position moves even when nothing is drawn, with a null pen or while only measuring.
    m_position = {x, y};
    if (m_pen.IsNull() || m_measureOnly) {
        return true;
    }
    PrepareShape(true);
    if (m_pen.GetWidth() <= 1) {
        StrokeCosmetic(points, 2);
    } else {
        StrokeWide(points, 2);
    }
    return true;
}

bool CDC::PolyPolyline(const POINT* points, const int* counts, int polylines)
{
    // Bad input gives false; a null pen gives true with nothing drawn.
    if (!points || !counts || polylines <= 0) {
        return false;
    }
    if (m_pen.IsNull()) {
        return true;
    }
    PrepareShape(true);
    // Lines drawn by exclusive or cancel where they overlap, so they go one by one.
    const bool exclusiveOr = m_rop2 == R2_XORPEN && GetImage() != nullptr;
    // One-pixel pens need StrokeCosmetic's pixel spans, and exclusive-or lines must not be merged,
    // so each polyline goes on its own.
    if (m_pen.GetWidth() <= 1 || exclusiveOr) {
        for (int i = 0; i < polylines; ++i) {
            // A negative count is taken as 0 and leaves the points where they are.
            const int count = std::max(counts[i], 0);
            if (m_pen.GetWidth() <= 1) {
                StrokeCosmetic(points, count);
            } else if (count >= 2) {
                StrokeWide(points, count);
            }
            points += count;
        }
        return true;
    }
    UseWidePen();
    const HalfUnitOnPaper half(*m_painter);
    const double offset = half.Offset();
    // Two-point polylines gather into one list of separate lines; a longer one keeps its
    // joins and goes on its own, in order.
    std::vector<QLineF> lines;
    auto flush = [&] {
        if (!lines.empty()) {
            m_painter->drawLines(lines.data(), static_cast<int>(lines.size()));
            ClearUpperVectorState();
            lines.clear();
        }
    };
    for (int i = 0; i < polylines; ++i) {
        const int count = std::max(counts[i], 0);
        // On paper a row of dashes goes out as one line with their pattern: the same dashes,
        // round ends and all, without the page listing each one.
        const DashRow row = half.OnPaper() ? FindDashRow(points, counts + i, polylines - i) : DashRow{};
        if (row.dashes >= 3) {
            flush();
            const QPen kept = m_painter->pen();
            QPen dashed = kept;
            const double width = kept.widthF();
            // QPen dash lengths are in pen widths: length 20 and step 30 with width 4 give 5 on
            // and 2.5 off.
            dashed.setDashPattern({row.length / width, (row.step - row.length) / width});
            dashed.setDashOffset(0);
            m_painter->setPen(dashed);
            const POINT first = points[0];
            // The end of the row is the end of its last dash.
            const POINT last = points[2 * row.dashes - 1];
            m_painter->drawLine(QLineF(first.x + offset, first.y + offset, last.x + offset, last.y + offset));
            ClearUpperVectorState();
            m_painter->setPen(kept);
            points += 2 * row.dashes;
            // With the loop's ++i this skips every dash of the row.
            i += row.dashes - 1;
            continue;
        }
        // Centred on the pixels the coordinates name, as StrokeWide does.
        if (count == 2 && !(points[0] == points[1])) {
            lines.emplace_back(points[0].x + offset, points[0].y + offset, points[1].x + offset,
                               points[1].y + offset);
        } else if (count >= 2) {
            // Gathered lines are drawn first, so lines still paint in the order given.
            flush();
            QPolygonF line;
            line.reserve(count);
            for (int k = 0; k < count; ++k) {
                line << QPointF(points[k].x + offset, points[k].y + offset);
            }
            m_painter->drawPolyline(line);
            ClearUpperVectorState();
        }
        points += count;
    }
    flush();
    return true;
}

void CDC::FillWithBrush(const QRect& rect, const CBrush& brush)
{
    if (rect.isEmpty()) {
        return;
    }
    switch (brush.GetKind()) {
    case CBrush::Kind::Hollow:
        return;
    case CBrush::Kind::Solid:
        m_painter->fillRect(rect, ToQColor(brush.GetColor()));
        ClearUpperVectorState();
        return;
    case CBrush::Kind::Hatch: {
        // Each of the 8 by 8 pixels is ink or gap as HatchCovers says; the gap is transparent
        // unless the background is opaque.
        QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
        const QRgb ink = ToQColor(brush.GetColor()).rgba();
        const QRgb gap = m_bkMode == OPAQUE ? ToQColor(m_bkColor).rgba() : qRgba(0, 0, 0, 0);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                tile.setPixel(x, y, HatchCovers(brush.GetHatchStyle(), x, y) ? ink : gap);
            }
        }
        QBrush pattern(tile);
        // Hatches line up with the device's origin, wherever the window origin lies.
        pattern.setTransform(QTransform::fromTranslate(m_origin.x, m_origin.y));
        m_painter->fillRect(rect, pattern);
        ClearUpperVectorState();
        return;
    }
    }
}

bool CDC::Rectangle(int left, int top, int right, int bottom)
{
    // Corners may come in either order; right and bottom are exclusive, as in GDI.
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    PrepareShape(true);
    const int width = right - left;
    const int height = bottom - top;
    // The inside: within the outline, or one pixel short at right and bottom without a pen.
    const QRect inside = m_pen.IsNull() ? QRect(left, top, width - 1, height - 1)
                                        : QRect(left + 1, top + 1, width - 2, height - 2);
    FillWithBrush(inside, m_brush);
    if (m_pen.IsNull() || width <= 0 || height <= 0) {
        return true;
    }
    if (m_pen.GetWidth() > 1) {
        QPen pen(ToQColor(m_pen.GetColor()), m_pen.GetWidth());
        pen.setJoinStyle(Qt::MiterJoin);
        m_painter->setPen(pen);
        m_painter->setBrush(Qt::NoBrush);
        // The half-unit offset centres the wide pen on the outermost pixels; miter joins keep the
        // corners square.
        m_painter->drawRect(QRectF(left + 0.5, top + 0.5, width - 1, height - 1));
        ClearUpperVectorState();
        return true;
    }
    // StrokeCosmetic leaves out the end pixel, so this column covers top to bottom - 1.
    if (width == 1) {
        const POINT column[2] = {{left, top}, {left, bottom}};
        StrokeCosmetic(column, 2);
        return true;
    }
    if (height == 1) {
        const POINT row[2] = {{left, top}, {right, top}};
        StrokeCosmetic(row, 2);
        return true;
    }
    // Each side leaves out its end pixel, which the next side starts with: every pixel of
    // the outline is drawn once, and the dashes run on around the corners.
    const POINT outline[5] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}};
    StrokeCosmetic(outline, 5);
    return true;
}

void CDC::FillRect(const RECT& rect, const CBrush& brush)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        return;
    }
    // Fills never combine by exclusive or.
    PrepareShape(false);
    FillWithBrush(QRect(rect.left, rect.top, rect.Width(), rect.Height()), brush);
}

void CDC::FillSolidRect(const RECT& rect, COLORREF color)
{
    FillSolidRect(rect.left, rect.top, rect.Width(), rect.Height(), color);
}

void CDC::FillSolidRect(int x, int y, int width, int height, COLORREF color)
{
    // The colour stays as the background colour even for an empty rectangle, so opaque text drawn
    // later uses it.
    m_bkColor = color;
    if (width <= 0 || height <= 0) {
        return;
    }
    PrepareShape(false);
    FillSpan(x, y, width, height, color);
}

const TextMetrics& CDC::Metrics() const
{
    if (!m_metrics) {
        // Built lazily from the selected font and the painter's device; a font or painter change
        // resets it.
        m_metrics.emplace(m_font.GetQFont(), m_painter->device());
    }
    return *m_metrics;
}

SIZE CDC::GetTextExtent(const std::wstring& text) const
{
    const TextMetrics& metrics = Metrics();
    // The height is the cell height whatever the text, an empty one too.
    return {metrics.Advance(QString::fromStdWString(text)), metrics.CellHeight()};
}

bool CDC::TextOut(int x, int y, const std::wstring& text)
{
    if (m_measureOnly) {
        return true;
    }
    const QString line = QString::fromStdWString(text);
    const TextMetrics& metrics = Metrics();
    PrepareShape(false);
    if (m_bkMode == OPAQUE) {
        // The opaque background covers one cell behind the text.
        FillSpan(x, y, metrics.Advance(line), metrics.CellHeight(), m_bkColor);
    }
    m_painter->setFont(m_font.GetQFont());
    m_painter->setPen(ToQColor(m_textColor));
    // y names the top of the cell; the baseline lies the font's ascent below it.
    DrawLineOfText(x, y + metrics.Ascent(), line);
    return true;
}

void CDC::DrawLineOfText(int x, int baseline, const QString& line)
{
    // On an image, a line laid out once draws the same pixels as drawing the text, without
    // shaping it again. Paper and PDF get the text as such.
    const QPaintEngine* engine = m_painter->paintEngine();
    // Only the raster engine uses the laid-out line; when LaidOut gives nothing, the text is drawn
    // as such.
    if (engine != nullptr && engine->type() == QPaintEngine::Raster) {
        if (const TextMetrics::Line* laidOut = Metrics().LaidOut(line)) {
            // drawStaticText places by the top left, so the laid-out line's ascent comes off the
            // baseline.
            m_painter->drawStaticText(QPointF(x, baseline - laidOut->ascent), laidOut->text);
            return;
        }
    }
    m_painter->drawText(QPoint(x, baseline), line);
}

int CDC::DrawText(const std::wstring& text, RECT& rect, unsigned format)
{
    QString all = QString::fromStdWString(text);
    if (!(format & DT_NOPREFIX)) {
        // The prefix characters are only removed; no underline is drawn.
        all = StripPrefixes(all);
    }
    QStringList lines;
    if (format & DT_SINGLELINE) {
        lines << all;
    } else {
        // "\r\n" is replaced first so that it makes one break, not two.
        all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        lines = all.split(QLatin1Char('\n'));
    }
    const TextMetrics& metrics = Metrics();
    const int cell = metrics.CellHeight();
    const int width = rect.right - rect.left;
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
        QStringList wrapped;
        for (const QString& line : lines) {
            wrapped << WrapWords(line, metrics, width, (format & DT_EDITCONTROL) != 0);
        }
        lines = wrapped;
    }
    // Applied after wrapping, to each line on its own.
    if (format & DT_END_ELLIPSIS) {
        for (QString& line : lines) {
            line = EndEllipsis(line, metrics, width);
        }
    }
    const int total = cell * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        // E.g. 3 lines with a cell of 16 set bottom to top + 48; nothing is drawn and the height
        // is returned.
        int widest = 0;
        for (const QString& line : lines) {
            widest = std::max(widest, metrics.Advance(line));
        }
        rect.right = rect.left + widest;
        rect.bottom = rect.top + total;
        return total;
    }

    int y = rect.top;
    const bool single = (format & DT_SINGLELINE) != 0;
    if (single && (format & DT_VCENTER)) {
        // E.g. a rect from 0 to 40 with a cell of 16 puts the line at y 12.
        y = rect.top + (rect.bottom - rect.top - cell) / 2;
    } else if (single && (format & DT_BOTTOM)) {
        y = rect.bottom - cell;
    }
    const int firstY = y;
    // Counted from rect.top: that centred line gives 12 + 16 = 28.
    const int height = single && (format & (DT_VCENTER | DT_BOTTOM)) ? firstY - rect.top + total : total;
    // An edit control shows no line that it can show only in part.
    const bool wholeLines = (format & DT_EDITCONTROL) && !single;
    qsizetype shown = lines.size();
    if (wholeLines) {
        shown = 0;
        // Counts the lines whose whole cell fits above the bottom: from 0 to 40 with a cell of 16
        // that is 2.
        for (int top = y; shown < lines.size() && top + cell <= rect.bottom; top += cell) {
            ++shown;
        }
    }
    const int drawnHeight = wholeLines ? cell * static_cast<int>(shown) : height;
    // While measuring, the height that drawing would return.
    if (m_measureOnly) {
        return drawnHeight;
    }

    PrepareShape(false);
    // save and restore keep the clip and font from lasting past this call.
    m_painter->save();
    if (!(format & DT_NOCLIP)) {
        m_painter->setClipRect(QRect(rect.left, rect.top, width, rect.bottom - rect.top), Qt::IntersectClip);
    }
    m_painter->setFont(m_font.GetQFont());
    for (qsizetype i = 0; i < shown; ++i) {
        const QString& line = lines[i];
        const int advance = metrics.Advance(line);
        int x = rect.left;
        if (format & DT_CENTER) {
            x = rect.left + (width - advance) / 2;
        } else if (format & DT_RIGHT) {
            x = rect.right - advance;
        }
        if (m_bkMode == OPAQUE) {
            FillSpan(x, y, advance, cell, m_bkColor);
        }
        m_painter->setPen(ToQColor(m_textColor));
        DrawLineOfText(x, y + metrics.Ascent(), line);
        y += cell;
    }
    m_painter->restore();
    return drawnHeight;
}

void CDC::DrawImage(const RECT& target, const QImage& image)
{
    if (target.right <= target.left || target.bottom <= target.top || image.isNull()) {
        return;
    }
    PrepareShape(false);
    m_painter->save();
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter->drawImage(QRect(target.left, target.top, target.Width(), target.Height()), image);
    m_painter->restore();
}

bool CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, unsigned rop)
{
    // Only copying and AND are done, and only from a source that draws into an image.
    if ((rop != SRCCOPY && rop != SRCAND) || !source) {
        return false;
    }
    // A bitwise combination needs the destination's pixels.
    if (rop == SRCAND && !GetImage()) {
        return false;
    }
    const QImage* image = source->GetImage();
    if (!image) {
        return false;
    }
    if (width <= 0 || height <= 0) {
        return true;
    }
    // The source rectangle is in the source's window coordinates; removing its origin gives image
    // pixels. Cut to the image, the target moves by the amount cut: sourceX -3 with origin 0 and
    // width 10 takes 7 pixels from 0 and puts them at x + 3.
    const QRect wanted(sourceX - source->m_origin.x, sourceY - source->m_origin.y, width, height);
    const QRect available = wanted & image->rect();
    if (available.isEmpty()) {
        return true;
    }
    const QRect target(x + available.x() - wanted.x(), y + available.y() - wanted.y(), available.width(),
                       available.height());
    PrepareShape(false);
    if (rop == SRCAND) {
        m_painter->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        if (image == GetImage()) {
            // The source is this very image: combine with a copy of its part.
            m_painter->drawImage(target.topLeft(), image->copy(available));
        } else {
            m_painter->drawImage(target, *image, available);
        }
    } else {
        // Source mode copies pixels, alpha included, instead of blending them.
        m_painter->setCompositionMode(QPainter::CompositionMode_Source);
        m_painter->drawImage(target, *image, available);
    }
    return true;
}

CCompatibleDC::CCompatibleDC(CDC* compatibleWith) : CCompatibleDC(compatibleWith, 1, 1) {}

CCompatibleDC::CCompatibleDC(CDC* compatibleWith, int width, int height)
{
    // Sizes are kept at 1 or more, so the painter always has an image to begin on.
    m_bitmap.CreateCompatibleBitmap(compatibleWith, std::max(width, 1), std::max(height, 1));
    m_ownPainter.begin(m_bitmap.GetImage());
    AttachPainter(&m_ownPainter, true);
}

CCompatibleDC::~CCompatibleDC()
{
    // Ended here because the base destructor restores only a borrowed painter.
    m_ownPainter.end();
}

CMeasuringDC::CMeasuringDC()
{
    // LineTo, TextOut and DrawText then compute what they would draw without painting.
    m_measureOnly = true;
}

CBitmap CCompatibleDC::SelectObject(const CBitmap& bitmap)
{
    // A null bitmap is refused: nothing changes and a null bitmap is returned.
    if (bitmap.IsNull()) {
        return {};
    }
    // The painter is on the old bitmap's image, so it ends before the swap and begins on the new
    // one; AttachPainter then takes the new base transform and resets the metrics.
    m_ownPainter.end();
    CBitmap previous = std::exchange(m_bitmap, bitmap);
    m_ownPainter.begin(m_bitmap.GetImage());
    AttachPainter(&m_ownPainter, true);
    return previous;
}

CGdiSelector::CGdiSelector(CDC& dc, const CPen& pen) : m_dc(&dc)
{
    SelectPen(pen);
}

CGdiSelector::CGdiSelector(CDC& dc, const CFont& font) : m_dc(&dc)
{
    SelectFont(font);
}

CGdiSelector::CGdiSelector(CDC& dc, const CBrush& brush) : m_dc(&dc)
{
    SelectBrush(brush);
}

CGdiSelector::CGdiSelector(CCompatibleDC& dc, const CBitmap& bitmap) : m_dc(&dc)
{
    SelectBitmap(bitmap);
}

CGdiSelector::~CGdiSelector()
{
    Restore();
}

void CGdiSelector::SelectPen(const CPen& pen)
{
    // Restoring first means the object that goes back at the end is the one from before the first
    // selection, however often the selector selects.
    Restore();
    m_previous = m_dc->SelectObject(pen);
}

void CGdiSelector::SelectFont(const CFont& font)
{
    Restore();
    m_previous = m_dc->SelectObject(font);
}

void CGdiSelector::SelectBrush(const CBrush& brush)
{
    Restore();
    m_previous = m_dc->SelectObject(brush);
}

void CGdiSelector::SelectBitmap(const CBitmap& bitmap)
{
    Restore();
    // Only a CCompatibleDC holds a bitmap; on any other context nothing is selected.
    auto* memory = dynamic_cast<CCompatibleDC*>(m_dc);
    if (!memory) {
        return;
    }
    CBitmap previous = memory->SelectObject(bitmap);
    // A refused selection returns a null bitmap, which is not kept, so Restore never selects a
    // null bitmap.
    if (!previous.IsNull()) {
        m_previous = previous;
    }
}

void CGdiSelector::Restore()
{
    std::visit(
        [this](const auto& previous) {
            using T = std::decay_t<decltype(previous)>;
            if constexpr (std::is_same_v<T, CBitmap>) {
                // A CBitmap is stored only after the dynamic_cast in SelectBitmap succeeded, so
                // the cast holds.
                static_cast<CCompatibleDC*>(m_dc)->SelectObject(previous);
            } else if constexpr (!std::is_same_v<T, std::monostate>) {
                m_dc->SelectObject(previous);
            }
        },
        m_previous);
    // Cleared, so a second Restore, as from the destructor, does nothing.
    m_previous = std::monostate{};
}
