#include "spo2/graphs/Coordinate.h"
#include "spo2/graphs/LinearMap.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

struct MapCase {
    const char* name;
    int value, in0, in1, out0, out1;
    double mapped;  // LinearMapD
    int rounded;    // LinearMapRound
};

// Test names print the case name, not the bytes.
void PrintTo(const MapCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinearMaps : public ::testing::TestWithParam<MapCase> {};

TEST_P(LinearMaps, MapClampAndRound)
{
    const MapCase& c = GetParam();
    EXPECT_DOUBLE_EQ(LinearMapD(c.value, c.in0, c.in1, c.out0, c.out1), c.mapped);
    EXPECT_EQ(LinearMapRound(c.value, c.in0, c.in1, c.out0, c.out1), c.rounded);
    // A run about the value gives what a call for each would.
    float run[5];
    LinearMapRunD(c.value - 2, 5, c.in0, c.in1, c.out0, c.out1, 17.25, run);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(run[i], static_cast<float>(LinearMapD(c.value - 2 + i, c.in0, c.in1, c.out0, c.out1) + 17.25)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, LinearMaps,
    ::testing::Values(
        // The end is clamped to out1 - 1, but an exact hit rounds to out1 itself.
        MapCase{"ExactEnd", 300, 0, 300, 0, 465, 464.0, 465},
        MapCase{"BeyondEnd", 301, 0, 300, 0, 465, 464.0, 464},
        MapCase{"Middle", 150, 0, 300, 0, 465, 232.5, 233},
        // A falling input range: the sweep wave's value axis.
        MapCase{"FallingTop", 130, 130, -2, 0, 125, 0.0, 0},
        MapCase{"FallingBottom", -2, 130, -2, 0, 125, 124.0, 125},
        MapCase{"BelowBottom", -10, 130, -2, 0, 125, 124.0, 124},
        // Halves round away from zero.
        MapCase{"HalfUp", 5, 0, 10, 0, 5, 2.5, 3},
        MapCase{"HalfDownNegative", 5, 0, 10, 0, -5, -2.5, -3},
        // A falling output range clamps into [out1 + 1, out0].
        MapCase{"FallingOutputEnd", 10, 0, 10, 0, -5, -4.0, -5},
        MapCase{"FallingOutputBeyond", 11, 0, 10, 0, -5, -4.0, -4},
        MapCase{"BeforeStart", -3, 0, 10, 0, 100, 0.0, 0},
        // Empty ranges give out0.
        MapCase{"EmptyInput", 7, 5, 5, 3, 9, 3.0, 3},
        MapCase{"EmptyOutput", 7, 0, 10, 4, 4, 4.0, 4},
        // The time axis of the live trend: 3600 s on 300 pixels.
        MapCase{"HourEnd", 3600, 0, 3600, 0, 300, 299.0, 300},
        MapCase{"HourMiddle", 1800, 0, 3600, 0, 300, 150.0, 150}),
    [](const auto& info) { return std::string(info.param.name); });

// Long runs, two values at a time where the processor allows, over axes that do not divide
// evenly, rising and falling, and past both ends: each value as one call gives it.
TEST(LinearMapRun, LongRunsEqualOneCallForEach)
{
    struct Run {
        int first;
        int count;
        int in0, in1, out0, out1;
        double offset;
    };
    const Run runs[] = {
        {77400, 3601, 77400, 81000, 0, 1843, 76.0},   // an hour of a strip at 1920 pixels
        {-50, 701, 0, 600, 0, 7, 0.5},                // many values a pixel, past both ends
        {0, 999, 0, 997, 1000, -3, 0.0},              // a falling output range
        {130, 257, 130, -2, 0, 125, -17.25},          // a falling input range
        {5, 4000, 0, 86399, 3, 1211, 1.0 / 3},        // a day on an uneven width
    };
    for (const Run& r : runs) {
        std::vector<float> out(static_cast<size_t>(r.count));
        LinearMapRunD(r.first, out.size(), r.in0, r.in1, r.out0, r.out1, r.offset, out.data());
        for (int i = 0; i < r.count; ++i) {
            ASSERT_EQ(out[static_cast<size_t>(i)],
                      static_cast<float>(LinearMapD(r.first + i, r.in0, r.in1, r.out0, r.out1) + r.offset))
                << "run from " << r.first << " over " << r.in0 << ".." << r.in1 << ", value " << i;
        }
    }
}

struct TickCase {
    const char* name;
    int start, end, step;
    std::vector<int> ticks;
};

void PrintTo(const TickCase& c, std::ostream* os)
{
    *os << c.name;
}

class Ticks : public ::testing::TestWithParam<TickCase> {};

TEST_P(Ticks, FirstMultipleThenStepsThenTheEnd)
{
    const TickCase& c = GetParam();
    const CCoordinate_H axis(300, 30, c.start, c.end, c.step);
    std::vector<int> ticks;
    axis.GetTicks(ticks);
    EXPECT_EQ(ticks, c.ticks);
}

INSTANTIATE_TEST_SUITE_P(Examples, Ticks,
    ::testing::Values(
        TickCase{"Hour", 0, 3600, 300, {0, 300, 600, 900, 1200, 1500, 1800, 2100, 2400, 2700, 3000, 3300, 3600}},
        TickCase{"SpO2", 70, 100, 10, {70, 80, 90, 100}},
        TickCase{"StartBetweenSteps", 5, 40, 10, {10, 20, 30, 40}},
        TickCase{"EndBetweenSteps", 0, 25, 10, {0, 10, 20, 25}},
        TickCase{"NegativeStart", -5, 20, 10, {0, 10, 20}},
        TickCase{"Falling", 100, 70, -10, {100, 90, 80, 70}},
        // Degenerate axes give the end alone instead of running forever.
        TickCase{"NoRange", 5, 5, 10, {5}},
        TickCase{"NoStep", 0, 10, 0, {10}},
        TickCase{"StepAgainstDirection", 0, 100, -10, {100}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
