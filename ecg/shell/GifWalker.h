// A walk over the blocks of a GIF file that finds its frames and cuts each out as a GIF of
// its own (header, screen descriptor, global colour table, the frame's blocks, trailer),
// for a picture decoder to decode. Image data itself is never decoded here. Every read stays
// inside the data: a block or chain that would run past the end has no length and stops the
// walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

enum class GifBlockType { Unknown = 0, Application = 1, Comment = 2, Control = 3, PlainText = 4, Image = 5, Trailer = 6 };

// The logical screen: its size and the length of the global colour table. Nothing for data
// shorter than header and screen descriptor (13 bytes) or not starting with "GIF".
struct GifScreen {
    int width = 0;
    int height = 0;
    size_t colorTableSize = 0;
};
std::optional<GifScreen> ReadGifScreen(std::span<const uint8_t> data);

// One frame cut out of the file.
struct GifFrameData {
    std::vector<uint8_t> bytes;  // a GIF of this frame alone
    int delay = -1;              // hundredths of a second; -1 without a control extension
    int disposal = 0;
    bool plainText = false;      // the graphic block is a plain-text extension: no size
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
};

class GifWalker {
public:
    // Walks the blocks after the header, the screen descriptor and a global colour table of
    // colorTableSize bytes.
    GifWalker(std::span<const uint8_t> data, size_t colorTableSize);

    // Back to the first block.
    void Reset();
    size_t Offset() const { return m_offset; }

    GifBlockType TypeAt(size_t offset) const;
    // The block's length, or nothing when it is unknown or runs past the end of the data.
    std::optional<size_t> LengthAt(size_t offset) const;

    // Moves past the block at the walk offset; false (offset kept) when it has no length.
    bool SkipBlock();
    // Passes one frame; false when there is none left to pass.
    bool NextFrame();
    // Cuts out the next frame; nothing when there is none left.
    std::optional<GifFrameData> ExtractFrame();

private:
    std::optional<size_t> ChainLength(size_t offset) const;
    int Word(size_t offset) const;
    // Skips application and comment blocks; false when one cannot be skipped.
    bool SkipMetadata();

    std::span<const uint8_t> m_data;
    size_t m_colorTableSize;
    size_t m_offset = 0;
};

// How many frames the walk passes.
int CountGifFrames(std::span<const uint8_t> data, const GifScreen& screen);

// How long a frame stays on screen: its delay when 5 hundredths or more, else 100 ms (also
// for a frame without a delay).
int GifFrameWaitMs(int delay);
