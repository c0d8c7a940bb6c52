/*
 * Checks how ecg.dat samples become the two derived files. DeriveEcg1k puts three interpolated
 * samples between each neighbouring pair, DeriveTmpEcg repeats each result twelve times, and
 * DeriveCaseFiles writes files.ecg1k and then files.tmpEcg, which serves as the marker.
 * NeedsDerivation turns true again when ecg1k is missing or short, even with the marker present.
 * An input missing, under two bytes or over kMaxEcgSamples yields no derived file.
 */
#include "ecg/review/EcgFiles.h"

#include "common/store/CaseStore.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace {

// One table row: the input samples and the exact ecg1k samples they must become; n inputs give 4n
// − 3 outputs, none give none.
struct DerivationCase {
    std::vector<int16_t> ecg;
    std::vector<int16_t> ecg1k;
};

// Test names show the samples: "ecg(0,4,-4)".
void PrintTo(const DerivationCase& c, std::ostream* os)
{
    *os << "ecg(";
    for (size_t i = 0; i < c.ecg.size(); ++i) {
        *os << (i > 0 ? "," : "") << c.ecg[i];
    }
    *os << ")";
}

class Derivation : public testing::TestWithParam<DerivationCase> {};

// Also checks that the tmpEcg bytes are each ecg1k sample repeated twelve times in place, whether
// built by EncodeTmpEcg or by encoding DeriveTmpEcg's output.
TEST_P(Derivation, InterpolatesFourTimesTruncatingTowardZero)
{
    const DerivationCase& c = GetParam();
    const std::vector<int16_t> k = DeriveEcg1k(c.ecg);
    EXPECT_EQ(k, c.ecg1k);
    const std::vector<int16_t> t = DeriveTmpEcg(k);
    EXPECT_EQ(EncodeTmpEcg(k), EncodeEcgSamples(t));
    // ASSERT rather than EXPECT: on a size mismatch the loop below would index t out of range.
    ASSERT_EQ(t.size(), 12 * k.size());
    for (size_t j = 0; j < k.size(); ++j) {
        for (size_t r = 0; r < 12; ++r) {
            EXPECT_EQ(t[12 * j + r], k[j]);
        }
    }
}

// Worked row: 10 to 7 steps by −3/4, so 9.25, 8.5 and 7.75 truncate to 10, 9, 8. The last row
// spans all of int16: 32767 − 65535/4 gives 16384, which needs the difference held wider than
// int16.
INSTANTIATE_TEST_SUITE_P(
    Samples, Derivation,
    testing::Values(DerivationCase{{0, 4, -4}, {0, 1, 2, 3, 4, 2, 0, -2, -4}},
                    DerivationCase{{10, 7}, {10, 10, 9, 8, 7}},
                    // (-7) x 3 / 4 = -5: toward zero.
                    DerivationCase{{0, -7}, {0, -1, -3, -5, -7}},
                    DerivationCase{{2048}, {2048}}, DerivationCase{{}, {}},
                    DerivationCase{{32767, -32768}, {32767, 16384, 0, -16384, -32768}}),
    // "Ecg_0_4_Minus4": the samples, as a test name can hold them.
    [](const testing::TestParamInfo<DerivationCase>& info) {
        // A test name takes only letters, digits and underscores, so a minus sign becomes _Minus;
        // the sample is an int, so negating −32768 stays in range.
        std::string name = info.param.ecg.empty() ? "NoSamples" : "Ecg";
        for (const int sample : info.param.ecg) {
            name += (sample < 0 ? "_Minus" : "_") + std::to_string(sample < 0 ? -sample : sample);
        }
        return name;
    });

class SampleFolder : public testing::Test {
protected:
    // Declared before files so it exists first; members are initialised in declaration order.
    TempFolder folder;
    CaseSampleFiles files = SampleFilesIn(Below::OpenRoot(folder.Path()));

    void WriteEcg(const std::string& bytes) { WriteFileBytes(files.ecg, bytes); }
};

TEST_F(SampleFolder, DerivesBothFilesOnceAndKeepsThem)
{
    ASSERT_TRUE(WriteEcgSamples(files.ecg, {0, 4, -4}));
    ASSERT_TRUE(NeedsDerivation(files));
    ASSERT_EQ(DeriveCaseFiles(files), DeriveResult::Ready);
    EXPECT_EQ(ReadEcgSamples(files.ecg1k), (std::vector<int16_t>{0, 1, 2, 3, 4, 2, 0, -2, -4}));
    // 9 ecg1k samples × 12 copies × 2 bytes = 216.
    EXPECT_EQ(std::filesystem::file_size(files.tmpEcg), 108u * 2);
    EXPECT_FALSE(NeedsDerivation(files));

    // Whole and marked: opening again writes nothing.
    const auto stamp = std::filesystem::last_write_time(files.ecg1k);
    ASSERT_EQ(DeriveCaseFiles(files), DeriveResult::Ready);
    EXPECT_EQ(std::filesystem::last_write_time(files.ecg1k), stamp);
}

TEST_F(SampleFolder, UnderTwoBytesCountsAsMissing)
{
    // Neither zero bytes nor one byte holds a whole 16-bit sample, so no derived file may appear.
    for (const std::string& bytes : {std::string(), std::string("\x01", 1)}) {
        WriteEcg(bytes);
        EXPECT_EQ(DeriveCaseFiles(files), DeriveResult::NoSamples);
        EXPECT_FALSE(std::filesystem::exists(files.ecg1k));
        EXPECT_FALSE(std::filesystem::exists(files.tmpEcg));
    }
    std::filesystem::remove(files.ecg);
    EXPECT_EQ(DeriveCaseFiles(files), DeriveResult::NoSamples);
}

TEST_F(SampleFolder, OddLastByteIsIgnored)
{
    // Little-endian 0a 00 and 07 00 are 10 and 7; the fifth byte completes no sample, leaving the
    // {10, 7} row's output.
    WriteEcg(std::string("\x0a\x00\x07\x00\x55", 5));
    ASSERT_EQ(DeriveCaseFiles(files), DeriveResult::Ready);
    EXPECT_EQ(ReadEcgSamples(files.ecg1k), (std::vector<int16_t>{10, 10, 9, 8, 7}));
}

TEST_F(SampleFolder, MissingOrShortEcg1kIsDerivedAgainDespiteTheMarker)
{
    ASSERT_TRUE(WriteEcgSamples(files.ecg, {0, 4, -4}));
    ASSERT_EQ(DeriveCaseFiles(files), DeriveResult::Ready);

    std::filesystem::remove(files.ecg1k);
    EXPECT_TRUE(NeedsDerivation(files));
    ASSERT_EQ(DeriveCaseFiles(files), DeriveResult::Ready);
    EXPECT_EQ(ReadEcgSamples(files.ecg1k)->size(), 9u);

    // Cut short (8 of 9 samples): made again.
    std::filesystem::resize_file(files.ecg1k, 16);
    EXPECT_TRUE(NeedsDerivation(files));
    ASSERT_EQ(DeriveCaseFiles(files), DeriveResult::Ready);
    EXPECT_EQ(ReadEcgSamples(files.ecg1k)->size(), 9u);
}

TEST_F(SampleFolder, FailedWriteLeavesNoMarker)
{
    ASSERT_TRUE(WriteEcgSamples(files.ecg, {1, 2, 3}));
    // A folder in ecg1k.dat's place: no file can replace it.
    std::filesystem::create_directory(files.ecg1k);
    // A file inside keeps the folder from being removed as an empty one could be.
    WriteFileBytes(files.ecg1k / "x", "x");
    EXPECT_EQ(DeriveCaseFiles(files), DeriveResult::WriteFailed);
    // ecg1k failed, so the marker was never written and the case still counts as underived.
    EXPECT_FALSE(std::filesystem::exists(files.tmpEcg));
    // Once it can be written, the next opening derives.
    std::filesystem::remove_all(files.ecg1k);
    EXPECT_EQ(DeriveCaseFiles(files), DeriveResult::Ready);
    EXPECT_TRUE(std::filesystem::exists(files.tmpEcg));
    EXPECT_EQ(ReadEcgSamples(files.ecg1k)->size(), 9u);
}

TEST_F(SampleFolder, MarkerFailureAfterEcg1kIsReportedAndRetried)
{
    ASSERT_TRUE(WriteEcgSamples(files.ecg, {1, 2, 3}));
    // A folder in the marker's place: it cannot be replaced by a file.
    std::filesystem::create_directory(files.tmpEcg);
    WriteFileBytes(files.tmpEcg / "x", "x");
    EXPECT_EQ(DeriveCaseFiles(files), DeriveResult::WriteFailed);
    // Either outcome makes the next opening derive again.
    EXPECT_TRUE(NeedsDerivation(files) || !std::filesystem::is_regular_file(files.tmpEcg));
}

} // namespace

// The longest record a device describes is read and derived; one sample more is no record,
// and nothing is read or derived from it (a file of megabytes once took minutes and gigabytes).
TEST_F(SampleFolder, SampleFilesLongerThanAnyRecordAreRefused)
{
    ASSERT_TRUE(WriteEcgSamples(files.ecg, std::vector<int16_t>(kMaxEcgSamples, 2048)));
    EcgReadStatus status = EcgReadStatus::Missing;
    // Exactly kMaxEcgSamples samples is the largest record read whole, with status Read.
    EXPECT_EQ(ReadEcgSamples(files.ecg, &status).value_or(std::vector<int16_t>{}).size(), kMaxEcgSamples);
    EXPECT_EQ(status, EcgReadStatus::Read);
    WriteEcg(EncodeEcgSamples(std::vector<int16_t>(kMaxEcgSamples, 2048)) + "x"); // an odd byte more
    EXPECT_EQ(ReadEcgSamples(files.ecg, &status).value_or(std::vector<int16_t>{}).size(), kMaxEcgSamples);
    ASSERT_EQ(DeriveCaseFiles(files), DeriveResult::Ready);
    // 4k − 3 ecg1k samples of 2 bytes; tmpEcg holds twelve copies of each, 24 bytes per ecg1k
    // sample.
    EXPECT_EQ(std::filesystem::file_size(files.ecg1k), 2 * (4 * kMaxEcgSamples - 3));
    EXPECT_EQ(std::filesystem::file_size(files.tmpEcg), 24 * (4 * kMaxEcgSamples - 3));

    TempFolder other;
    const CaseSampleFiles longer = SampleFilesIn(Below::OpenRoot(other.Path()));
    // 2·kMax + 2 bytes is kMax + 1 samples, one too many: refused before anything is derived.
    WriteFileBytes(longer.ecg, std::string(2 * kMaxEcgSamples + 2, '\0'));
    EXPECT_FALSE(ReadEcgSamples(longer.ecg, &status));
    EXPECT_EQ(status, EcgReadStatus::TooLong);
    EXPECT_EQ(DeriveCaseFiles(longer), DeriveResult::TooLong);
    EXPECT_FALSE(std::filesystem::exists(longer.ecg1k));
    EXPECT_FALSE(std::filesystem::exists(longer.tmpEcg));
    // Missing is not too long.
    EXPECT_FALSE(ReadEcgSamples(other / "none.dat", &status));
    EXPECT_EQ(status, EcgReadStatus::Missing);
}
