/*
 * Tests the decoder of stored oximeter blocks in its three codings (delta, raw and nibble). Each
 * test builds blocks with the StoredBlocks helpers, decodes them through the per-kind Decode
 * methods or DecodeBlockOfKind, and reads back the samples, block number and sample count. Missing
 * samples read as 127 for SpO2, 255 for pulse and 0xFFFF for perfusion index, which is kept in
 * tenths, so a byte of 25 reads as 250. A default decoder uses delta coding, and SetCoding
 * switches it. The nibble maximum and the format-error notice carry from block to block until
 * Reset, which the tests treat as the start of a new transfer.
 */
#include "spo2/device/StoredBlockDecoder.h"

#include "tests/support/BlockBuilder.h"

#include <gtest/gtest.h>

#include <vector>

using StoredBlocks::Bytes;

namespace {

// Copies the first count SpO2 samples so that a whole expected run compares in one EXPECT_EQ;
// Pulse and PI below do the same for their own arrays.
std::vector<int> SpO2(const StoredBlockDecoder& decoder, int count)
{
    return std::vector<int>(decoder.GetSpO2Samples().begin(), decoder.GetSpO2Samples().begin() + count);
}

std::vector<int> Pulse(const StoredBlockDecoder& decoder, int count)
{
    return std::vector<int>(decoder.GetPulseSamples().begin(), decoder.GetPulseSamples().begin() + count);
}

std::vector<int> PI(const StoredBlockDecoder& decoder, int count)
{
    return std::vector<int>(decoder.GetPISamples().begin(), decoder.GetPISamples().begin() + count);
}

std::vector<int> Repeat(int value, int count)
{
    return std::vector<int>(static_cast<size_t>(count), value);
}

// Returns a decoder already switched to the given coding, since a default decoder uses delta
// coding, as the first test checks.
StoredBlockDecoder WithCoding(int coding)
{
    StoredBlockDecoder decoder;
    decoder.SetCoding(coding);
    return decoder;
}

} // namespace

TEST(StoredBlockDecoder, DeltaBlocksFollowTheWorkedExamples)
{
    StoredBlockDecoder decoder;
    EXPECT_EQ(decoder.GetCoding(), DeltaCoding);

    // Base 97 and the byte 0x21 are read high nibble first: 97+2 = 99, then 99+1 = 100, and the
    // samples after stay at 100. The block still reports 27 samples although only one delta byte
    // was given.
    Bytes block = StoredBlocks::Delta(300, 97, {0x21});
    ASSERT_TRUE(decoder.DecodeSpO2Block(block.data(), block.size()));
    EXPECT_EQ(SpO2(decoder, 5), (std::vector<int>{97, 99, 100, 100, 100}));
    EXPECT_EQ(decoder.GetBlockNumber(), 300);
    EXPECT_EQ(decoder.GetSampleCount(), 27);

    // Perfusion index is kept in tenths: base 25 reads as 250 and a step of 1 as 10, so 0x10 gives
    // 260 and then 260.
    block = StoredBlocks::Delta(1, 25, {0x10});
    ASSERT_TRUE(decoder.DecodePIBlock(block.data(), block.size()));
    EXPECT_EQ(PI(decoder, 3), (std::vector<int>{250, 260, 260}));

    // Negative steps: 0x9A = -1 then -2.
    block = StoredBlocks::Delta(2, 72, {0x9A, 0x07});
    // After the two negative steps reach 69, the byte 0x07 adds 0 and then 7, giving 69 and 76.
    ASSERT_TRUE(decoder.DecodePulseBlock(block.data(), block.size()));
    EXPECT_EQ(Pulse(decoder, 5), (std::vector<int>{72, 71, 69, 69, 76}));
}

TEST(StoredBlockDecoder, InvalidDeltaBaseMakesTheWholeBlockMissing)
{
    struct Case {
        int kind;
        uint8_t base;
        bool valid;
    };
    // Valid bases are 1 to 100 for SpO2, 1 to 254 for pulse and 1 to 220 for perfusion index; each
    // case sits on one edge of those ranges.
    const Case cases[] = {
        {StoredSpO2Data, 0, false},  {StoredSpO2Data, 101, false}, {StoredSpO2Data, 100, true},
        {StoredPulseData, 0, false}, {StoredPulseData, 255, false}, {StoredPulseData, 254, true},
        {StoredPIData, 0, false},    {StoredPIData, 221, false},   {StoredPIData, 220, true},
    };
    for (const Case& c : cases) {
        StoredBlockDecoder decoder;
        const Bytes block = StoredBlocks::Delta(0, c.base, {});
        // An empty delta list still decodes into a full block, so all 27 samples come from the
        // base alone.
        ASSERT_TRUE(decoder.DecodeBlockOfKind(c.kind, block.data(), block.size()));
        const std::vector<int> samples = c.kind == StoredSpO2Data ? SpO2(decoder, 27)
                                         : c.kind == StoredPulseData ? Pulse(decoder, 27)
                                                                     : PI(decoder, 27);
        // These are the missing markers for each kind. A valid perfusion base is scaled by ten, so
        // 220 reads as 2200.
        const int missing = c.kind == StoredSpO2Data ? 127 : c.kind == StoredPulseData ? 255 : 0xFFFF;
        const int valid = c.kind == StoredPIData ? c.base * 10 : c.base;
        EXPECT_EQ(samples, Repeat(c.valid ? valid : missing, 27)) << "kind " << c.kind << " base " << int(c.base);
    }
}

TEST(StoredBlockDecoder, DeltaFinalPassMarksOutOfRangeSamples)
{
    StoredBlockDecoder decoder;
    // 99 +2 = 101 is no SpO2; 101 -2 = 99 is one again.
    Bytes block = StoredBlocks::Delta(0, 99, {0x2A});
    ASSERT_TRUE(decoder.DecodeSpO2Block(block.data(), block.size()));
    // Range is judged after the steps are summed. The middle sample is marked missing, but its raw
    // value 101 still feeds the next step, which brings it back to 99.
    EXPECT_EQ(SpO2(decoder, 3), (std::vector<int>{99, 127, 99}));
    // Pulse wraps as a byte: 2 - 3 = 255 is missing.
    block = StoredBlocks::Delta(0, 2, {0xB0});
    ASSERT_TRUE(decoder.DecodePulseBlock(block.data(), block.size()));
    EXPECT_EQ(Pulse(decoder, 2), (std::vector<int>{2, 255}));
    // A perfusion index above 22.0 % is missing.
    block = StoredBlocks::Delta(0, 219, {0x20});
    ASSERT_TRUE(decoder.DecodePIBlock(block.data(), block.size()));
    // 219+2 = 221 is over 220, and the next nibble 0 keeps it there, so both samples read 0xFFFF.
    EXPECT_EQ(PI(decoder, 3), (std::vector<int>{2190, 0xFFFF, 0xFFFF}));
}

// The fault this guards against: a sample derived by a delta from a missing sample came out
// as a made-up value (pulse 255 + 2 = 1, perfusion index 6553 mod 256 = 15.3 %).
TEST(StoredBlockDecoder, SamplesDerivedFromAMissingSampleStayMissing)
{
    struct Case {
        int kind;
        uint8_t base;
        uint8_t firstDelta;
        std::vector<int> expected;
    };
    // A 0xF nibble makes the next sample missing whatever the other nibble holds, for every kind.
    // The later upward steps 0x12 and 0x34 do not bring it back.
    const Case cases[] = {
        {StoredSpO2Data, 97, 0xF0, {97, 127, 127, 127}},
        {StoredSpO2Data, 97, 0xF9, {97, 127, 127, 127}},
        {StoredPulseData, 72, 0xF2, {72, 255, 255, 255}},
        {StoredPIData, 25, 0xF0, {250, 0xFFFF, 0xFFFF, 0xFFFF}},
        {StoredPIData, 25, 0xF3, {250, 0xFFFF, 0xFFFF, 0xFFFF}},
        // The second half of a byte can be the missing one too.
        {StoredPulseData, 72, 0x1F, {73, 255, 255}},
    };
    for (const Case& c : cases) {
        StoredBlockDecoder decoder;
        // The rest of the block steps upwards from the missing sample.
        const Bytes block = StoredBlocks::Delta(0, c.base, {c.firstDelta, 0x12, 0x34});
        ASSERT_TRUE(decoder.DecodeBlockOfKind(c.kind, block.data(), block.size()));
        std::vector<int> samples = c.kind == StoredSpO2Data ? SpO2(decoder, 27)
                                   : c.kind == StoredPulseData ? Pulse(decoder, 27)
                                                               : PI(decoder, 27);
        // For 0x1F the first nibble is a real step, 72+1 = 73, so the expected run starts one
        // sample later and sample 0 is checked on its own as the base.
        const std::vector<int> head(samples.begin() + (c.firstDelta == 0x1F ? 1 : 0),
                                    samples.begin() + (c.firstDelta == 0x1F ? 1 : 0) + static_cast<long>(c.expected.size()));
        if (c.firstDelta == 0x1F) {
            EXPECT_EQ(samples[0], 72);
        }
        EXPECT_EQ(head, c.expected) << "kind " << c.kind << " delta " << int(c.firstDelta);
        EXPECT_EQ(samples.back(), c.expected.back()) << "the block stays missing to its end";
    }
}

TEST(StoredBlockDecoder, RawBlocksEndAtTheFirst0xFF)
{
    StoredBlockDecoder decoder = WithCoding(RawCoding);
    // Raw samples are the bytes themselves. The 0xFF ends the block, so the 96 after it is not
    // read and the count is 3.
    Bytes block = StoredBlocks::Raw(5, {97, 98, 99, 0xFF, 96});
    ASSERT_TRUE(decoder.DecodeSpO2Block(block.data(), block.size()));
    EXPECT_EQ(decoder.GetSampleCount(), 3);
    EXPECT_EQ(SpO2(decoder, 3), (std::vector<int>{97, 98, 99}));
    EXPECT_EQ(decoder.GetBlockNumber(), 5);

    uint8_t out[StoredBlockDecoder::MaxSamples];
    block = StoredBlocks::Raw(7, Bytes(21, 60));
    // ReadRawBlock writes the samples into out and returns how many it read: all 21 bytes of 60
    // here, since no 0xFF stops it.
    EXPECT_EQ(decoder.ReadRawBlock(block.data(), block.size(), out), 21);

    // Per-kind checks: SpO2 0 and 101 are missing, pulse 0 too, PI in tenths.
    block = StoredBlocks::Raw(0, {0, 101, 100});
    ASSERT_TRUE(decoder.DecodeSpO2Block(block.data(), block.size()));
    EXPECT_EQ(SpO2(decoder, 3), (std::vector<int>{127, 127, 100}));
    block = StoredBlocks::Raw(0, {0, 254});
    ASSERT_TRUE(decoder.DecodePulseBlock(block.data(), block.size()));
    EXPECT_EQ(Pulse(decoder, 2), (std::vector<int>{255, 254}));
    block = StoredBlocks::Raw(0, {221, 220, 0, 1});
    ASSERT_TRUE(decoder.DecodePIBlock(block.data(), block.size()));
    // 221 is above the 220 limit and 0 is below 1, so both are missing; 220 and 1 scale by ten to
    // 2200 and 10.
    EXPECT_EQ(PI(decoder, 4), (std::vector<int>{0xFFFF, 2200, 0xFFFF, 10}));
}

TEST(StoredBlockDecoder, NibbleBlocksFollowTheWorkedExamples)
{
    StoredBlockDecoder decoder = WithCoding(NibbleCoding);
    // The bytes 0xF6 and 0xF2 carry the halves of the maximum, high half first: 0x62 = 98. Each
    // later nibble is subtracted from the maximum (98-0, 98-1, 98-3), and the 0xF nibble after the
    // 3 ends the samples at a count of 3.
    Bytes block = StoredBlocks::Nibble(9, {0xF6, 0xF2, 0x01, 0x3F, 0xFF, 0xFF});
    ASSERT_TRUE(decoder.DecodeSpO2Block(block.data(), block.size()));
    EXPECT_EQ(decoder.GetNibbleMaximum(), 98);
    EXPECT_EQ(decoder.GetSampleCount(), 3);
    EXPECT_EQ(SpO2(decoder, 3), (std::vector<int>{98, 97, 95}));
    EXPECT_EQ(decoder.GetBlockNumber(), 9);
    EXPECT_FALSE(decoder.HasFormatError());
}

TEST(StoredBlockDecoder, NibbleMaximumSplitAcrossBlocks)
{
    StoredBlockDecoder decoder = WithCoding(NibbleCoding);
    // Twenty data bytes of samples below the maximum 80, then the high half of 98.
    Bytes data{0xF5, 0xF0};
    // Eighteen zero bytes after the two escapes give 36 samples, each equal to the maximum 0x50 =
    // 80.
    data.resize(20, 0x00);
    data.push_back(0xF6);
    Bytes block = StoredBlocks::Nibble(1, data);
    ASSERT_TRUE(decoder.DecodePulseBlock(block.data(), block.size()));
    // The trailing 0xF6 is the high half of a new maximum with no low half in this block. It stays
    // pending, and the maximum reads 0x60 until the next block completes it.
    EXPECT_TRUE(decoder.IsNibbleMaximumPending());
    EXPECT_EQ(decoder.GetNibbleMaximum(), 0x60);
    EXPECT_EQ(decoder.GetSampleCount(), 36);

    // The leading 0xF2 completes 0x62 = 98 before any sample is read. Then 0x10 gives 97 and 98,
    // and the sample count covers this block alone.
    block = StoredBlocks::Nibble(2, {0xF2, 0x10, 0xFF, 0xFF});
    ASSERT_TRUE(decoder.DecodePulseBlock(block.data(), block.size()));
    EXPECT_EQ(decoder.GetNibbleMaximum(), 98);
    EXPECT_EQ(Pulse(decoder, 2), (std::vector<int>{97, 98}));
    EXPECT_EQ(decoder.GetSampleCount(), 2);
    EXPECT_FALSE(decoder.HasFormatError());
}

// The fault this guards against: the decoder showed a modal message box in the middle of
// parsing. Now it records the error, ends the block, and the owner is told once per transfer.
TEST(StoredBlockDecoder, MalformedNibbleEscapeEndsTheBlockAndIsReportedOncePerTransfer)
{
    StoredBlockDecoder decoder = WithCoding(NibbleCoding);
    // After 98 and 97 comes 0xF3, an escape followed by the data byte 0x20 with no maximum
    // pending. That is malformed, so decoding stops at two samples, yet the call still returns
    // true.
    const Bytes block = StoredBlocks::Nibble(3, {0xF6, 0xF2, 0x01, 0xF3, 0x20, 0x00});
    ASSERT_TRUE(decoder.DecodeSpO2Block(block.data(), block.size()));
    EXPECT_EQ(decoder.GetSampleCount(), 2);
    EXPECT_EQ(SpO2(decoder, 2), (std::vector<int>{98, 97}));
    EXPECT_TRUE(decoder.HasFormatError());
    // The notice is handed out once: a second take returns false even though the error is still
    // recorded.
    EXPECT_TRUE(decoder.TakeFormatErrorNotice());
    EXPECT_FALSE(decoder.TakeFormatErrorNotice());

    // A second bad block in the same transfer is not reported again.
    ASSERT_TRUE(decoder.DecodeSpO2Block(block.data(), block.size()));
    EXPECT_FALSE(decoder.TakeFormatErrorNotice());

    // A new transfer reports afresh.
    decoder.Reset();
    EXPECT_FALSE(decoder.HasFormatError());
    ASSERT_TRUE(decoder.DecodeSpO2Block(block.data(), block.size()));
    EXPECT_TRUE(decoder.TakeFormatErrorNotice());
    EXPECT_EQ(std::wstring(StoredBlockDecoder::PacketFormatErrorText), L"\u5305\u683C\u5F0F\u9519\u8BEF");
}

// The fault this guards against: the nibble maximum and its pending flag outlived a transfer,
// so a new download began with the last one's maximum.
TEST(StoredBlockDecoder, ResetStartsTheNibbleStateAfresh)
{
    StoredBlockDecoder decoder = WithCoding(NibbleCoding);
    // Only the trailing 0xF6 matters here, because it leaves a half maximum pending for Reset to
    // clear.
    Bytes data(20, 0x00);
    data.push_back(0xF6);
    Bytes block = StoredBlocks::Nibble(1, data);
    ASSERT_TRUE(decoder.DecodeSpO2Block(block.data(), block.size()));
    ASSERT_TRUE(decoder.IsNibbleMaximumPending());

    decoder.Reset();
    EXPECT_FALSE(decoder.IsNibbleMaximumPending());
    EXPECT_EQ(decoder.GetNibbleMaximum(), 0);
    // Without a pending maximum, an escape followed by a data byte is malformed.
    block = StoredBlocks::Nibble(1, {0xF2, 0x10});
    ASSERT_TRUE(decoder.DecodeSpO2Block(block.data(), block.size()));
    EXPECT_EQ(decoder.GetSampleCount(), 0);
    EXPECT_TRUE(decoder.HasFormatError());

    // Within one transfer the maximum carries from block to block, across data kinds.
    decoder.Reset();
    // 0xF4 and 0xF8 make the maximum 0x48 = 72, and 0x11 gives two samples of 71. The pulse block
    // that follows uses the same 72, so 0x23 gives 70 and 69.
    block = StoredBlocks::Nibble(1, {0xF4, 0xF8, 0x11});
    ASSERT_TRUE(decoder.DecodeSpO2Block(block.data(), block.size()));
    block = StoredBlocks::Nibble(2, {0x23});
    ASSERT_TRUE(decoder.DecodePulseBlock(block.data(), block.size()));
    EXPECT_EQ(Pulse(decoder, 2), (std::vector<int>{70, 69}));
}

TEST(StoredBlockDecoder, NibblePerfusionIndexIsInTenths)
{
    StoredBlockDecoder decoder = WithCoding(NibbleCoding);
    // The two 0xFD bytes form the maximum 0xDD, and 0x0E subtracts 0 and then 14 from it.
    const Bytes block = StoredBlocks::Nibble(0, {0xFD, 0xFD, 0x0E, 0xFF, 0xFF});
    ASSERT_TRUE(decoder.DecodePIBlock(block.data(), block.size()));
    // Maximum 221: 221 is no perfusion index, 207 is 20.7 %.
    EXPECT_EQ(PI(decoder, 2), (std::vector<int>{0xFFFF, 2070}));
}

TEST(StoredBlockDecoder, RefusesUnknownCodingsKindsAndShortBlocks)
{
    const Bytes delta = StoredBlocks::Delta(0, 97, {0x11});
    StoredBlockDecoder decoder;
    // Coding 2 is none of the three codings, so decoding fails and leaves the SpO2 array as it
    // was, with 0 in its first slot.
    decoder.SetCoding(2);
    EXPECT_FALSE(decoder.DecodeSpO2Block(delta.data(), delta.size()));
    EXPECT_EQ(decoder.GetSpO2Samples()[0], 0);

    decoder.SetCoding(DeltaCoding);
    // Under delta coding, kind 4, a block one byte short and a null pointer are each refused.
    EXPECT_FALSE(decoder.DecodeBlockOfKind(4, delta.data(), delta.size()));
    EXPECT_FALSE(decoder.DecodeSpO2Block(delta.data(), delta.size() - 1));
    EXPECT_FALSE(decoder.DecodeSpO2Block(nullptr, 100));

    const Bytes raw = StoredBlocks::Raw(0, {97});
    decoder.SetCoding(RawCoding);
    EXPECT_FALSE(decoder.DecodeSpO2Block(raw.data(), raw.size() - 1));
    uint8_t out[StoredBlockDecoder::MaxSamples];
    // ReadNibbleBlock likewise returns 0 for a block one byte short.
    EXPECT_EQ(decoder.ReadNibbleBlock(raw.data(), raw.size() - 1, out), 0);
    EXPECT_EQ(decoder.GetSpO2Samples()[0], 0);
}

TEST(StoredBlockBuilders, EveryBuiltBlockDecodesBackToItsSamples)
{
    const std::vector<std::vector<int>> series = {
        {97},
        {97, 98, 99, 100, 99, 93, 100, 94, 94, 95},
        {60, 67, 74, 81, 88, 95, 89, 83, 77, 71, 65, 59, 53, 47, 41, 35, 29, 23, 17, 11, 5, 12, 19, 26, 33, 40, 47},
        {72, 73, StoredBlocks::Missing, StoredBlocks::Missing},
    };
    for (const std::vector<int>& samples : series) {
        StoredBlockDecoder decoder;
        // DeltaFromSamples encodes a series as a base and nibble steps. The third series uses
        // steps of +7 and -6, and the fourth ends in missing samples that must decode as 255.
        const Bytes block = StoredBlocks::DeltaFromSamples(11, samples);
        ASSERT_TRUE(decoder.DecodePulseBlock(block.data(), block.size()));
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(decoder.GetPulseSamples()[i], samples[i] == StoredBlocks::Missing ? 255 : samples[i]) << i;
        }
        EXPECT_EQ(decoder.GetBlockNumber(), 11);
    }
    // A step of 8 (90 to 98) is refused. So is a real value after a missing sample, because a
    // missing sample keeps the rest of the block missing.
    EXPECT_THROW(StoredBlocks::DeltaFromSamples(0, {90, 98}), std::invalid_argument);
    EXPECT_THROW(StoredBlocks::DeltaFromSamples(0, {90, StoredBlocks::Missing, 90}), std::invalid_argument);

    const std::vector<uint8_t> nibbleSamples{98, 97, 96, 95, 90, 84, 98};
    StoredBlockDecoder decoder = WithCoding(NibbleCoding);
    // NibbleFromSamples writes each sample as its distance below the maximum 98, from 0 for 98 up
    // to 14 for 84.
    const Bytes block = StoredBlocks::NibbleFromSamples(200, 98, nibbleSamples);
    ASSERT_TRUE(decoder.DecodeSpO2Block(block.data(), block.size()));
    ASSERT_EQ(decoder.GetSampleCount(), static_cast<int>(nibbleSamples.size()));
    EXPECT_EQ(std::vector<uint8_t>(decoder.GetSpO2Samples().begin(), decoder.GetSpO2Samples().begin() + 7), nibbleSamples);
    EXPECT_EQ(decoder.GetBlockNumber(), 200);
    // 83 lies 15 below the maximum 98, and the builder refuses it.
    EXPECT_THROW(StoredBlocks::NibbleFromSamples(0, 98, {83}), std::invalid_argument);

    // A full block of 38 samples (two escape bytes, 19 sample bytes, no end mark).
    const std::vector<uint8_t> full(38, 88);
    const Bytes fullBlock = StoredBlocks::NibbleFromSamples(1, 90, full);
    ASSERT_TRUE(decoder.DecodeSpO2Block(fullBlock.data(), fullBlock.size()));
    EXPECT_EQ(decoder.GetSampleCount(), 38);
    // The block fills every slot with no end mark, and no half maximum is left pending after it.
    EXPECT_FALSE(decoder.IsNibbleMaximumPending());
}
