// Feeds arbitrary blocks to the stored-block decoder, in every coding and data kind, and
// checks that every sample it produces is a valid value or the kind's missing marker.
//
// Input: a stream of records. Each starts with a control byte: bits 0-1 pick the coding
// (delta, raw, nibble, or an unknown one), bits 2-3 the data kind (1..3, or 0 = unknown),
// bit 4 starts a new transfer (Reset), bits 5-7 shorten the block by that many bytes. The
// block's bytes follow.
#include "spo2/device/StoredBlockDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

constexpr int Codings[] = {DeltaCoding, RawCoding, NibbleCoding, 2};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StoredBlockDecoder decoder;
    size_t at = 0;
    while (at < size) {
        const uint8_t control = data[at++];
        const int coding = Codings[control & 0x03];
        const int kind = (control >> 2) & 0x03;
        if (control & 0x10) {
            decoder.Reset();
            Require(!decoder.HasFormatError() && !decoder.IsNibbleMaximumPending());
        }
        const size_t blockLength = coding == DeltaCoding ? StoredBlockDecoder::DeltaBlockLength
                                                         : StoredBlockDecoder::CodedBlockLength;
        const size_t shortBy = control >> 5;
        const size_t available = std::min(size - at, blockLength - std::min(blockLength, shortBy));
        decoder.SetCoding(coding);
        const int countBefore = decoder.GetSampleCount();
        const bool decoded = decoder.DecodeBlockOfKind(kind, data + at, available);
        Require(decoded == (kind != 0 && coding != 2 && available >= blockLength));
        if (!decoded) {
            Require(decoder.GetSampleCount() == countBefore);
        }
        Require(decoder.GetSampleCount() >= 0 && decoder.GetSampleCount() <= StoredBlockDecoder::MaxSamples);
        if (decoded && coding == RawCoding) {
            Require(decoder.GetSampleCount() <= StoredBlockDecoder::CodedDataBytes);
        }
        for (int i = 0; i < StoredBlockDecoder::MaxSamples; ++i) {
            const int spo2 = decoder.GetSpO2Samples()[static_cast<size_t>(i)];
            const int pi = decoder.GetPISamples()[static_cast<size_t>(i)];
            Require(spo2 == 0 || spo2 == 127 || spo2 <= 100);
            Require(pi == 0 || pi == 0xFFFF || (pi <= 2200 && pi % 10 == 0));
        }
        at += available;
    }
    return 0;
}
