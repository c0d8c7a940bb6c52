// Images to draw trend graphs, axes and waves into, and pixel probes on them.
#pragma once

#include "platform/painting/Dc.h"
#include "tests/support/GuiTestApp.h"

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <string>

// A memory context over an image of one colour.
struct Canvas {
    Canvas(int width, int height, COLORREF color = RGB(255, 255, 255)) : dc(nullptr, width, height)
    {
        dc.FillSolidRect(0, 0, width, height, color);
    }
    const QImage& Image() const { return *dc.GetCurrentBitmap().GetImage(); }
    COLORREF At(int x, int y) const
    {
        const QRgb c = Image().pixel(x, y);
        return RGB(qRed(c), qGreen(c), qBlue(c));
    }
    // How many pixels of the rectangle [x0, x1) x [y0, y1) have the colour (the part of it
    // inside the image).
    int Count(int x0, int y0, int x1, int y1, COLORREF color) const
    {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, Image().width());
        y1 = std::min(y1, Image().height());
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                n += At(x, y) == color;
            }
        }
        return n;
    }
    // Pixels of the rectangle that differ from the colour.
    int Ink(int x0, int y0, int x1, int y1, COLORREF background) const
    {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, Image().width());
        y1 = std::min(y1, Image().height());
        return std::max(x1 - x0, 0) * std::max(y1 - y0, 0) - Count(x0, y0, x1, y1, background);
    }
    CCompatibleDC dc;
};

// Labels as the trend graphs' time axes show them: a time of day.
inline std::wstring TimeOfDay(int seconds)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    return text;
}
