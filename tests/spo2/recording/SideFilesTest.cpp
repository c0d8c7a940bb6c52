// The side files beside a saved recording, byte for byte: CR LF line ends, the ANSI code
// page (Western and Chinese), no byte-order mark, the blank-padded live start time, rows
// dated across midnight, a leap day and a year end, the reduced export, long exports.
#include "spo2/recording/SideFiles.h"

#include "common/text/CodePage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Restores the program-wide code page after a test that changes it.
class CodePageScope {
public:
    // The old page is read before the new one is set, so the destructor puts back whatever was
    // active before this scope and not the page the test chose.
    explicit CodePageScope(const std::string& page) : m_before(CodePage::AnsiCodePage()) { CodePage::SetAnsiCodePage(page); }
    // This runs when the test body's scope ends, so later tests see the earlier page whatever
    // order gtest runs them in.
    ~CodePageScope() { CodePage::SetAnsiCodePage(m_before); }

private:
    std::string m_before;
};

// Only the name and the comment vary between tests. The stored integers are thousandths of the
// printed units: 72500 becomes weight=72.50 kg and 168250 becomes height=168.25 cm in the expected
// text.
SpO2UserInfo Person(const std::wstring& name, const std::wstring& comment)
{
    SpO2UserInfo user;
    user.SetName(name);
    user.SetNationality(std::wstring_view(L"DE"));
    user.SetComment(comment);
    user.SetSex(2);
    user.SetAge(47);
    user.SetWeight(72500);    // 72.5 kg
    user.SetHeight(168250);   // 168.25 cm
    return user;
}

// One encoding case. name labels the test, codePage is made active for its duration, person is the
// wide name, and expected holds the exact bytes of the whole file.
struct TextCase {
    const char* name;
    const char* codePage;
    std::wstring person;
    std::string expected;
};

// Test names print the case name, not the bytes.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class SideTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SideTextTest, DownloadedTextFileIsTheAnsiBytesWithCrLf)
{
    const TextCase& c = GetParam();
    // This must come before ToFileText, because the conversion reads the active page and not an
    // argument.
    CodePageScope page(c.codePage);
    // The person block comes first, then the download block. Its first argument prints as PIType=0
    // and 125 prints as length=125.
    const std::wstring text =
        SideFiles::PersonBlock(Person(c.person, L"")) + SideFiles::DownloadBlock(0, SpO2DateTime(2024, 3, 5, 9, 7, 2), 125);
    // ToFileText turns the wide text into bytes of the active ANSI page with CR LF ends and no
    // byte-order mark. A character the page lacks becomes a single '?', as the Unmappable case
    // shows.
    EXPECT_EQ(SideFiles::ToFileText(text), c.expected);
}

// All three cases share this tail, because only the name line depends on the code page. Its start
// time is zero-padded, unlike the live block's.
const std::string DownloadTail = "Nationality=DE\r\nweight=72.50 kg\r\nheight=168.25 cm\r\ncomment=\r\n"
                                 "PIType=0\r\nstartTime=2024-03-05 09:07:02\r\nlength=125\r\n";

// The same person under WINDOWS-1252 and under GBK, then a GBK-only character under WINDOWS-1252.
// The last shows that an unmappable character still yields one byte and does not drop the line.
INSTANTIATE_TEST_SUITE_P(
    Names, SideTextTest,
    ::testing::Values(TextCase{"Western", "WINDOWS-1252", L"J\u00fcrgen M\u00fcller",
                               "name=J\xfcrgen M\xfcller\r\nsex=2\r\nage=47\r\n" + DownloadTail},
                      TextCase{"Chinese", "GBK", L"\u5f20\u4e09", "name=\xd5\xc5\xc8\xfd\r\nsex=2\r\nage=47\r\n" + DownloadTail},
                      TextCase{"Unmappable", "WINDOWS-1252", L"\u5f20", "name=?\r\nsex=2\r\nage=47\r\n" + DownloadTail}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the download file, the live file adds a device block and writes its time with blanks.
TEST(SideFilesTest, LiveTextFilePadsTheStartWithBlanksAndCarriesTheDeviceBlock)
{
    SpO2DeviceInfo device;
    device.SetStorageMode(1);
    device.SetSaveDataType(3);
    device.SetDeviceType(std::wstring_view(L"PO-8"));
    device.SetDeviceId(std::wstring_view(L"0042"));
    device.SetDeviceCompany(std::wstring_view(L"Acme"));
    // The order is person block, device block, then time block. The expected string below fixes
    // that order, and storage mode 1 prints as PIType=1.
    const std::wstring text = SideFiles::PersonBlock(Person(L"Ann", L"first night")) + SideFiles::LiveDeviceBlock(device) +
                              SideFiles::LiveTimeBlock(SpO2DateTime(2024, 3, 5, 9, 7, 2), 61);
    // LiveTimeBlock pads month, day, hour, minute and second with blanks where DownloadBlock uses
    // zeros, so 09:07:02 on 2024-03-05 becomes "2024-03- 5  9: 7: 2".
    EXPECT_EQ(SideFiles::ToFileText(text), "name=Ann\r\nsex=2\r\nage=47\r\nNationality=DE\r\nweight=72.50 kg\r\n"
                                           "height=168.25 cm\r\ncomment=first night\r\n"
                                           "PIType=1\r\nsaveDataType=3\r\ndeviceType=PO-8\r\ndeviceID=0042\r\ndeviceCompany=Acme\r\n"
                                           "startTime=2024-03- 5  9: 7: 2\r\nlength=61\r\n");
}

// The expected rows, written one by one with the C library.
template <class Sample>
std::string ExpectedCsv(const std::vector<Sample>& samples, SpO2DateTime t, int interval)
{
    // An empty recording yields no header either, which both CSV tests rely on.
    if (samples.empty()) {
        return {};
    }
    // The sample size picks the layout: four-byte samples add a PI column to the header and to
    // each row.
    std::string out = sizeof(Sample) == 4 ? "DATE,TIME,SPO2,PULSE,PI\r\n" : "DATE,TIME,SPO2,PULSE\r\n";
    // t advances once per sample, skipped ones included, so a reduced row keeps its own sample's
    // time. At interval 60 the rows are samples 0, 60 and 120, at 09:07:02, 09:08:02 and 09:09:02.
    for (size_t i = 0; i < samples.size(); ++i, t.AddOneSecond()) {
        if (i % static_cast<size_t>(interval) != 0) {
            continue;
        }
        // The longest row, such as "2024-03-05, 09:07:02, 255, 255, 65535" with CR LF, is about 40
        // bytes, so 96 leaves room.
        char row[96];
        if constexpr (sizeof(Sample) == 4) {
            std::snprintf(row, sizeof row, "%04d-%02d-%02d, %02d:%02d:%02d, %d, %d, %d\r\n", t.GetYear(), t.GetMonth(), t.GetDay(),
                          t.GetHour(), t.GetMinute(), t.GetSecond(), samples[i].spo2, samples[i].pulse,
                          static_cast<uint16_t>(samples[i].pi));
        } else {
            std::snprintf(row, sizeof row, "%04d-%02d-%02d, %02d:%02d:%02d, %d, %d\r\n", t.GetYear(), t.GetMonth(), t.GetDay(),
                          t.GetHour(), t.GetMinute(), t.GetSecond(), samples[i].spo2, samples[i].pulse);
        }
        out += row;
    }
    return out;
}

// Counts '\n' only, so each CR LF row and the header count once.
int CountLines(const std::string& text)
{
    int lines = 0;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

struct CsvCase {
    const char* name;
    int count;
    int interval;
    SpO2DateTime start;
    int rows;   // header excluded
};

void PrintTo(const CsvCase& c, std::ostream* os)
{
    *os << c.name;
}

class SampleCsvTest : public ::testing::TestWithParam<CsvCase> {};

TEST_P(SampleCsvTest, RowsMatchTheRecordingSecondBySecond)
{
    const CsvCase& c = GetParam();
    std::vector<SpO2Sample4> four;
    std::vector<SpO2Sample2> two;
    for (int i = 0; i < c.count; ++i) {
        // Sample 3 and every seventh one after it is fully missing, so the markers go through both
        // exporters.
        const bool missing = i % 7 == 3;
        four.push_back({static_cast<int16_t>(missing ? MissingPI : 100 + i), static_cast<uint8_t>(missing ? MissingSpO2 : 90 + i % 10),
                        static_cast<uint8_t>(missing ? MissingPulse : 60 + i % 50)});
        // The two-byte series copies SpO2 and pulse from the same four-byte sample, so the two
        // exports differ only by the PI column.
        two.push_back({four.back().spo2, four.back().pulse});
    }
    const std::string csv4 = SideFiles::SampleCsv(four, c.start, c.interval);
    const std::string csv2 = SideFiles::SampleCsv(two, c.start, c.interval);
    EXPECT_EQ(csv4, ExpectedCsv(four, c.start, c.interval));
    EXPECT_EQ(csv2, ExpectedCsv(two, c.start, c.interval));
    // Header plus rows; an empty recording has no header, so 0 lines.
    EXPECT_EQ(CountLines(csv4), c.count == 0 ? 0 : c.rows + 1);
}

// Reduced125 keeps samples 0, 60 and 120, giving 3 rows. LongOverTheYearEnd starts 30 s before
// 2024 begins. LeapDay starts 60 s before midnight on 2024-02-28, so rows 60 to 89 fall on
// 2024-02-29.
INSTANTIATE_TEST_SUITE_P(
    Exports, SampleCsvTest,
    ::testing::Values(CsvCase{"Full125", 125, 1, SpO2DateTime(2024, 3, 5, 9, 7, 2), 125},
                      CsvCase{"Reduced125", 125, 60, SpO2DateTime(2024, 3, 5, 9, 7, 2), 3},
                      // 200 rows of about 36 characters, well past any buffer of a kilobyte.
                      CsvCase{"LongOverTheYearEnd", 200, 1, SpO2DateTime(2023, 12, 31, 23, 59, 30), 200},
                      CsvCase{"LeapDay", 90, 1, SpO2DateTime(2024, 2, 28, 23, 59, 0), 90},
                      CsvCase{"Empty", 0, 1, SpO2DateTime(2024, 3, 5, 9, 7, 2), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A week's CSV is made while it is written: the pieces, each of whole rows and at most one
// buffer long, make exactly the file SampleCsv makes, for both sample sizes and intervals.
TEST(SideFilesTest, SampleCsvInPiecesIsTheWholeFileInWholeRows)
{
    std::vector<SpO2Sample4> four;
    std::vector<SpO2Sample2> two;
    // 20000 seconds, about five and a half hours, so the interval-1 export spans many pieces.
    for (int i = 0; i < 20000; ++i) {
        four.push_back({static_cast<int16_t>(i % 3000), static_cast<uint8_t>(70 + i % 30), static_cast<uint8_t>(40 + i % 150)});
        two.push_back({four.back().spo2, four.back().pulse});
    }
    // 23:00 plus 20000 s is 04:33:19 on 2024-01-01, so the pieces also cross the year end.
    const SpO2DateTime start(2023, 12, 31, 23, 0, 0);
    for (const int interval : {1, 60}) {
        std::vector<std::string> pieces4;
        std::vector<std::string> pieces2;
        // The sink accepts every piece by returning true, and WriteSampleCsv then reports true.
        ASSERT_TRUE(SideFiles::WriteSampleCsv(four, start, interval, [&](std::string_view piece) {
            pieces4.emplace_back(piece);
            return true;
        }));
        ASSERT_TRUE(SideFiles::WriteSampleCsv(two, start, interval, [&](std::string_view piece) {
            pieces2.emplace_back(piece);
            return true;
        }));
        std::string joined4;
        for (const std::string& piece : pieces4) {
            // Each piece fits in CsvPieceBytes and ends in CR LF, so no row is split between two
            // writes.
            EXPECT_LE(piece.size(), SideFiles::CsvPieceBytes);
            // The size check comes first, so compare never gets an offset before the start of a
            // short piece.
            EXPECT_TRUE(piece.size() >= 2 && piece.compare(piece.size() - 2, 2, "\r\n") == 0);
            joined4 += piece;
        }
        std::string joined2;
        for (const std::string& piece : pieces2) {
            joined2 += piece;
        }
        // Joined, the pieces must equal the one-shot export and also the C-library reference, for
        // both layouts.
        EXPECT_EQ(joined4, SideFiles::SampleCsv(four, start, interval)) << interval;
        EXPECT_EQ(joined2, SideFiles::SampleCsv(two, start, interval)) << interval;
        EXPECT_EQ(joined4, ExpectedCsv(four, start, interval)) << interval;
        // Only the interval-1 export is asserted to need more than five pieces.
        if (interval == 1) {
            EXPECT_GT(pieces4.size(), 5u);
        }
    }
    // No samples: nothing at all.
    int calls = 0;
    // An empty span still succeeds but calls the sink not at all, not even for a header.
    EXPECT_TRUE(SideFiles::WriteSampleCsv(std::span<const SpO2Sample4>(), start, 1, [&](std::string_view) {
        ++calls;
        return true;
    }));
    EXPECT_EQ(calls, 0);
}

// A sink that refuses a piece (a full disk) ends the writing there.
TEST(SideFilesTest, SampleCsvInPiecesStopsAtTheFirstRefusedPiece)
{
    // Identical samples, enough rows for many pieces.
    const std::vector<SpO2Sample4> four(20000, SpO2Sample4{150, 97, 70});
    int calls = 0;
    EXPECT_FALSE(SideFiles::WriteSampleCsv(four, SpO2DateTime(2024, 3, 5, 9, 7, 2), 1, [&](std::string_view) {
        ++calls;
        // The first call accepts and the second refuses. The result is false and a third call
        // never comes.
        return calls < 2;
    }));
    EXPECT_EQ(calls, 2);
}

TEST(SideFilesTest, RowThirtyOfARecordingStartingBeforeNewYearIsInTheNewYear)
{
    // 31 samples from 23:59:30, so sample 30 is 00:00:00 on 2024-01-01 and is the last row.
    std::vector<SpO2Sample4> four(31, SpO2Sample4{MissingPI, 97, 70});
    const std::string csv = SideFiles::SampleCsv(four, SpO2DateTime(2023, 12, 31, 23, 59, 30), 1);
    // The leading CR LF shows that the match is a whole row.
    EXPECT_NE(csv.find("\r\n2024-01-01, 00:00:00, 97, 70, 65535\r\n"), std::string::npos);
    // The last occurrence starts exactly one row length before the end, so the new-year row is the
    // final one.
    EXPECT_EQ(csv.rfind("2024-01-01, 00:00:00"), csv.size() - std::string("2024-01-01, 00:00:00, 97, 70, 65535\r\n").size());
}

TEST(SideFilesTest, WaveAndPointExports)
{
    // One value per line under a "Wave" header. An empty wave gives an empty string with no
    // header.
    EXPECT_EQ(SideFiles::WaveCsv(std::vector<uint8_t>{0, 64, 255}), "Wave\r\n0\r\n64\r\n255\r\n");
    EXPECT_EQ(SideFiles::WaveCsv({}), "");
    // Spot checks use the four-column header, and the marker values 127 and 255 are printed as
    // plain numbers.
    const std::vector<SpotCheckRecord> points{{SpO2DateTime(2024, 1, 2, 3, 4, 5), 98, 61}, {SpO2DateTime(2024, 1, 2, 13, 0, 0), 127, 255}};
    EXPECT_EQ(SideFiles::PointCsv(points), "DATE,TIME,SPO2,PULSE\r\n2024-01-02, 03:04:05, 98, 61\r\n2024-01-02, 13:00:00, 127, 255\r\n");
    EXPECT_EQ(SideFiles::PointCsv({}), "");
}

TEST(SideFilesTest, ALongWaveOverManyChunksKeepsEveryValue)
{
    std::vector<uint8_t> wave(5000);
    std::string expected = "Wave\r\n";
    for (size_t i = 0; i < wave.size(); ++i) {
        // i * 37 wraps to 8 bits, so the values cycle through the byte range.
        wave[i] = static_cast<uint8_t>(i * 37);
        expected += std::to_string(wave[i]) + "\r\n";
    }
    EXPECT_EQ(SideFiles::WaveCsv(wave), expected);
}

TEST(SideFilesTest, NamesBesideTheStem)
{
    // Every name is under .\Data\, and a stem may carry a subfolder. Interval 1 adds no suffix,
    // interval 60 adds _60, and the wave file adds _wave.
    EXPECT_EQ(SideFiles::TextFileName(L"F\\a"), L".\\Data\\F\\a.txt");
    EXPECT_EQ(SideFiles::CsvFileName(L"a", 1), L".\\Data\\a.csv");
    EXPECT_EQ(SideFiles::CsvFileName(L"a", 60), L".\\Data\\a_60.csv");
    EXPECT_EQ(SideFiles::WaveFileName(L"a"), L".\\Data\\a_wave.csv");
}

} // namespace
