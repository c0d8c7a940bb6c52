/*
 * Tests a fixed-capacity ring of timed samples. Pushing past capacity drops the oldest sample and
 * moves the start time on by one second; when the start is a real date, the move carries through
 * the calendar. At(i) points into a run that is contiguous and oldest first, and
 * BytesOf(SamplesOf(ring)) packs the samples in that same order. Clear empties the ring but keeps
 * the start time.
 */
#include "spo2/device/TimedSampleRing.h"

#include <gtest/gtest.h>

#include <string_view>
#include <tuple>
#include <utility>

namespace {

// Each field is offset by n, so sample n holds 100+n, 90+n and 60+n, which lets the byte test
// trace it.
SpO2Sample4 Sample(int n)
{
    return SpO2Sample4{static_cast<int16_t>(100 + n), static_cast<uint8_t>(90 + n), static_cast<uint8_t>(60 + n)};
}

// Samples as comparable tuples.
std::tuple<int, int, int> Fields(const SpO2Sample4& sample)
{
    return {sample.pi, sample.spo2, sample.pulse};
}

std::pair<int, int> Fields(const SpO2Sample2& sample)
{
    return {sample.spo2, sample.pulse};
}

} // namespace

TEST(TimedSampleRing, AFullRingDropsTheOldestAndMovesItsStartOneSecond)
{
    TimedSampleRing<SpO2Sample4> ring(3);
    // The start is one second before midnight on 28 February of a leap year, so the first drop
    // lands on the 29th.
    ring.SetStartTime(SpO2DateTime(2024, 2, 28, 23, 59, 59));
    for (int n = 0; n < 3; ++n) {
        ring.Push(Sample(n));
    }
    EXPECT_EQ(ring.Size(), 3);
    EXPECT_EQ(ring.GetStartTime(), SpO2DateTime(2024, 2, 28, 23, 59, 59));

    ring.Push(Sample(3));
    EXPECT_EQ(ring.GetStartTime(), SpO2DateTime(2024, 2, 29, 0, 0, 0));
    EXPECT_EQ(Fields(*ring.At(0)), Fields(Sample(1)));
    ring.Push(Sample(4));
    EXPECT_EQ(ring.GetStartTime(), SpO2DateTime(2024, 2, 29, 0, 0, 1));
    EXPECT_EQ(ring.Size(), 3);
    EXPECT_EQ(Fields(*ring.At(0)), Fields(Sample(2)));
    EXPECT_EQ(Fields(*ring.At(2)), Fields(Sample(4)));
}

TEST(TimedSampleRing, StartTimesCarryThroughTheCalendar)
{
    struct Case {
        SpO2DateTime start;
        SpO2DateTime next;
    };
    // 2023 is no leap year, so its 28 February rolls over to 1 March; 30 February is no date, so
    // only its time moves.
    const Case cases[] = {
        {{2023, 2, 28, 23, 59, 59}, {2023, 3, 1, 0, 0, 0}},
        {{2024, 12, 31, 23, 59, 59}, {2025, 1, 1, 0, 0, 0}},
        {{2024, 4, 30, 12, 59, 59}, {2024, 4, 30, 13, 0, 0}},
        // Not a calendar date: only the time of day moves.
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}},
        {{2024, 2, 30, 10, 0, 59}, {2024, 2, 30, 10, 1, 0}},
    };
    for (const Case& c : cases) {
        TimedSampleRing<SpO2Sample2> ring(1);
        ring.SetStartTime(c.start);
        // With capacity 1, the second push drops the first sample and moves the start on by one
        // second.
        ring.Push({97, 70});
        ring.Push({98, 71});
        EXPECT_EQ(ring.GetStartTime(), c.next) << c.start.GetYear() << "-" << c.start.GetMonth() << "-" << c.start.GetDay();
        EXPECT_EQ(Fields(*ring.At(0)), std::make_pair(98, 71));
    }
}

TEST(TimedSampleRing, AtGivesAContiguousRunOldestFirst)
{
    TimedSampleRing<SpO2Sample4> ring(5);
    for (int n = 0; n < 12; ++n) {
        ring.Push(Sample(n));
    }
    // Twelve pushes into five slots keep samples 7 to 11.
    const SpO2Sample4* run = ring.At(0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Fields(run[i]), Fields(Sample(7 + i))) << i;
    }
    // Later pushes wrap again; At makes the run contiguous once more.
    ring.Push(Sample(12));
    ring.Push(Sample(13));
    run = ring.At(0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Fields(run[i]), Fields(Sample(9 + i))) << i;
    }
    // At(4) points four elements past At(0), so the run is one array.
    EXPECT_EQ(ring.At(4), run + 4);
}

TEST(TimedSampleRing, ClearKeepsTheStartTime)
{
    TimedSampleRing<SpO2Sample2> ring(4);
    ring.SetStartTime(SpO2DateTime(2024, 1, 2, 3, 4, 5));
    ring.Push({97, 70});
    ring.Clear();
    EXPECT_EQ(ring.Size(), 0);
    EXPECT_EQ(ring.GetStartTime(), SpO2DateTime(2024, 1, 2, 3, 4, 5));
    ring.Push({95, 66});
    EXPECT_EQ(Fields(*ring.At(0)), std::make_pair(95, 66));
}

TEST(TimedSampleRing, ItsBytesHoldTheOldestSampleFirst)
{
    TimedSampleRing<SpO2Sample4> ring(3);
    for (int n = 0; n < 5; ++n) {
        ring.Push(Sample(n));   // wraps: storage holds 3, 4, 2
    }
    // Little-endian PI, then SpO2, then pulse.
    EXPECT_EQ(BytesOf(SamplesOf(ring)), std::string_view("\x66\x00\x5C\x3E"
                                                         "\x67\x00\x5D\x3F"
                                                         "\x68\x00\x5E\x40",
                                                         12));

    TimedSampleRing<SpO2Sample2> two(2);
    two.Push({97, 70});
    two.Push({98, 71});
    two.Push({99, 72});
    // Capacity 2 keeps {98, 71} and {99, 72}, which pack as 0x62 0x47 and 0x63 0x48.
    EXPECT_EQ(BytesOf(SamplesOf(two)), std::string_view("\x62\x47\x63\x48", 4));

    // An empty ring has no bytes.
    TimedSampleRing<SpO2Sample2> empty(2);
    EXPECT_TRUE(BytesOf(SamplesOf(empty)).empty());
}

TEST(TimedSampleRing, LiveRecordingRingsHoldSeventyTwoHours)
{
    TimedSampleRing<SpO2Sample2> ring(LiveRecordingCapacity);
    // At one second per sample, 72 hours is 259200 slots.
    EXPECT_EQ(ring.Capacity(), 72 * 3600);
    for (int i = 0; i < LiveRecordingCapacity + 10; ++i) {
        ring.Push({static_cast<uint8_t>(i % 100), static_cast<uint8_t>(i % 200)});
    }
    EXPECT_EQ(ring.Size(), LiveRecordingCapacity);
    // After capacity + 10 pushes, the ten oldest are gone, so push 10 is first and push capacity +
    // 9 is last.
    EXPECT_EQ(ring.At(0)->spo2, 10);
    EXPECT_EQ(ring.At(LiveRecordingCapacity - 1)->spo2, (LiveRecordingCapacity + 9) % 100);
}
