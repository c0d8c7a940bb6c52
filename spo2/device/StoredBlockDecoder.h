// Turns the stored-data blocks of the new protocol (delta, raw and nibble codings) into
// SpO2, pulse and perfusion-index samples, one block at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The coding of a block: 0xD2, 0xD3 and 0xD7 replies always carry delta blocks; a 0xED
// reply names its coding in its sub-type.
enum StoredBlockCoding : int {
    DeltaCoding = 1,
    RawCoding = 3,
    NibbleCoding = 4,
};

// The data kind of a block (byte 2 of a 0xED reply).
enum StoredDataKindCode : int {
    StoredSpO2Data = 1,
    StoredPulseData = 2,
    StoredPIData = 3,
};

// Block layout from its start byte s (after the packet's high bits are restored):
//   delta:        s, s+1 block number (7 bits each, low group first); s+2, s+3 high-bit bytes;
//                 s+4 base value; s+5 .. s+17 thirteen delta bytes, two samples each
//   raw, nibble:  s, s+1 block number; s+2 .. s+4 high-bit bytes; s+5 .. s+25 21 data bytes
//
// A sample derived from a missing sample stays missing: once a delta chain reaches the
// missing marker, the rest of the block is missing rather than a value made up from it.
//
// A malformed nibble escape ends the block early and is recorded; the decoder never shows
// anything. Its owner reports it once per transfer (TakeFormatErrorNotice) after parsing.
class StoredBlockDecoder {
public:
    static constexpr int MaxSamples = 42;
    static constexpr int DeltaSampleCount = 27;
    static constexpr int DeltaBlockLength = 18;
    static constexpr int CodedBlockLength = 26;   // raw and nibble
    static constexpr int CodedDataBytes = 21;
    // The notice the owner shows for a malformed nibble escape.
    static constexpr const wchar_t* PacketFormatErrorText = L"包格式错误";

    // The coding of the blocks that follow; any value other than 1, 3 and 4 decodes nothing.
    void SetCoding(int coding) { m_coding = coding; }
    int GetCoding() const { return m_coding; }

    // Each fills its kind's samples from the block at `block`, of which `available` bytes
    // are readable. False, changing nothing, for an unknown coding or a short block.
    bool DecodeSpO2Block(const uint8_t* block, size_t available);
    bool DecodePulseBlock(const uint8_t* block, size_t available);
    bool DecodePIBlock(const uint8_t* block, size_t available);
    // By data kind (1 SpO2, 2 pulse, 3 perfusion index); false for another kind.
    bool DecodeBlockOfKind(int dataKind, const uint8_t* block, size_t available);

    // The bytes a raw or nibble block carries, before any per-kind check, into `out`, which
    // must hold MaxSamples bytes. Both set the block number; return the byte count (0 for a
    // short block).
    int ReadRawBlock(const uint8_t* block, size_t available, uint8_t* out);
    int ReadNibbleBlock(const uint8_t* block, size_t available, uint8_t* out);

    // The start of a transfer: the nibble maximum starts afresh and no error is recorded.
    void Reset();

    int GetBlockNumber() const { return m_blockNumber; }
    // The sample count of the last raw or nibble block (27 at first); a delta block always
    // yields DeltaSampleCount samples and leaves it alone.
    int GetSampleCount() const { return m_sampleCount; }
    const std::array<uint8_t, MaxSamples>& GetSpO2Samples() const { return m_spo2; }
    const std::array<uint8_t, MaxSamples>& GetPulseSamples() const { return m_pulse; }
    // Hundredths of a percent, 0xFFFF missing.
    const std::array<uint16_t, MaxSamples>& GetPISamples() const { return m_pi; }

    uint8_t GetNibbleMaximum() const { return m_nibbleMaximum; }
    bool IsNibbleMaximumPending() const { return m_nibblePending; }

    // A nibble block ended early on a malformed escape since the last Reset.
    bool HasFormatError() const { return m_formatError; }
    // True exactly once per transfer after a format error: the owner then shows the notice.
    bool TakeFormatErrorNotice();

private:
    enum class Kind { SpO2, Pulse, PI };

    bool DecodeBlock(Kind kind, const uint8_t* block, size_t available);
    void DecodeDelta(Kind kind, const uint8_t* block);
    void StoreCodedBytes(Kind kind, const uint8_t* bytes, int count);

    int m_coding = DeltaCoding;
    int m_blockNumber = 0;
    int m_sampleCount = DeltaSampleCount;
    std::array<uint8_t, MaxSamples> m_spo2{};
    std::array<uint8_t, MaxSamples> m_pulse{};
    std::array<uint16_t, MaxSamples> m_pi{};
    uint8_t m_nibbleMaximum = 0;
    bool m_nibblePending = false;
    bool m_formatError = false;
    bool m_formatErrorNoticed = false;
};
