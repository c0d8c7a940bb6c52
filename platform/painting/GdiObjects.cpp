/*
 * Builds and loads the drawing objects a device context selects. Pens, brushes and fonts are
 * filled in by their constructors, with fonts taken from the shared GdiFont table rather than made
 * here. Bitmaps come from three sources: a new black image, BMP bytes, or a compiled-in resource.
 * The two BMP sources go through ReadBmp, which turns any decoded image into kBitmapFormat. Each
 * loader replaces the bitmap's shared image only when it succeeds, so on failure the bitmap keeps
 * its old pixels.
 */
#include "platform/painting/GdiObjects.h"

#include "platform/cpu/VectorState.h"
#include "platform/painting/Fonts.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

// A width of 0 or -3 both become 1, so later code never sees a pen narrower than a pixel.
CPen::CPen(int style, int width, COLORREF color) : m_style(style), m_width(std::max(width, 1)), m_color(color) {}

CBrush::CBrush(COLORREF color) : m_kind(Kind::Solid), m_color(color) {}

CBrush::CBrush(int hatchStyle, COLORREF color) : m_kind(Kind::Hatch), m_color(color), m_hatch(hatchStyle) {}

CBrush CBrush::Hollow()
{
    CBrush brush;
    brush.m_kind = Kind::Hollow;
    return brush;
}

bool HatchCovers(int hatchStyle, int x, int y)
{
    // Masking to the low three bits repeats the 8 x 8 pattern across the whole device: (9, 1)
    // tests cell (1, 1), which the forward diagonal covers.
    x &= 7;
    y &= 7;
    const bool forward = x == y;
    const bool backward = x + y == 7;
    switch (hatchStyle) {
    // The single-line styles use row or column 7, and the cross styles are the union of their two
    // lines.
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return forward;
    case HS_BDIAGONAL: return backward;
    case HS_CROSS: return x == 7 || y == 7;
    case HS_DIAGCROSS: return forward || backward;
    default: return false;
    }
}

// The font comes from the GdiFont table, and the default m_height of 16 matches the height asked
// for here.
CFont::CFont() : m_font(GdiFont(L"System", 16, FW_BOLD)) {}

bool CFont::CreateFont(int height, int weight, const std::wstring& face, int pitchAndFamily, bool italic,
                       bool underline)
{
    m_font = GdiFont(face, height, weight, italic, underline, pitchAndFamily);
    // The height is kept exactly as given, negative or zero included, so GetHeight returns what
    // the caller asked for, not the resulting pixel size.
    m_height = height;
    return true;
}

CBitmap::CBitmap(QImage image) : m_image(std::make_shared<QImage>(std::move(image))) {}

bool CBitmap::CreateCompatibleBitmap(CDC*, int width, int height)
{
    if (width <= 0 || height <= 0) {
        return false;
    }
    // A new image replaces m_image only after it is allocated, so a failed allocation leaves the
    // old bitmap in place.
    auto image = std::make_shared<QImage>(width, height, kBitmapFormat);
    if (image->isNull()) {
        return false;
    }
    // Opaque black, because kBitmapFormat keeps the fourth byte at 0xFF.
    image->fill(0xFF000000u);
    ClearUpperVectorState();
    m_image = std::move(image);
    return true;
}

namespace {

// Bitmap files carry no alpha that a block transfer would honour: the fourth byte of a
// 32-bit pixel is ignored, as the Windows bitmap functions ignore it.
std::shared_ptr<QImage> ReadBmp(QImageReader& reader)
{
    reader.setFormat("BMP");
    // Forcing BMP makes bytes of any other image format fail to load instead of being decoded as
    // that format.
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull()) {
        return nullptr;
    }
    if (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied) {
        // Only the format is relabelled, not the pixel bytes, so the stored alpha byte is ignored
        // from here on.
        image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    if (image.format() != kBitmapFormat) {
        image = image.convertToFormat(kBitmapFormat);
    }
    return std::make_shared<QImage>(std::move(image));
}

} // namespace

bool CBitmap::LoadFromBytes(std::string_view bytes)
{
    // fromRawData does not copy the bytes; this works because the whole read finishes inside this
    // call.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    auto image = ReadBmp(reader);
    if (!image) {
        return false;
    }
    m_image = std::move(image);
    return true;
}

bool CBitmap::LoadBitmap(int resourceId)
{
    // Resource id 12 reads ":/bitmaps/12.bmp".
    QImageReader reader(QStringLiteral(":/bitmaps/%1.bmp").arg(resourceId));
    auto image = ReadBmp(reader);
    if (!image) {
        return false;
    }
    m_image = std::move(image);
    return true;
}

SIZE CBitmap::GetSize() const
{
    if (IsNull()) {
        return {};
    }
    return {m_image->width(), m_image->height()};
}

QRect ToQRect(const RECT& rect)
{
    // RECT {10, 20, 30, 25} becomes QRect(10, 20, 20, 5), with right and bottom left outside.
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

QColor ToQColor(COLORREF color, int alpha)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color), alpha);
}
