#include "spo2/app/dialogs/DrawSpO2Label.h"

#include "platform/dialogs/DialogFonts.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace {

// GetTextExtentPoint32: the advance width and the font's cell height.
QSize Extent(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    return {metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent()};
}

} // namespace

QFont SpO2LabelFont(int height, bool bold)
{
    RegisterDialogFonts();
    QFont font(QStringLiteral("Tahoma"));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    // A Windows font height counts the whole cell; Qt's pixel size is the em square.
    font.setPixelSize(1000);
    const QFontMetricsF reference(font);
    const double cell = reference.ascent() + reference.descent();
    int pixels = std::max(1, static_cast<int>(std::lround(height * 1000.0 / cell)));
    font.setPixelSize(pixels);
    // Whole-pixel metrics round up: step down until the cell is no taller than asked.
    while (pixels > 1 && Extent(font, QString()).height() > height) {
        font.setPixelSize(--pixels);
    }
    return font;
}

SpO2LabelLayout LayoutSpO2Label(const std::wstring& text, QPoint origin, int height, bool bold, bool compact)
{
    SpO2LabelLayout layout;
    const QFont main = SpO2LabelFont(height, bold);
    const size_t found = text.find(L"SpO2");
    if (found == std::wstring::npos) {
        const QString whole = QString::fromStdWString(text);
        const QSize extent = Extent(main, whole);
        layout.pieces.push_back({whole, main, QRect(origin, extent), false, false});
        layout.size = extent;
        return layout;
    }

    int x = origin.x();
    const int y = origin.y();
    if (found > 0) {
        const QString before = QString::fromStdWString(text.substr(0, found));
        const QSize extent = Extent(main, before);
        layout.pieces.push_back({before, main, QRect(origin, extent), false, false});
        x += extent.width();
    }

    const QString spo = QStringLiteral("SpO");
    const QSize spoExtent = Extent(main, spo);
    layout.pieces.push_back({spo, main, QRect(QPoint(x, y), spoExtent), false, false});

    // Three quarters of the height, and 90 % of that in the compact form (truncated).
    int subscriptHeight = static_cast<int>(height * 0.75);
    if (compact) {
        subscriptHeight = static_cast<int>(subscriptHeight * 0.9);
    }
    const QFont small = SpO2LabelFont(subscriptHeight, bold);
    const QString two = QStringLiteral("2");
    const QSize twoExtent = Extent(small, two);
    x += spoExtent.width();
    int y2 = y + spoExtent.height() / 2 - 3;
    if (compact) {
        y2 -= 14;
    }
    layout.pieces.push_back({two, small, QRect(QPoint(x, y2), twoExtent), true, false});

    const QString rest = QString::fromStdWString(text.substr(found + 4));
    const QSize restExtent = Extent(main, rest);
    x += twoExtent.width();
    layout.pieces.push_back({rest, main, QRect(QPoint(x, y), restExtent), false, true});

    layout.size = QSize(x, spoExtent.height() / 2 - 3 + twoExtent.height());
    return layout;
}

QSize DrawSpO2Label(QPainter& painter, const std::wstring& text, QPoint origin, int height, const QColor& color,
                    bool bold, bool compact)
{
    const SpO2LabelLayout layout = LayoutSpO2Label(text, origin, height, bold, compact);
    const QFont previousFont = painter.font();
    const Qt::BGMode previousMode = painter.backgroundMode();
    painter.setPen(color);
    for (const auto& piece : layout.pieces) {
        if (piece.text.isEmpty()) {
            continue;
        }
        painter.setFont(piece.font);
        painter.setBackgroundMode(piece.transparent ? Qt::TransparentMode : previousMode);
        const QFontMetrics metrics(piece.font);
        // The box is the rest's own extent, so the ellipsis only shows where the text
        // measures wider than its box (Qt's eliding would cut at the exact width).
        if (piece.elide && metrics.horizontalAdvance(piece.text) > piece.box.width()) {
            painter.drawText(piece.box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                             metrics.elidedText(piece.text, Qt::ElideRight, piece.box.width()));
        } else {
            painter.drawText(QPoint(piece.box.left(), piece.box.top() + metrics.ascent()), piece.text);
        }
    }
    painter.setBackgroundMode(previousMode);
    painter.setFont(previousFont);
    return layout.size;
}
