// Image lists from strip bitmaps, as toolbars take them: images of one size side by side,
// one colour standing for "transparent".
#pragma once

#include <QPixmap>
#include <QRgb>
#include <QSize>

#include <vector>

class QImage;

// Cuts `count` images of `size` from the strip, left to right; pixels of exactly
// `transparent` become transparent. Images the strip is too short for come out empty.
std::vector<QPixmap> MaskedImageList(const QImage& strip, QSize size, int count, QRgb transparent);
