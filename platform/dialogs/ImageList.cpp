/*
 * Cuts a horizontal strip into images of equal size and makes the key colour's pixels fully
 * transparent.
 */
#include "platform/dialogs/ImageList.h"

#include <QImage>

std::vector<QPixmap> MaskedImageList(const QImage& strip, QSize size, int count, QRgb transparent)
{
    std::vector<QPixmap> images;
    const QImage source = strip.convertToFormat(QImage::Format_ARGB32);
    for (int i = 0; i < count; ++i) {
        const int left = i * size.width();
        // A slot past the strip's end, or a size taller than the strip, gives an empty pixmap, so
        // indices still match count.
        if (left + size.width() > source.width() || size.height() > source.height()) {
            images.emplace_back();
            continue;
        }
        QImage image = source.copy(left, 0, size.width(), size.height());
        const QRgb key = qRgb(qRed(transparent), qGreen(transparent), qBlue(transparent));
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Alpha is forced to opaque on both sides, so only the RGB parts are compared; a
                // matching pixel becomes 0, which is transparent black.
                if ((line[x] | 0xFF000000u) == key)
                    line[x] = 0;
            }
        }
        images.push_back(QPixmap::fromImage(image));
    }
    return images;
}
