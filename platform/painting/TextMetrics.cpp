#include "platform/painting/TextMetrics.h"

#include <QFont>
#include <QPaintDevice>
#include <QTextLayout>

namespace {

// Bounds on what a thread keeps: fonts, texts of one font, and the length of a text kept
// (labels and values are short; the pieces of a long text being wrapped are not worth
// keeping). Past them the table starts again, which costs only measuring again.
constexpr qsizetype MaxFonts = 64;
constexpr qsizetype MaxTexts = 2048;
constexpr qsizetype MaxLength = 64;

// A font at a device's resolution: what an advance depends on.
struct FontOnDevice {
    QFont font;
    int dpiX;
    int dpiY;
    bool operator==(const FontOnDevice& other) const
    {
        return dpiX == other.dpiX && dpiY == other.dpiY && font == other.font;
    }
};

size_t qHash(const FontOnDevice& key, size_t seed = 0)
{
    return qHashMulti(seed, key.font, key.dpiX, key.dpiY);
}

} // namespace

struct TextMetrics::Kept {
    QHash<QString, int> widths;
    QHash<QString, Line> lines;
};

namespace {

std::shared_ptr<TextMetrics::Kept> KeptFor(const QFont& font, const QPaintDevice* device)
{
    thread_local QHash<FontOnDevice, std::shared_ptr<TextMetrics::Kept>> fonts;
    const FontOnDevice key{font, device->logicalDpiX(), device->logicalDpiY()};
    if (fonts.size() >= MaxFonts && !fonts.contains(key)) {
        // Contexts that still measure keep theirs.
        fonts.clear();
    }
    std::shared_ptr<TextMetrics::Kept>& kept = fonts[key];
    if (!kept) {
        kept = std::make_shared<TextMetrics::Kept>();
    }
    return kept;
}

} // namespace

TextMetrics::TextMetrics(const QFont& font, QPaintDevice* device)
    : m_metrics(font, device),
      m_font(font),
      m_device(device),
      m_kept(KeptFor(font, device))
{
}

int TextMetrics::Advance(const QString& text) const
{
    if (text.size() > MaxLength) {
        return m_metrics.horizontalAdvance(text);
    }
    QHash<QString, int>& widths = m_kept->widths;
    const auto found = widths.constFind(text);
    if (found != widths.cend()) {
        return *found;
    }
    const int advance = m_metrics.horizontalAdvance(text);
    if (widths.size() >= MaxTexts) {
        widths.clear();
    }
    widths.insert(text, advance);
    return advance;
}

const TextMetrics::Line* TextMetrics::LaidOut(const QString& text) const
{
    QHash<QString, Line>& lines = m_kept->lines;
    const auto found = lines.constFind(text);
    if (found != lines.cend()) {
        return &*found;
    }
    if (text.isEmpty() || text.size() > MaxLength) {
        return nullptr;
    }
    // The line's ascent, as the kept layout will place it: the highest of the faces it uses.
    QTextLayout layout(text, m_font, m_device);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid() || line.textLength() != text.size()) {
        return nullptr;    // a forced break: the layout would draw two lines
    }
    if (lines.size() >= MaxTexts) {
        lines.clear();
    }
    Line kept{QStaticText(text), line.ascent()};
    kept.text.setTextFormat(Qt::PlainText);
    return &*lines.insert(text, std::move(kept));
}
