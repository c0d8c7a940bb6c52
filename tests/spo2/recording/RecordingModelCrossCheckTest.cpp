// Cross-checks the recording model against plain, sample-by-sample renditions of its rules on
// many generated recordings: the event detector, construction (validation, the three series,
// histograms, events), exclusion edits, and the reader with files whose sample blocks span
// several read blocks. The production code takes shortcuts (bit masks, block-wise splitting,
// unedited copies made on demand); these tests hold it to the simple rules.
#include "spo2/recording/ReadFile.h"
#include "spo2/recording/ReportStatistics.h"
#include "spo2/recording/Spo2Analysis.h"
#include "spo2/recording/Spo2Data.h"

#include "common/text/CodePage.h"
#include "common/files/FileHandle.h"
#include "common/files/Paths.h"
#include "spo2/app/Options.h"
#include "tests/support/RecordingBytes.h"
#include "tests/support/TempFolder.h"

#include "tests/support/LogOn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- the detector, one sample at a time, with the candidate list joined after the scan

class ReferenceDetector {
public:
    // Walks the series once, keeping at most one open candidate (a run of falls and plateaus), and
    // writes it out through Close on a rise, on a sample outside [lowestValid, highestValid], and
    // after the last sample. Example with bounds 0..100 on 97,97,95,94,92,92,96: the fall at index
    // 2 opens start 1, end reaches 5 through the plateau, and the rise at 6 closes it with drop
    // 97-92=5 and duration 4. With mergeRebound non-zero the written candidates are then joined by
    // Merge.
    std::vector<SpO2Event> Run(const std::vector<uint8_t>& series, const SpO2AnalysisParams& params)
    {
        m_s = &series;
        m_p = params;
        m_results.clear();
        // Each run starts from an empty candidate, so a reused detector carries nothing over from
        // an earlier series.
        m_c = SpO2Event();
        const int n = static_cast<int>(series.size());
        for (int i = 0; i < n; ++i) {
            const int v = series[i];
            if (v > m_p.highestValid || v < m_p.lowestValid) {
                Close();
                continue;
            }
            // The first sample has no predecessor to compare with; it can only be the start of a
            // candidate opened at index 1.
            if (i == 0)
                continue;
            const int p = series[i - 1];
            if (v > p) {
                Close();
            } else if (v == p) {
                // A plateau lengthens an open candidate, so its end lands on the last equal
                // sample, but a plateau alone never opens one.
                if (m_c.start != 0)
                    m_c.end = i;
            } else if (m_c.start != 0) {
                m_c.end = i;
            } else if (m_p.lowestValid < p && p < m_p.highestValid) {
                m_c.start = i - 1;
                m_c.end = i;
            }
        }
        Close();
        if (m_p.mergeRebound != 0)
            Merge();
        return m_results;
    }

private:
    // Derives the four measured fields from start and end alone, so a joined candidate gets its
    // drop and duration recomputed over the whole span.
    void Fill(SpO2Event& e) const
    {
        e.startValue = (*m_s)[e.start];
        e.endValue = (*m_s)[e.end];
        e.drop = e.startValue - e.endValue;
        e.duration = e.end - e.start;
    }
    // Rejects start 0, so no event that begins at the first sample is ever reported. The slope
    // test uses integer division: drop 5 over duration 4 gives 1, which must be below slopeBound.
    bool Valid(const SpO2Event& e) const
    {
        return e.start != 0 && e.end != 0 && e.duration != 0 && e.drop >= m_p.minDrop && e.duration >= m_p.minDuration
            && e.duration <= m_p.maxDuration && e.drop / e.duration < m_p.slopeBound;
    }
    // A joined span can cover the gap between two candidates, and that gap may hold out-of-range
    // samples; a single candidate never does, because an invalid sample closes it.
    bool InRange(const SpO2Event& e) const
    {
        for (int i = e.start; i <= e.end; ++i) {
            if ((*m_s)[i] < m_p.lowestValid || (*m_s)[i] > m_p.highestValid)
                return false;
        }
        return true;
    }
    void Close()
    {
        // A reset candidate evaluates to duration 0 and is never kept (and an empty series
        // has no sample to fill it from).
        if (m_c.start == 0 && m_c.end == 0)
            return;
        Fill(m_c);
        // Without joining, each candidate is judged at once; with joining, every non-empty
        // candidate is kept raw and judged only after Merge has had a chance to join it.
        if (m_p.mergeRebound == 0) {
            if (Valid(m_c))
                m_results.push_back(m_c);
        } else if (m_c.duration > 0) {
            m_results.push_back(m_c);
        }
        m_c = SpO2Event();
    }
    void Keep(SpO2Event b)
    {
        Fill(b);
        if (Valid(b) && InRange(b))
            m_results.push_back(b);
    }
    // Joins neighbouring candidates left to right into a running event b, then judges each
    // finished b with Keep.
    void Merge()
    {
        if (m_results.empty())
            return;
        if (m_results.size() == 1) {
            // A lone candidate is judged by Valid only; it needs no InRange check because no join
            // widened it.
            if (!Valid(m_results[0]))
                m_results.clear();
            return;
        }
        // A moved-from vector is valid but in an unspecified state, so the clear on the next line
        // is what guarantees the output starts empty.
        const std::vector<SpO2Event> list = std::move(m_results);
        m_results.clear();
        SpO2Event b = list[0];
        for (size_t k = 1; k < list.size(); ++k) {
            const SpO2Event& a = list[k];
            // Joins when the next candidate rebounds by at most mergeRebound over b's current end,
            // ends and starts lower than b, and begins at most minDuration samples after b ends. b
            // keeps its own start and startValue, and its endValue follows each join, so a chain
            // is compared with its latest end.
            if (a.startValue - b.endValue <= m_p.mergeRebound && a.endValue < b.endValue && a.startValue < b.startValue
                && a.start - b.end <= m_p.minDuration) {
                b.end = a.end;
                b.endValue = a.endValue;
            } else {
                Keep(b);
                b = a;
            }
        }
        Keep(b);
    }

    // Points at the caller's series for the length of Run; Fill and InRange read through it.
    const std::vector<uint8_t>* m_s = nullptr;
    SpO2AnalysisParams m_p;
    SpO2Event m_c;
    std::vector<SpO2Event> m_results;
};

// Compares the six fields the detector sets, in order; any other fields of the events are not
// compared.
bool SameEvents(const std::vector<SpO2Event>& a, const std::vector<SpO2Event>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].start != b[i].start || a[i].end != b[i].end || a[i].startValue != b[i].startValue
            || a[i].endValue != b[i].endValue || a[i].duration != b[i].duration || a[i].drop != b[i].drop)
            return false;
    }
    return true;
}

// ---- generated series

// Kinds of series: a slow drift (like averaged oximeter output), white noise over a narrow
// band, long falls with rebounds, and the extremes of the byte range; any of them with
// stretches of markers or out-of-range values.
std::vector<uint8_t> MakeSeries(std::mt19937& random, int n, int kind, uint8_t marker)
{
    // With n 0 the vector is empty and neither loop runs.
    std::vector<uint8_t> s(static_cast<size_t>(n));
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // The distribution is built anew on each call, so all draws come from the one generator and a
    // fixed seed reproduces the series.
    int level = pick(60, 100);
    for (int i = 0; i < n; ++i) {
        switch (kind) {
        case 0:   // drift
            if (pick(0, 4) == 0)
                level += pick(-1, 1);
            break;
        case 1:   // noise
            level = pick(85, 98);
            break;
        case 2:   // falls and rebounds
            // Falls by 0 or 1 most of the time and, one time in ten, rises by up to 3, so long
            // descents with small rebounds form; reaching 40 restarts at 99.
            level += pick(0, 9) == 0 ? pick(0, 3) : -pick(0, 1);
            if (level < 40)
                level = 99;
            break;
        default:   // the whole byte range, clustered around its ends
            level = pick(0, 1) ? pick(0, 3) : pick(250, 255);
            if (pick(0, 3) == 0)
                level = pick(0, 255);
            break;
        }
        level = std::clamp(level, 0, 255);
        // Kinds 0 to 2 are capped at 100; only kind 3 keeps the full byte range.
        s[static_cast<size_t>(i)] = static_cast<uint8_t>(kind == 3 ? level : std::min(level, 100));
    }
    // Markers and stray out-of-range values.
    const int stretches = pick(0, 4);
    // The n > 0 test matters: pick(0, -1) would build a distribution whose lower bound exceeds its
    // upper one. Stretches are cut at the end of the series and may overlap.
    for (int k = 0; k < stretches && n > 0; ++k) {
        const int at = pick(0, n - 1);
        const int length = pick(1, 20);
        for (int i = at; i < std::min(n, at + length); ++i)
            s[static_cast<size_t>(i)] = marker;
    }
    return s;
}

TEST(RecordingModelCrossCheckTest, DetectorMatchesTheSampleBySampleRules)
{
    std::mt19937 random(20240611);
    // Each block is a brace-initialised SpO2AnalysisParams; the second and third values are
    // highestValid and lowestValid, and the last is mergeRebound, which 0 turns off. Several
    // blocks put the bounds outside 0..255 or make them cross, so no sample or every sample is
    // valid.
    const SpO2AnalysisParams blocks[] = {
        {4, 100, 0, 180, 10, 2, 1},   // SpO2
        {6, 254, 0, 180, 8, 2, 1},    // pulse
        {4, 100, 0, 180, 10, 2, 0},   // no joining
        {1, 100, 0, 180, 1, 100, 3},  // everything is an event
        {2, 255, 0, 300, 3, 5, 2},    // the whole byte range is valid
        {2, 300, -5, 180, 3, 5, 1},   // bounds outside the byte range
        {1, 95, 90, 50, 2, 3, 1},     // a narrow valid band
        {1, 0, 0, 180, 1, 2, 1},      // only 0 is valid
        {1, 1, 0, 180, 1, 2, 1},
        {1, 50, 60, 180, 1, 2, 1},    // empty valid range
        {1, -3, 0, 180, 1, 2, 1},
        {0, 100, 0, 180, 0, 2, 1},
    };
    // Lengths sit at and on both sides of 16, 64 and 128, so any block-wise processing meets
    // empty, partial and exact blocks.
    const int lengths[] = {0, 1, 2, 3, 15, 16, 17, 63, 64, 65, 66, 127, 128, 129, 200, 1000, 5000};
    int checked = 0;
    for (const auto& params : blocks) {
        for (const int n : lengths) {
            for (int kind = 0; kind < 4; ++kind) {
                for (const uint8_t marker : {uint8_t{127}, uint8_t{255}}) {
                    const std::vector<uint8_t> series = MakeSeries(random, n, kind, marker);
                    std::vector<SpO2Event> found;
                    CSpo2Analysis<uint8_t> analysis;
                    analysis.Run(series.data(), n, found, params);
                    ReferenceDetector reference;
                    const std::vector<SpO2Event> expected = reference.Run(series, params);
                    // ASSERT stops at the first mismatch, and the message carries what is needed
                    // to find the failing case again.
                    ASSERT_TRUE(SameEvents(found, expected))
                        << "length " << n << " kind " << kind << " marker " << int(marker) << " drop "
                        << params.minDrop << " high " << params.highestValid << " low " << params.lowestValid
                        << ": " << found.size() << " events, expected " << expected.size();
                    ++checked;
                }
            }
        }
    }
    // 12 blocks times 17 lengths times 4 kinds times 2 markers gives 1632 cases; the bound fails
    // if the loops stop producing cases.
    EXPECT_GT(checked, 1000);
}

TEST(RecordingModelCrossCheckTest, DetectorRunsOnOtherSampleTypes)
{
    // The template serves any integer sample; it must agree with the byte version.
    std::mt19937 random(7);
    const std::vector<uint8_t> series = MakeSeries(random, 3000, 0, 127);
    // The same values widened to int, so any difference between the two runs comes from the sample
    // type alone.
    const std::vector<int> wide(series.begin(), series.end());
    const SpO2AnalysisParams params{4, 100, 0, 180, 10, 2, 1};
    std::vector<SpO2Event> narrowEvents;
    std::vector<SpO2Event> wideEvents;
    CSpo2Analysis<uint8_t>().Run(series.data(), 3000, narrowEvents, params);
    CSpo2Analysis<int>().Run(wide.data(), 3000, wideEvents, params);
    EXPECT_TRUE(SameEvents(narrowEvents, wideEvents));
    EXPECT_TRUE(SameEvents(narrowEvents, ReferenceDetector().Run(series, params)));
}

// ---- the recording model

struct Expected {
    std::vector<uint8_t> spo2;
    std::vector<uint8_t> pulse;
    std::vector<int16_t> pi;
};

// Counts how often each value occurs, with no grouping, as the reference for the model's
// histograms.
SpO2Data::Histogram ReferenceHistogram(const std::vector<uint8_t>& series)
{
    SpO2Data::Histogram h;
    for (const uint8_t v : series)
        ++h[v];
    return h;
}

// The model's event map is keyed by start and holds the duration; detector starts strictly
// increase, so no key is written twice.
SpO2Data::EventMap ReferenceEvents(const std::vector<uint8_t>& series, const SpO2AnalysisParams& params)
{
    SpO2Data::EventMap events;
    for (const SpO2Event& e : ReferenceDetector().Run(series, params))
        events[e.start] = e.duration;
    return events;
}

// Everything the recording shows against the series it should hold.
void ExpectRecording(const SpO2Data& data, const Expected& working, const Expected& unedited)
{
    // A wrong count stops the helper before the series and events are compared.
    ASSERT_EQ(data.GetSampleCount(), working.spo2.size());
    EXPECT_EQ(data.GetSpO2Series(true), working.spo2);
    EXPECT_EQ(data.GetPulseSeries(true), working.pulse);
    EXPECT_EQ(data.GetPISeries(true), working.pi);
    EXPECT_EQ(data.GetSpO2Series(false), unedited.spo2);
    EXPECT_EQ(data.GetPulseSeries(false), unedited.pulse);
    EXPECT_EQ(data.GetPISeries(false), unedited.pi);
    // Histograms and events are expected from the working series, so they must follow every
    // exclusion edit.
    EXPECT_EQ(data.GetSpO2Histogram(), ReferenceHistogram(working.spo2));
    EXPECT_EQ(data.GetPulseHistogram(), ReferenceHistogram(working.pulse));
    // The limits are read back from the recording, so after SetSpO2Params or SetPulseParams the
    // expected events follow the new values; only the first and fifth values come from the data,
    // the rest are fixed here.
    const SpO2AnalysisParams spo2Block{data.GetSpO2Param(0), 100, 0, 180, data.GetSpO2Param(1), 2, 1};
    const SpO2AnalysisParams pulseBlock{data.GetPulseParam(0), 254, 0, 180, data.GetPulseParam(1), 2, 1};
    EXPECT_EQ(data.GetSpO2Events(), ReferenceEvents(working.spo2, spo2Block));
    EXPECT_EQ(data.GetPulseEvents(), ReferenceEvents(working.pulse, pulseBlock));
}

// Valid samples: SpO2 0-100 or 127, pulse 1-255, PI 0-2200 or -1.
std::vector<SpO2Sample4> MakeSamples(std::mt19937& random, int n)
{
    // Kinds 0 to 2 only, so values stay at or below 100 apart from the markers.
    const std::vector<uint8_t> spo2 = MakeSeries(random, n, static_cast<int>(random() % 3), MissingSpO2);
    // Pulse 60-160 from a series of 0-100, with its markers kept.
    const std::vector<uint8_t> pulse = MakeSeries(random, n, static_cast<int>(random() % 3), MissingPulse);
    std::vector<SpO2Sample4> samples(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // One PI in ten is missing; the rest spread over 0..2200.
        const int16_t pi = random() % 10 == 0 ? MissingPI : static_cast<int16_t>(random() % 2201);
        // Adding 60 to a 0..100 series keeps the pulse within 60..160 and never 0; markers pass
        // through unshifted.
        const uint8_t beat = pulse[i] == MissingPulse ? MissingPulse : static_cast<uint8_t>(pulse[i] + 60);
        samples[i] = {pi, spo2[i], beat};
    }
    return samples;
}

// Turns the samples into the three parallel series, index for index.
Expected Split(const std::vector<SpO2Sample4>& samples)
{
    Expected e;
    for (const auto& s : samples) {
        e.spo2.push_back(s.spo2);
        e.pulse.push_back(s.pulse);
        e.pi.push_back(s.pi);
    }
    return e;
}

// Drops the PI field, keeping SpO2 and pulse in the same order.
std::vector<SpO2Sample2> TwoByte(const std::vector<SpO2Sample4>& samples)
{
    std::vector<SpO2Sample2> two;
    for (const auto& s : samples)
        two.push_back({s.spo2, s.pulse});
    return two;
}

Expected WithoutPI(Expected e)
{
    // A recording built from 2-byte samples reports its PI series as all MissingPI, of the same
    // length as the others.
    e.pi.assign(e.spo2.size(), MissingPI);
    return e;
}

// Applies the stored ranges to the unedited series.
Expected Excluded(const Expected& unedited, const SpO2Data::RangeMap& ranges)
{
    Expected e = unedited;
    for (const auto& [start, length] : ranges) {
        // Ranges are cut at the end of the series, a start past the end changes nothing, and
        // overlapping ranges just mark the same samples again.
        for (int i = start; i < start + length && i < static_cast<int>(e.spo2.size()); ++i) {
            e.spo2[i] = MissingSpO2;
            e.pulse[i] = MissingPulse;
            e.pi[i] = MissingPI;
        }
    }
    return e;
}

TEST(RecordingModelCrossCheckTest, ConstructionAndEditsMatchTheRules)
{
    std::mt19937 random(99);
    // Sizes straddle 16 and 2048 and reach 20000, so block-wise code meets partial blocks in every
    // position.
    for (const int n : {1, 2, 15, 16, 17, 100, 2047, 2048, 2049, 4096, 5000, 20000}) {
        for (const bool twoByte : {false, true}) {
            SCOPED_TRACE(testing::Message() << "n " << n << (twoByte ? " 2-byte" : " 4-byte"));
            const std::vector<SpO2Sample4> samples = MakeSamples(random, n);
            const Expected unedited = twoByte ? WithoutPI(Split(samples)) : Split(samples);
            const std::vector<SpO2Sample2> two = TwoByte(samples);
            // The same samples feed both constructors; only the PI expectation differs between the
            // layouts.
            SpO2Data data = twoByte ? SpO2Data(two.data(), n) : SpO2Data(samples.data(), n);
            EXPECT_EQ(data.HasPI(), !twoByte);
            ExpectRecording(data, unedited, unedited);
            // One failed size would flood the output with follow-on failures, so the test stops
            // there.
            if (HasFailure())
                return;

            // A run of edits, each checked against the rules.
            std::vector<SpO2Data::RangeMap> history{data.GetExcludedRanges()};
            for (int step = 0; step < 12; ++step) {
                const int what = static_cast<int>(random() % 4);
                // Starts reach n+1, past the last sample, and lengths run from 1 to n/4; std::max
                // keeps the modulus at least 1 when n is below 4.
                const int start = static_cast<int>(random() % (n + 2));
                const int length = 1 + static_cast<int>(random() % std::max(1, n / 4));
                // Adding takes half the steps; removing takes the first range when there is one;
                // otherwise, including when step 2 finds nothing to remove, an earlier state is
                // restored.
                if (what == 0 || what == 1) {
                    data.AddExcludedRange(start, length);
                } else if (what == 2 && !data.GetExcludedRanges().empty()) {
                    data.RemoveExcludedRange(data.GetExcludedRanges().begin()->first);
                } else {
                    data.SetExcludedRanges(history[random() % history.size()]);
                }
                // Halfway through the edits the detector limits change and analysis runs again;
                // ExpectRecording reads the new limits back, so later checks use them.
                if (step == 6) {
                    data.SetSpO2Params(3, 8);
                    data.SetPulseParams(4, 6);
                    data.Analyze();
                }
                history.push_back(data.GetExcludedRanges());
                ExpectRecording(data, Excluded(unedited, data.GetExcludedRanges()), unedited);
                if (HasFailure())
                    return;
            }
        }
    }
}

TEST(RecordingModelCrossCheckTest, HistogramsOfEverySpreadAndTheByteExtremes)
{
    // Blocks whose values spread over 1 .. 12 neighbouring values, at the bottom, middle and
    // top of the byte range, in lengths that leave partial blocks.
    std::mt19937 random(17);
    // Lowest values sit at the bottom, in the middle and near 255, where the clamp piles the
    // higher draws onto 255.
    for (const int lowest : {0, 1, 60, 120, 243, 244}) {
        for (const int n : {64, 200, 1000}) {
            std::vector<SpO2Sample2> samples;
            for (int i = 0; i < n; ++i) {
                // Each run of 64 samples draws from spread+1 neighbouring values; at i 130, spread
                // is 2 and the values lie in lowest..lowest+2.
                const int spread = (i / 64) % 13;
                const int value = std::min(255, lowest + static_cast<int>(random() % (spread + 1)));
                // SpO2 must pass validation; the pulse takes the whole byte range but 0.
                samples.push_back({static_cast<uint8_t>(std::min(value, 100)), static_cast<uint8_t>(std::max(value, 1))});
            }
            const SpO2Data data(samples.data(), n);
            ASSERT_EQ(data.GetSampleCount(), static_cast<unsigned>(n));
            EXPECT_EQ(data.GetSpO2Histogram(), ReferenceHistogram(data.GetSpO2Series(true)));
            EXPECT_EQ(data.GetPulseHistogram(), ReferenceHistogram(data.GetPulseSeries(true)));
            SpO2Data::Histogram pulse;
            for (const auto& sample : samples)
                ++pulse[sample.pulse];
            // This third check counts the input samples directly, so it does not depend on the
            // pulse series the model returns.
            EXPECT_EQ(data.GetPulseHistogram(), pulse);
        }
    }
}

// Asks for the unedited series only once edits exist, and checks that the model then still hands
// back the samples as first read.
TEST(RecordingModelCrossCheckTest, UneditedSeriesAskedForOnlyAfterAnEdit)
{
    // The unedited series must hold the samples as read whenever they are first asked for.
    std::mt19937 random(5);
    const std::vector<SpO2Sample4> samples = MakeSamples(random, 3000);
    const Expected unedited = Split(samples);
    SpO2Data data(samples.data(), 3000);
    // Held as a reference so the next checks can compare object addresses, not just contents.
    const std::vector<uint8_t>& working = data.GetSpO2Series(true);
    ASSERT_TRUE(data.AddExcludedRange(100, 500));
    // This range runs past the 3000 samples and must still be accepted.
    ASSERT_TRUE(data.AddExcludedRange(2900, 500));
    EXPECT_EQ(&data.GetSpO2Series(true), &working);   // the same series object throughout
    const std::vector<uint8_t>& raw = data.GetSpO2Series(false);
    EXPECT_EQ(raw, unedited.spo2);
    EXPECT_EQ(data.GetPISeries(false), unedited.pi);
    EXPECT_EQ(data.GetPulseSeries(false), unedited.pulse);
    ExpectRecording(data, Excluded(unedited, data.GetExcludedRanges()), unedited);
    ASSERT_TRUE(data.RemoveExcludedRange(100));
    // The unedited series stays the same object after a removal.
    EXPECT_EQ(&data.GetSpO2Series(false), &raw);
    ExpectRecording(data, Excluded(unedited, data.GetExcludedRanges()), unedited);
}

TEST(RecordingModelCrossCheckTest, UneditedSeriesAskedForBeforeAndAfterAnEdit)
{
    // A review that only looks shares the working series; the first change must still leave
    // the unedited series as read, and a second change must not touch them.
    std::mt19937 random(6);
    const std::vector<SpO2Sample4> samples = MakeSamples(random, 3000);
    const Expected unedited = Split(samples);
    SpO2Data data(samples.data(), 3000);
    // Asking before any edit, when nothing has yet been changed, must not tie the unedited series
    // to later edits of the working one.
    EXPECT_EQ(data.GetSpO2Series(false), unedited.spo2);
    EXPECT_EQ(data.GetPulseSeries(false), unedited.pulse);
    EXPECT_EQ(data.GetPISeries(false), unedited.pi);
    ASSERT_TRUE(data.AddExcludedRange(10, 200));
    ASSERT_TRUE(data.AddExcludedRange(1000, 50));
    EXPECT_EQ(data.GetSpO2Series(false), unedited.spo2);
    EXPECT_EQ(data.GetPulseSeries(false), unedited.pulse);
    EXPECT_EQ(data.GetPISeries(false), unedited.pi);
    // Proves the edits really changed the working series, so the unedited checks above are not
    // comparing equal series by chance.
    EXPECT_NE(data.GetSpO2Series(true), unedited.spo2);
    ExpectRecording(data, Excluded(unedited, data.GetExcludedRanges()), unedited);
}

// ---- validation and the reader over block boundaries

size_t Count(const std::wstring& text, const std::wstring& what)
{
    size_t count = 0;
    // The search resumes one character past each match, so overlapping occurrences are counted
    // too.
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(RecordingModelCrossCheckTest, FirstInvalidSampleIsFoundWhereverItLies)
{
    // Captures the log for the duration of the test; entries from all iterations build up in it.
    LogOn log;
    std::mt19937 random(3);
    const int n = 40000;
    const std::vector<SpO2Sample4> good = MakeSamples(random, n);
    struct Bad {
        int at;
        SpO2Sample4 sample;
    };
    // Samples are {pi, spo2, pulse}; each bad one puts at least one field outside SpO2 0..100 or
    // 127, pulse not 0, PI 0..2200 or -1. Indices sit at the first and last sample and on both
    // sides of 16, 2048 and 16384.
    const Bad bads[] = {{0, {150, 101, 70}}, {1, {150, 95, 0}}, {15, {2201, 95, 70}}, {16, {-2, 95, 70}},
                        {2047, {150, 126, 70}}, {2048, {150, 95, 0}}, {16383, {150, 255, 70}},
                        {16384, {32767, 95, 70}}, {16385, {150, 128, 0}}, {n - 1, {150, 95, 0}}};
    for (const auto& bad : bads) {
        SCOPED_TRACE(bad.at);
        std::vector<SpO2Sample4> samples = good;
        samples[bad.at] = bad.sample;
        // A second bad sample later on: only the first is reported.
        if (bad.at + 5 < n)
            samples[bad.at + 5] = {150, 101, 0};
        const SpO2Data four(samples.data(), n);
        // A recording with any invalid sample holds no samples at all: empty series and
        // histograms.
        EXPECT_EQ(four.GetSampleCount(), 0u);
        EXPECT_TRUE(four.GetSpO2Series(false).empty());
        EXPECT_TRUE(four.GetPISeries(true).empty());
        EXPECT_TRUE(four.GetSpO2Histogram().empty());
        // The logged PI is cast to uint16_t, so the PI -2 appears as 65534.
        const std::wstring entry = L"文件中含有无效数据! index=" + std::to_wstring(bad.at) + L", spo2="
            + std::to_wstring(bad.sample.spo2) + L", pulse=" + std::to_wstring(bad.sample.pulse) + L", pi="
            + std::to_wstring(static_cast<uint16_t>(bad.sample.pi)) + L"\r\n";
        // The entry for the first bad sample must appear exactly once; its index makes it unique
        // in the shared log.
        EXPECT_EQ(Count(log.Text(), entry), 1u);

        // The 2-byte form ignores the PI: a bad PI alone leaves the later bad sample first.
        const std::vector<SpO2Sample2> two = TwoByte(samples);
        const SpO2Data twoData(two.data(), n);
        // True when only the PI is bad; the 2-byte form then sees the extra bad sample five places
        // later first, or loads every sample when there is none.
        const bool piOnly = bad.sample.spo2 <= 100 && bad.sample.pulse != 0;
        const int twoAt = !piOnly ? bad.at : bad.at + 5 < n ? bad.at + 5 : -1;
        if (twoAt < 0) {
            EXPECT_EQ(twoData.GetSampleCount(), static_cast<unsigned>(n));
        } else {
            EXPECT_EQ(twoData.GetSampleCount(), 0u);
            const std::wstring twoEntry = L"文件中含有无效数据! index=" + std::to_wstring(twoAt) + L", spo2="
                + std::to_wstring(two[twoAt].spo2) + L", pulse=" + std::to_wstring(two[twoAt].pulse) + L"\r\n";
            EXPECT_EQ(Count(log.Text(), twoEntry), 1u);
        }
    }
}

class ReaderCrossCheckTest : public testing::Test {
protected:
    // Each call writes a new numbered file in the temporary folder, so one reader can load several
    // files in turn. The data is returned whatever ReadRecording reports; the result goes through
    // ok.
    std::shared_ptr<SpO2Data> Load(CReadFile& reader, const std::string& bytes, bool* ok)
    {
        const auto path = m_folder / ("r" + std::to_string(++m_files) + ".SpO2");
        WriteFileBytes(path, bytes);
        const FileHandle file = OpenFileHandle(Paths::ToWide(path), L"rb");
        *ok = ReadRecording(reader, file.get());
        return reader.GetData();
    }

    TempFolder m_folder;
    int m_files = 0;
};

TEST_F(ReaderCrossCheckTest, LongFilesLoadWholeInBothLayouts)
{
    std::mt19937 random(11);
    SpO2UserInfo user;
    SpO2DeviceInfo device;
    const SpO2DateTime start{2024, 2, 29, 23, 59, 59};
    // Lengths straddle 16384 and its multiples, so the file's sample data runs over several read
    // blocks and ends part-way through one.
    for (const int n : {16383, 16384, 16385, 32768, 50001, 86401}) {
        for (const bool twoByte : {false, true}) {
            SCOPED_TRACE(testing::Message() << "n " << n << (twoByte ? " 2-byte" : " 4-byte"));
            const std::vector<SpO2Sample4> samples = MakeSamples(random, n);
            // Storage mode 1 goes with the 2-byte layout and 0 with the 4-byte one.
            device.SetStorageMode(twoByte ? 1 : 0);
            const std::string bytes = RecordingFileBytes(user, device, start, n,
                                                         twoByte ? SampleBytes(TwoByte(samples)) : SampleBytes(samples));
            CReadFile reader;
            bool ok = false;
            const auto data = Load(reader, bytes, &ok);
            ASSERT_TRUE(ok);
            ASSERT_TRUE(data);
            const Expected unedited = twoByte ? WithoutPI(Split(samples)) : Split(samples);
            ExpectRecording(*data, unedited, unedited);

            // The same reader takes a second file, and an invalid sample far in is found.
            std::vector<SpO2Sample4> damaged = samples;
            // A pulse of 0 near the end is invalid, and it lies in the last read block.
            damaged[n - 2].pulse = 0;
            const std::string bad = RecordingFileBytes(user, device, start, n,
                                                       twoByte ? SampleBytes(TwoByte(damaged)) : SampleBytes(damaged));
            const auto second = Load(reader, bad, &ok);
            // Reading the file still succeeds; the invalid sample only leaves the recording empty.
            ASSERT_TRUE(ok);
            ASSERT_TRUE(second);
            // The reader hands out a new data object for the second file, so the first file's data
            // is left as it was.
            EXPECT_NE(second, data);
            EXPECT_EQ(second->GetSampleCount(), 0u);
        }
    }
}

TEST_F(ReaderCrossCheckTest, StatisticsOfALoadedFileMatchThoseOfTheSamePointer)
{
    std::mt19937 random(13);
    const int n = 40000;
    const std::vector<SpO2Sample4> samples = MakeSamples(random, n);
    SpO2DeviceInfo device;
    device.SetStorageMode(2);
    CReadFile reader;
    bool ok = false;
    const auto loaded = Load(reader, RecordingFileBytes(SpO2UserInfo(), device, SpO2DateTime(), n, SampleBytes(samples)), &ok);
    // The loaded file and a recording built straight from the same samples must give the same
    // statistics.
    ASSERT_TRUE(ok && loaded);
    const SpO2Data direct(samples.data(), n);
    ReportStatistics a;
    ReportStatistics b;
    ASSERT_TRUE(ComputeReportStatistics(a, *loaded));
    ASSERT_TRUE(ComputeReportStatistics(b, direct));
    // Every per-index statistic is compared for both indices 0 and 1.
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(a.GetEventCount(k), b.GetEventCount(k));
        EXPECT_EQ(a.GetEventTime(k), b.GetEventTime(k));
        EXPECT_EQ(a.GetAdjustedIndex(k), b.GetAdjustedIndex(k));
        EXPECT_EQ(a.GetArtifactPercent(k), b.GetArtifactPercent(k));
    }
    EXPECT_EQ(a.GetBasalSpO2(), b.GetBasalSpO2());
    EXPECT_EQ(a.TimeBelowMap(), b.TimeBelowMap());
    EXPECT_EQ(a.EventsBelowMap(), b.EventsBelowMap());
    EXPECT_EQ(a.EventMinAvgMap(), b.EventMinAvgMap());
    EXPECT_EQ(a.GetAvgPulse(), b.GetAvgPulse());
    EXPECT_EQ(a.GetMinPulse(), b.GetMinPulse());
    EXPECT_EQ(a.GetMinSpO2(), b.GetMinSpO2());
    // Ensures the comparison covers real events and not two empty results.
    EXPECT_GT(a.GetEventCount(0) + a.GetEventCount(1), 0);
}

} // namespace
