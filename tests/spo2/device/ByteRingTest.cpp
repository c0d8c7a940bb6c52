/*
 * Exercises LockedByteRing, a bounded FIFO of bytes, and GrownRingCapacity, the rule for enlarging
 * it. Inputs are counting byte runs from Sequence, and Drain empties the ring in one read, so most
 * checks compare whole byte vectors. The cases cover partial writes into a full ring, peeking
 * versus discarding reads, non-positive counts and null pointers, order across the wrap, resizing
 * with held bytes, the growth steps, and one writer thread racing one reader thread.
 */
#include "spo2/device/ByteRing.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace {

// Values run first, first + 1 and so on, truncated to a byte, so Sequence(3, 254) gives 254, 255,
// 0 and any count over 256 repeats values.
std::vector<uint8_t> Sequence(int count, int first = 0)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

std::vector<uint8_t> Drain(LockedByteRing& ring)
{
    // A buffer of the full capacity holds everything the ring can hold; reading with discard true
    // empties the ring, and the resize trims the buffer to the count actually read.
    std::vector<uint8_t> bytes(static_cast<size_t>(ring.Capacity()));
    bytes.resize(static_cast<size_t>(ring.Read(bytes.data(), static_cast<int>(bytes.size()), true)));
    return bytes;
}

} // namespace

TEST(LockedByteRing, AFullRingTakesOnlyWhatFits)
{
    LockedByteRing ring(4);
    const auto bytes = Sequence(3);
    EXPECT_EQ(ring.Write(bytes.data(), 3), 3);
    // Capacity 4 with 3 held leaves room for one byte, so only the first byte of the second write
    // (0) is taken and the count says so.
    EXPECT_EQ(ring.Write(bytes.data(), 3), 1);
    EXPECT_EQ(ring.Size(), 4);
    EXPECT_EQ(ring.Write(bytes.data(), 3), 0);
    EXPECT_EQ(Drain(ring), (std::vector<uint8_t>{0, 1, 2, 0}));
}

TEST(LockedByteRing, ReadPeeksDiscardsAndCopies)
{
    LockedByteRing ring(8);
    const auto bytes = Sequence(4, 10);
    ring.Write(bytes.data(), 4);

    std::vector<uint8_t> buffer(10, 0);
    // With false the bytes are copied but stay in the ring; the count is what was held (4), not
    // what was asked (10).
    EXPECT_EQ(ring.Read(buffer.data(), 10, false), 4);
    EXPECT_EQ(ring.Size(), 4);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4), bytes);
    // A null destination with discard true drops the bytes without copying and still reports how
    // many were dropped.
    EXPECT_EQ(ring.Read(nullptr, 4, true), 4);
    EXPECT_EQ(ring.Size(), 0);
    EXPECT_EQ(ring.Read(buffer.data(), 10, true), 0);
}

TEST(LockedByteRing, ZeroAndNegativeCountsDoNothing)
{
    LockedByteRing ring(8);
    const auto bytes = Sequence(4);
    EXPECT_EQ(ring.Write(bytes.data(), 0), 0);
    EXPECT_EQ(ring.Write(bytes.data(), -3), 0);
    // A null source counts as nothing written, which the Size check below relies on.
    EXPECT_EQ(ring.Write(nullptr, 3), 0);
    ring.Write(bytes.data(), 4);
    uint8_t buffer[4];
    EXPECT_EQ(ring.Read(buffer, 0, true), 0);
    EXPECT_EQ(ring.Read(buffer, -1, true), 0);
    EXPECT_EQ(ring.Size(), 4);
}

TEST(LockedByteRing, KeepsOrderAcrossTheWrap)
{
    LockedByteRing ring(5);
    std::vector<uint8_t> out;
    int next = 0;
    // Writes of 3 and reads of 2 walk the ring's start around its storage several times.
    for (int round = 0; round < 20; ++round) {
        const auto bytes = Sequence(3, next);
        // next grows only by what Write accepted, so the expected output is exactly the accepted
        // bytes. With capacity 5 the held count after each read goes 1, 2, 3, then writes are cut
        // to 2 bytes a round and the ring stays between 3 and 5.
        next += ring.Write(bytes.data(), 3);
        uint8_t buffer[2];
        const int n = ring.Read(buffer, 2, true);
        out.insert(out.end(), buffer, buffer + n);
    }
    const auto rest = Drain(ring);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(out, Sequence(next));
}

TEST(LockedByteRing, SetCapacityKeepsTheHeldBytesInOrder)
{
    LockedByteRing ring(SessionReceiveRingCapacity);
    // Move the start away from index 0 so the held bytes wrap.
    const auto filler = Sequence(1000);
    ring.Write(filler.data(), 1000);
    // Discarding 999 of the 1000 leaves one byte, filler.back(), at index 999, so the next 1023
    // bytes fill the ring to exactly 1024 and wrap past the end of storage.
    ring.Read(nullptr, 999, true);
    auto held = Sequence(1023, 7);
    ASSERT_EQ(ring.Write(held.data(), 1023), 1023);
    // The leftover filler byte is the oldest, so it leads the expected order.
    held.insert(held.begin(), filler.back());

    // 1024 grows to 2 * 1024 + 1 = 2049; the 1024 held bytes must keep their order out of the
    // wrapped layout, and the 1025 written next fill the new capacity exactly.
    ring.SetCapacity(GrownRingCapacity(ring.Capacity()));
    EXPECT_EQ(ring.Capacity(), 2049);
    EXPECT_EQ(ring.Size(), 1024);
    const auto more = Sequence(1025, 3);
    EXPECT_EQ(ring.Write(more.data(), 1025), 1025);
    auto expected = held;
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(Drain(ring), expected);

    // Shrinking keeps the oldest bytes.
    ring.Write(held.data(), 10);
    ring.SetCapacity(4);
    EXPECT_EQ(Drain(ring), std::vector<uint8_t>(held.begin(), held.begin() + 4));
}

TEST(LockedByteRing, GrowsTo2nPlus1UpTo64KiB)
{
    std::vector<int> steps{SessionReceiveRingCapacity};
    // Growth stops when GrownRingCapacity returns its argument; from 1024 each step is 2n + 1
    // until 65599, which it leaves unchanged.
    while (GrownRingCapacity(steps.back()) != steps.back()) {
        steps.push_back(GrownRingCapacity(steps.back()));
    }
    EXPECT_EQ(steps, (std::vector<int>{1024, 2049, 4099, 8199, 16399, 32799, 65599}));
    // The limit is on the input: 65535 is still below 65536 and grows to 131071, while 65536
    // itself stays.
    EXPECT_EQ(GrownRingCapacity(65535), 131071);
    EXPECT_EQ(GrownRingCapacity(65536), 65536);
}

TEST(LockedByteRing, AWriterThreadAndAReaderThreadLoseNothing)
{
    LockedByteRing ring(SessionReceiveRingCapacity);
    // 1 << 20 bytes is 1024 times the ring's capacity, so the writer often meets a full ring and
    // the reader an empty one.
    constexpr int Total = 1 << 20;
    std::thread writer([&ring] {
        std::vector<uint8_t> chunk(300);
        int sent = 0;
        while (sent < Total) {
            const int count = std::min(300, Total - sent);
            for (int i = 0; i < count; ++i) {
                // Each byte is its index times 7, truncated; 7 is odd, so any 256 consecutive
                // bytes differ and a lost, doubled or reordered byte breaks the sequence.
                chunk[static_cast<size_t>(i)] = static_cast<uint8_t>((sent + i) * 7);
            }
            int stored = 0;
            while (stored < count) {
                // Write may take only part of the chunk; the rest is retried from where it
                // stopped, yielding while the ring is full.
                stored += ring.Write(chunk.data() + stored, count - stored);
                if (stored < count) {
                    std::this_thread::yield();
                }
            }
            sent += count;
        }
    });
    int received = 0;
    bool inOrder = true;
    std::vector<uint8_t> buffer(700);
    while (received < Total) {
        const int n = ring.Read(buffer.data(), static_cast<int>(buffer.size()), true);
        for (int i = 0; i < n; ++i) {
            // Folding every comparison into one flag makes a mismatch among a million bytes fail
            // once, after the join, instead of once per byte.
            inOrder &= buffer[static_cast<size_t>(i)] == static_cast<uint8_t>((received + i) * 7);
        }
        received += n;
        if (n == 0) {
            std::this_thread::yield();
        }
    }
    writer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.Size(), 0);
}
