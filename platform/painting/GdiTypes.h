// The plain values of the Windows drawing interfaces (colours, points, rectangles, the
// constants of pens, brushes, fonts and text) without anything of Qt, so that headless code
// can declare drawing operations that the painting layer carries out.
#pragma once

#include <cstdint>

using COLORREF = uint32_t;

// A COLORREF holds red in the low byte, then green, then blue.
constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

struct POINT {
    int x = 0;
    int y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const SIZE&, const SIZE&) = default;
};

// Right and bottom lie outside the rectangle.
struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const RECT&, const RECT&) = default;
};

// The float geometry of anti-aliased drawing: a pixel's centre lies on whole coordinates.
struct PointF {
    float X = 0;
    float Y = 0;
    friend bool operator==(const PointF&, const PointF&) = default;
};

struct RectF {
    float X = 0;
    float Y = 0;
    float Width = 0;
    float Height = 0;
    friend bool operator==(const RectF&, const RectF&) = default;
};

// Pen styles. Dashes and dots exist only for one-pixel pens; a wider pen draws solid.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;      // 18 pixels on, 6 off
inline constexpr int PS_DOT = 2;       // 3 on, 3 off
inline constexpr int PS_NULL = 5;

// Hatch styles of 8 x 8 patterns aligned to the device origin.
inline constexpr int HS_HORIZONTAL = 0;
inline constexpr int HS_VERTICAL = 1;
inline constexpr int HS_FDIAGONAL = 2;  // top left to bottom right
inline constexpr int HS_BDIAGONAL = 3;  // bottom left to top right
inline constexpr int HS_CROSS = 4;
inline constexpr int HS_DIAGCROSS = 5;

// Background modes: whether text cells, gaps of dashed lines and of hatches are filled.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Raster operations of pens and brushes.
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_XORPEN = 7;

// Block transfer: the source as it is, or the source and the destination combined by a
// bitwise AND of every colour byte (white leaves the destination, black makes it black).
inline constexpr unsigned SRCCOPY = 0x00CC0020;
inline constexpr unsigned SRCAND = 0x008800C6;

// The header of a device-independent bitmap: a positive height stores the rows bottom-up,
// each row padded to a multiple of 4 bytes.
inline constexpr uint32_t BI_RGB = 0;
struct BITMAPINFOHEADER {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = BI_RGB;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

// Font weights and pitch-and-family values.
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr int FF_DONTCARE = 0x00;
inline constexpr int FF_ROMAN = 0x10;
inline constexpr int FF_SWISS = 0x20;
inline constexpr int FF_MODERN = 0x30;

// DrawText formats.
inline constexpr unsigned DT_TOP = 0x0000;
inline constexpr unsigned DT_LEFT = 0x0000;
inline constexpr unsigned DT_CENTER = 0x0001;
inline constexpr unsigned DT_RIGHT = 0x0002;
inline constexpr unsigned DT_VCENTER = 0x0004;
inline constexpr unsigned DT_BOTTOM = 0x0008;
inline constexpr unsigned DT_WORDBREAK = 0x0010;
inline constexpr unsigned DT_SINGLELINE = 0x0020;
inline constexpr unsigned DT_NOCLIP = 0x0100;
inline constexpr unsigned DT_CALCRECT = 0x0400;
inline constexpr unsigned DT_NOPREFIX = 0x0800;
inline constexpr unsigned DT_EDITCONTROL = 0x2000;
inline constexpr unsigned DT_END_ELLIPSIS = 0x8000;

class CDC;
