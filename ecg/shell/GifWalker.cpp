/*
 * Walks a GIF byte span block by block without decoding image data. TypeAt reads a block's
 * introducer; LengthAt adds the block's fixed head to the length of its chain of data sub-blocks;
 * SkipBlock moves the walker's single offset by that length. NextFrame and ExtractFrame step over
 * metadata, graphic control extensions and one image or plain-text block per frame, and
 * ExtractFrame copies the header and global colour table in front of the frame's blocks and adds a
 * trailer. The constructor and Reset both start the offset right after the global colour table.
 */
#include "ecg/shell/GifWalker.h"

namespace {

// The 6-byte signature and version plus the 7-byte logical screen descriptor of the GIF format.
constexpr size_t kHeaderSize = 13;

size_t ColorTableBytes(uint8_t packed)
{
    // The high bit flags a colour table; the low three bits N give 2^(N+1) entries of 3 bytes,
    // e.g. N = 7 gives 256 entries, 768 bytes.
    return (packed & 0x80) ? 3u * (2u << (packed & 7)) : 0u;
}

} // namespace

std::optional<GifScreen> ReadGifScreen(std::span<const uint8_t> data)
{
    if (data.size() < kHeaderSize || data[0] != 'G' || data[1] != 'I' || data[2] != 'F') {
        return std::nullopt;
    }
    GifScreen screen;
    // Width and height are little-endian 16-bit values at bytes 6-7 and 8-9.
    screen.width = data[6] | (data[7] << 8);
    screen.height = data[8] | (data[9] << 8);
    screen.colorTableSize = ColorTableBytes(data[10]);
    return screen;
}

GifWalker::GifWalker(std::span<const uint8_t> data, size_t colorTableSize)
    : m_data(data), m_colorTableSize(colorTableSize)
{
    Reset();
}

void GifWalker::Reset()
{
    m_offset = kHeaderSize + m_colorTableSize;
}

GifBlockType GifWalker::TypeAt(size_t offset) const
{
    if (offset >= m_data.size()) {
        return GifBlockType::Unknown;
    }
    switch (m_data[offset]) {
    // GIF introducers: 0x2C starts an image descriptor, 0x3B is the trailer, and 0x21 starts an
    // extension whose label is the next byte.
    case 0x2C: return GifBlockType::Image;
    case 0x3B: return GifBlockType::Trailer;
    case 0x21:
        if (offset + 1 >= m_data.size()) {
            return GifBlockType::Unknown;
        }
        switch (m_data[offset + 1]) {
        case 0xFF: return GifBlockType::Application;
        case 0xFE: return GifBlockType::Comment;
        case 0xF9: return GifBlockType::Control;
        case 0x01: return GifBlockType::PlainText;
        default: return GifBlockType::Unknown;
        }
    default: return GifBlockType::Unknown;
    }
}

std::optional<size_t> GifWalker::ChainLength(size_t offset) const
{
    size_t length = 0;
    for (;;) {
        // Each sub-block is a size byte plus that many bytes, and a zero size byte ends the chain
        // and counts as one, e.g. 3, x, x, x, 0 gives 5.
        if (offset + length >= m_data.size()) {
            return std::nullopt;
        }
        const size_t n = m_data[offset + length];
        length += n + 1;
        if (n == 0) {
            return length;
        }
    }
}

std::optional<size_t> GifWalker::LengthAt(size_t offset) const
{
    std::optional<size_t> length;
    // head is the fixed bytes before the chain: 2 for a comment, 14 for an application extension
    // (introducer, label, size byte, 11 bytes), 15 for plain text.
    const auto withChain = [&](size_t head) -> std::optional<size_t> {
        if (offset + head > m_data.size()) {
            return std::nullopt;
        }
        const std::optional<size_t> chain = ChainLength(offset + head);
        if (!chain) {
            return std::nullopt;
        }
        return head + *chain;
    };
    switch (TypeAt(offset)) {
    case GifBlockType::Application: length = withChain(14); break;
    case GifBlockType::Comment: length = withChain(2); break;
    // A graphic control extension has a fixed 8 bytes, its terminator included, so no chain is
    // read.
    case GifBlockType::Control: length = 8; break;
    case GifBlockType::PlainText: length = withChain(15); break;
    case GifBlockType::Image:
        // The packed byte at offset + 9 is needed to size the local colour table; 11 covers the
        // 10-byte descriptor and the code-size byte before the data chain.
        if (offset + 10 <= m_data.size()) {
            length = withChain(11 + ColorTableBytes(m_data[offset + 9]));
        }
        break;
    case GifBlockType::Trailer: length = 1; break;
    case GifBlockType::Unknown: break;
    }
    // This also catches the fixed lengths, which are not checked against the data above.
    if (length && offset + *length > m_data.size()) {
        return std::nullopt;
    }
    return length;
}

bool GifWalker::SkipBlock()
{
    const std::optional<size_t> length = LengthAt(m_offset);
    if (!length || *length == 0) {
        return false;
    }
    m_offset += *length;
    return true;
}

bool GifWalker::SkipMetadata()
{
    for (;;) {
        const GifBlockType type = TypeAt(m_offset);
        // Stops at the first other block, returning true even for Unknown; callers check the type
        // themselves.
        if (type != GifBlockType::Application && type != GifBlockType::Comment) {
            return true;
        }
        if (!SkipBlock()) {
            return false;
        }
    }
}

bool GifWalker::NextFrame()
{
    if (!SkipMetadata()) {
        return false;
    }
    GifBlockType type = TypeAt(m_offset);
    // Measuring the first block before moving means a truncated frame is refused without the
    // offset changing.
    if (type == GifBlockType::Unknown || type == GifBlockType::Trailer || !LengthAt(m_offset)) {
        return false;
    }
    if (type == GifBlockType::Control) {
        // The length was just checked, so this skip always moves.
        SkipBlock();
        for (;;) {
            type = TypeAt(m_offset);
            // Further control extensions and metadata before the graphic are passed; in
            // ExtractFrame only the first control extension's delay and disposal are kept.
            if (type != GifBlockType::Application && type != GifBlockType::Comment && type != GifBlockType::Control) {
                break;
            }
            if (!SkipBlock()) {
                return false;
            }
        }
        // A control extension that is not followed by a graphic ends the walk, with the offset
        // left past the blocks already skipped.
        if (type != GifBlockType::Image && type != GifBlockType::PlainText) {
            return false;
        }
    }
    // A frame without a control extension is just its graphic block.
    return SkipBlock();
}

int GifWalker::Word(size_t offset) const
{
    // Callers read only inside a block LengthAt has already fitted into the data, so both bytes
    // are in range.
    return m_data[offset] | (m_data[offset + 1] << 8);
}

std::optional<GifFrameData> GifWalker::ExtractFrame()
{
    GifFrameData frame;
    if (!SkipMetadata()) {
        return std::nullopt;
    }
    const size_t start = m_offset;
    GifBlockType type = TypeAt(start);
    if (type == GifBlockType::Unknown || type == GifBlockType::Trailer || !LengthAt(start)) {
        return std::nullopt;
    }
    if (type == GifBlockType::Control) {
        // Delay is the little-endian word at bytes 4-5; disposal is bits 2-4 of the packed byte at
        // 3.
        frame.delay = Word(start + 4);
        frame.disposal = (m_data[start + 3] >> 2) & 7;
        SkipBlock();
        for (;;) {
            type = TypeAt(m_offset);
            if (type != GifBlockType::Application && type != GifBlockType::Comment && type != GifBlockType::Control) {
                break;
            }
            if (!SkipBlock()) {
                return std::nullopt;
            }
        }
        if (type != GifBlockType::Image && type != GifBlockType::PlainText) {
            return std::nullopt;
        }
    }
    const size_t graphic = m_offset;
    if (!SkipBlock()) {
        return std::nullopt;
    }
    if (type == GifBlockType::Image) {
        // After the separator, the image descriptor holds left, top, width and height as four
        // 16-bit words.
        frame.left = Word(graphic + 1);
        frame.top = Word(graphic + 3);
        frame.width = Word(graphic + 5);
        frame.height = Word(graphic + 7);
    } else {
        frame.plainText = true;
    }
    // The header and global colour table, which is exactly where the walk began.
    const size_t prefix = kHeaderSize + m_colorTableSize;
    frame.bytes.reserve(prefix + (m_offset - start) + 1);
    // Copying from start includes the control extension and any metadata between it and the
    // graphic; metadata skipped before start is left out.
    frame.bytes.insert(frame.bytes.end(), m_data.begin(), m_data.begin() + static_cast<std::ptrdiff_t>(prefix));
    frame.bytes.insert(frame.bytes.end(), m_data.begin() + static_cast<std::ptrdiff_t>(start),
                       m_data.begin() + static_cast<std::ptrdiff_t>(m_offset));
    // The trailer closes the cut-out file.
    frame.bytes.push_back(0x3B);
    return frame;
}

int CountGifFrames(std::span<const uint8_t> data, const GifScreen& screen)
{
    // A walker of its own, so counting moves no other walk.
    GifWalker walker(data, screen.colorTableSize);
    int frames = 0;
    while (walker.NextFrame()) {
        ++frames;
    }
    return frames;
}

int GifFrameWaitMs(int delay)
{
    // Delay is in hundredths, so 20 gives 200 ms; 0 to 4, and -1 for no control extension, give
    // 100 ms.
    return delay >= 5 ? delay * 10 : 100;
}
