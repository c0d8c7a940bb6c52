// The long-recording generator of tests/support, as the report tests and benchmarks use it.
#include "tests/support/LongRecording.h"

#include "spo2/recording/ReadFile.h"
#include "spo2/recording/Spo2Data.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

// The gaps are the first 60 seconds of each 10800, when SpO2, pulse and PI are all missing
// together, so 86400 seconds hold 8 gaps of 60. Outside the gaps SpO2 stays at most 100 and PI
// from 300 to 499.
TEST(LongRecording, ANightWithPIMissingRunsAndBothKindsOfEvents)
{
    LongRecordingOptions options;
    options.seconds = 24 * 3600;
    options.pulseRiseEvery = 1800;
    const std::vector<SpO2Sample4> samples = GenerateLongSamples(options);
    ASSERT_EQ(samples.size(), 86400u);

    int missing = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const bool gap = i % 10800 < 60;
        missing += gap;
        EXPECT_EQ(samples[i].spo2 == MissingSpO2, gap) << i;
        EXPECT_EQ(samples[i].pulse == MissingPulse, gap) << i;
        EXPECT_EQ(samples[i].pi == MissingPI, gap) << i;
        if (!gap) {
            ASSERT_LE(samples[i].spo2, 100) << i;
            ASSERT_GE(samples[i].pi, 300) << i;
            ASSERT_LT(samples[i].pi, 500) << i;
        }
    }
    EXPECT_EQ(missing, 8 * 60);

    // SpO2Data finds the events itself from the raw samples, and the bounds on their counts are
    // kept loose.
    const SpO2Data data(samples.data(), static_cast<int>(samples.size()));
    ASSERT_EQ(data.GetSampleCount(), 86400u);
    EXPECT_TRUE(data.HasPI());
    // A dip every 7 minutes, a pulse rise every half hour; a few fall into the gaps.
    EXPECT_GT(data.GetSpO2Events().size(), 150u);
    EXPECT_LE(data.GetSpO2Events().size(), 260u);
    EXPECT_GE(data.GetPulseEvents().size(), 40u);
}

TEST(LongRecording, WithoutEventsOrGapsAndOfAnyLength)
{
    LongRecordingOptions options;
    options.seconds = 31 * 24 * 3600 + 17;
    // Zero for desaturationEvery and missingEvery turns dips and gaps off, as the checks show: no
    // sample is missing and SpO2 never falls under 90.
    options.desaturationEvery = 0;
    options.missingEvery = 0;
    const std::vector<SpO2Sample4> samples = GenerateLongSamples(options);
    ASSERT_EQ(samples.size(), static_cast<size_t>(options.seconds));
    for (const SpO2Sample4& s : samples) {
        ASSERT_NE(s.spo2, MissingSpO2);
        ASSERT_GE(s.spo2, 90);
    }
    EXPECT_EQ(GenerateLongSamples(options)[123456].pulse, samples[123456].pulse);  // the same every time
    options.seconds = 0;
    EXPECT_TRUE(GenerateLongSamples(options).empty());
}

TEST(LongRecording, FilesReadBackAsTheSameSamples)
{
    TempFolder folder;
    for (const bool withPI : {true, false}) {
        LongRecordingOptions options;
        options.seconds = 6 * 3600;
        options.withPI = withPI;
        options.start = SpO2DateTime(2024, 5, 6, 22, 30, 0);
        const std::filesystem::path path = folder / (withPI ? "four.SpO2" : "two.SpO2");
        ASSERT_TRUE(WriteLongRecording(path, options));
        // After the header at SamplesOffset, each sample takes 4 bytes with PI and 2 without, so 6
        // hours make 86400 or 43200 bytes of samples.
        EXPECT_EQ(std::filesystem::file_size(path),
                  static_cast<uintmax_t>(SamplesOffset + options.seconds * (withPI ? 4 : 2)));
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_TRUE(file);
        CReadFile reader;
        const bool read = ReadRecording(reader, file);
        std::fclose(file);
        ASSERT_TRUE(read);
        const std::shared_ptr<SpO2Data> data = reader.GetData();
        ASSERT_TRUE(data);
        ASSERT_EQ(data->GetSampleCount(), static_cast<unsigned>(options.seconds));
        EXPECT_EQ(data->HasPI(), withPI);
        // The generator gives the same samples each time, so a fresh run is what the file must
        // read back as.
        const std::vector<SpO2Sample4> samples = GenerateLongSamples(options);
        EXPECT_EQ(data->GetSpO2Series(false)[4000], samples[4000].spo2);
        EXPECT_EQ(data->GetPulseSeries(false)[4000], samples[4000].pulse);
        if (withPI) {
            EXPECT_EQ(data->GetPISeries(false)[4000], samples[4000].pi);
        }
    }
    // Writing into a folder that does not exist returns false.
    EXPECT_FALSE(WriteLongRecording(folder / "no-such-folder" / "x.SpO2"));
}
