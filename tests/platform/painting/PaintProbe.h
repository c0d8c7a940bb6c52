// Small images to draw on and probe pixel by pixel.
#pragma once

#include "platform/painting/Dc.h"

#include <QImage>

#include <string>

// A memory context over a white image of the size.
struct WhiteCanvas {
    WhiteCanvas(int width, int height) : dc(nullptr, width, height) { dc.FillSolidRect(0, 0, width, height, RGB(255, 255, 255)); dc.SetBkColor(RGB(255, 255, 255)); }
    const QImage& Image() const { return *dc.GetCurrentBitmap().GetImage(); }
    COLORREF At(int x, int y) const
    {
        const QRgb c = Image().pixel(x, y);
        return RGB(qRed(c), qGreen(c), qBlue(c));
    }
    // One row as text: '#' black, '.' white, 'r' red, 'b' blue, '?' anything else.
    std::string Row(int y) const
    {
        std::string row;
        for (int x = 0; x < Image().width(); ++x) {
            switch (At(x, y)) {
            case RGB(0, 0, 0): row += '#'; break;
            case RGB(255, 255, 255): row += '.'; break;
            case RGB(255, 0, 0): row += 'r'; break;
            case RGB(0, 0, 255): row += 'b'; break;
            default: row += '?'; break;
            }
        }
        return row;
    }
    CCompatibleDC dc;
};
