// Compresses arbitrary bytes with the portable bundle's encoder, whole and in pieces whose
// sizes the first two bytes choose, and checks that both give the same file and that
// liblzma's own decoder reads it back to the very bytes.
#include "spo2/report/LzmaAloneEncoder.h"

#include <lzma.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::optional<std::string> Decode(const std::string& packed, size_t size)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK)
        return std::nullopt;
    std::string out(size + 1, '\0');
    stream.next_in = reinterpret_cast<const uint8_t*>(packed.data());
    stream.avail_in = packed.size();
    stream.next_out = reinterpret_cast<uint8_t*>(out.data());
    stream.avail_out = out.size();
    const bool whole = lzma_code(&stream, LZMA_FINISH) == LZMA_STREAM_END && stream.avail_in == 0;
    out.resize(stream.total_out);
    lzma_end(&stream);
    if (!whole)
        return std::nullopt;
    return out;
}

} // namespace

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

    if (Decode(*packed, bytes.size()) != std::string(bytes))
        __builtin_trap();
    return 0;
}
