// Reads an LZMA-Alone file back with liblzma's own decoder for that layout: what the tests
// and benchmarks hold the suite's encoder to. Whoever includes it links liblzma.
#pragma once

#include <lzma.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A decoder for many files one after another: liblzma keeps its dictionary (the 16 MiB the
// encoder's header names) from one file to the next when the sizes agree, instead of taking
// and freeing it for each (the fuzz target reads back hundreds of files a second).
class LzmaAloneReader {
public:
    LzmaAloneReader() = default;
    ~LzmaAloneReader() { lzma_end(&m_stream); }
    LzmaAloneReader(const LzmaAloneReader&) = delete;
    LzmaAloneReader& operator=(const LzmaAloneReader&) = delete;

    // The bytes the file holds; nothing when it does not decode, or has bytes after its stream.
    std::optional<std::string> Decode(const std::string& packed)
    {
        if (lzma_alone_decoder(&m_stream, UINT64_MAX) != LZMA_OK)
            return std::nullopt;
        std::string out;
        m_chunk.resize(1 << 16);
        m_stream.next_in = reinterpret_cast<const uint8_t*>(packed.data());
        m_stream.avail_in = packed.size();
        lzma_ret result = LZMA_OK;
        while (result == LZMA_OK) {
            m_stream.next_out = m_chunk.data();
            m_stream.avail_out = m_chunk.size();
            result = lzma_code(&m_stream, LZMA_FINISH);
            out.append(reinterpret_cast<const char*>(m_chunk.data()), m_chunk.size() - m_stream.avail_out);
        }
        if (result != LZMA_STREAM_END || m_stream.avail_in != 0)
            return std::nullopt;
        return out;
    }

private:
    lzma_stream m_stream = LZMA_STREAM_INIT;
    std::vector<uint8_t> m_chunk;
};

// The bytes the file holds, read by a decoder of its own.
inline std::optional<std::string> DecodeLzmaAlone(const std::string& packed)
{
    return LzmaAloneReader().Decode(packed);
}
