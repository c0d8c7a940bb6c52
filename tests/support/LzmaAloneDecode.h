// Reads an LZMA-Alone file back with liblzma's own decoder for that layout: what the tests
// and benchmarks hold the suite's encoder to. Whoever includes it links liblzma.
#pragma once

#include <lzma.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The bytes the file holds; nothing when it does not decode, or has bytes after its stream.
inline std::optional<std::string> DecodeLzmaAlone(const std::string& packed)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK)
        return std::nullopt;
    std::string out;
    std::vector<uint8_t> chunk(1 << 16);
    stream.next_in = reinterpret_cast<const uint8_t*>(packed.data());
    stream.avail_in = packed.size();
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK) {
        stream.next_out = chunk.data();
        stream.avail_out = chunk.size();
        result = lzma_code(&stream, LZMA_FINISH);
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - stream.avail_out);
    }
    const bool whole = result == LZMA_STREAM_END && stream.avail_in == 0;
    lzma_end(&stream);
    if (!whole)
        return std::nullopt;
    return out;
}
