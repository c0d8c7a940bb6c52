// Feeds arbitrary bytes to the GIF block walker: the screen descriptor, the frame count and
// every frame cut out. A picture file is outside input: the walk must never read past the
// data, the two walks must agree, and every frame cut out must be a GIF of one frame.
#include "ecg/shell/GifWalker.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "GifWalkerFuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const std::optional<GifScreen> screen = ReadGifScreen(bytes);
    if (!screen) {
        if (size >= 13 && data[0] == 'G' && data[1] == 'I' && data[2] == 'F') {
            Fail("a GIF with its descriptor was refused");
        }
        return 0;
    }
    const int frames = CountGifFrames(bytes, *screen);
    GifWalker walker(bytes, screen->colorTableSize);
    int cut = 0;
    while (std::optional<GifFrameData> frame = walker.ExtractFrame()) {
        ++cut;
        if (frame->bytes.size() < 14 || frame->bytes.back() != 0x3B) {
            Fail("a frame without header or trailer");
        }
        const std::optional<GifScreen> own = ReadGifScreen(frame->bytes);
        if (!own || CountGifFrames(frame->bytes, *own) != 1) {
            Fail("a cut-out frame is not a GIF of one frame");
        }
        if (frame->disposal < 0 || frame->disposal > 7 || frame->delay < -1 || frame->delay > 0xFFFF) {
            Fail("delay or disposal out of their fields' range");
        }
        if (cut > frames) {
            break;
        }
    }
    if (cut != frames) {
        Fail("the frame count and the frames cut out disagree");
    }
    return 0;
}
