// The recording model: validation of both sample layouts, the unedited and working series,
// excluded ranges (merge, clip, remove, replace) and the re-analysis they trigger.
#include "spo2/recording/Spo2Data.h"

#include "common/text/CodePage.h"
#include "spo2/app/Options.h"
#include "tests/support/RecordingBytes.h"
#include "tests/support/TempFolder.h"

#include "tests/support/LogOn.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

namespace {

// A flat recording of n seconds (SpO2 95, pulse 70, PI 150).
std::vector<SpO2Sample4> Flat4(int n)
{
    // The brace order is PI, SpO2, pulse.
    return std::vector<SpO2Sample4>(static_cast<size_t>(n), SpO2Sample4{150, 95, 70});
}

// A single bad second anywhere rejects the whole recording: the count becomes 0 and the series and
// histograms are empty.
TEST(SpO2DataTest, ValidationOfFourByteSamples)
{
    struct Case {
        SpO2Sample4 sample;
        bool valid;
    };
    // The shown bounds are SpO2 0 to 100 or the marker 127, pulse 1 to 254 or the marker 255, and
    // PI -1 to 2200. A PI of -1 alongside real SpO2 and pulse values is also accepted.
    const Case cases[] = {
        {{-1, 127, 255}, true},     // a fully missing second
        {{0, 0, 1}, true},
        {{2200, 100, 254}, true},
        {{150, 101, 70}, false},
        {{150, 126, 70}, false},
        {{150, 95, 0}, false},
        {{2201, 95, 70}, false},
        {{static_cast<int16_t>(0xFFFE), 95, 70}, false},
        {{-1, 95, 70}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pi " << c.sample.pi << " spo2 " << int(c.sample.spo2) << " pulse "
                                        << int(c.sample.pulse));
        std::vector<SpO2Sample4> samples = Flat4(20);
        samples[13] = c.sample;
        const SpO2Data data(samples.data(), static_cast<int>(samples.size()));
        EXPECT_EQ(data.GetSampleCount(), c.valid ? 20u : 0u);
        // PI follows the sample layout, so it is reported even for a rejected four-byte recording.
        EXPECT_TRUE(data.HasPI());
        if (c.valid) {
            // false selects the unedited series and true the working one. With no excluded ranges
            // both hold the sample.
            EXPECT_EQ(data.GetPISeries(false)[13], c.sample.pi);
            EXPECT_EQ(data.GetSpO2Series(true)[13], c.sample.spo2);
        } else {
            EXPECT_TRUE(data.GetSpO2Series(false).empty());
            EXPECT_TRUE(data.GetSpO2Histogram().empty());
        }
    }
}

TEST(SpO2DataTest, ValidationOfTwoByteSamples)
{
    // Two-byte bounds: SpO2 above 100 other than 127 fails, as does a pulse of 0. The pair 127 and
    // 255 is a valid missing second.
    const std::pair<SpO2Sample2, bool> cases[] = {
        {{127, 255}, true}, {{100, 1}, true}, {{101, 70}, false}, {{95, 0}, false}, {{200, 70}, false},
    };
    for (const auto& [sample, valid] : cases) {
        std::vector<SpO2Sample2> samples(10, SpO2Sample2{95, 70});
        samples[4] = sample;
        const SpO2Data data(samples.data(), 10);
        EXPECT_EQ(data.GetSampleCount(), valid ? 10u : 0u);
    }
}

TEST(SpO2DataTest, TwoByteRecordingHasNoPI)
{
    std::vector<SpO2Sample2> samples = {{95, 70}, {94, 71}, {127, 255}};
    const SpO2Data data(samples.data(), 3);
    EXPECT_FALSE(data.HasPI());
    // Without a PI column both PI series still hold one -1 per sample, so callers can index them
    // like the others.
    EXPECT_EQ(data.GetPISeries(false), std::vector<int16_t>(3, -1));
    EXPECT_EQ(data.GetPISeries(true), std::vector<int16_t>(3, -1));
    EXPECT_EQ(data.GetSpO2Series(false), (std::vector<uint8_t>{95, 94, 127}));
    EXPECT_EQ(data.GetPulseSeries(true), (std::vector<uint8_t>{70, 71, 255}));
    // Histograms map each value to its count, markers included.
    EXPECT_EQ(data.GetSpO2Histogram(), (SpO2Data::Histogram{{94, 1}, {95, 1}, {127, 1}}));
    EXPECT_EQ(data.GetPulseHistogram(), (SpO2Data::Histogram{{70, 1}, {71, 1}, {255, 1}}));
}

TEST(SpO2DataTest, InvalidSampleIsLoggedOnlyWithOptionLog)
{
    {
        LogOn log;
        std::vector<SpO2Sample4> samples = Flat4(5);
        samples[3] = {static_cast<int16_t>(0xFFF0), 95, 70};
        EXPECT_EQ(SpO2Data(samples.data(), 5).GetSampleCount(), 0u);
        std::vector<SpO2Sample2> two(4, SpO2Sample2{95, 70});
        two[2].spo2 = 101;
        EXPECT_EQ(SpO2Data(two.data(), 4).GetSampleCount(), 0u);
        // A zero count yields an empty recording and writes no log entry.
        EXPECT_EQ(SpO2Data(two.data(), 0).GetSampleCount(), 0u);   // no entry for a count of 0
        const std::wstring text = log.Text();
        // The four-byte entry ends with PI printed as unsigned (0xFFF0 gives 65520). The two-byte
        // entry has no PI field. Both give the bad sample's index and end in CR LF.
        EXPECT_NE(text.find(L"文件中含有无效数据! index=3, spo2=95, pulse=70, pi=65520\r\n"), std::wstring::npos);
        EXPECT_NE(text.find(L"文件中含有无效数据! index=2, spo2=101, pulse=70\r\n"), std::wstring::npos);
        size_t entries = 0;
        // Each search resumes one past the last hit, counting every entry. Exactly two means one
        // per rejected recording.
        for (size_t at = text.find(L"文件中含有无效数据"); at != std::wstring::npos; at = text.find(L"文件中含有无效数据", at + 1))
            ++entries;
        EXPECT_EQ(entries, 2u);
    }
    TempProgramFolder folder;
    // The log folder is created empty first, so is_empty has a folder to check once the LogOn
    // scope has ended.
    std::filesystem::create_directories(folder / "log");
    std::vector<SpO2Sample2> two(4, SpO2Sample2{95, 0});
    EXPECT_EQ(SpO2Data(two.data(), 4).GetSampleCount(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(folder / "log"));
}

TEST(SpO2DataTest, ParametersAndDiagnosisText)
{
    std::vector<SpO2Sample4> samples = Flat4(30);
    SpO2Data data(samples.data(), 30);
    // Index 0 is the minimum drop and index 1 the minimum duration. The defaults are 4 and 10 for
    // SpO2 and 6 and 8 for pulse, and any other index gives -1.
    EXPECT_EQ(data.GetSpO2Param(0), 4);
    EXPECT_EQ(data.GetSpO2Param(1), 10);
    EXPECT_EQ(data.GetPulseParam(0), 6);
    EXPECT_EQ(data.GetPulseParam(1), 8);
    EXPECT_EQ(data.GetSpO2Param(2), -1);
    EXPECT_EQ(data.GetPulseParam(-1), -1);
    EXPECT_TRUE(data.SetSpO2Params(3, 12));
    EXPECT_TRUE(data.SetPulseParams(5, 9));
    EXPECT_EQ(data.GetSpO2Param(0), 3);
    EXPECT_EQ(data.GetPulseParam(1), 9);
    EXPECT_TRUE(data.GetDiagnosisText().empty());
    data.SetDiagnosisText(L"Mild nocturnal desaturation.");
    EXPECT_EQ(data.GetDiagnosisText(), L"Mild nocturnal desaturation.");
}

const std::vector<uint8_t> WorkedExample = {96, 96, 95, 94, 94, 93, 92, 92, 91, 90, 90, 89, 88, 89, 87, 86, 87};

TEST(SpO2DataTest, AnalysisFindsTheWorkedExampleEventAndParametersTakeEffectOnAnalyze)
{
    const auto samples = SpO2Series2(WorkedExample);
    SpO2Data data(samples.data(), static_cast<int>(samples.size()));
    // The constructor already analyses the samples: one event starting at 1 and lasting 14, over
    // the fall from 96 to 86.
    EXPECT_EQ(data.GetSpO2Events(), (SpO2Data::EventMap{{1, 14}}));
    EXPECT_TRUE(data.GetPulseEvents().empty());
    // Stored only: the events stay until the next analysis.
    data.SetSpO2Params(11, 10);
    EXPECT_EQ(data.GetSpO2Events().size(), 1u);
    data.Analyze();
    EXPECT_TRUE(data.GetSpO2Events().empty());
}

TEST(SpO2DataTest, PulseEventsUseThePulseParameters)
{
    std::vector<SpO2Sample2> samples(30, SpO2Sample2{95, 80});
    for (int i = 0; i < 8; ++i)
        samples[11 + i].pulse = static_cast<uint8_t>(79 - i);   // 80 at 10 down to 72 at 18
    SpO2Data data(samples.data(), 30);
    // Event map entries are start to duration: from 80 at sample 10 down to 72 at 18 is a drop of
    // 8 over 8 s, meeting the pulse minimums of 6 and 8.
    EXPECT_EQ(data.GetPulseEvents(), (SpO2Data::EventMap{{10, 8}}));
    // A minimum drop of 9 exceeds the fall of 8, so re-analysis finds nothing.
    data.SetPulseParams(9, 8);
    data.Analyze();
    EXPECT_TRUE(data.GetPulseEvents().empty());
}

// ---- excluded ranges

class ExcludedRangesTest : public testing::Test {
protected:
    // m_samples is declared before data, so it is filled before data's constructor reads its
    // pointer. Reordering the two fields would pass an empty vector.
    ExcludedRangesTest() : m_samples(Varied(100)), data(m_samples.data(), 100) {}

    // The values never reach a marker (SpO2 90 to 96, pulse 60 to 70, PI 100 to 199), so any
    // marker in the working series comes from an exclusion.
    static std::vector<SpO2Sample4> Varied(int n)
    {
        std::vector<SpO2Sample4> s;
        for (int i = 0; i < n; ++i)
            s.push_back({static_cast<int16_t>(100 + i), static_cast<uint8_t>(90 + i % 7), static_cast<uint8_t>(60 + i % 11)});
        return s;
    }
    // This counts SpO2 markers in the histogram, which reflects the working series, so it equals
    // the number of excluded seconds.
    int Missing() const
    {
        const auto& h = data.GetSpO2Histogram();
        const auto it = h.find(MissingSpO2);
        return it == h.end() ? 0 : it->second;
    }
    // The working series hold the markers exactly inside the stored ranges.
    void ExpectWorkingMatchesRanges() const
    {
        for (int i = 0; i < 100; ++i) {
            bool excluded = false;
            for (const auto& [start, length] : data.GetExcludedRanges())
                excluded = excluded || (i >= start && i < start + length);
            SCOPED_TRACE(i);
            EXPECT_EQ(data.GetSpO2Series(true)[i], excluded ? MissingSpO2 : m_samples[i].spo2);
            EXPECT_EQ(data.GetPulseSeries(true)[i], excluded ? MissingPulse : m_samples[i].pulse);
            EXPECT_EQ(data.GetPISeries(true)[i], excluded ? MissingPI : m_samples[i].pi);
            // The unedited series never changes, whatever the ranges.
            EXPECT_EQ(data.GetSpO2Series(false)[i], m_samples[i].spo2);
        }
    }

    std::vector<SpO2Sample4> m_samples;
    SpO2Data data;
};

TEST_F(ExcludedRangesTest, TouchingRangesJoin)
{
    // 10 + 5 = 15 is the next range's start, so the two ranges touch and join into {10, 10}.
    EXPECT_TRUE(data.AddExcludedRange(10, 5));
    EXPECT_TRUE(data.AddExcludedRange(15, 5));
    EXPECT_EQ(data.GetExcludedRanges(), (SpO2Data::RangeMap{{10, 10}}));
    EXPECT_EQ(Missing(), 10);
    ExpectWorkingMatchesRanges();
    // A range that bridges two others joins all three.
    EXPECT_TRUE(data.AddExcludedRange(40, 5));
    // 18 to 42 overlaps 10 to 19 and touches 40 to 44, so all three join into 10 to 44, which is
    // {10, 35}.
    EXPECT_TRUE(data.AddExcludedRange(18, 25));
    EXPECT_EQ(data.GetExcludedRanges(), (SpO2Data::RangeMap{{10, 35}}));
    ExpectWorkingMatchesRanges();
    // Separate ranges stay separate.
    EXPECT_TRUE(data.AddExcludedRange(47, 2));
    EXPECT_EQ(data.GetExcludedRanges(), (SpO2Data::RangeMap{{10, 35}, {47, 2}}));
    EXPECT_EQ(Missing(), 37);
}

TEST_F(ExcludedRangesTest, RangesInsideAStoredRangeAreRefused)
{
    ASSERT_TRUE(data.AddExcludedRange(10, 8));
    // A range lying wholly within a stored range is refused and the map is unchanged. 17 + 1 ends
    // exactly at the stored end.
    EXPECT_FALSE(data.AddExcludedRange(12, 2));
    EXPECT_FALSE(data.AddExcludedRange(10, 8));
    EXPECT_FALSE(data.AddExcludedRange(17, 1));
    EXPECT_EQ(data.GetExcludedRanges(), (SpO2Data::RangeMap{{10, 8}}));
    EXPECT_TRUE(data.AddExcludedRange(10, 9));   // same start, longer: grows
    EXPECT_EQ(data.GetExcludedRanges(), (SpO2Data::RangeMap{{10, 9}}));
    // Before every stored range: compared with the first one, so it is taken.
    EXPECT_TRUE(data.AddExcludedRange(2, 3));
    EXPECT_EQ(data.GetExcludedRanges(), (SpO2Data::RangeMap{{2, 3}, {10, 9}}));
    ExpectWorkingMatchesRanges();
}

TEST_F(ExcludedRangesTest, BadArgumentsAreRefused)
{
    EXPECT_FALSE(data.AddExcludedRange(-1, 5));
    EXPECT_FALSE(data.AddExcludedRange(5, 0));
    EXPECT_FALSE(data.AddExcludedRange(5, -3));
    // 5 + INT_MAX overflows int, so the range is refused before any clipping.
    EXPECT_FALSE(data.AddExcludedRange(5, INT_MAX));        // end overflows
    EXPECT_TRUE(data.GetExcludedRanges().empty());
    EXPECT_EQ(Missing(), 0);
    // 0 + INT_MAX fits exactly in int, so the range is taken and then clipped to the 100 samples.
    EXPECT_TRUE(data.AddExcludedRange(0, INT_MAX));         // ends exactly at INT_MAX: clipped
    EXPECT_EQ(data.GetExcludedRanges(), (SpO2Data::RangeMap{{0, 100}}));
    EXPECT_EQ(Missing(), 100);
}

TEST_F(ExcludedRangesTest, RangeReachingPastTheEndIsClipped)
{
    // 95 to 114 is cut to 95 to 99.
    EXPECT_TRUE(data.AddExcludedRange(95, 20));
    EXPECT_EQ(data.GetExcludedRanges(), (SpO2Data::RangeMap{{95, 5}}));
    EXPECT_EQ(Missing(), 5);
    ExpectWorkingMatchesRanges();
}

TEST_F(ExcludedRangesTest, RangeWhollyPastTheEndIsRefused)
{
    // Nothing of it would be kept, so the call does not report success.
    ASSERT_TRUE(data.AddExcludedRange(90, 10));
    EXPECT_FALSE(data.AddExcludedRange(100, 5));
    EXPECT_FALSE(data.AddExcludedRange(150, 1));
    EXPECT_EQ(data.GetExcludedRanges(), (SpO2Data::RangeMap{{90, 10}}));
    // Starting inside the recording it is taken, and clipped back to the same range.
    EXPECT_TRUE(data.AddExcludedRange(99, 5));
    EXPECT_EQ(data.GetExcludedRanges(), (SpO2Data::RangeMap{{90, 10}}));
}

TEST_F(ExcludedRangesTest, RemovingRestoresTheUneditedSamples)
{
    ASSERT_TRUE(data.AddExcludedRange(20, 6));
    ASSERT_TRUE(data.AddExcludedRange(50, 4));
    EXPECT_EQ(Missing(), 10);
    // Removal matches a range's exact start. 21 lies inside {20, 6} but is not a start.
    EXPECT_FALSE(data.RemoveExcludedRange(21));
    EXPECT_TRUE(data.RemoveExcludedRange(20));
    EXPECT_EQ(Missing(), 4);
    EXPECT_EQ(data.GetExcludedRanges(), (SpO2Data::RangeMap{{50, 4}}));
    ExpectWorkingMatchesRanges();
    // The working PI comes back from the unedited samples, not just SpO2.
    EXPECT_EQ(data.GetPISeries(true)[22], m_samples[22].pi);

    ASSERT_TRUE(data.AddExcludedRange(70, 3));
    EXPECT_FALSE(data.RemoveExcludedRanges({1, 2, 3}));
    // 60 is not a stored start, yet the call reports true because 50 and 70 are removed.
    EXPECT_TRUE(data.RemoveExcludedRanges({50, 60, 70}));
    EXPECT_TRUE(data.GetExcludedRanges().empty());
    EXPECT_EQ(Missing(), 0);
    EXPECT_EQ(data.GetSpO2Series(true), data.GetSpO2Series(false));
    EXPECT_EQ(data.GetPulseSeries(true), data.GetPulseSeries(false));
    EXPECT_EQ(data.GetPISeries(true), data.GetPISeries(false));
}

TEST_F(ExcludedRangesTest, SetExcludedRangesReplacesTheRanges)
{
    ASSERT_TRUE(data.AddExcludedRange(10, 5));
    // These snapshots stand for undo and redo states.
    const SpO2Data::RangeMap undo = data.GetExcludedRanges();
    ASSERT_TRUE(data.AddExcludedRange(30, 5));
    ASSERT_TRUE(data.AddExcludedRange(60, 5));
    const SpO2Data::RangeMap redo = data.GetExcludedRanges();

    data.SetExcludedRanges(redo);   // equal: nothing happens
    EXPECT_EQ(data.GetExcludedRanges(), redo);
    EXPECT_EQ(Missing(), 15);

    // Markers outside the new ranges are restored from the unedited samples.
    data.SetExcludedRanges(undo);
    EXPECT_EQ(data.GetExcludedRanges(), undo);
    EXPECT_EQ(Missing(), 5);
    ExpectWorkingMatchesRanges();

    data.SetExcludedRanges({});
    EXPECT_EQ(Missing(), 0);
    EXPECT_EQ(data.GetSpO2Series(true), data.GetSpO2Series(false));
}

TEST(SpO2DataTest, SetExcludedRangesWithAnEqualMapDoesNotReanalyse)
{
    const auto samples = SpO2Series2(WorkedExample);
    SpO2Data data(samples.data(), static_cast<int>(samples.size()));
    // Sample 16 lies after the event's end at 15, so the event survives the exclusion.
    ASSERT_TRUE(data.AddExcludedRange(16, 1));
    const SpO2Data::RangeMap ranges = data.GetExcludedRanges();
    ASSERT_EQ(data.GetSpO2Events(), (SpO2Data::EventMap{{1, 14}}));
    // A drop of 11 finds nothing here, but parameters act only on a re-analysis.
    data.SetSpO2Params(11, 10);
    // An equal map triggers no re-analysis, so the new minimum drop of 11 is not yet applied.
    data.SetExcludedRanges(ranges);
    EXPECT_EQ(data.GetSpO2Events(), (SpO2Data::EventMap{{1, 14}}));
    // A different map re-analyses with the stored drop of 11, which the fall of 10 does not meet.
    data.SetExcludedRanges({});
    EXPECT_TRUE(data.GetSpO2Events().empty());
}

TEST(SpO2DataTest, ExclusionRemovesTheEventsItCovers)
{
    const auto samples = SpO2Series2(WorkedExample);
    SpO2Data recording(samples.data(), static_cast<int>(samples.size()));
    ASSERT_EQ(recording.GetSpO2Events().size(), 1u);
    // Samples 7 and 8 lie inside the event. With markers there, re-analysis drops it.
    EXPECT_TRUE(recording.AddExcludedRange(7, 2));
    EXPECT_TRUE(recording.GetSpO2Events().empty());
    // Removing the range re-analyses the restored samples, and the event returns unchanged.
    EXPECT_TRUE(recording.RemoveExcludedRange(7));
    EXPECT_EQ(recording.GetSpO2Events(), (SpO2Data::EventMap{{1, 14}}));
}

TEST(MergeExcludedRangesTest, JoinsAndClips)
{
    struct Case {
        SpO2Data::RangeMap before;
        int sampleCount;
        SpO2Data::RangeMap after;
        int first;
    };
    // The return value is the start of the first range that took in another, or -1 if none did.
    // Clipping or dropping a range past the end does not count as a join, and a count of 0 skips
    // clipping.
    const Case cases[] = {
        {{}, 100, {}, -1},
        {{{10, 5}, {20, 5}}, 100, {{10, 5}, {20, 5}}, -1},
        {{{10, 5}, {15, 5}}, 100, {{10, 10}}, 10},
        {{{10, 20}, {12, 3}}, 100, {{10, 20}}, 10},                  // inside: swallowed
        {{{0, 2}, {10, 5}, {12, 10}, {22, 1}}, 100, {{0, 2}, {10, 13}}, 10},
        {{{10, 5}, {90, 20}, {120, 3}}, 100, {{10, 5}, {90, 10}}, -1},
        {{{10, 5}, {100, 3}}, 100, {{10, 5}}, -1},
        {{{10, 5}, {90, 20}}, 0, {{10, 5}, {90, 20}}, -1},           // no count: no clipping
    };
    for (const auto& c : cases) {
        SpO2Data::RangeMap ranges = c.before;
        EXPECT_EQ(MergeExcludedRanges(ranges, c.sampleCount), c.first);
        EXPECT_EQ(ranges, c.after);
    }
}

} // namespace
