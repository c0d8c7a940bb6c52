// Feeds arbitrary bytes to the old-protocol and stream decoders the way the session reads
// them (skip on negative, wait on 0, consume on positive) and checks what they produce.
#include "spo2/device/OldPacketProtocol.h"
#include "spo2/device/ReadSpO2PackInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Percent from 1 to 100, or 127, the one value outside that range the checks accept.
bool IsSpO2(int value)
{
    return (value >= 1 && value <= 100) || value == 127;
}

bool IsPulse(int value)
{
    return value >= 1 && value <= 255;
}

// 0xFFFF is also what a stream live frame must give, as checked further down.
bool IsPI(int value)
{
    return (value >= 1 && value <= 2200) || value == 0xFFFF;
}

void CheckLive(const LiveValues& live)
{
    Require(IsSpO2(live.spo2));
    Require(live.pulse != 0);
    Require(IsPI(live.pi));
    // The wave fits seven bits, the bar four, and each flag one bit.
    Require(live.wave < 0x80 && live.bar < 0x10);
    Require(live.beat <= 1 && live.flagA <= 1 && live.flagB <= 1 && live.spareFlag <= 1 && live.noPI <= 1);
}

// Taken by value because Parse gets a writable pointer into the vector and may restore a packet in
// place; the caller's bytes stay untouched for the stream passes.
void ReadOld(std::vector<uint8_t> bytes)
{
    ReadSpO2PackInfo decoder;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t count = bytes.size() - at;
        // What the wire held, to check that restoring loses nothing.
        const std::vector<uint8_t> wire(bytes.begin() + static_cast<long>(at),
                                        bytes.begin() + static_cast<long>(at + std::min<size_t>(count, 9)));
        // Negative skips one byte, 0 waits for more bytes, and a positive result is the packet's
        // type byte.
        const int result = decoder.Parse(bytes.data() + at, count);
        if (result < 0) {
            ++at;
            continue;
        }
        if (result == 0) {
            // Waiting is allowed only with fewer than 9 bytes left, the size the re-encoding
            // buffer below holds.
            Require(count < 9);
            break;
        }
        const int length = OldPacketLength(static_cast<uint8_t>(result));
        // The type byte's length must fit in what remains and match the first byte received.
        Require(length >= 2 && static_cast<size_t>(length) <= count && result == wire[0]);
        // Encoding the restored packet again gives back every data byte of the wire.
        uint8_t again[9] = {};
        std::memcpy(again, bytes.data() + at, static_cast<size_t>(length));
        // Re-encoding must give the same length, and bytes 2 onward must equal the wire's, so
        // restoring lost no data.
        Require(EncodeOldPacket(again) == length);
        Require(std::memcmp(again + 2, wire.data() + 2, static_cast<size_t>(length - 2)) == 0);
        if (result == OldLiveData) {
            CheckLive(decoder.GetLiveValues());
        }
        const SpO2Sample4& stored = decoder.GetStoredSample();
        if (result == OldStoredSample) {
            // A stored sample never holds 100 or a PI of 1, even though the live checks allow
            // both.
            Require(IsSpO2(stored.spo2) && stored.spo2 != 100 && IsPulse(stored.pulse) && IsPI(static_cast<uint16_t>(stored.pi)));
            Require(stored.pi != 1);
        }
        if (result == OldStoredSampleTriple) {
            for (int i = 0; i < 3; ++i) {
                const SpO2Sample2& sample = decoder.GetStoredSampleTriple(i);
                Require(IsSpO2(sample.spo2) && sample.spo2 != 100 && IsPulse(sample.pulse));
            }
        }
        // Whatever packets arrived, the device text stays under 32 characters, the unique id at
        // most 14 and the user name at most 6.
        Require(decoder.GetDeviceInfo().GetDeviceTypeText().size() < 32);
        Require(decoder.GetUniqueId().size() <= 14 && decoder.GetUserName().size() <= 6);
        at += static_cast<size_t>(length);
    }
}

void ReadStream(const std::vector<uint8_t>& bytes, bool stored)
{
    ReadSpO2PackInfo decoder;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t count = bytes.size() - at;
        const int result = stored ? decoder.ParseStreamStored(bytes.data() + at, count)
                                  : decoder.ParseStreamLive(bytes.data() + at, count);
        if (result < 0) {
            ++at;
            continue;
        }
        if (result == 0) {
            Require(count < 5);
            break;
        }
        if (stored) {
            // Here the result is a kind from 2 to 4, not a length, so the fixed stored frame
            // length is consumed below.
            Require(result >= 2 && result <= 4);
            Require(decoder.GetSegmentDateTime().GetHour() < 24);
            Require(decoder.GetSegmentLength() < (1u << 18));
            const SpO2Sample2& sample = decoder.GetStoredSampleTriple(0);
            // An all-zero sample is allowed; any other must hold valid SpO2 and pulse.
            Require((sample.spo2 == 0 && sample.pulse == 0) || (IsSpO2(sample.spo2) && IsPulse(sample.pulse)));
            at += StreamStoredFrameLength;
        } else {
            Require(result == 1);
            CheckLive(decoder.GetLiveValues());
            // Stream live frames never report 100 and carry no PI, so pi is always 0xFFFF.
            Require(decoder.GetLiveValues().spo2 != 100 && decoder.GetLiveValues().pi == 0xFFFF);
            at += StreamLiveFrameLength;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One copy feeds all three passes; ReadOld copies it again, so each pass starts from the input
    // as given.
    const std::vector<uint8_t> bytes(data, data + size);
    ReadOld(bytes);
    ReadStream(bytes, false);
    ReadStream(bytes, true);
    return 0;
}
