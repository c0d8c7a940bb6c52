// A report page as a PNG file, made for speed: 8-bit RGB, every row filtered against the one
// above it (a page is mostly rows like their neighbours) and deflated at zlib's fastest level,
// with the page's resolution. Any PNG decoder reads it.
#pragma once

#include <QByteArray>

class QImage;

// The file's bytes; empty for an image without pixels.
QByteArray EncodePagePng(const QImage& page);
