// The report statistics computed from recordings whose figures are known exactly.
#include "spo2/recording/ReportStatistics.h"

#include "spo2/recording/Spo2Data.h"
#include "tests/support/RecordingBytes.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// An hour at SpO2 95, pulse 70, with six desaturations at 100, 400, ... 1600: each goes
// 95, 94 .. 86 (one a second), 85, 85, 85 and back to 95, so it lasts 12 seconds
// (start 95 to end 85) and covers 13 samples.
std::vector<uint8_t> HourWithSixDips(std::vector<int>* starts = nullptr)
{
    // One sample per second for an hour: 3600 seconds at 95 before the dips are cut in.
    std::vector<uint8_t> spo2(3600, 95);
    for (int e = 0; e < 6; ++e) {
        // The dips start at 100, 400, 700, 1000, 1300 and 1600. They are 300 seconds apart, so no
        // dip runs into the next and all of them end long before 3000.
        const int s = 100 + 300 * e;
        // For k = 1..10 this writes 94 down to 85 at s+1..s+10, so together with s+11 and s+12
        // each dip has three seconds at 85.
        for (int k = 1; k <= 10; ++k)
            spo2[s + k] = static_cast<uint8_t>(95 - k);
        spo2[s + 11] = 85;
        spo2[s + 12] = 85;
        // Starts are collected only when asked for, so the test can build the expected event map
        // from them.
        if (starts)
            starts->push_back(s);
    }
    return spo2;
}

std::unique_ptr<SpO2Data> Recording(const std::vector<uint8_t>& spo2, uint8_t pulse = 70)
{
    const auto samples = SpO2Series2(spo2, pulse);
    return std::make_unique<SpO2Data>(samples.data(), static_cast<int>(samples.size()));
}

TEST(ReportStatisticsTest, HourWithSixEventsAndTenPercentExcluded)
{
    std::vector<int> starts;
    auto data = Recording(HourWithSixDips(&starts));
    // Seconds 3000..3359 are excluded. 360 of 3600 is the 10 percent artifact figure, and 3600 -
    // 360 = 3240 valued seconds remain for the adjusted index. The range lies after the last dip,
    // which ends at 1612, so all six events stay.
    ASSERT_TRUE(data->AddExcludedRange(3000, 360));
    SpO2Data::EventMap expectedEvents;
    for (const int s : starts)
        expectedEvents[s] = 12;
    ASSERT_EQ(data->GetSpO2Events(), expectedEvents);

    ReportStatistics s;
    ASSERT_TRUE(ComputeReportStatistics(s, *data));
    // Kind 0 holds the six events: 6 × 12 = 72 event seconds and 6 per hour over 3600 s. The
    // adjusted index divides by the 3240 valued seconds instead, giving 6 × 3600 / 3240 ≈ 6.67.
    EXPECT_EQ(s.GetEventCount(0), 6);
    EXPECT_EQ(s.GetEventTime(0), 72);
    EXPECT_DOUBLE_EQ(s.GetAvgEventDuration(0), 12.0);
    EXPECT_DOUBLE_EQ(s.GetEventIndex(0), 6.0);
    EXPECT_DOUBLE_EQ(s.GetArtifactPercent(0), 10.0);
    EXPECT_DOUBLE_EQ(s.GetAdjustedIndex(0), 6 * 3600.0 / 3240);
    // Kind 1 has no events but reports the same 10 percent excluded, since the exclusion is not
    // tied to a kind.
    EXPECT_EQ(s.GetEventCount(1), 0);
    EXPECT_EQ(s.GetEventTime(1), 0);
    EXPECT_DOUBLE_EQ(s.GetAvgEventDuration(1), 0.0);
    EXPECT_DOUBLE_EQ(s.GetEventIndex(1), 0.0);
    EXPECT_DOUBLE_EQ(s.GetArtifactPercent(1), 10.0);
    EXPECT_DOUBLE_EQ(s.GetAdjustedIndex(1), 0.0);

    // Outside the events every valued second is 95.
    EXPECT_DOUBLE_EQ(s.GetBasalSpO2(), 95.0);
    EXPECT_EQ(s.GetMinSpO2(), 85);
    EXPECT_DOUBLE_EQ(s.GetAvgPulse(), 70.0);
    EXPECT_EQ(s.GetMinPulse(), 70);

    // Per event: one second each at 94 .. 86, three at 85.
    const auto& below = s.TimeBelowMap();
    // The maps have 102 entries, one per level 0..101, so level 101 counts every valued second
    // below 101.
    ASSERT_EQ(below.size(), 102u);
    EXPECT_EQ(below[0], 0);
    EXPECT_EQ(below[85], 0);
    // Below 86 are only the three seconds at 85 in each of the six events: 18.
    EXPECT_EQ(below[86], 18);
    EXPECT_EQ(below[90], 18 + 4 * 6);   // 85 .. 89; the seconds at 90 are not below 90
    // Each event has 12 seconds below 95 (nine at 94..86 and three at 85), so 72. At 96 every
    // valued second counts, 3600 - 360 = 3240, which shows that excluded seconds are left out of
    // these counts.
    EXPECT_EQ(below[95], 72);
    EXPECT_EQ(below[96], 3240);
    EXPECT_EQ(below[101], 3240);
    const auto& events = s.EventsBelowMap();
    const auto& minimum = s.EventMinAvgMap();
    ASSERT_EQ(events.size(), 102u);
    ASSERT_EQ(minimum.size(), 102u);
    for (int level = 0; level < 102; ++level) {
        // Every event bottoms out at 85, so an event is counted, and 85 enters the average
        // minimum, only at levels above 85.
        EXPECT_EQ(events[level], level > 85 ? 6 : 0) << level;
        EXPECT_DOUBLE_EQ(minimum[level], level > 85 ? 85.0 : 0.0) << level;
    }
}

TEST(ReportStatisticsTest, EventsEndingAt85And88)
{
    std::vector<uint8_t> spo2(600, 96);
    auto dip = [&](int s, int depth) {   // 96 down to depth over 12 s, then back up
        for (int k = 1; k <= 12; ++k)
            spo2[s + k] = static_cast<uint8_t>(96 - (k * (96 - depth) + 11) / 12);
    };
    dip(100, 85);
    dip(300, 88);
    auto data = Recording(spo2);
    ASSERT_EQ(data->GetSpO2Events(), (SpO2Data::EventMap{{100, 12}, {300, 12}}));
    ReportStatistics s;
    ASSERT_TRUE(ComputeReportStatistics(s, *data));
    // An event counts at the levels above its own minimum. At 86 only the 85 event is counted; at
    // 89 both are, with an average minimum of (85 + 88) / 2 = 86.5.
    EXPECT_EQ(s.EventsBelowMap()[85], 0);
    EXPECT_EQ(s.EventsBelowMap()[86], 1);
    EXPECT_EQ(s.EventsBelowMap()[88], 1);
    EXPECT_EQ(s.EventsBelowMap()[89], 2);
    EXPECT_DOUBLE_EQ(s.EventMinAvgMap()[86], 85.0);
    EXPECT_DOUBLE_EQ(s.EventMinAvgMap()[89], 86.5);
    EXPECT_DOUBLE_EQ(s.EventMinAvgMap()[101], 86.5);
    EXPECT_DOUBLE_EQ(s.EventMinAvgMap()[85], 0.0);
    EXPECT_DOUBLE_EQ(s.GetAvgEventDuration(0), 12.0);
}

TEST(ReportStatisticsTest, BasalSpO2LeavesOutLongEventsWhole)
{
    // Slow dips of different lengths (an event then spans one to several blocks of sixteen
    // seconds and a remainder): the basal average leaves out every second of each event.
    std::vector<uint8_t> spo2(1800, 97);
    // Each dip falls one point every two seconds (97 - (k+1)/2), so its depth grows with its
    // length; the 20-second dip reaches 87. The dips start at 100, 450, 800 and 1150.
    const int lengths[] = {20, 34, 40, 50};
    int start = 100;
    for (const int length : lengths) {
        for (int k = 1; k <= length; ++k)
            spo2[start + k] = static_cast<uint8_t>(97 - (k + 1) / 2);
        start += 350;
    }
    auto data = Recording(spo2);
    // On failure this prints the events found, to show how the slow dips were split or merged.
    ASSERT_EQ(data->GetSpO2Events().size(), 4u) << ::testing::PrintToString(data->GetSpO2Events());
    int64_t outside = 0;
    int64_t seconds = 0;
    std::vector<bool> inEvent(spo2.size(), false);
    for (const auto& [from, duration] : data->GetSpO2Events()) {
        EXPECT_GE(duration, 16);
        // An event covers its start through start + duration inclusive, as in the first test,
        // where a 12-second event spans 13 samples.
        for (int i = from; i <= from + duration; ++i)
            inEvent[static_cast<size_t>(i)] = true;
    }
    for (size_t i = 0; i < spo2.size(); ++i) {
        if (!inEvent[i]) {
            outside += spo2[i];
            ++seconds;
        }
    }
    ReportStatistics s;
    ASSERT_TRUE(ComputeReportStatistics(s, *data));
    // The expected basal figure is the plain mean of every second outside the events, whatever the
    // event lengths.
    EXPECT_DOUBLE_EQ(s.GetBasalSpO2(), static_cast<double>(outside) / static_cast<double>(seconds));
}

TEST(ReportStatisticsTest, NoValuedSpO2)
{
    // Every SpO2 is 127 and every pulse 255, values the expectations below treat as having no
    // reading.
    auto data = Recording(std::vector<uint8_t>(500, 127), 255);
    ReportStatistics s;
    ASSERT_TRUE(ComputeReportStatistics(s, *data));
    // With no valued seconds the adjusted index is -1, not a division by zero; the other figures
    // fall to 0.
    EXPECT_DOUBLE_EQ(s.GetAdjustedIndex(0), -1.0);
    EXPECT_DOUBLE_EQ(s.GetAdjustedIndex(1), -1.0);
    EXPECT_DOUBLE_EQ(s.GetArtifactPercent(0), 100.0);
    EXPECT_EQ(s.GetMinSpO2(), 0);
    EXPECT_DOUBLE_EQ(s.GetBasalSpO2(), 0.0);
    EXPECT_EQ(s.TimeBelowMap()[101], 0);
    EXPECT_DOUBLE_EQ(s.GetAvgPulse(), 0.0);
    EXPECT_EQ(s.GetMinPulse(), 0);
}

TEST(ReportStatisticsTest, NoEvents)
{
    // A single second at 91 and one at 99 make no event, so every second counts toward the basal
    // average.
    std::vector<uint8_t> spo2(100, 97);
    spo2[10] = 91;
    spo2[11] = 99;
    auto data = Recording(spo2, 64);
    ReportStatistics s;
    ASSERT_TRUE(ComputeReportStatistics(s, *data));
    EXPECT_EQ(s.GetEventCount(0), 0);
    EXPECT_DOUBLE_EQ(s.GetAvgEventDuration(0), 0.0);
    EXPECT_DOUBLE_EQ(s.GetAdjustedIndex(0), 0.0);
    EXPECT_EQ(s.EventsBelowMap(), std::vector<int>(102, 0));
    EXPECT_EQ(s.EventMinAvgMap(), std::vector<double>(102, 0.0));
    EXPECT_EQ(s.GetMinSpO2(), 91);
    EXPECT_DOUBLE_EQ(s.GetBasalSpO2(), (98 * 97 + 91 + 99) / 100.0);
    // Below 92 is only the 91 second. Below 98 are all seconds except the one at 99 (99 seconds),
    // and below 100 are all 100.
    EXPECT_EQ(s.TimeBelowMap()[92], 1);
    EXPECT_EQ(s.TimeBelowMap()[98], 99);
    EXPECT_EQ(s.TimeBelowMap()[100], 100);
}

TEST(ReportStatisticsTest, PulseFiguresSkipMissingSeconds)
{
    // Pulse 255 marks a missing second, while 1 is a valued reading. Two missing seconds of five
    // give the 40 percent artifact for kind 1.
    std::vector<SpO2Sample2> samples = {{95, 60}, {95, 255}, {95, 80}, {95, 1}, {95, 255}};
    const SpO2Data data(samples.data(), 5);
    ReportStatistics s;
    ASSERT_TRUE(ComputeReportStatistics(s, data));
    EXPECT_DOUBLE_EQ(s.GetAvgPulse(), (60 + 80 + 1) / 3.0);
    EXPECT_EQ(s.GetMinPulse(), 1);
    EXPECT_DOUBLE_EQ(s.GetArtifactPercent(1), 40.0);
    EXPECT_DOUBLE_EQ(s.GetAdjustedIndex(1), 0.0);
}

TEST(ReportStatisticsTest, EmptyRecordingResetsTheRecord)
{
    // The previous recording's figures must not survive into the next report.
    auto data = Recording(HourWithSixDips());
    // This is the record returned by GetReportStatistics. It is filled from a real recording
    // first, so the failing call below has figures to clear.
    ReportStatistics& s = GetReportStatistics();
    ASSERT_TRUE(ComputeReportStatistics(s, *data));
    ASSERT_EQ(s.GetEventCount(0), 6);

    // A lone sample with pulse 0. The assert below confirms SpO2Data keeps no samples from it.
    std::vector<SpO2Sample2> invalid = {{95, 0}};
    const SpO2Data empty(invalid.data(), 1);
    ASSERT_EQ(empty.GetSampleCount(), 0u);
    // The call fails and also resets the record: every figure is zero and the maps are empty, not
    // 102 zeros.
    EXPECT_FALSE(ComputeReportStatistics(s, empty));
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(s.GetEventCount(k), 0);
        EXPECT_EQ(s.GetEventTime(k), 0);
        EXPECT_DOUBLE_EQ(s.GetAvgEventDuration(k), 0.0);
        EXPECT_DOUBLE_EQ(s.GetEventIndex(k), 0.0);
        EXPECT_DOUBLE_EQ(s.GetArtifactPercent(k), 0.0);
        EXPECT_DOUBLE_EQ(s.GetAdjustedIndex(k), 0.0);
    }
    EXPECT_DOUBLE_EQ(s.GetBasalSpO2(), 0.0);
    EXPECT_EQ(s.GetMinSpO2(), 0);
    EXPECT_DOUBLE_EQ(s.GetAvgPulse(), 0.0);
    EXPECT_EQ(s.GetMinPulse(), 0);
    EXPECT_TRUE(s.TimeBelowMap().empty());
    EXPECT_TRUE(s.EventsBelowMap().empty());
    EXPECT_TRUE(s.EventMinAvgMap().empty());
    // The reset works in place and GetReportStatistics still hands out the same object.
    EXPECT_EQ(&GetReportStatistics(), &s);
}

TEST(ReportStatisticsTest, KindOutsideZeroAndOneIsRefused)
{
    auto data = Recording(HourWithSixDips());
    ReportStatistics s;
    ASSERT_TRUE(ComputeReportStatistics(s, *data));
    // Kinds outside 0 and 1 give zero for every figure, even on a record holding six events.
    for (const int kind : {-1, 2, 1000}) {
        EXPECT_EQ(s.GetEventCount(kind), 0);
        EXPECT_EQ(s.GetEventTime(kind), 0);
        EXPECT_DOUBLE_EQ(s.GetAvgEventDuration(kind), 0.0);
        EXPECT_DOUBLE_EQ(s.GetEventIndex(kind), 0.0);
        EXPECT_DOUBLE_EQ(s.GetAdjustedIndex(kind), 0.0);
        EXPECT_DOUBLE_EQ(s.GetArtifactPercent(kind), 0.0);
    }
}

} // namespace
