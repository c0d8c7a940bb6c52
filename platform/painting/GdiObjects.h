// The drawing objects a device context selects: pens, brushes, fonts and bitmaps. Pens,
// brushes and fonts are plain values; a bitmap is a handle, and its copies share one image.
#pragma once

#include "platform/painting/GdiTypes.h"

#include <QFont>
#include <QImage>
#include <QRect>

#include <memory>
#include <string>
#include <string_view>

class CPen {
public:
    // The default pen of a device context: solid, one pixel, black.
    CPen() = default;
    // A width of 0 or less draws one pixel wide.
    CPen(int style, int width, COLORREF color);

    int GetStyle() const { return m_style; }
    int GetWidth() const { return m_width; }
    COLORREF GetColor() const { return m_color; }
    bool IsNull() const { return m_style == PS_NULL; }

    static CPen Null() { return CPen(PS_NULL, 1, 0); }

private:
    int m_style = PS_SOLID;
    int m_width = 1;
    COLORREF m_color = RGB(0, 0, 0);
};

class CBrush {
public:
    enum class Kind { Hollow, Solid, Hatch };

    // The default brush of a device context: solid white.
    CBrush() = default;
    explicit CBrush(COLORREF color);
    CBrush(int hatchStyle, COLORREF color);

    // The stock hollow brush: shapes get their outline only.
    static CBrush Hollow();

    Kind GetKind() const { return m_kind; }
    COLORREF GetColor() const { return m_color; }
    int GetHatchStyle() const { return m_hatch; }

private:
    Kind m_kind = Kind::Solid;
    COLORREF m_color = RGB(255, 255, 255);
    int m_hatch = HS_DIAGCROSS;
};

// Whether the hatch style covers the pixel at (x, y) of its 8 x 8 pattern.
bool HatchCovers(int hatchStyle, int x, int y);

class CFont {
public:
    // The default font of a device context (System, bold, cell height 16).
    CFont();

    // Face, height and weight as CreateFont takes them (see GdiFont for the height rule).
    bool CreateFont(int height, int weight, const std::wstring& face, int pitchAndFamily = FF_DONTCARE,
                    bool italic = false, bool underline = false);

    const QFont& GetQFont() const { return m_font; }
    // The height it was asked for, in device units.
    int GetHeight() const { return m_height; }

private:
    QFont m_font;
    int m_height = 16;
};

class CBitmap {
public:
    CBitmap() = default;
    // Takes the pixels as they are.
    explicit CBitmap(QImage image);

    // A bitmap of the format a memory device context draws fastest into, filled black.
    bool CreateCompatibleBitmap(CDC* dc, int width, int height);
    // The bytes of a Windows bitmap file (.bmp of 1 to 32 bits); false when they do not
    // load. The file is read by the caller, as every user file is, whole and only when it
    // is a regular file of a sane size.
    bool LoadFromBytes(std::string_view bytes);
    // A bitmap compiled into the program as ":/bitmaps/<id>.bmp".
    bool LoadBitmap(int resourceId);
    void DeleteObject() { m_image.reset(); }

    bool IsNull() const { return !m_image || m_image->isNull(); }
    // Width and height in pixels; (0, 0) for none.
    SIZE GetSize() const;
    QImage* GetImage() const { return m_image.get(); }

    // The same handle, not merely equal pixels.
    friend bool operator==(const CBitmap& a, const CBitmap& b) { return a.m_image == b.m_image; }

private:
    std::shared_ptr<QImage> m_image;
};

// The format of every bitmap the layer makes: 32 bits, no alpha.
inline constexpr QImage::Format kBitmapFormat = QImage::Format_RGB32;

QColor ToQColor(COLORREF color, int alpha = 255);
// The rectangle with the same left, top, width and height.
QRect ToQRect(const RECT& rect);
