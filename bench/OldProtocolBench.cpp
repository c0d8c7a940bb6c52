// Decoding speed of the old 7-bit protocol and of the five-byte stream protocol on long,
// mixed byte streams, read the way the session reads them. The link carries at most about
// 11.5 KB/s; the decoders must run at least 10,000 times faster (115 MB/s) on one core.
#include "spo2/device/OldPacketProtocol.h"
#include "spo2/device/ReadSpO2PackInfo.h"
#include "tests/support/OldPacketBuilder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using OldPackets::Bytes;

namespace {

constexpr size_t StreamBytes = 4 << 20;

// Live packets with stored-data packets and replies between them, and now and then a few
// bytes of line noise that the reader must skip.
Bytes MixedOldStream()
{
    Bytes stream;
    uint32_t n = 0;
    while (stream.size() < StreamBytes) {
        ++n;
        OldPackets::Live live;
        live.spo2 = static_cast<uint8_t>(90 + n % 11);
        live.pulse = static_cast<uint8_t>(60 + (n / 7) % 90);
        live.pi = static_cast<uint16_t>((n * 37) % 2400);
        live.wave = static_cast<uint8_t>(n % 128);
        live.beat = n % 50 == 0;
        OldPackets::Append(stream, OldPackets::LiveData(live));
        if (n % 3 == 0) {
            OldPackets::Append(stream, OldPackets::StoredSample(static_cast<uint8_t>(95 + n % 6), 72, static_cast<uint16_t>(n % 2300)));
            OldPackets::Append(stream, OldPackets::StoredSampleTriple({97, 70}, {100, 71}, {0, 255}));
        }
        if (n % 16 == 0) {
            OldPackets::Append(stream, OldPackets::Join({OldPackets::CommandAck(0xAF), OldPackets::SegmentLength(0, 1, n),
                                                         OldPackets::SegmentDate(0, 1, 2024, 6, 9),
                                                         OldPackets::SegmentTime(0, 1, 12, 30, 0), OldPackets::UserCount(2)}));
        }
        if (n % 256 == 0) {
            OldPackets::Append(stream, OldPackets::Join({OldPackets::Company("Tolvek1"), OldPackets::DeviceId("SN12345"),
                                                         OldPackets::UniqueIdPart1("ABCDEFG"), OldPackets::UniqueIdPart2("HIJKLMN"),
                                                         OldPackets::ClockTime(8, 30, 0), OldPackets::ClockDate(2024, 6, 9, 0)}));
            OldPackets::Append(stream, {0x85, 0x33, 0x18});
        }
        if (n % 4096 == 0) {
            OldPackets::Append(stream, OldPackets::DeviceName("ZVRAB1234567"));
        }
    }
    return stream;
}

Bytes MixedStreamLive()
{
    Bytes stream;
    uint32_t n = 0;
    while (stream.size() < StreamBytes) {
        ++n;
        OldPackets::Live live;
        live.spo2 = static_cast<uint8_t>(90 + n % 11);
        live.pulse = static_cast<uint8_t>(60 + (n / 7) % 150);
        live.wave = static_cast<uint8_t>(n % 128);
        live.bar = static_cast<uint8_t>(n % 16);
        live.beat = n % 50 == 0;
        OldPackets::Append(stream, OldPackets::StreamLive(live));
        if (n % 200 == 0) {
            OldPackets::Append(stream, {0x12, 0x34});
        }
    }
    return stream;
}

Bytes MixedStreamStored()
{
    Bytes stream = OldPackets::StreamCount(200000);
    uint32_t n = 0;
    while (stream.size() < StreamBytes) {
        ++n;
        if (n % 60 == 0) {
            OldPackets::Append(stream, OldPackets::StreamTimeMark(static_cast<uint8_t>((n / 3600) % 24), static_cast<uint8_t>((n / 60) % 60)));
        }
        OldPackets::Append(stream, OldPackets::StreamSample(static_cast<uint8_t>(90 + n % 11), static_cast<uint8_t>(60 + n % 150)));
    }
    return stream;
}

enum class Mode { Old, StreamLive, StreamStored };

// One pass over the stream as the session's reader does it; returns the packets decoded.
size_t ReadStream(ReadSpO2PackInfo& decoder, uint8_t* bytes, size_t size, Mode mode)
{
    size_t at = 0;
    size_t packets = 0;
    while (at < size) {
        const size_t count = size - at;
        int result = 0;
        size_t length = 0;
        switch (mode) {
        case Mode::Old:
            result = decoder.Parse(bytes + at, count);
            length = result > 0 ? static_cast<size_t>(OldPacketLength(static_cast<uint8_t>(result))) : 0;
            break;
        case Mode::StreamLive:
            result = decoder.ParseStreamLive(bytes + at, count);
            length = StreamLiveFrameLength;
            break;
        case Mode::StreamStored:
            result = decoder.ParseStreamStored(bytes + at, count);
            length = StreamStoredFrameLength;
            break;
        }
        if (result < 0) {
            ++at;
        } else if (result == 0) {
            break;
        } else {
            at += length;
            ++packets;
        }
    }
    return packets;
}

void Decode(benchmark::State& state, const Bytes& stream, Mode mode)
{
    // The old decoder restores packets in place, so every pass reads a fresh copy, as the
    // session's parse buffer is a fresh copy of what arrived.
    Bytes work(stream.size());
    ReadSpO2PackInfo decoder;
    size_t packets = 0;
    for (auto _ : state) {
        std::memcpy(work.data(), stream.data(), stream.size());
        packets = ReadStream(decoder, work.data(), work.size(), mode);
        benchmark::DoNotOptimize(decoder.GetLiveValues());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.counters["packets"] = static_cast<double>(packets);
    state.counters["MB"] = benchmark::Counter(static_cast<double>(stream.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    // 11.5 KB/s on the link; the decoder's margin over it.
    state.counters["xLink"] = benchmark::Counter(static_cast<double>(stream.size()) / 11500.0,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OldProtocolMixed(benchmark::State& state)
{
    static const Bytes stream = MixedOldStream();
    Decode(state, stream, Mode::Old);
}

void BM_StreamLiveFrames(benchmark::State& state)
{
    static const Bytes stream = MixedStreamLive();
    Decode(state, stream, Mode::StreamLive);
}

void BM_StreamStoredFrames(benchmark::State& state)
{
    static const Bytes stream = MixedStreamStored();
    Decode(state, stream, Mode::StreamStored);
}

} // namespace

BENCHMARK(BM_OldProtocolMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamLiveFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamStoredFrames)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
