/*
 * Implements several small skinned controls: a numeric line edit that checks each change against a
 * range, a progress bar painted with gradient blocks and a gradient frame, an image label that
 * draws its picture fitted to its size, and a colour label. Helper functions make the decisions:
 * the verdict on a number, the placement of blocks, the direction of a gradient and the fitted
 * rectangle. These classes only gather the inputs and paint the results.
 */
#include "ecg/shell/dialogs/SmallControls.h"

#include "ecg/shell/ControlTexts.h"
#include "ecg/shell/SmallControls.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/painting/Dc.h"

#include <QApplication>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QSignalBlocker>

namespace {

RECT ToRect(const QRect& r)
{
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// The gradient runs along the line that GradientLineFor picks for the mode over the given
// rectangle, and it repeats beyond that line instead of clamping.
QBrush GradientBrush(int mode, const RectF& over, COLORREF start, COLORREF end)
{
    const GradientLine line = GradientLineFor(mode, over);
    QLinearGradient gradient(QPointF(line.from.X, line.from.Y), QPointF(line.to.X, line.to.Y));
    gradient.setColorAt(0, ToQColor(start));
    gradient.setColorAt(1, ToQColor(end));
    gradient.setSpread(QGradient::RepeatSpread);   // tiled
    return QBrush(gradient);
}

} // namespace

CNumberEdit::CNumberEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &CNumberEdit::OnChange);
}

// The maximum comes first in the argument order.
void CNumberEdit::SetRange(int max, int min)
{
    m_max = max;
    m_min = min;
}

// Valid text is remembered as the last good value. Invalid text brings up a warning and the edit
// reverts to that value.
void CNumberEdit::OnChange(const QString& text)
{
    const std::wstring wide = text.toStdWString();
    std::wstring message;
    switch (DecideNumberEdit(wide, m_min, m_max)) {
    case NumberEditVerdict::LeaveEmpty:
        return;
    case NumberEditVerdict::Accept:
        m_last = text;
        return;
    case NumberEditVerdict::NotDigits:
        message = ControlText("IDS_TXT_0068");
        break;
    case NumberEditVerdict::OutOfRange:
        // The bounds are appended minimum first, e.g. "1 ~ 99" for a range of 1 to 99.
        message = ControlText("IDS_TXT_0069") + QStringLiteral("%1 ~ %2").arg(m_min).arg(m_max).toStdWString();
        break;
    }
    MsgBoxW(message, QApplication::applicationName().toStdWString(), {L"OK"}, this, MsgBoxIcon::Exclamation);
    // The restored text is accepted again (or left alone when empty).
    setText(m_last);
}

CGradientProgressCtrl::CGradientProgressCtrl(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
}

void CGradientProgressCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The client area lies inside a one-pixel border, as a bar with a border has it.
    const RECT window = ToRect(rect());
    const RECT client{window.left + 1, window.top + 1, window.right - 1, window.bottom - 1};
    ProgressInput input;
    input.client = client;
    // A value below the minimum is passed on as position 0.
    input.position = value() < minimum() ? 0 : value();
    input.lower = minimum();
    input.upper = maximum();
    input.vertical = m_vertical;
    input.smooth = m_smooth;
    input.blockStep = m_nBlockStep;
    input.blockWidth = m_nBlockWidth;
    const ProgressLayout layout = LayoutProgress(input);
    const RECT& rc = layout.inner;
    // The bar gradient spans the inner rectangle, which is widened by one so that its right and
    // bottom edges count inclusively.
    const QBrush bar = GradientBrush(
        m_nGradientMode,
        RectF{float(rc.left), float(rc.top), float(rc.right - rc.left + 1), float(rc.bottom - rc.top + 1)},
        m_clrStart, m_clrEnd);
    // The unfilled part is painted white first, then each block with the shared gradient brush.
    painter.fillRect(ToQRect(layout.empty), Qt::white);
    for (const RECT& block : layout.blocks) {
        painter.fillRect(ToQRect(block), bar);
    }
    // The frame: the outermost ring of the window, drawn with a pen of the frame gradient.
    const RECT r{window.left, window.top, window.right, window.bottom};
    const QBrush frame = GradientBrush(
        m_nBorderGradientMode,
        RectF{float(r.left), float(r.top), float(r.right - r.left + 1), float(r.bottom - r.top + 1)},
        m_clrBorderStart, m_clrBorderEnd);
    painter.setPen(QPen(frame, 0));
    painter.setBrush(Qt::NoBrush);
    // The rectangle is one smaller than the window in each direction, because a zero-width pen's
    // outline covers one pixel more than its size. The outline therefore lands on the window's
    // last row and column.
    painter.drawRect(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
}

CImageStatic::CImageStatic(QWidget* parent) : QLabel(parent) {}

// Only stores the path and the type; the picture is read again on every paint.
void CImageStatic::SetImage(const QString& path, int type)
{
    m_strImagePath = path;
    m_nImageType = type;
}

void CImageStatic::paintEvent(QPaintEvent*)
{
    if (m_strImagePath.isEmpty()) {
        return;
    }
    QImageReader reader(m_strImagePath);
    // Type 1 forces the BMP format; any other type lets the reader detect the format.
    if (m_nImageType == 1) {
        reader.setFormat("bmp");
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        return;
    }
    // FitImageRect chooses where the picture goes within the label, and drawing into that
    // rectangle with smooth transformation scales it.
    const RECT place = FitImageRect(ToRect(rect()), image.width(), image.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(ToQRect(place), image);
}

// The label paints no system background, so its parent shows through wherever it draws nothing.
CColorStatic::CColorStatic(QWidget* parent) : QLabel(parent)
{
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
}
