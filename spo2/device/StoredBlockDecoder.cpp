#include "spo2/device/StoredBlockDecoder.h"

namespace {

constexpr uint8_t MissingSpO2Sample = 127;
constexpr uint8_t MissingPulseSample = 255;
constexpr uint16_t MissingPISample = 0xFFFF;
// Inside the delta chain a missing perfusion index is 6553 (tenths of a percent).
constexpr int MissingPIStep = 6553;

constexpr int DeltaBaseOffset = 4;
constexpr int DeltaBytesOffset = 5;
constexpr int DeltaByteCount = 13;
constexpr int CodedDataOffset = 5;

// Block number: two 7-bit groups, low group first.
int BlockNumberAt(const uint8_t* block)
{
    return block[0] + 128 * block[1];
}

uint8_t CheckedSpO2(int value)
{
    return (value == 0 || value > 100) ? MissingSpO2Sample : static_cast<uint8_t>(value);
}

uint8_t CheckedPulse(int value)
{
    return (value == 0 || value == 255) ? MissingPulseSample : static_cast<uint8_t>(value);
}

// A perfusion-index byte in tenths of a percent to hundredths.
uint16_t CheckedPITenths(int tenths)
{
    const int hundredths = tenths * 10;
    return (hundredths == 0 || hundredths > 2200) ? MissingPISample : static_cast<uint16_t>(hundredths);
}

} // namespace

bool StoredBlockDecoder::DecodeSpO2Block(const uint8_t* block, size_t available)
{
    return DecodeBlock(Kind::SpO2, block, available);
}

bool StoredBlockDecoder::DecodePulseBlock(const uint8_t* block, size_t available)
{
    return DecodeBlock(Kind::Pulse, block, available);
}

bool StoredBlockDecoder::DecodePIBlock(const uint8_t* block, size_t available)
{
    return DecodeBlock(Kind::PI, block, available);
}

bool StoredBlockDecoder::DecodeBlockOfKind(int dataKind, const uint8_t* block, size_t available)
{
    switch (dataKind) {
    case StoredSpO2Data:
        return DecodeSpO2Block(block, available);
    case StoredPulseData:
        return DecodePulseBlock(block, available);
    case StoredPIData:
        return DecodePIBlock(block, available);
    default:
        return false;
    }
}

bool StoredBlockDecoder::DecodeBlock(Kind kind, const uint8_t* block, size_t available)
{
    if (!block) {
        return false;
    }
    uint8_t bytes[MaxSamples];
    int count = 0;
    switch (m_coding) {
    case DeltaCoding:
        if (available < static_cast<size_t>(DeltaBlockLength)) {
            return false;
        }
        DecodeDelta(kind, block);
        return true;
    case RawCoding:
        if (available < static_cast<size_t>(CodedBlockLength)) {
            return false;
        }
        count = ReadRawBlock(block, available, bytes);
        break;
    case NibbleCoding:
        if (available < static_cast<size_t>(CodedBlockLength)) {
            return false;
        }
        count = ReadNibbleBlock(block, available, bytes);
        break;
    default:
        return false;
    }
    StoreCodedBytes(kind, bytes, count);
    m_sampleCount = count;
    return true;
}

void StoredBlockDecoder::DecodeDelta(Kind kind, const uint8_t* block)
{
    m_blockNumber = BlockNumberAt(block);

    // Work in the chain's own units: bytes that wrap modulo 256, with the kind's marker.
    const int marker = kind == Kind::SpO2 ? MissingSpO2Sample : kind == Kind::Pulse ? MissingPulseSample : MissingPIStep;
    const int base = block[DeltaBaseOffset];
    const bool baseValid = kind == Kind::SpO2    ? (base != 0 && base <= 100)
                           : kind == Kind::Pulse ? (base != 0 && base != 255)
                                                 : (base != 0 && base <= 220);
    int chain[DeltaSampleCount];
    if (!baseValid) {
        for (int& value : chain) {
            value = marker;
        }
    } else {
        chain[0] = base;
        // Each delta byte holds two steps, high nibble first: bit 3 of a nibble is the sign,
        // bits 0-2 the step; a negative step of 7 marks a missing sample.
        auto next = [marker](int previous, int nibble) {
            const bool negative = (nibble & 0x8) != 0;
            const int step = nibble & 0x7;
            if (previous == marker || (negative && step == 7)) {
                return marker;
            }
            return (negative ? previous - step : previous + step) & 0xFF;
        };
        for (int j = 0; j < DeltaByteCount; ++j) {
            const uint8_t d = block[DeltaBytesOffset + j];
            const int i = 2 * j + 1;
            chain[i] = next(chain[i - 1], d >> 4);
            chain[i + 1] = next(chain[i], d & 0x0F);
        }
    }

    for (int i = 0; i < DeltaSampleCount; ++i) {
        switch (kind) {
        case Kind::SpO2:
            m_spo2[i] = CheckedSpO2(chain[i]);
            break;
        case Kind::Pulse:
            m_pulse[i] = CheckedPulse(chain[i]);
            break;
        case Kind::PI:
            m_pi[i] = CheckedPITenths(chain[i]);
            break;
        }
    }
}

void StoredBlockDecoder::StoreCodedBytes(Kind kind, const uint8_t* bytes, int count)
{
    for (int i = 0; i < MaxSamples; ++i) {
        const bool present = i < count;
        switch (kind) {
        case Kind::SpO2:
            m_spo2[i] = present ? CheckedSpO2(bytes[i]) : MissingSpO2Sample;
            break;
        case Kind::Pulse:
            m_pulse[i] = present ? CheckedPulse(bytes[i]) : MissingPulseSample;
            break;
        case Kind::PI:
            m_pi[i] = present ? CheckedPITenths(bytes[i]) : MissingPISample;
            break;
        }
    }
}

int StoredBlockDecoder::ReadRawBlock(const uint8_t* block, size_t available, uint8_t* out)
{
    if (!block || !out || available < static_cast<size_t>(CodedBlockLength)) {
        return 0;
    }
    m_blockNumber = BlockNumberAt(block);
    int count = 0;
    for (int i = 0; i < CodedDataBytes; ++i) {
        const uint8_t c = block[CodedDataOffset + i];
        if (c == 0xFF) {
            break;
        }
        out[count++] = c;
    }
    return count;
}

// Every data byte below 0xF0 holds two samples as distances below the current maximum M
// (high nibble first; a low nibble of 0xF means only one). Bytes 0xF0 and up are escapes:
// two of them set M = high nibble * 16 + low nibble, 0xFF 0xFF ends the data, and an escape
// in the last byte splits M, whose low nibble opens the next block.
int StoredBlockDecoder::ReadNibbleBlock(const uint8_t* block, size_t available, uint8_t* out)
{
    if (!block || !out || available < static_cast<size_t>(CodedBlockLength)) {
        return 0;
    }
    m_blockNumber = BlockNumberAt(block);
    const uint8_t* data = block + CodedDataOffset;
    const int last = CodedDataBytes - 1;
    int count = 0;
    int i = 0;
    while (i <= last) {
        const uint8_t c = data[i];
        if (c < 0xF0) {
            out[count++] = static_cast<uint8_t>(m_nibbleMaximum - (c >> 4));
            if ((c & 0x0F) != 0x0F) {
                out[count++] = static_cast<uint8_t>(m_nibbleMaximum - (c & 0x0F));
            }
            if (i == last) {
                m_nibblePending = false;
            }
            ++i;
            continue;
        }
        if (i == last) {
            m_nibblePending = true;
            m_nibbleMaximum = static_cast<uint8_t>((c & 0x0F) * 16);
            break;
        }
        const uint8_t n = data[i + 1];
        if (c == 0xFF && n == 0xFF) {
            break;
        }
        if (n >= 0xF0) {
            m_nibbleMaximum = static_cast<uint8_t>((c & 0x0F) * 16 + (n & 0x0F));
            i += 2;
            continue;
        }
        if (m_nibblePending && i == 0) {
            m_nibbleMaximum = static_cast<uint8_t>(m_nibbleMaximum | (c & 0x0F));
            ++i;
            continue;
        }
        // An escape followed by a data byte: the block is malformed from here on.
        m_formatError = true;
        break;
    }
    return count;
}

void StoredBlockDecoder::Reset()
{
    m_nibbleMaximum = 0;
    m_nibblePending = false;
    m_formatError = false;
    m_formatErrorNoticed = false;
}

bool StoredBlockDecoder::TakeFormatErrorNotice()
{
    if (!m_formatError || m_formatErrorNoticed) {
        return false;
    }
    m_formatErrorNoticed = true;
    return true;
}
