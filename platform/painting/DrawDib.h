// Drawing device-independent bitmaps, as the DrawDib functions do: a DIB of 24 bits per pixel
// (bottom-up or top-down by the sign of its height, rows padded to 4 bytes) copied or
// stretched into a DC.
#pragma once

#include "platform/painting/GdiTypes.h"

class CDC;

struct DrawDibHandle;
using HDRAWDIB = DrawDibHandle*;

// The flag that lets the DIB's palette stay in the background; without palettes it changes
// nothing.
inline constexpr unsigned DDF_BACKGROUNDPAL = 0x0200;

HDRAWDIB DrawDibOpen();
bool DrawDibClose(HDRAWDIB handle);

// Draws the source rectangle of the DIB (xSrc, ySrc from its top-left pixel as shown, width
// and height dxSrc x dySrc) into the destination rectangle of dc (logical coordinates),
// stretched when the sizes differ; a destination width or height of -1 takes the source's.
// Parts of the source outside the DIB are left out. Only 24-bit uncompressed DIBs; false for
// any other, a null handle, header or bits, or a dc that draws into no image.
bool DrawDibDraw(HDRAWDIB handle, CDC* dc, int xDst, int yDst, int dxDst, int dyDst, const BITMAPINFOHEADER* header,
                 const void* bits, int xSrc, int ySrc, int dxSrc, int dySrc, unsigned flags);
