// A font's metrics on one paint device, and the widths and laid-out lines of texts already
// measured or drawn in that font at that resolution, kept for the thread's life: a review
// measures and draws the same axis labels and user-block texts on every open, and shaping a
// text takes microseconds where a look-up takes nanoseconds.
#pragma once

#include <QFontMetrics>
#include <QHash>
#include <QStaticText>
#include <QString>

#include <memory>

class QFont;
class QPaintDevice;

class TextMetrics {
public:
    TextMetrics(const QFont& font, QPaintDevice* device);

    // The text's advance, as QFontMetrics::horizontalAdvance gives it.
    int Advance(const QString& text) const;
    int Ascent() const { return m_metrics.ascent(); }
    // A line's height: ascent and descent.
    int CellHeight() const { return m_metrics.ascent() + m_metrics.descent(); }

    // A single line laid out once, to draw with its top-left corner `ascent` above the
    // baseline (the line's own ascent, which fallback faces may raise); null for what is not
    // kept (empty and long texts). The pointer holds until the next call.
    struct Line {
        QStaticText text;
        qreal ascent = 0;
    };
    const Line* LaidOut(const QString& text) const;

    // What the thread keeps for one font at one resolution: widths and laid-out lines.
    struct Kept;

private:
    QFontMetrics m_metrics;
    QFont m_font;
    QPaintDevice* m_device;
    std::shared_ptr<Kept> m_kept;
};
