// Builds stored-data blocks in the delta, raw and nibble codings, as they stand inside a
// reply after its high bits are restored (the high-bit bytes of the block are zero).
// Wrap them in a new-protocol packet with the new-protocol builder.
#pragma once

#include <cstdint>
#include <vector>

namespace StoredBlocks {

using Bytes = std::vector<uint8_t>;

// In a sample list for DeltaFromSamples: this sample is missing (a negative step of 7).
inline constexpr int Missing = -1;

// 18 bytes: block number (two 7-bit groups), two high-bit bytes, the base, 13 delta bytes
// (missing ones 0: two steps of +0).
Bytes Delta(int blockNumber, uint8_t base, const Bytes& deltas);
// The delta block of up to 27 samples; the first is the base, each later one at most 7 above
// or 6 below the one before it, or Missing. Samples past the list repeat the last one.
// Throws std::invalid_argument for a step that does not fit.
Bytes DeltaFromSamples(int blockNumber, const std::vector<int>& samples);

// 26 bytes: block number, three high-bit bytes, 21 data bytes (missing ones 0xFF, which
// also ends the data).
Bytes Raw(int blockNumber, const Bytes& data);

// 26 bytes like Raw, the data bytes as given and padded with 0xFF.
Bytes Nibble(int blockNumber, const Bytes& data);
// A nibble block that sets the maximum (two escape bytes) and then carries the samples, two
// to a byte, each at most 14 below the maximum; ends with 0xFF 0xFF when there is room.
// Throws std::invalid_argument when the samples do not fit.
Bytes NibbleFromSamples(int blockNumber, uint8_t maximum, const std::vector<uint8_t>& samples);

} // namespace StoredBlocks
