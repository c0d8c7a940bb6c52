#include "spo2/report/draw/PagePng.h"

#include <QImage>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

// The row filter that takes each byte less the byte above it: a page's rows are mostly like
// the row above, which leaves long runs of zeros.
constexpr uint8_t kFilterUp = 2;

// Deflate's limits: a copy is 3 to 258 bytes long, a code at most 15 bits, a code of the
// code lengths at most 7.
constexpr int kShortestCopy = 3;
constexpr int kLongestCopy = 258;
constexpr int kLongestCode = 15;
constexpr int kLongestLengthCode = 7;
// The literal and length alphabet: 256 bytes, the block's end, 29 copy lengths.
constexpr int kLiteralCodes = 286;
constexpr int kEndOfBlock = 256;
// A block's symbols at most before its codes are made anew (at a row's end).
constexpr size_t kBlockSymbols = 1 << 15;
// What the adler-32 checksum is taken modulo.
constexpr uint32_t kAdlerBase = 65521;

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

// The copy lengths' codes: the code of each length from 3 to 258, its extra bits and their value.
struct LengthCode {
    uint16_t symbol = 0;
    uint8_t extraBits = 0;
    uint16_t extra = 0;
};

const std::array<LengthCode, kLongestCopy + 1>& LengthCodes()
{
    static const std::array<LengthCode, kLongestCopy + 1> codes = [] {
        constexpr int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        constexpr uint8_t extraBits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        std::array<LengthCode, kLongestCopy + 1> table{};
        for (int length = kShortestCopy; length <= kLongestCopy; ++length) {
            int code = 0;
            while (code + 1 < 29 && base[code + 1] <= length) {
                ++code;
            }
            table[length] = {static_cast<uint16_t>(257 + code), extraBits[code],
                             static_cast<uint16_t>(length - base[code])};
        }
        return table;
    }();
    return codes;
}

// The lengths of a prefix code for the symbols' counts, none longer than the limit: a
// Huffman code, made again from halved counts while it is too long. Symbols never counted get
// no code; at least two symbols get one (deflate's decoders want a whole code).
std::vector<uint8_t> CodeLengths(std::vector<uint32_t> counts, int limit)
{
    const size_t n = counts.size();
    size_t used = static_cast<size_t>(std::count_if(counts.begin(), counts.end(), [](uint32_t c) { return c > 0; }));
    for (size_t s = 0; used < 2 && s < n; ++s) {
        if (counts[s] == 0) {
            counts[s] = 1;
            ++used;
        }
    }
    std::vector<uint8_t> lengths(n, 0);
    for (;;) {
        std::vector<uint32_t> leaves;
        for (uint32_t s = 0; s < n; ++s) {
            if (counts[s] > 0) {
                leaves.push_back(s);
            }
        }
        std::stable_sort(leaves.begin(), leaves.end(), [&](uint32_t a, uint32_t b) { return counts[a] < counts[b]; });
        // Leaves in ascending weight, then the inner nodes in the order they are made (which
        // is ascending too): the two lightest of either queue are joined each time.
        const size_t leafCount = leaves.size();
        std::vector<uint64_t> weight(2 * leafCount);
        std::vector<uint32_t> parent(2 * leafCount, 0);
        for (size_t i = 0; i < leafCount; ++i) {
            weight[i] = counts[leaves[i]];
        }
        size_t nextLeaf = 0;
        size_t nextInner = leafCount;
        size_t made = leafCount;
        const auto lightest = [&] {
            if (nextLeaf < leafCount && (nextInner >= made || weight[nextLeaf] <= weight[nextInner])) {
                return nextLeaf++;
            }
            return nextInner++;
        };
        while (made < 2 * leafCount - 1) {
            const size_t a = lightest();
            const size_t b = lightest();
            weight[made] = weight[a] + weight[b];
            parent[a] = static_cast<uint32_t>(made);
            parent[b] = static_cast<uint32_t>(made);
            ++made;
        }
        // Depths from the root (the last node made) down: a parent is always made after its
        // children.
        const size_t root = made - 1;
        std::vector<uint8_t> depth(made, 0);
        int deepest = 0;
        for (size_t i = root; i-- > 0;) {
            depth[i] = static_cast<uint8_t>(depth[parent[i]] + 1);
            if (i < leafCount) {
                deepest = std::max<int>(deepest, depth[i]);
            }
        }
        if (deepest <= limit) {
            for (size_t i = 0; i < leafCount; ++i) {
                lengths[leaves[i]] = depth[i];
            }
            return lengths;
        }
        for (uint32_t& count : counts) {
            if (count > 0) {
                count = (count + 1) / 2;
            }
        }
    }
}

// Each symbol's code, its bits reversed as deflate sends them (lowest bit first), from the
// lengths: the canonical code deflate's decoders rebuild from the lengths alone.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths)
{
    std::array<uint16_t, kLongestCode + 2> count{};
    for (const uint8_t length : lengths) {
        ++count[length];
    }
    count[0] = 0;
    std::array<uint16_t, kLongestCode + 2> next{};
    uint16_t code = 0;
    for (int bits = 1; bits <= kLongestCode; ++bits) {
        code = static_cast<uint16_t>((code + count[bits - 1]) << 1);
        next[bits] = code;
    }
    std::vector<uint16_t> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s) {
        const int bits = lengths[s];
        if (bits == 0) {
            continue;
        }
        uint32_t forward = next[bits]++;
        uint32_t reversed = 0;
        for (int bit = 0; bit < bits; ++bit) {
            reversed = (reversed << 1) | (forward & 1);
            forward >>= 1;
        }
        codes[s] = static_cast<uint16_t>(reversed);
    }
    return codes;
}

// Bits into bytes, lowest bit first, into room made beforehand.
class BitWriter {
public:
    explicit BitWriter(QByteArray& out) : m_out(out), m_used(out.size()) {}

    // Makes room for so many more bytes.
    void Reserve(qsizetype bytes)
    {
        if (m_out.size() < m_used + bytes + 8) {
            m_out.resize(std::max(m_out.size() * 2, m_used + bytes + 8));
        }
    }
    // Up to 32 bits at a time, within the room made.
    void Put(uint32_t value, int bits)
    {
        m_bits |= static_cast<uint64_t>(value) << m_count;
        m_count += bits;
        if (m_count >= 32) {
            uint8_t* out = reinterpret_cast<uint8_t*>(m_out.data()) + m_used;
            out[0] = static_cast<uint8_t>(m_bits);
            out[1] = static_cast<uint8_t>(m_bits >> 8);
            out[2] = static_cast<uint8_t>(m_bits >> 16);
            out[3] = static_cast<uint8_t>(m_bits >> 24);
            m_used += 4;
            m_bits >>= 32;
            m_count -= 32;
        }
    }
    // The last bits, the byte filled with zeros, then the bytes; the buffer cut to what was
    // written.
    void Finish(const QByteArray& bytes)
    {
        Reserve(8 + bytes.size());
        while (m_count > 0) {
            m_out[m_used++] = static_cast<char>(m_bits);
            m_bits >>= 8;
            m_count = std::max(0, m_count - 8);
        }
        std::memcpy(m_out.data() + m_used, bytes.constData(), static_cast<size_t>(bytes.size()));
        m_used += bytes.size();
        m_out.resize(m_used);
    }

private:
    QByteArray& m_out;
    qsizetype m_used;
    uint64_t m_bits = 0;
    int m_count = 0;
};

// The rows as one zlib stream, deflated for speed: only runs of a byte repeated (copies from
// one byte back), which is what the filtered rows of a page are made of, found a word at a
// time and coded with a Huffman code of each block's own; the checksum is taken of the runs
// and bytes as they are coded, never of the rows' bytes one by one.
class RowDeflater {
public:
    explicit RowDeflater(QByteArray& out) : m_bits((out.append("\x78\x01", 2), out))
    {
        // Above: a 32 KiB window, the fastest compression.
        m_symbols.reserve(kBlockSymbols + 16 * 1024);
    }

    // One row's bytes, its filter type first.
    void AddRow(const uint8_t* row, size_t size)
    {
        size_t at = 0;
        while (at < size) {
            const uint8_t byte = row[at];
            if (m_started && byte == m_last) {
                size_t run = RunOf(row + at, size - at, byte);
                if (run >= static_cast<size_t>(kShortestCopy)) {
                    AddRun(byte, run);
                    at += run;
                    continue;
                }
            }
            AddLiteral(byte);
            ++at;
        }
        if (m_symbols.size() >= kBlockSymbols) {
            WriteBlock(false);
        }
    }

    // A row like the one above: its filter type, then zeros.
    void AddUnchangedRow(size_t size)
    {
        if (m_unchanged.empty()) {
            // Whatever came before, the filter type and the first zero are bytes of their own
            // and the other zeros copies.
            m_unchanged = {kFilterUp, 0};
            AppendRun(m_unchanged, 0, size - 2);
        }
        m_symbols.insert(m_symbols.end(), m_unchanged.begin(), m_unchanged.end());
        m_started = true;
        m_last = 0;
        // The checksum of a filter type then zeros: sum1 grows by the type, sum2 by size x
        // (sum1 + the type).
        const uint64_t count = size % kAdlerBase;
        m_sum2 = Reduced(Reduced(m_sum2) + count * Reduced(m_sum1 + kFilterUp));
        m_sum1 = Reduced(m_sum1 + kFilterUp);
        if (m_symbols.size() >= kBlockSymbols) {
            WriteBlock(false);
        }
    }

    void Finish()
    {
        WriteBlock(true);
        QByteArray sum;
        AppendBigEndian(sum, (Reduced(m_sum2) << 16) | Reduced(m_sum1));
        m_bits.Finish(sum);
    }

private:
    // How many bytes from p on are the byte, up to size.
    static size_t RunOf(const uint8_t* p, size_t size, uint8_t byte)
    {
        const uint64_t pattern = 0x0101010101010101ull * byte;
        size_t n = 0;
        while (n + 8 <= size) {
            uint64_t word;
            std::memcpy(&word, p + n, 8);
            const uint64_t differs = word ^ pattern;
            if (differs != 0) {
                return n + static_cast<size_t>(__builtin_ctzll(differs)) / 8;
            }
            n += 8;
        }
        while (n < size && p[n] == byte) {
            ++n;
        }
        return n;
    }

    static uint32_t Reduced(uint64_t sum) { return static_cast<uint32_t>(sum % kAdlerBase); }

    void AddLiteral(uint8_t byte)
    {
        m_symbols.push_back(byte);
        m_started = true;
        m_last = byte;
        m_sum1 += byte;
        m_sum2 += m_sum1;
        if (++m_unreduced == 4096) {
            Reduce();
        }
    }

    // The byte again, run times: copies of at most 258 bytes, then what is left as copy or bytes.
    void AddRun(uint8_t byte, size_t run)
    {
        // The checksum of run bytes of one value: sum1 grows by run x byte, sum2 by run x sum1
        // and byte x (1 + 2 + ... + run).
        const uint64_t count = run % kAdlerBase;
        m_sum2 = Reduced(m_sum2 + count * Reduced(m_sum1) +
                         Reduced(static_cast<uint64_t>(byte) * (run * (run + 1) / 2 % kAdlerBase)));
        m_sum1 = Reduced(m_sum1 + count * byte);
        AppendRun(m_symbols, byte, run);
    }

    static void AppendRun(std::vector<uint16_t>& symbols, uint8_t byte, size_t run)
    {
        while (run >= static_cast<size_t>(kLongestCopy)) {
            symbols.push_back(static_cast<uint16_t>(kEndOfBlock + kLongestCopy));
            run -= kLongestCopy;
        }
        if (run >= static_cast<size_t>(kShortestCopy)) {
            symbols.push_back(static_cast<uint16_t>(kEndOfBlock + run));
        } else {
            symbols.insert(symbols.end(), run, byte);
        }
    }

    void Reduce()
    {
        m_sum1 = Reduced(m_sum1);
        m_sum2 = Reduced(m_sum2);
        m_unreduced = 0;
    }

    // The symbols so far as one block with its own codes.
    void WriteBlock(bool last)
    {
        const auto& lengths = LengthCodes();
        std::vector<uint32_t> counts(kLiteralCodes, 0);
        for (const uint16_t symbol : m_symbols) {
            ++counts[symbol < kEndOfBlock ? symbol : lengths[symbol - kEndOfBlock].symbol];
        }
        counts[kEndOfBlock] = 1;
        const std::vector<uint8_t> literalLengths = CodeLengths(counts, kLongestCode);
        const std::vector<uint16_t> literalCodes = CanonicalCodes(literalLengths);
        // Every copy is from one byte back, distance code 0; a second code keeps the code whole.
        const std::vector<uint8_t> distanceLengths = {1, 1};

        int literalCount = kLiteralCodes;
        while (literalCount > 257 && literalLengths[literalCount - 1] == 0) {
            --literalCount;
        }
        // The codes' lengths, then at most 21 bits a symbol.
        m_bits.Reserve(1024 + 3 * static_cast<qsizetype>(m_symbols.size()));
        m_bits.Put(last ? 1 : 0, 1);
        m_bits.Put(2, 2); // dynamic codes
        WriteCodeLengths(literalLengths, literalCount, distanceLengths);

        // A copy's bits at once: its length's code, the extra bits, the distance code 0.
        std::array<uint32_t, kLongestCopy + 1> copyBits{};
        std::array<uint8_t, kLongestCopy + 1> copyCount{};
        for (int length = kShortestCopy; length <= kLongestCopy; ++length) {
            const LengthCode& code = lengths[length];
            const int codeBits = literalLengths[code.symbol];
            copyBits[length] = literalCodes[code.symbol] | (static_cast<uint32_t>(code.extra) << codeBits);
            copyCount[length] = static_cast<uint8_t>(codeBits + code.extraBits + 1);
        }
        for (const uint16_t symbol : m_symbols) {
            if (symbol < kEndOfBlock) {
                m_bits.Put(literalCodes[symbol], literalLengths[symbol]);
            } else {
                const int length = symbol - kEndOfBlock;
                m_bits.Put(copyBits[length], copyCount[length]);
            }
        }
        m_bits.Put(literalCodes[kEndOfBlock], literalLengths[kEndOfBlock]);
        m_symbols.clear();
    }

    // The block's code lengths, themselves run-length coded with a code of their own.
    void WriteCodeLengths(const std::vector<uint8_t>& literalLengths, int literalCount,
                          const std::vector<uint8_t>& distanceLengths)
    {
        std::vector<uint8_t> all(literalLengths.begin(), literalLengths.begin() + literalCount);
        all.insert(all.end(), distanceLengths.begin(), distanceLengths.end());
        // (symbol, extra): 0-15 a length, 16 the last length 3-6 times, 17 zero 3-10 times,
        // 18 zero 11-138 times.
        std::vector<std::pair<uint8_t, uint8_t>> coded;
        for (size_t i = 0; i < all.size();) {
            const uint8_t length = all[i];
            size_t run = 1;
            while (i + run < all.size() && all[i + run] == length) {
                ++run;
            }
            i += run;
            if (length == 0) {
                while (run >= 11) {
                    const size_t take = std::min<size_t>(run, 138);
                    coded.emplace_back(18, static_cast<uint8_t>(take - 11));
                    run -= take;
                }
                if (run >= 3) {
                    coded.emplace_back(17, static_cast<uint8_t>(run - 3));
                    run = 0;
                }
            } else {
                coded.emplace_back(length, 0);
                --run;
                while (run >= 3) {
                    const size_t take = std::min<size_t>(run, 6);
                    coded.emplace_back(16, static_cast<uint8_t>(take - 3));
                    run -= take;
                }
            }
            coded.insert(coded.end(), run, std::pair<uint8_t, uint8_t>(length, 0));
        }
        std::vector<uint32_t> counts(19, 0);
        for (const auto& [symbol, extra] : coded) {
            ++counts[symbol];
        }
        const std::vector<uint8_t> lengthLengths = CodeLengths(counts, kLongestLengthCode);
        const std::vector<uint16_t> lengthCodes = CanonicalCodes(lengthLengths);
        constexpr uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        int orderCount = 19;
        while (orderCount > 4 && lengthLengths[order[orderCount - 1]] == 0) {
            --orderCount;
        }
        m_bits.Put(static_cast<uint32_t>(literalCount - 257), 5);
        m_bits.Put(static_cast<uint32_t>(distanceLengths.size() - 1), 5);
        m_bits.Put(static_cast<uint32_t>(orderCount - 4), 4);
        for (int i = 0; i < orderCount; ++i) {
            m_bits.Put(lengthLengths[order[i]], 3);
        }
        constexpr int extraBits[3] = {2, 3, 7};
        for (const auto& [symbol, extra] : coded) {
            m_bits.Put(lengthCodes[symbol], lengthLengths[symbol]);
            if (symbol >= 16) {
                m_bits.Put(extra, extraBits[symbol - 16]);
            }
        }
    }

    BitWriter m_bits;
    // A byte (below 256), or 256 + a copy's length.
    std::vector<uint16_t> m_symbols;
    // The symbols of a row like the one above.
    std::vector<uint16_t> m_unchanged;
    bool m_started = false;
    uint8_t m_last = 0;
    uint64_t m_sum1 = 1;
    uint64_t m_sum2 = 0;
    int m_unreduced = 0;
};

// The image's rows, filtered, as one zlib stream.
QByteArray CompressedRows(const QImage& image)
{
    const int width = image.width();
    const size_t rowBytes = 3 * static_cast<size_t>(width);
    std::vector<uint8_t> filtered(rowBytes + 1, 0);
    filtered[0] = kFilterUp;
    QByteArray packed;
    packed.reserve(static_cast<qsizetype>(rowBytes) * image.height() / 16 + 1024);
    RowDeflater deflater(packed);
    // The first row is taken less a row of zeros.
    const std::vector<QRgb> black(static_cast<size_t>(width), qRgb(0, 0, 0));
    const QRgb* above = black.data();
    // Pixels compared a stretch at a time: most of a row that changed is like the row above.
    constexpr int kStretch = 16;
    for (int y = 0; y < image.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (std::memcmp(pixels, above, sizeof(QRgb) * static_cast<size_t>(width)) == 0) {
            deflater.AddUnchangedRow(filtered.size());
        } else {
            // Only the pixels unlike the one above give other bytes than zeros.
            std::memset(filtered.data() + 1, 0, rowBytes);
            for (int start = 0; start < width; start += kStretch) {
                const int end = std::min(width, start + kStretch);
                if (std::memcmp(pixels + start, above + start, sizeof(QRgb) * static_cast<size_t>(end - start)) == 0) {
                    continue;
                }
                for (int x = start; x < end; ++x) {
                    const QRgb pixel = pixels[x];
                    const QRgb up = above[x];
                    if (pixel != up) {
                        uint8_t* out = filtered.data() + 1 + 3 * static_cast<size_t>(x);
                        out[0] = static_cast<uint8_t>(qRed(pixel) - qRed(up));
                        out[1] = static_cast<uint8_t>(qGreen(pixel) - qGreen(up));
                        out[2] = static_cast<uint8_t>(qBlue(pixel) - qBlue(up));
                    }
                }
            }
            deflater.AddRow(filtered.data(), filtered.size());
        }
        above = pixels;
    }
    deflater.Finish();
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
