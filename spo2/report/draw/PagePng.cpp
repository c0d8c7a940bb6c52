#include "spo2/report/draw/PagePng.h"

#include <QImage>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The row filter that takes each byte less the byte above it: a page's rows are mostly like
// the row above, which leaves long runs of zeros.
constexpr uint8_t kFilterUp = 2;
// What comes out of the compressor at a time.
constexpr size_t kOutputChunk = 256 * 1024;

void AppendBigEndian(QByteArray& out, uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, 4);
}

void AppendChunk(QByteArray& out, const char (&type)[5], const QByteArray& data)
{
    AppendBigEndian(out, static_cast<uint32_t>(data.size()));
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data.constData()), static_cast<z_size_t>(data.size()));
    out.append(type, 4);
    out.append(data);
    AppendBigEndian(out, static_cast<uint32_t>(crc));
}

// The image's rows, filtered, as one zlib stream; empty when the compressor fails.
QByteArray CompressedRows(const QImage& image)
{
    z_stream stream{};
    // The fastest level, looking only for runs: the filtered rows are runs of zeros for the
    // most part, which this packs nearly as tight as a thorough search at a fraction of its
    // time. The stream's header and checksum are written here: the checksum of a row like
    // the one above is that of the same zeros every time, added without reading them.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) {
        return {};
    }
    const int width = image.width();
    const size_t rowBytes = 3 * static_cast<size_t>(width);
    std::vector<uint8_t> above(rowBytes, 0);
    std::vector<uint8_t> line(rowBytes);
    std::vector<uint8_t> filtered(rowBytes + 1);
    filtered[0] = kFilterUp;
    // A row like the one above filters to zeros, whatever its colours.
    std::vector<uint8_t> unchanged(rowBytes + 1, 0);
    unchanged[0] = kFilterUp;
    const QRgb* previous = nullptr;
    const uLong unchangedSum = adler32(1L, unchanged.data(), static_cast<uInt>(unchanged.size()));
    uLong sum = adler32(0L, nullptr, 0);
    std::vector<uint8_t> chunk(kOutputChunk);
    // Deflate with a 32 KiB window at the fastest level.
    QByteArray packed("\x78\x01", 2);
    bool failed = false;
    const auto run = [&](int flush) {
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            const int result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR) {
                failed = true;
                return;
            }
            packed.append(reinterpret_cast<const char*>(chunk.data()),
                          static_cast<qsizetype>(chunk.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    for (int y = 0; y < image.height() && !failed; ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const bool same = previous && std::memcmp(pixels, previous, sizeof(QRgb) * static_cast<size_t>(width)) == 0;
        previous = pixels;
        if (!same) {
            for (int x = 0; x < width; ++x) {
                line[3 * x] = static_cast<uint8_t>(qRed(pixels[x]));
                line[3 * x + 1] = static_cast<uint8_t>(qGreen(pixels[x]));
                line[3 * x + 2] = static_cast<uint8_t>(qBlue(pixels[x]));
            }
            for (size_t i = 0; i < rowBytes; ++i) {
                filtered[i + 1] = static_cast<uint8_t>(line[i] - above[i]);
            }
            line.swap(above);
        }
        sum = same ? adler32_combine(sum, unchangedSum, static_cast<z_off_t>(unchanged.size()))
                   : adler32(sum, filtered.data(), static_cast<uInt>(filtered.size()));
        stream.next_in = same ? unchanged.data() : filtered.data();
        stream.avail_in = static_cast<uInt>(filtered.size());
        run(Z_NO_FLUSH);
    }
    if (!failed) {
        run(Z_FINISH);
    }
    deflateEnd(&stream);
    if (failed) {
        return {};
    }
    AppendBigEndian(packed, static_cast<uint32_t>(sum));
    return packed;
}

} // namespace

QByteArray EncodePagePng(const QImage& page)
{
    if (page.isNull()) {
        return {};
    }
    const QImage image = page.format() == QImage::Format_RGB32 ? page : page.convertToFormat(QImage::Format_RGB32);
    const QByteArray rows = CompressedRows(image);
    if (rows.isEmpty()) {
        return {};
    }
    QByteArray header;
    AppendBigEndian(header, static_cast<uint32_t>(image.width()));
    AppendBigEndian(header, static_cast<uint32_t>(image.height()));
    header.append(char(8)); // bits per sample
    header.append(char(2)); // RGB
    header.append(char(0)); // deflate
    header.append(char(0)); // the five row filters
    header.append(char(0)); // not interlaced

    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    png.reserve(rows.size() + 128);
    AppendChunk(png, "IHDR", header);
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        QByteArray physical;
        AppendBigEndian(physical, static_cast<uint32_t>(image.dotsPerMeterX()));
        AppendBigEndian(physical, static_cast<uint32_t>(image.dotsPerMeterY()));
        physical.append(char(1)); // per metre
        AppendChunk(png, "pHYs", physical);
    }
    AppendChunk(png, "IDAT", rows);
    AppendChunk(png, "IEND", QByteArray());
    return png;
}
