#include "platform/painting/DrawDib.h"

#include "platform/painting/Dc.h"

#include <QImage>

#include <cstdlib>
#include <cstring>

struct DrawDibHandle {};

HDRAWDIB DrawDibOpen()
{
    return new DrawDibHandle;
}

bool DrawDibClose(HDRAWDIB handle)
{
    if (!handle) {
        return false;
    }
    delete handle;
    return true;
}

bool DrawDibDraw(HDRAWDIB handle, CDC* dc, int xDst, int yDst, int dxDst, int dyDst, const BITMAPINFOHEADER* header,
                 const void* bits, int xSrc, int ySrc, int dxSrc, int dySrc, unsigned /*flags*/)
{
    if (!handle || !dc || !header || !bits || !dc->GetImage()) {
        return false;
    }
    if (header->biBitCount != 24 || header->biCompression != BI_RGB || header->biWidth <= 0 || header->biHeight == 0) {
        return false;
    }
    const int width = header->biWidth;
    const int height = std::abs(header->biHeight);
    const bool bottomUp = header->biHeight > 0;
    const qsizetype stride = ((static_cast<qsizetype>(width) * 3 + 3) / 4) * 4;
    if (dxDst == -1) {
        dxDst = dxSrc;
    }
    if (dyDst == -1) {
        dyDst = dySrc;
    }
    if (dxSrc <= 0 || dySrc <= 0 || dxDst <= 0 || dyDst <= 0) {
        return true;
    }
    // The part of the source inside the DIB, as shown (top row first).
    const QRect wanted(xSrc, ySrc, dxSrc, dySrc);
    const QRect available = wanted & QRect(0, 0, width, height);
    if (available.isEmpty()) {
        return true;
    }
    QImage part(available.size(), kBitmapFormat);
    const auto* base = static_cast<const uint8_t*>(bits);
    for (int row = 0; row < available.height(); ++row) {
        const int shownRow = available.top() + row;
        const int memoryRow = bottomUp ? height - 1 - shownRow : shownRow;
        const uint8_t* from = base + memoryRow * stride + static_cast<qsizetype>(available.left()) * 3;
        auto* to = reinterpret_cast<QRgb*>(part.scanLine(row));
        // Blue, green, red read as one little-endian word are the pixel's RGB value; the last
        // pixel of a row is read by bytes, as its fourth byte may lie past the bits.
        const int last = available.width() - 1;
        for (int x = 0; x < last; ++x) {
            uint32_t word;
            std::memcpy(&word, from, 4);
            to[x] = 0xFF000000u | (word & 0x00FFFFFFu);
            from += 3;
        }
        to[last] = qRgb(from[2], from[1], from[0]);
    }
    // The destination part that the available source maps to.
    const double sx = static_cast<double>(dxDst) / dxSrc;
    const double sy = static_cast<double>(dyDst) / dySrc;
    const QRectF target(xDst + (available.left() - xSrc) * sx, yDst + (available.top() - ySrc) * sy,
                        available.width() * sx, available.height() * sy);
    QPainter& painter = dc->GetPainter();
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, part); // the painter applies the window origin
    painter.restore();
    return true;
}
