// Decoding speed of the new protocol on a long mixed stream: live status and values, stored
// blocks in all three codings, and the replies of a download, with a little line noise.
// The link carries at most about 11.5 KB/s; the decoder should manage 10,000 times that.
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/ReadSpO2PackInfoNew.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends a packet: the type, its data bytes (bit 7 already moved out), the checksum.
void Add(Bytes& stream, std::initializer_list<int> packet)
{
    const size_t start = stream.size();
    for (int b : packet) {
        stream.push_back(static_cast<uint8_t>(b));
    }
    stream.push_back(NewPacketChecksum(stream.data() + start, static_cast<int>(stream.size() - start)));
}

Bytes MakeStream(size_t bytes)
{
    Bytes stream;
    stream.reserve(bytes + 64);
    int n = 0;
    while (stream.size() < bytes) {
        const int wave = n % 128;
        const int spo2 = 90 + n % 10;
        const int block = n % 16384;
        // A second of live data: status packets carry the wave, one values packet.
        for (int i = 0; i < 8; ++i) {
            Add(stream, {0xEB, 0, 0x45 | (i == 0 ? 0x40 : 0), (wave + i * 9) % 128, 0x13});
        }
        Add(stream, {0xEB, 1, 0x02, 72 - 64, spo2, 25, 0});
        // Stored blocks: delta (0xD3, 0xED 1), raw and nibble (0xED 3 and 4).
        Add(stream, {0xD3, block & 0x7F, block >> 7, 0x00, 0x01, spo2, 0x21, 0x12, 0x00, 0x11, 0x19, 0x00, 0x01,
                     0x10, 0x00, 0x22, 0x1A, 0x00, 0x09});
        Add(stream, {0xED, 1, 2, 1, 1, block & 0x7F, block >> 7, 0x00, 0x00, 72, 0x11, 0x19, 0x21, 0x1A, 0x00,
                     0x01, 0x10, 0x00, 0x09, 0x19, 0x00, 0x12, 0x21});
        Add(stream, {0xED, 3, 1, block & 0x7F, block >> 7, 0, 0, 0, 95, 96, 97, 98, 97, 96, 95, 94, 95, 96, 97,
                     98, 99, 98, 97, 96, 95, 96, 97, 98, 99});
        // Nibble: maximum 98 (0xF6 0xF2, bit 7 of both in the high-bit byte), then steps.
        Add(stream, {0xED, 4, 1, block & 0x7F, block >> 7, 0x03, 0, 0, 0x76, 0x72, 0x01, 0x12, 0x21, 0x10, 0x00,
                     0x01, 0x12, 0x21, 0x10, 0x00, 0x01, 0x12, 0x21, 0x10, 0x00, 0x01, 0x12, 0x21, 0x10});
        // Replies of a download and of device queries.
        Add(stream, {0xE1, 0x40 | (n % 10), 24, 3, 5, 12, 30, 15, spo2, 72});
        Add(stream, {0xE6, n % 10, 0, 0, 0, 0x40, 0x14, 0x40, 0x7F, 0x3F, 0x00, 0x40, 0x10, 0x40, 0x20, 0x40});
        Add(stream, {0xEF, 1, 0, 1, 2, 3, 4});
        Add(stream, {0xFE, 7, 1, 0});
        Add(stream, {0xFF, 0});
        Add(stream, {0xD0, 1, 24, 3, 5, 12, 30, 15, 0, 0, 100, 1, 0});
        if (n % 4 == 0) {
            stream.push_back(0x13);  // line noise, skipped byte by byte
            stream.push_back(0x00);
        }
        ++n;
    }
    return stream;
}

// The session's parse loop over the whole stream; returns the packets decoded.
int ParseAll(ReadSpO2PackInfoNew& decoder, uint8_t* bytes, size_t size)
{
    int packets = 0;
    size_t at = 0;
    while (at < size) {
        const int count = static_cast<int>(size - at);
        const int result = decoder.ParsePacket(bytes + at, count);
        if (result < 0) {
            ++at;
        } else if (result == 0) {
            break;
        } else {
            ++packets;
            at += static_cast<size_t>(NewPacketLength(bytes + at, count));
        }
    }
    return packets;
}

void BM_DecodeMixedStream(benchmark::State& state)
{
    const Bytes stream = MakeStream(4 << 20);
    Bytes work(stream.size());
    ReadSpO2PackInfoNew decoder;
    int packets = 0;
    for (auto _ : state) {
        // Decoding restores high bits in place, so every pass starts from a fresh copy.
        std::memcpy(work.data(), stream.data(), stream.size());
        packets = ParseAll(decoder, work.data(), work.size());
        benchmark::DoNotOptimize(packets);
        benchmark::DoNotOptimize(decoder.GetRealTimeValues());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
    state.counters["packets"] = packets;
    state.counters["x_link"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(stream.size()) / 11.5e3,
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeMixedStream)->Unit(benchmark::kMillisecond);

// Live data alone, the common case during a session.
void BM_DecodeLiveOnly(benchmark::State& state)
{
    Bytes stream;
    for (int i = 0; stream.size() < (1u << 20); ++i) {
        Add(stream, {0xEB, 0, 0x45, i % 128, 0x13});
        if (i % 8 == 0) {
            Add(stream, {0xEB, 1, 0x02, 8, 97, 25, 0});
        }
    }
    Bytes work(stream.size());
    ReadSpO2PackInfoNew decoder;
    for (auto _ : state) {
        std::memcpy(work.data(), stream.data(), stream.size());
        benchmark::DoNotOptimize(ParseAll(decoder, work.data(), work.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_DecodeLiveOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
