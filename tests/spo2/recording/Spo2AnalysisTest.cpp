// The event detector on small series: the worked 17-sample example, the validity rules and
// the joining rules.
#include "spo2/recording/Spo2Analysis.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

constexpr SpO2AnalysisParams SpO2Block{4, 100, 0, 180, 10, 2, 1};

using Found = std::vector<std::pair<int, int>>;   // start, duration

Found Detect(const std::vector<uint8_t>& series, SpO2AnalysisParams params = SpO2Block)
{
    std::vector<SpO2Event> events{SpO2Event{1, 2, 3, 4, 5, 6}};   // replaced, not appended to
    CSpo2Analysis<uint8_t> analysis;
    analysis.Run(series.data(), static_cast<int>(series.size()), events, params);
    Found found;
    for (const auto& e : events) {
        EXPECT_EQ(e.duration, e.end - e.start);
        EXPECT_EQ(e.startValue, series[e.start]);
        EXPECT_EQ(e.endValue, series[e.end]);
        found.emplace_back(e.start, e.duration);
    }
    return found;
}

// A baseline, a fall of `drop` spread over `duration` seconds (falling from the first
// second on), then back up. The event starts at the last baseline sample, lead - 1.
std::vector<uint8_t> Dip(int baseline, int drop, int duration, int lead = 5, int tail = 5)
{
    std::vector<uint8_t> s(lead, static_cast<uint8_t>(baseline));
    for (int k = 1; k <= duration; ++k)
        s.push_back(static_cast<uint8_t>(baseline - (drop * k + duration - 1) / duration));
    s.insert(s.end(), tail, static_cast<uint8_t>(baseline));
    return s;
}

const std::vector<uint8_t> WorkedExample = {96, 96, 95, 94, 94, 93, 92, 92, 91, 90, 90, 89, 88, 89, 87, 86, 87};

TEST(CSpo2AnalysisTest, WorkedExampleJoinsTheTwoFalls)
{
    EXPECT_EQ(Detect(WorkedExample), (Found{{1, 14}}));
}

TEST(CSpo2AnalysisTest, WorkedExampleWithoutJoiningKeepsOnlyTheFirstFall)
{
    SpO2AnalysisParams params = SpO2Block;
    params.mergeRebound = 0;
    EXPECT_EQ(Detect(WorkedExample, params), (Found{{1, 11}}));
}

TEST(CSpo2AnalysisTest, ConstantOrRisingSeriesAndEmptyInputHaveNoEvents)
{
    EXPECT_TRUE(Detect(std::vector<uint8_t>(50, 95)).empty());
    std::vector<uint8_t> rising;
    for (int v = 60; v <= 100; ++v)
        rising.push_back(static_cast<uint8_t>(v));
    EXPECT_TRUE(Detect(rising).empty());
    EXPECT_TRUE(Detect({}).empty());
}

TEST(CSpo2AnalysisTest, ValidityRules)
{
    struct Case {
        const char* what;
        int drop;
        int duration;
        bool kept;
    };
    const Case cases[] = {
        {"drop 3 over 12 s is below the minimum drop", 3, 12, false},
        {"drop 4 over 12 s", 4, 12, true},
        {"drop 24 over 12 s is too steep (24 / 12 = 2)", 24, 12, false},
        {"drop 23 over 12 s", 23, 12, true},
        {"9 s is below the minimum duration", 5, 9, false},
        {"10 s", 5, 10, true},
        {"180 s with drop 5", 5, 180, true},
        {"181 s is too long", 5, 181, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Found found = Detect(Dip(95, c.drop, c.duration));
        if (c.kept)
            EXPECT_EQ(found, (Found{{4, c.duration}}));
        else
            EXPECT_TRUE(found.empty());
    }
}

TEST(CSpo2AnalysisTest, FallFromTheTopValueStartsOneSampleLater)
{
    // 100 is the highest valid value: a fall from it opens nothing; the event begins at the
    // last sample before the first fall that starts below 100.
    std::vector<uint8_t> s(5, 100);
    for (int v = 99; v >= 88; --v)
        s.push_back(static_cast<uint8_t>(v));
    s.insert(s.end(), 3, 100);
    // index 5 = 99 (fall from 100, nothing opens), index 6 = 98 opens at 5; ends at 16 (88).
    EXPECT_EQ(Detect(s), (Found{{5, 11}}));
}

TEST(CSpo2AnalysisTest, FallFromSampleZeroNeverStartsAnEvent)
{
    // The fall from 0 to 1 writes a candidate at 0 that does not count as open; the next
    // fall re-opens it at 1.
    std::vector<uint8_t> s;
    for (int v = 95; v >= 80; --v)
        s.push_back(static_cast<uint8_t>(v));
    s.insert(s.end(), 3, 95);
    EXPECT_EQ(Detect(s), (Found{{1, 14}}));
    SpO2AnalysisParams params = SpO2Block;
    params.mergeRebound = 0;
    EXPECT_EQ(Detect(s, params), (Found{{1, 14}}));

    // Closed as written (start 0) by a rise, that candidate absorbs the fall that follows
    // when they meet the joining conditions, and the joined stretch, starting at 0, is
    // not an event.
    std::vector<uint8_t> t = {96, 94, 95};
    for (int v = 94; v >= 84; --v)
        t.push_back(static_cast<uint8_t>(v));
    t.insert(t.end(), 3, 96);
    EXPECT_TRUE(Detect(t).empty());
    EXPECT_EQ(Detect(t, params), (Found{{2, 11}}));
}

TEST(CSpo2AnalysisTest, MarkerInsideAFallClosesItAndTheJoinedStretchIsDropped)
{
    // Two falls that each alone are too short, separated by two missing seconds: they meet
    // the joining conditions, and the joined stretch holds the markers.
    std::vector<uint8_t> s = {96, 96, 95, 94, 93, 92, 91, 127, 127, 90, 89, 88, 87, 86, 85, 95, 95};
    EXPECT_TRUE(Detect(s).empty());
    // The same stretch without the markers is one event.
    s[7] = 91;
    s[8] = 91;
    EXPECT_EQ(Detect(s), (Found{{1, 13}}));
}

TEST(CSpo2AnalysisTest, JoiningRules)
{
    // First fall 95 -> 88 over 7 s (too short alone), then a rebound, then a second fall.
    auto series = [](int rebound) {
        std::vector<uint8_t> s = {95, 95};
        for (int v = 94; v >= 88; --v)
            s.push_back(static_cast<uint8_t>(v));
        // The rebound sample closes the first fall and starts the second.
        s.push_back(static_cast<uint8_t>(88 + rebound));
        for (int v = 87; v >= 84; --v)
            s.push_back(static_cast<uint8_t>(v));
        s.insert(s.end(), 3, 95);
        return s;
    };
    // Rebound 1: joined, 95 -> 84.
    EXPECT_EQ(Detect(series(1)), (Found{{1, 12}}));
    // Rebound 2 prevents joining; each part is too short on its own.
    EXPECT_TRUE(Detect(series(2)).empty());
}

TEST(CSpo2AnalysisTest, GapAboveTheMinimumDurationPreventsJoining)
{
    // Two 6-second falls with a flat, slightly higher stretch between them; the rise into
    // the stretch is the rebound (1).
    auto series = [](int gap) {
        std::vector<uint8_t> s = {95, 95, 94, 93, 92, 91, 90, 89};   // candidate 1..7, ends at 89
        s.insert(s.end(), static_cast<size_t>(gap), 90);            // rebound of 1, flat
        for (int v = 88; v >= 83; --v)                               // falls from 90 (start gap + 7)
            s.push_back(static_cast<uint8_t>(v));
        s.insert(s.end(), 3, 95);
        return s;
    };
    // The second candidate starts at the last flat sample, `gap` seconds after the first
    // ends. Gap 10 joins, gap 11 does not.
    EXPECT_EQ(Detect(series(10)), (Found{{1, 22}}));
    EXPECT_TRUE(Detect(series(11)).empty());
}

TEST(CSpo2AnalysisTest, PulseBlockTreatsTheMarkerAsOutOfRange)
{
    const SpO2AnalysisParams pulse{6, 254, 0, 180, 8, 2, 1};
    std::vector<uint8_t> s = {80, 80};
    for (int v = 79; v >= 70; --v)
        s.push_back(static_cast<uint8_t>(v));
    s.insert(s.end(), 3, 80);
    EXPECT_EQ(Detect(s, pulse), (Found{{1, 10}}));
    s[6] = 255;
    EXPECT_TRUE(Detect(s, pulse).empty());
}

} // namespace
