/*
 * Builds the byte blocks that tests feed in as stored data, in three codings. Every block starts
 * with the block number as two 7-bit bytes, followed by zero high-bit bytes, and is padded to a
 * fixed length: Delta pads with zeros to 18 bytes, while Raw and Nibble pad with 0xFF to 26.
 * DeltaFromSamples and NibbleFromSamples turn a sample list into packed nibbles and hand them to
 * Delta or Nibble. Any input that cannot be coded throws std::invalid_argument rather than being
 * cut short.
 */
#include "tests/support/BlockBuilder.h"

#include <stdexcept>
#include <string>

namespace StoredBlocks {

namespace {

// A delta block's data after its 5 header bytes, so it is 18 bytes long.
constexpr size_t DeltaBytes = 13;
// A raw or nibble block's data after its 5 header bytes, so it is 26 bytes long.
constexpr size_t DataBytes = 21;

Bytes BlockNumber(int blockNumber)
{
    // Low 7 bits first, then the next 7. For example, 200 gives {72, 1}. Bits above 14 are
    // dropped.
    return {static_cast<uint8_t>(blockNumber & 0x7F), static_cast<uint8_t>((blockNumber >> 7) & 0x7F)};
}

// One step as a nibble: bit 3 the sign, bits 0-2 the size; 0xF marks a missing sample.
uint8_t StepNibble(int previous, int sample)
{
    // A missing sample always codes as 0x0F, whatever came before it.
    if (sample == Missing) {
        return 0x0F;
    }
    const int step = sample - previous;
    // The lower limit is -6 because -7 would code as 0x08|7 = 0x0F, the missing mark. A present
    // sample after a missing one has no base and throws.
    if (previous == Missing || step > 7 || step < -6) {
        throw std::invalid_argument("a delta step from " + std::to_string(previous) + " to " + std::to_string(sample) +
                                    " does not fit");
    }
    // Negative steps keep their size in bits 0-2 and set bit 3. For example, 95 to 93 is -2, which
    // codes as 0x0A.
    return static_cast<uint8_t>(step >= 0 ? step : 0x08 | -step);
}

} // namespace

Bytes Delta(int blockNumber, uint8_t base, const Bytes& deltas)
{
    if (deltas.size() > DeltaBytes) {
        throw std::invalid_argument("a delta block holds 13 delta bytes");
    }
    Bytes block = BlockNumber(blockNumber);
    // The two high-bit bytes are zero; the base is the fifth byte.
    block.insert(block.end(), {0, 0, base});
    block.insert(block.end(), deltas.begin(), deltas.end());
    // Unused delta bytes are 0, which means two steps of +0.
    block.resize(5 + DeltaBytes, 0);
    return block;
}

Bytes DeltaFromSamples(int blockNumber, const std::vector<int>& samples)
{
    // At most 27 samples: the base plus two steps in each of the 13 bytes. The base cannot be
    // Missing.
    if (samples.empty() || samples.size() > 1 + 2 * DeltaBytes || samples.front() == Missing) {
        throw std::invalid_argument("a delta block holds a base and up to 26 more samples");
    }
    std::vector<int> all = samples;
    // Past the list the value stays: steps of +0 (or missing after a missing sample).
    while (all.size() < 1 + 2 * DeltaBytes) {
        all.push_back(all.back());
    }
    Bytes deltas;
    for (size_t j = 0; j < DeltaBytes; ++j) {
        // Byte j holds the steps into samples 2j+1 (high nibble) and 2j+2 (low nibble). For
        // example, byte 0 covers samples 1 and 2.
        const size_t i = 2 * j + 1;
        // After a missing sample, the device has no base to step from; only Missing fits.
        auto nibble = [&](size_t k) -> uint8_t {
            if (all[k - 1] == Missing && all[k] == Missing) {
                return 0x0F;
            }
            // A present sample after a Missing one reaches StepNibble and throws.
            return StepNibble(all[k - 1], all[k]);
        };
        // For example, samples {95, 97, 93} give steps +2 and -4, so byte 0 is 0x2C. The padded
        // repeats of 93 then give 0x00 bytes.
        deltas.push_back(static_cast<uint8_t>((nibble(i) << 4) | nibble(i + 1)));
    }
    return Delta(blockNumber, static_cast<uint8_t>(samples.front()), deltas);
}

Bytes Raw(int blockNumber, const Bytes& data)
{
    if (data.size() > DataBytes) {
        throw std::invalid_argument("a raw block holds 21 data bytes");
    }
    Bytes block = BlockNumber(blockNumber);
    // All three high-bit bytes are zero, so the data starts at byte 5, as in a delta block.
    block.insert(block.end(), {0, 0, 0});
    block.insert(block.end(), data.begin(), data.end());
    // Unused data bytes are 0xFF, the same byte that ends the data.
    block.resize(5 + DataBytes, 0xFF);
    return block;
}

Bytes Nibble(int blockNumber, const Bytes& data)
{
    // The layout is the same as Raw; only the data bytes' meaning differs.
    return Raw(blockNumber, data);
}

Bytes NibbleFromSamples(int blockNumber, uint8_t maximum, const std::vector<uint8_t>& samples)
{
    // The maximum is split into nibbles, each behind an 0xF. For example, 98 (0x62) becomes 0xF6,
    // 0xF2.
    Bytes data{static_cast<uint8_t>(0xF0 | (maximum >> 4)), static_cast<uint8_t>(0xF0 | (maximum & 0x0F))};
    auto distance = [maximum](uint8_t sample) {
        // Distances run from 0 to 14, so 15 stays free for the filler nibble. For example, maximum
        // 98 and sample 95 give 3.
        const int d = maximum - sample;
        if (d < 0 || d > 14) {
            throw std::invalid_argument("sample " + std::to_string(sample) + " is not within 14 below the maximum " +
                                        std::to_string(maximum));
        }
        return static_cast<uint8_t>(d);
    };
    for (size_t i = 0; i < samples.size(); i += 2) {
        const uint8_t high = distance(samples[i]);
        // With an odd count, the last byte's low nibble is the filler 0x0F.
        const uint8_t low = i + 1 < samples.size() ? distance(samples[i + 1]) : 0x0F;
        data.push_back(static_cast<uint8_t>((high << 4) | low));
    }
    // The two escape bytes count too, so at most 19 sample bytes fit, which is 38 samples.
    if (data.size() > DataBytes) {
        throw std::invalid_argument("too many samples for one nibble block");
    }
    // A lone 0xFF in the last byte would open a split maximum, so the end mark needs two.
    if (data.size() + 2 <= DataBytes) {
        data.insert(data.end(), {0xFF, 0xFF});
    } else if (data.size() + 1 == DataBytes) {
        throw std::invalid_argument("20 data bytes leave no room for the end mark: add or drop a sample pair");
    }
    return Nibble(blockNumber, data);
}

} // namespace StoredBlocks
