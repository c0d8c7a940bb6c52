// Compresses arbitrary bytes with the portable bundle's encoder, whole and in pieces whose
// sizes the first two bytes choose, and checks that both give the same file and that
// liblzma's own decoder reads it back to the very bytes. The decoder is kept from one input to
// the next: a new 16 MiB dictionary for each input took more than half the time under the
// sanitizers. The seed far-repeats (scripts/make-lzma-far-seed) reaches past the encoder's
// search window and past the input it keeps.
#include "spo2/report/LzmaAloneEncoder.h"

#include "tests/support/LzmaAloneDecode.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t piece = 1 + (static_cast<size_t>(data[0]) << 8 | data[1]);
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    LzmaAloneEncoder whole;
    if (!whole.Add(bytes))
        __builtin_trap();
    const std::optional<std::string> packed = whole.Finish();
    if (!packed)
        __builtin_trap();

    LzmaAloneEncoder pieces;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        if (!pieces.Add(bytes.substr(at, piece)))
            __builtin_trap();
    }
    if (pieces.Finish() != packed)
        __builtin_trap();

    static LzmaAloneReader reader;
    if (reader.Decode(*packed) != std::string(bytes))
        __builtin_trap();
    return 0;
}
