// Feeds arbitrary bytes to the wave-image reader as the alarm sound check and the sound
// loaders read a file: the chunks must be found within the bytes, and a clip made from them
// must lie within them too.
#include "platform/Sound.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A private copy of exactly the input, so a read past it is caught by the sanitizer.
    const std::vector<uint8_t> bytes(data, data + size);
    WaveImage image;
    if (ParseWaveImage(bytes.data(), bytes.size(), image)) {
        if (image.dataOffset > bytes.size() || image.dataSize > bytes.size() - image.dataOffset) {
            std::abort();
        }
    }
    if (const auto clip = ClipFromWaveImage(bytes.data(), bytes.size(), "fuzz")) {
        if (clip->Size() == 0 || clip->Size() % clip->format.blockAlign != 0 || clip->Size() > bytes.size()) {
            std::abort();
        }
        if (!IsPlayableWaveFormat(clip->format)) {
            std::abort();
        }
    }
    return 0;
}
