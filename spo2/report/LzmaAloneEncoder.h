// The compressor of the portable page bundle: an LZMA-Alone stream made while its input comes
// in pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The layout: the property byte 0x5D (lc 3, lp 0, pb 2), the dictionary size (4 bytes) and the
// real size (8 bytes), little-endian, then the range-coded stream without an end marker. Any
// LZMA decoder reads it. Finish gives the whole file, its header naming the total size; the
// bytes are the same whether the input came at once or in pieces of any size.
//
// The input is PNG pages, deflated already: nearly every byte stays a literal whatever the
// search, so the encoder takes the first match a small hash table offers (checked one byte
// ahead) and spends its time on coding, without the price tables a general encoder keeps.
class LzmaAloneEncoder {
public:
    LzmaAloneEncoder();
    ~LzmaAloneEncoder();
    LzmaAloneEncoder(const LzmaAloneEncoder&) = delete;
    LzmaAloneEncoder& operator=(const LzmaAloneEncoder&) = delete;

    // False once the encoder has failed (out of memory); then Finish gives nothing.
    bool Add(std::string_view bytes);
    std::optional<std::string> Finish();

    // The dictionary size in the header, what decoders keep.
    static constexpr uint32_t kDictionarySize = 1u << 24;
    // How far back the encoder looks for repeats: less than the header's dictionary, which
    // every decoder keeps, so no match reaches beyond what a decoder holds.
    static constexpr uint32_t kSearchWindow = 1u << 18;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
