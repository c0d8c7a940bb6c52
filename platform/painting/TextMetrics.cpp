#include "platform/painting/TextMetrics.h"

#include <QFont>
#include <QPaintDevice>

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

std::shared_ptr<QHash<QString, int>> WidthsOf(const QFont& font, const QPaintDevice* device)
{
    thread_local QHash<FontOnDevice, std::shared_ptr<QHash<QString, int>>> fonts;
    const FontOnDevice key{font, device->logicalDpiX(), device->logicalDpiY()};
    if (fonts.size() >= MaxFonts && !fonts.contains(key)) {
        // Contexts that still measure keep theirs.
        fonts.clear();
    }
    std::shared_ptr<QHash<QString, int>>& widths = fonts[key];
    if (!widths) {
        widths = std::make_shared<QHash<QString, int>>();
    }
    return widths;
}

} // namespace

TextMetrics::TextMetrics(const QFont& font, QPaintDevice* device)
    : m_metrics(font, device),
      m_widths(WidthsOf(font, device))
{
}

int TextMetrics::Advance(const QString& text) const
{
    if (text.size() > MaxLength) {
        return m_metrics.horizontalAdvance(text);
    }
    const auto found = m_widths->constFind(text);
    if (found != m_widths->cend()) {
        return *found;
    }
    const int advance = m_metrics.horizontalAdvance(text);
    if (m_widths->size() >= MaxTexts) {
        m_widths->clear();
    }
    m_widths->insert(text, advance);
    return advance;
}
