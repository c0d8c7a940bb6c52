// A font's metrics on one paint device, and the widths of texts already measured in that
// font at that resolution, kept for the thread's life: a review measures the same axis
// labels and user-block texts on every open, and shaping a text takes microseconds where a
// look-up takes nanoseconds.
#pragma once

#include <QFontMetrics>
#include <QHash>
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

private:
    QFontMetrics m_metrics;
    std::shared_ptr<QHash<QString, int>> m_widths;
};
