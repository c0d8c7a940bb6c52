// Encodes an image made from the input with the page files' PNG coder, then reads the file
// back without any of our code: the chunks and their checksums, the image data inflated by
// zlib itself (which checks the stream's checksum too), the rows unfiltered by whichever of
// PNG's five filters each names. The pixels must be the image's. The seeds are real report
// pages, small or cut out (scripts/make-page-png-seeds): their long runs, rows like the row
// above and skewed byte counts are what the coder is made for, and what random images
// seldom have. One more seed is no page: a block of many distinct bytes whose rarest would
// take codes longer than deflate's 15 bits, which the coder must shorten.
//
// The input:
//   byte 0      the pixel format: 0 eight-bit colours with a colour table, 1 RGB, three bytes,
//               2 RGB32, four bytes (the fourth unused), 3 grey, one byte (taken modulo 4)
//   bytes 1-2   the width less one, little-endian (taken modulo kMostSide)
//   bytes 3-4   the height less one (taken modulo kMostSide; fewer rows where the image
//               would have more than kMostPixels)
//   bytes 5-6   the resolution in dots per metre, both ways (0 keeps Qt's own)
//   format 0:   a byte, the colours less one, then three bytes (red, green, blue) each
//   then the pixels, row after row; a colour number past the table's end counts from its
//   start again, and pixels past the input's end are zero.
#include "spo2/report/draw/PagePng.h"

#include <QImage>

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kMostSide = 4096;
constexpr int kMostPixels = 1 << 20;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "PagePngFuzz: %s\n", what);
    std::abort();
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // The next byte; zero past the end.
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t Word()
    {
        const uint32_t low = Byte();
        return low | static_cast<uint32_t>(Byte()) << 8;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

QImage ImageOf(Input& in)
{
    static constexpr QImage::Format kFormats[] = {QImage::Format_Indexed8, QImage::Format_RGB888,
                                                   QImage::Format_RGB32, QImage::Format_Grayscale8};
    static constexpr int kBytesPerPixel[] = {1, 3, 4, 1};
    const int kind = in.Byte() % 4;
    const int width = 1 + static_cast<int>(in.Word() % kMostSide);
    const int height = std::min(1 + static_cast<int>(in.Word() % kMostSide), kMostPixels / width);
    const int dotsPerMetre = static_cast<int>(in.Word());
    QImage image(width, height, kFormats[kind]);
    if (image.isNull()) {
        Fail("no memory for the image");
    }
    if (dotsPerMetre > 0) {
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
    }
    int colours = 0;
    if (image.format() == QImage::Format_Indexed8) {
        colours = 1 + in.Byte();
        QList<QRgb> table;
        for (int i = 0; i < colours; ++i) {
            const uint8_t red = in.Byte();
            const uint8_t green = in.Byte();
            const uint8_t blue = in.Byte();
            table.push_back(qRgb(red, green, blue));
        }
        image.setColorTable(table);
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.scanLine(y);
        for (int i = 0; i < width * kBytesPerPixel[kind]; ++i) {
            row[i] = colours > 0 ? static_cast<uint8_t>(in.Byte() % colours) : in.Byte();
        }
    }
    return image;
}

uint32_t BigEndian(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

struct Chunk {
    std::string type;
    std::string data;
};

// The file's chunks, each checked against its checksum, up to IEND, which must end the file.
std::vector<Chunk> ChunksOf(const QByteArray& png)
{
    static const char kSignature[] = "\x89PNG\r\n\x1A\n";
    if (png.size() < 8 || std::memcmp(png.constData(), kSignature, 8) != 0) {
        Fail("no PNG signature");
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(png.constData());
    const size_t size = static_cast<size_t>(png.size());
    std::vector<Chunk> chunks;
    size_t at = 8;
    while (chunks.empty() || chunks.back().type != "IEND") {
        if (size - at < 12) {
            Fail("a chunk runs past the file's end");
        }
        const size_t length = BigEndian(bytes + at);
        if (size - at - 12 < length) {
            Fail("a chunk runs past the file's end");
        }
        const uLong crc = crc32(0L, bytes + at + 4, static_cast<uInt>(4 + length));
        if (crc != BigEndian(bytes + at + 8 + length)) {
            Fail("a chunk's checksum is wrong");
        }
        chunks.push_back({std::string(reinterpret_cast<const char*>(bytes) + at + 4, 4),
                          std::string(reinterpret_cast<const char*>(bytes) + at + 8, length)});
        at += 12 + length;
    }
    if (at != size) {
        Fail("bytes after IEND");
    }
    return chunks;
}

// The image data, inflated by zlib: exactly the expected bytes, the stream ended and checked.
std::vector<uint8_t> Inflated(const std::string& data, size_t expected)
{
    std::vector<uint8_t> out(expected + 1);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        Fail("inflateInit");
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const size_t made = out.size() - stream.avail_out;
    const bool allRead = stream.avail_in == 0;
    const std::string message = stream.msg ? stream.msg : "";
    inflateEnd(&stream);
    if (result != Z_STREAM_END) {
        std::fprintf(stderr, "PagePngFuzz: inflate says %d (%s) after %zu of %zu bytes\n", result, message.c_str(),
                     made, expected);
        Fail("the image data does not inflate");
    }
    if (made != expected) {
        std::fprintf(stderr, "PagePngFuzz: %zu bytes inflated, %zu expected\n", made, expected);
        Fail("the image data inflates to another size");
    }
    if (!allRead) {
        Fail("bytes after the image data's stream");
    }
    out.resize(expected);
    return out;
}

uint8_t Paeth(int left, int up, int upLeft)
{
    const int p = left + up - upLeft;
    const int toLeft = std::abs(p - left);
    const int toUp = std::abs(p - up);
    const int toUpLeft = std::abs(p - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) {
        return static_cast<uint8_t>(left);
    }
    return static_cast<uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// The rows of three-byte pixels, each unfiltered by the filter its first byte names.
std::vector<uint8_t> Unfiltered(const std::vector<uint8_t>& filtered, int width, int height)
{
    constexpr size_t kPixel = 3;
    const size_t rowBytes = kPixel * static_cast<size_t>(width);
    std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(height));
    const std::vector<uint8_t> zeros(rowBytes, 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = filtered.data() + static_cast<size_t>(y) * (rowBytes + 1);
        uint8_t* row = pixels.data() + static_cast<size_t>(y) * rowBytes;
        const uint8_t* above = y > 0 ? row - rowBytes : zeros.data();
        const uint8_t filter = in[0];
        ++in;
        for (size_t i = 0; i < rowBytes; ++i) {
            const int left = i >= kPixel ? row[i - kPixel] : 0;
            const int upLeft = i >= kPixel ? above[i - kPixel] : 0;
            int predicted = 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                predicted = left;
                break;
            case 2:
                predicted = above[i];
                break;
            case 3:
                predicted = (left + above[i]) / 2;
                break;
            case 4:
                predicted = Paeth(left, above[i], upLeft);
                break;
            default:
                Fail("a row names no filter");
            }
            row[i] = static_cast<uint8_t>(in[i] + predicted);
        }
    }
    return pixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    const QImage image = ImageOf(in);
    const QByteArray png = EncodePagePng(image);

    const std::vector<Chunk> chunks = ChunksOf(png);
    if (chunks.front().type != "IHDR" || chunks.front().data.size() != 13) {
        Fail("the first chunk is no header");
    }
    const auto* header = reinterpret_cast<const uint8_t*>(chunks.front().data.data());
    if (BigEndian(header) != static_cast<uint32_t>(image.width()) ||
        BigEndian(header + 4) != static_cast<uint32_t>(image.height())) {
        Fail("the header gives another size");
    }
    // Eight bits a sample, RGB, deflate, the five filters, not interlaced.
    if (std::memcmp(header + 8, "\x08\x02\x00\x00\x00", 5) != 0) {
        Fail("the header gives another kind of image");
    }
    std::string imageData;
    std::string physical;
    for (size_t i = 1; i + 1 < chunks.size(); ++i) {
        if (chunks[i].type == "IDAT") {
            imageData += chunks[i].data;
        } else if (chunks[i].type == "pHYs") {
            physical = chunks[i].data;
        } else {
            Fail("a chunk of another type");
        }
    }
    std::string expectedPhysical;
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        const uint32_t x = static_cast<uint32_t>(image.dotsPerMeterX());
        const uint32_t y = static_cast<uint32_t>(image.dotsPerMeterY());
        const char bytes[9] = {char(x >> 24), char(x >> 16), char(x >> 8), char(x),
                               char(y >> 24), char(y >> 16), char(y >> 8), char(y), 1};
        expectedPhysical.assign(bytes, 9);
    }
    if (physical != expectedPhysical) {
        Fail("the resolution differs");
    }

    const int width = image.width();
    const int height = image.height();
    const std::vector<uint8_t> pixels =
        Unfiltered(Inflated(imageData, (3 * static_cast<size_t>(width) + 1) * static_cast<size_t>(height)), width, height);
    const QImage expected = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        const uint8_t* row = pixels.data() + 3 * static_cast<size_t>(width) * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel = row + 3 * static_cast<size_t>(x);
            if (pixel[0] != qRed(line[x]) || pixel[1] != qGreen(line[x]) || pixel[2] != qBlue(line[x])) {
                std::fprintf(stderr, "PagePngFuzz: pixel %d,%d of %dx%d differs\n", x, y, width, height);
                Fail("the pixels read back differ");
            }
        }
    }
    return 0;
}
