// The chart viewer's data sources over databases written by SpO2's own stores and step files
// built from the layout SpO2 writes.
#include "chart/ChartData.h"

#include "common/files/StepFile.h"
#include "tests/chart/ChartFixture.h"
#include "tests/support/BytesRead.h"
#include "tests/support/DatabaseRows.h"
#include "tests/support/OtherUser.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <climits>
#include <sys/resource.h>

namespace {

class ChartDataTest : public ChartFolder {
protected:
    std::vector<StepDayRow> SearchSteps(const std::string& lower, const std::string& upper, bool* ok = nullptr,
                                        StepMaxima* maxima = nullptr)
    {
        Drevik::CDbStepInfo db(".\\step.db");
        std::vector<StepDayRow> rows{{"stale", 1, 1}};
        StepMaxima found;
        const bool result = db.SearchStepAllDay(rows, lower, upper, 0, found);
        if (ok) {
            *ok = result;
        }
        if (maxima) {
            *maxima = found;
        }
        return rows;
    }

    std::vector<Spo2AverageRow> SearchSpo2(const std::string& lower, const std::string& upper, bool* ok = nullptr)
    {
        Drevik::CDbSpo2SingleInfo db(".\\spo2.db");
        std::vector<Spo2AverageRow> rows{{"stale", 1, 1}};
        const bool result = db.SearchSpo2Average(rows, lower, upper);
        if (ok) {
            *ok = result;
        }
        return rows;
    }

    static std::string Dates(const std::vector<StepDayRow>& rows)
    {
        std::string out;
        for (const StepDayRow& row : rows) {
            out += row.date + " ";
        }
        return out;
    }
};

TEST_F(ChartDataTest, StepSearchBoundsAreInclusiveDates)
{
    for (const wchar_t* date : {L"2021-05-31", L"2021-06-01", L"2021-06-05", L"2021-06-08", L"2021-06-09"}) {
        AddStepDay(date, 100, 1000);
    }
    bool ok = false;
    EXPECT_EQ(Dates(SearchSteps("2021-06-01", "2021-06-08", &ok)), "2021-06-01 2021-06-05 2021-06-08 ");
    EXPECT_TRUE(ok);
    EXPECT_EQ(Dates(SearchSteps("2021-06-05", "")), "2021-06-05 2021-06-08 2021-06-09 ");
    EXPECT_EQ(Dates(SearchSteps("", "2021-06-01")), "2021-05-31 2021-06-01 ");
    EXPECT_EQ(SearchSteps("", "").size(), 5u);
    // A bound is a value, never SQL.
    EXPECT_EQ(Dates(SearchSteps("", "0' or '1'='1")), "");
}

TEST_F(ChartDataTest, StepCountsStayWholeAndMaximaFollowThem)
{
    AddStepDay(L"2021-06-01", 150, 40000);
    AddStepDay(L"2021-06-02", 3050, 100);
    AddStepDay(L"2021-06-03", 20, 70000);
    StepMaxima maxima;
    const std::vector<StepDayRow> rows = SearchSteps("2021-06-01", "2021-06-02", nullptr, &maxima);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].step, 40000u);
    EXPECT_EQ(rows[0].calorie, 150u);
    EXPECT_EQ(maxima.step, 40000u);
    EXPECT_EQ(maxima.calorie, 3050u);
    // 70,000 steps are not cut to their low 16 bits (4,464).
    const std::vector<StepDayRow> all = SearchSteps("2021-06-03", "", nullptr, &maxima);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].step, 70000u);
    EXPECT_EQ(maxima.step, 70000u);
}

TEST_F(ChartDataTest, DistinctRowsAndNullsAndDamagedCounts)
{
    AddStepDay(L"2021-06-01", 10, 20);
    AddStepDay(L"2021-06-01", 10, 20);
    AddStepDay(L"2021-06-02", 10, 20);
    {
        CppSQLite3DB db;
        db.Open((m_folder / "step.db").string().c_str());
        db.ExecuteUpdate("insert into StepInfo (patientId, date, calorie, step) values (0, '2021-06-03', null, -5)");
        db.ExecuteUpdate("insert into StepInfo (patientId, date, calorie, step) values (0, null, 5, 5000000000)");
    }
    // Without bounds the query has no order; find the rows by their dates.
    const std::vector<StepDayRow> rows = SearchSteps("", "");
    ASSERT_EQ(rows.size(), 4u);
    const auto find = [&rows](const std::string& date) {
        return *std::find_if(rows.begin(), rows.end(), [&date](const StepDayRow& row) { return row.date == date; });
    };
    EXPECT_EQ(find("2021-06-03").calorie, 0u); // null
    EXPECT_EQ(find("2021-06-03").step, 0u);    // negative: damage
    EXPECT_EQ(find("").step, 0xFFFFFFFFu);     // null date, count beyond 32 bits
}

TEST_F(ChartDataTest, MissingStepDatabaseFailsAndCreatesNoTable)
{
    bool ok = true;
    EXPECT_TRUE(SearchSteps("2021-05-27", "2021-06-03", &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(DatabaseRows(m_folder / "step.db", "select count(*) from sqlite_master"), "0\n");
}

TEST_F(ChartDataTest, MissingSpo2DatabaseIsCreatedWithTheSharedText)
{
    bool ok = false;
    EXPECT_TRUE(SearchSpo2("2021-06-03 00:00:00", "2021-06-03 23:59:59", &ok).empty());
    EXPECT_TRUE(ok);
    const std::string created = DatabaseRows(m_folder / "spo2.db", "select sql from sqlite_master where name='Spo2Info'");
    const std::string w = std::string(11, '\t') + "  ";
    EXPECT_EQ(created, "CREATE TABLE Spo2Info(" + w + "id integer PRIMARY KEY autoincrement default 0 " + w +
                           ",patientId int" + w + ",date TEXT" + w + ",spo2 int" + w + ",pulse int" + w +
                           ",reserverd text(50) )\n");
    // SpO2's own store finds the table the viewer made and writes into it.
    AddReading(L"2021-06-03 08:15:00", 97, 70);
    EXPECT_EQ(SearchSpo2("2021-06-03 00:00:00", "2021-06-03 23:59:59").size(), 1u);
}

TEST_F(ChartDataTest, OneDayGroupsByHour)
{
    AddReading(L"2021-06-03 08:15:00", 97, 70);
    AddReading(L"2021-06-03 08:45:10", 98, 73);
    AddReading(L"2021-06-03 13:40:00", 95, 80);
    AddReading(L"2021-06-02 23:59:59", 90, 60);
    AddReading(L"2021-06-04 00:00:00", 90, 60);
    const std::vector<Spo2AverageRow> rows = SearchSpo2("2021-06-03 00:00:00", "2021-06-03 23:59:59");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].date, "2021-06-03 08");
    EXPECT_EQ(rows[0].spo2, 97); // 97.5 without its fraction
    EXPECT_EQ(rows[0].pulse, 71); // 71.5
    EXPECT_EQ(rows[1].date, "2021-06-03 13");
    EXPECT_EQ(rows[1].spo2, 95);
    EXPECT_EQ(rows[1].pulse, 80);
}

// The search keeps its bounds as given: a bare upper date sorts before every reading of its
// day; the week, month and year charts pass the day's last second instead.
TEST_F(ChartDataTest, LongerRangesGroupByDay)
{
    AddReading(L"2021-05-27 09:00:00", 96, 70);
    AddReading(L"2021-05-30 09:00:00", 94, 66);
    AddReading(L"2021-05-30 21:00:00", 95, 67);
    AddReading(L"2021-06-03 07:00:00", 99, 75);
    AddReading(L"2021-05-26 23:00:00", 80, 50);
    std::vector<Spo2AverageRow> rows = SearchSpo2("2021-05-27", "2021-06-03");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].date, "2021-05-27");
    EXPECT_EQ(rows[1].date, "2021-05-30");
    EXPECT_EQ(rows[1].spo2, 94);
    EXPECT_EQ(rows[1].pulse, 66);
    rows = SearchSpo2("2021-05-27", "2021-06-03 23:59:59");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].date, "2021-06-03");
    EXPECT_EQ(rows[2].spo2, 99);
    // Quotes in a bound are a value, never SQL.
    EXPECT_TRUE(SearchSpo2("2021-05-27", "0' or ''='").empty());
}

TEST_F(ChartDataTest, DamagedSpo2DatabaseFails)
{
    WriteFileBytes(m_folder / "spo2.db", std::string(4096, 'x'));
    bool ok = true;
    EXPECT_TRUE(SearchSpo2("2021-06-03 00:00:00", "2021-06-03 23:59:59", &ok).empty());
    EXPECT_FALSE(ok);
}

TEST_F(ChartDataTest, FindStepFilesMatchesTheDayIgnoringCaseInNameOrder)
{
    EXPECT_TRUE(FindStepFiles("20210603").empty()); // no Data folder
    for (const char* name : {"20210603130000_20210603140000.step", "20210603070800_20210603101112.STEP",
                             "20210603070800_20210603090000.step", "20210602230000_20210603000000.step",
                             "20210603070800_20210603090000.step.bak", "20210603.step", "x20210603.step"}) {
        WriteStepFile(name, StepFileBuilder::Day(1));
    }
    std::filesystem::create_directories(m_folder / "Data" / "20210603999999.step");
    const std::vector<std::string> expected = {"20210603.step", "20210603070800_20210603090000.step",
                                               "20210603070800_20210603101112.STEP",
                                               "20210603130000_20210603140000.step"};
    EXPECT_EQ(FindStepFiles("20210603"), expected);
    EXPECT_TRUE(FindStepFiles("20210604").empty());
}

TEST_F(ChartDataTest, DataFolderIsFoundIgnoringCase)
{
    WriteFileBytes(m_folder / "data" / "20210603070000_20210603080000.step", StepFileBuilder::Day(3).Bytes());
    const std::vector<std::string> files = FindStepFiles("20210603");
    ASSERT_EQ(files.size(), 1u);
    StepFileDay day;
    int32_t minute = 0;
    int32_t second = 0;
    std::vector<int32_t> values;
    EXPECT_TRUE(ReadStepFile(".\\Data\\" + files[0], day, minute, second, values, nullptr));
    EXPECT_EQ(values.size(), 3u);
}

// The process's peak resident memory so far, in kB.
long PeakMemoryKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct StepFileCase {
    const char* name;
    std::string bytes;
    bool result;
    size_t values;
    std::wstring refusal; // why the file is refused, told after its path; empty: nothing is told
};

// Test names print the case name, not the bytes.
void PrintTo(const StepFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadStepFileCases : public ChartDataTest, public ::testing::WithParamInterface<StepFileCase> {};

TEST_P(ReadStepFileCases, KeepsOnlyTheValuesPresent)
{
    const StepFileCase& c = GetParam();
    WriteFileBytes(m_folder / "Data" / "day.step", c.bytes);
    StepFileDay day;
    int32_t minute = -1;
    int32_t second = -1;
    std::vector<int32_t> values(5, 99);
    std::vector<std::wstring> messages;
    const bool result = ReadStepFile(".\\Data\\day.step", day, minute, second, values,
                                     [&](const std::wstring& text) { messages.push_back(text); });
    EXPECT_EQ(result, c.result);
    ASSERT_EQ(values.size(), c.values);
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(values[i], StepFileBuilder::Value(static_cast<uint16_t>(10 * (i + 1)), static_cast<uint16_t>(i + 1)));
    }
    const std::wstring named = Paths::ToWide(std::filesystem::canonical(m_folder / "Data" / "day.step"));
    EXPECT_EQ(messages, c.refusal.empty() ? std::vector<std::wstring>{}
                                          : std::vector<std::wstring>{named + L"\n\n" + c.refusal});
    if (c.bytes.size() >= 28) {
        EXPECT_EQ(day.year, 2021);
        EXPECT_EQ(day.month, 6);
        EXPECT_EQ(day.day, 3);
        EXPECT_EQ(minute, 8);
        EXPECT_EQ(second, 59);
    }
}

StepFileBuilder At(StepFileBuilder file)
{
    file.hour = 7;
    file.minute = 8;
    file.second = 59;
    return file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadStepFileCases,
    ::testing::Values(StepFileCase{"Whole288", At(StepFileBuilder::Day(288)).Bytes(), true, 288},
                      StepFileCase{"Cut100Of288", At(StepFileBuilder::Day(100, 288)).Bytes(), false, 100},
                      StepFileCase{"CutInsideAValue", At(StepFileBuilder::Day(100, 288)).Bytes() + "\x01\x02", false, 100},
                      StepFileCase{"MoreThanCounted", At(StepFileBuilder::Day(12, 10)).Bytes(), true, 10},
                      StepFileCase{"CountZero", At(StepFileBuilder::Day(5, 0)).Bytes(), false, 0},
                      StepFileCase{"CountNegative", At(StepFileBuilder::Day(5, -1)).Bytes(), false, 0, L"<below -1>"},
                      StepFileCase{"CountAtTheMostARecordHolds", At(StepFileBuilder::Day(3, StepFile::MostValues)).Bytes(), false, 3},
                      StepFileCase{"HeaderOnly", At(StepFileBuilder::Day(0, 288)).Bytes(), false, 0},
                      StepFileCase{"ShortHeader", At(StepFileBuilder::Day(0)).Bytes().substr(0, 27), false, 0,
                                   L"<cut 27 of 28>"},
                      StepFileCase{"Empty", "", false, 0, L"<cut 0 of 28>"}),
    [](const auto& info) { return std::string(info.param.name); });

// A header cut short at any of its bytes, and a count below zero, are damage: the file is
// refused with its path and why, and no value is read. A count of zero is a record without
// values, whose chart is empty without a word.
TEST_F(ChartDataTest, ADamagedHeaderIsRefusedWithTheFileAndWhy)
{
    struct Case {
        std::string what;
        std::string bytes;
        std::wstring refusal; // empty: nothing is told
    };
    std::vector<Case> cases;
    const std::string whole = At(StepFileBuilder::Day(3)).Bytes();
    for (size_t cut = 0; cut < static_cast<size_t>(StepFile::HeaderBytes); ++cut) {
        cases.push_back({"cut after " + std::to_string(cut) + " bytes", whole.substr(0, cut),
                         L"<cut " + std::to_wstring(cut) + L" of 28>"});
    }
    // Each with three values after its header, which are not read.
    for (const int32_t count : {-1, -288, INT_MIN}) {
        cases.push_back({"count " + std::to_string(count), At(StepFileBuilder::Day(3, count)).Bytes(),
                         L"<below " + std::to_wstring(count) + L">"});
    }
    cases.push_back({"count 0", At(StepFileBuilder::Day(3, 0)).Bytes(), L""});

    const std::filesystem::path path = m_folder / "Data" / "day.step";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(path, c.bytes);
        StepFileDay day;
        int32_t minute = -1;
        int32_t second = -1;
        std::vector<int32_t> values(5, 99);
        std::vector<std::wstring> messages;
        EXPECT_FALSE(ReadStepFile(".\\Data\\day.step", day, minute, second, values,
                                  [&](const std::wstring& text) { messages.push_back(text); }));
        EXPECT_TRUE(values.empty());
        const std::wstring named = Paths::ToWide(std::filesystem::canonical(path));
        EXPECT_EQ(messages, c.refusal.empty() ? std::vector<std::wstring>{}
                                              : std::vector<std::wstring>{named + L"\n\n" + c.refusal});
        // A whole header's date and time come out either way.
        if (c.bytes.size() >= static_cast<size_t>(StepFile::HeaderBytes)) {
            EXPECT_EQ(day.year, 2021);
            EXPECT_EQ(minute, 8);
            EXPECT_EQ(second, 59);
        }
    }
}

// The most values a step record holds are read whole. A count past it is refused before a
// value is read, with the file and why, whatever length the file has: sparse files of
// exactly the length the count asks for take no room on the disk, and must take no time or
// memory either, also where another user put one into a Data folder both may write.
TEST_F(ChartDataTest, ACountPastTheMostARecordHoldsIsRefusedUnread)
{
    struct Case {
        const char* what;
        int32_t count;
        int32_t held; // values present in the file; the rest of its length is a hole
        bool reads;
        bool theirs = false; // made by the other user
    };
    // The small cases first: with the bound gone, they fail before the large ones run.
    const Case cases[] = {
        {"the most a record holds", StepFile::MostValues, StepFile::MostValues, true},
        {"one past the most", StepFile::MostValues + 1, StepFile::MostValues + 1, false},
        {"the largest count, three values held", INT32_MAX, 3, false},
        {"a million, sparse", 1000000, 0, false},
        {"the largest count, sparse", INT32_MAX, 0, false},
        {"the largest count, sparse, the other user's", INT32_MAX, 0, false, true},
    };
    const bool shared = OtherUser::Possible() && !OtherUser::MakeSharedFolder(m_folder.Path(), "Data").empty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.theirs && !shared) {
            continue; // only a test running as root has another user
        }
        const std::filesystem::path path = m_folder / "Data" / (c.theirs ? "theirs.step" : "day.step");
        const int64_t length = StepFile::HeaderBytes + int64_t{c.count} * StepFile::ValueBytes;
        const auto write = [&] {
            WriteFileBytes(path, At(StepFileBuilder::Day(c.held, c.count)).Bytes());
            std::error_code error;
            std::filesystem::resize_file(path, static_cast<std::uintmax_t>(length), error);
            return !error;
        };
        ASSERT_TRUE(c.theirs ? OtherUser::Run(write) : write());
        StepFileDay day;
        int32_t minute = 0;
        int32_t second = 0;
        std::vector<int32_t> values(5, 99);
        std::vector<std::wstring> messages;
        const long long before = BytesReadByThisThread();
        const long peakBefore = PeakMemoryKb();
        const bool result = ReadStepFile(".\\Data\\" + path.filename().string(), day, minute, second, values,
                                         [&](const std::wstring& text) { messages.push_back(text); });
        const long long read = BytesReadByThisThread() - before;
        ASSERT_EQ(result, c.reads);
        // The header's date comes out either way.
        EXPECT_EQ(day.year, 2021);
        EXPECT_EQ(minute, 8);
        if (c.reads) {
            ASSERT_EQ(values.size(), static_cast<size_t>(c.count));
            EXPECT_EQ(values.back(), StepFileBuilder::Value(static_cast<uint16_t>(10 * c.count), static_cast<uint16_t>(c.count)));
            EXPECT_TRUE(messages.empty());
            continue;
        }
        EXPECT_TRUE(values.empty());
        EXPECT_LE(values.capacity(), 5u) << "no room taken for the values claimed";
        // The header and what one buffered read takes with it; no value.
        EXPECT_LT(read, 64 * 1024) << read << " bytes read";
        EXPECT_LT(PeakMemoryKb() - peakBefore, 16 * 1024) << "kB more at the peak";
        const std::wstring named = Paths::ToWide(std::filesystem::canonical(path));
        EXPECT_EQ(messages, std::vector<std::wstring>{named + L"\n\n<many " + std::to_wstring(c.count) + L" of " +
                                                      std::to_wstring(StepFile::MostValues) + L">"});
    }
    // Every value of a record the device can count fits: its count has two 7-bit groups.
    EXPECT_FALSE(StepFile::IsBeyondMostValues((1 << 14) - 1));
}

TEST_F(ChartDataTest, UnopenableStepFileSaysSo)
{
    StepFileDay day;
    int32_t minute = 0;
    int32_t second = 0;
    std::vector<int32_t> values(3, 1);
    std::vector<std::wstring> messages;
    EXPECT_FALSE(ReadStepFile(".\\Data\\missing.step", day, minute, second, values,
                              [&](const std::wstring& text) { messages.push_back(text); }));
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(messages, std::vector<std::wstring>{L"Open file failed!"});
}

TEST(StepFileLayout, NameAndBytesAsSpO2WritesThem)
{
    const StepFile::DateTime start{2024, 5, 6, 7, 8, 59};
    const StepFile::DateTime saved{2024, 5, 6, 10, 11, 12};
    EXPECT_EQ(StepFile::FileName(start, saved), "20240506070800_20240506101112.step");

    StepFileBuilder built = StepFileBuilder::Day(3);
    built.year = 2024;
    built.month = 5;
    built.day = 6;
    built.hour = 7;
    built.minute = 8;
    built.second = 59;
    EXPECT_EQ(StepFile::Encode({start, 3}, built.values), built.Bytes());
    // A record without values is a 28-byte file.
    EXPECT_EQ(StepFile::Encode({start, 0}, {}).size(), 28u);

    StepFile::Header header;
    ASSERT_TRUE(StepFile::DecodeHeader(built.Bytes(), header));
    EXPECT_EQ(header.start.year, 2024);
    EXPECT_EQ(header.start.second, 59);
    EXPECT_EQ(header.count, 3);
    EXPECT_FALSE(StepFile::DecodeHeader(built.Bytes().substr(0, 27), header));
    EXPECT_EQ(StepFile::Steps(StepFileBuilder::Value(65535, 7)), 65535);
    EXPECT_EQ(StepFile::Calories(StepFileBuilder::Value(65535, 65534)), 65534);
    EXPECT_EQ(StepFile::ValuesInLength(28 + 4 * 288 + 3), 288);
    EXPECT_EQ(StepFile::ValuesInLength(10), 0);
}

TEST_F(ChartDataTest, AnsiToUtf8GoesThroughTheCodePage)
{
    SetChartLanguage(1);
    std::string gbk;
    ASSERT_TRUE(CodePage::Convert("UTF-8", "GBK", "步数.db", gbk));
    EXPECT_EQ(AnsiToUtf8(gbk), "步数.db");
    SetChartLanguage(7);
    EXPECT_EQ(AnsiToUtf8("\xC2\xF0\xE5\xEC\xFF"), "Время");
    SetChartLanguage(0);
    EXPECT_EQ(AnsiToUtf8("caf\xE9"), "café");
    EXPECT_EQ(AnsiToUtf8(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(AnsiToUtf8(""), "");
}

// Paths in the language's code page reach the file system unchanged.
TEST_F(ChartDataTest, DatabasePathsInTheAnsiCodePage)
{
    SetChartLanguage(1);
    std::filesystem::create_directories(m_folder / "步数");
    {
        CDbStepInfo store(Paths::ToWide(m_folder / "步数") + L"/");
        int id = 0;
        ASSERT_TRUE(store.InsertStepAllDay(0, L"2021-06-03", 1, 2, id));
    }
    std::string gbk;
    ASSERT_TRUE(CodePage::Convert("UTF-8", "GBK", ".\\步数\\step.db", gbk));
    Drevik::CDbStepInfo db(gbk);
    std::vector<StepDayRow> rows;
    StepMaxima maxima;
    EXPECT_TRUE(db.SearchStepAllDay(rows, "", "", 0, maxima));
    EXPECT_EQ(rows.size(), 1u);
}

} // namespace
