// The signature picture: a picture file loaded whole and drawn scaled into a rectangle.
// Bitmap formats only (what QImage reads: PNG, JPEG, BMP, GIF ...); Windows metafiles are
// not read.
#pragma once

#include "platform/painting/GdiTypes.h"

#include <QImage>

#include <cstdint>
#include <string>

class CDC;

// A signature is a scan or a photograph: far beyond this is no such picture.
inline constexpr std::uintmax_t kMostPictureFileBytes = 32 * 1024 * 1024;

class PictureHolder {
public:
    // Frees any previous picture, then reads one from the file. False when the file is no
    // regular file of at most kMostPictureFileBytes (a refusal is logged) or holds no
    // picture.
    bool LoadFile(const std::wstring& path);
    // Frees any previous picture, then reads one from the bytes; false when none results.
    bool Load(const QByteArray& bytes);
    bool IsEmpty() const { return m_image.isNull(); }
    // The picture's size in the context's units (its own resolution converted to the
    // context's), in screen units without a context; (0, 0) without a picture.
    SIZE GetImageSize(CDC* dc) const;
    // Into the destination; an empty destination means the picture's own size at its
    // top-left corner.
    void Render(CDC& dc, const RECT& destination) const;
    void Free() { m_image = QImage(); }

private:
    QImage m_image;
};

// Draws the picture file fitted into the rectangle, keeping its aspect ratio and aligned to
// the rectangle's top-right corner. False, with nothing drawn, without a context, for a file
// that does not load, and when the rectangle or the picture has no size. The file is read
// once and again only when it changed, not for every draw.
bool DrawPictureFile(CDC* dc, const std::wstring& path, const RECT& rect);
