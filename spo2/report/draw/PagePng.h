// A report page as a PNG file, made for speed: 8-bit RGB, every row filtered against the one
// above it (a page is mostly rows like their neighbours, which filter to zeros), with the
// page's resolution. The filtered rows are deflated by a coder of our own that looks only for
// runs of one byte, which is what they are made of: a row like the one above is coded without
// reading its bytes, and a row that changed is read a word at a time, several times quicker
// than zlib's fastest level on these rows and about as small. Any PNG decoder reads it.
#pragma once

#include <QByteArray>

class QImage;

// The file's bytes; empty for an image without pixels.
QByteArray EncodePagePng(const QImage& page);
