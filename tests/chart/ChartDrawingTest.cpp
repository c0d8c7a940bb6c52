// The four drawings through a recording chart, over data written by SpO2's stores and step
// files from the layout builder, with today fixed at 2021-06-03.
#include "chart/ChartDrawing.h"

#include "tests/chart/ChartFixture.h"
#include "tests/chart/RecordingChart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

class ChartDrawingTest : public ChartFolder {
protected:
    ChartDrawingTest()
        : drawing(chart, [this](const std::wstring& text) { messages.push_back(text); })
    {
    }

    // Daily totals for `count` days ending today, steps 100 * i and calories i (i from 1).
    void AddStepDays(int count)
    {
        const year_month_day today = ChartDrawing::Today();
        std::vector<Row> rows;
        for (int i = 1; i <= count; ++i) {
            const year_month_day date{std::chrono::sys_days(today) - std::chrono::days(count - i)};
            rows.push_back({Paths::ToWide(ChartDrawing::DayText(date)), i, 100 * i});
        }
        ChartFolder::AddStepDays(rows);
    }

    RecordingChart chart;
    std::vector<std::wstring> messages;
    ChartDrawing drawing;
};

TEST_F(ChartDrawingTest, SetupChartSettingsAndColour)
{
    drawing.SetupChart();
    const std::vector<std::string> expected = {
        "SetTitleText(<charttitle>)", "SetShowLegend(false)", "SetColumnCount(1)", "SetAxisTitle(0, <time>)",
        "SetChartType(3)",
        // rand() draws 41, 18467 and 6334: blue 0, green 129, red 44.
        "SetSeriesPenColor(1, 44, 129, 0)", "SetDataPointSetting(1, 1)",
        "SetCategoryScaleAuto(false)", "SetDivisionsPerLabel(50)", "SetDivisionsPerTick(50)",
        "SetValueScaleAuto(false)", "SetValueMaximum(10000)", "SetValueMinimum(0)", "SetMajorDivisions(5)",
        "SetMinorDivisions(1)", "SetCategoryAxisSetting(0)", "SetSecondValueAxisSetting(true)"};
    EXPECT_EQ(chart.calls, expected);
}

TEST(CrtRandom, MatchesTheWindowsCLibrary)
{
    CrtRandom random;
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected) {
        EXPECT_EQ(random.Next(), value);
    }
    // Thousands of draws wrap the state many times without leaving 0..32767.
    for (int i = 0; i < 100000; ++i) {
        const int value = random.Next();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
    }
}

TEST(ScaleTops, LaddersAndRounding)
{
    struct Case {
        uint32_t largest;
        int64_t steps;
        int64_t calories;
    } const cases[] = {
        {0, 20000, 100},          {100, 20000, 100},         {200, 20000, 200},
        {201, 20000, 400},        {300, 20000, 400},         {401, 20000, 500},
        {3000, 20000, 3000},      {3050, 20000, 3100},       {20000, 20000, 20100},
        {20001, 30000, 20100},    {35000, 40000, 35100},     {60000, 60000, 60100},
        {61200, 61300, 61300},    {61234, 61300, 61300},     {70000, 70100, 70100},
        {0xFFFFFFFFu, 4294967300, 4294967300},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StepScaleTop(c.largest), c.steps) << c.largest;
        EXPECT_EQ(CalorieScaleTop(c.largest), c.calories) << c.largest;
    }
}

TEST_F(ChartDrawingTest, WeekOfStepsWithTodayLabelsEveryRow)
{
    AddStepDays(8); // 2021-05-27 .. 2021-06-03
    AddStepDay(L"2021-05-26", 1, 99999); // before the week
    drawing.SetupChart();
    chart.Clear();
    drawing.m_nKind = ChartDrawing::Steps;
    drawing.m_nRange = 0;
    drawing.DrawStepChart();
    const std::vector<std::string> expected = {
        "SetTitleText(<lastweekchart>)", "SetAxisTitle(1, <step>)", "SetValueMaximum(20000)", "SetValueMinimum(0)",
        "SetCategoryScaleAuto(false)", "SetDivisionsPerLabel(0)", "SetDivisionsPerTick(0)", "SetRowCount(8)",
        "Refresh()"};
    EXPECT_EQ(chart.calls, expected); // no rows before: the data-point setting stays
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(chart.labels[1], L"2021-05-27");
    EXPECT_EQ(chart.labels[8], L"2021-06-03");
    EXPECT_EQ(chart.values[1], 100);
    EXPECT_EQ(chart.values[8], 800);

    // The toggle reads again and draws the other unit; rows are there now.
    AddStepDay(L"2021-06-03", 250, 50);
    chart.Clear();
    drawing.m_nKind = ChartDrawing::Calories;
    drawing.DrawStepChart();
    EXPECT_EQ(chart.axisTitles[1], L"<calorie>");
    EXPECT_EQ(chart.maximum, 400); // the new 250 calories
    EXPECT_EQ(chart.rows, 9);
    EXPECT_EQ(chart.dataPointSetting, 1);
    EXPECT_NE(std::find(chart.calls.begin(), chart.calls.end(), "SetDataPointSetting(1, 1)"), chart.calls.end());
}

TEST_F(ChartDrawingTest, RangesSearchTheirDaysAndDivideTheYear)
{
    AddStepDays(400);
    struct Case {
        int range;
        const wchar_t* title;
        int rows; // today and the range's days before it
        int divisions;
        const wchar_t* first;
    } const cases[] = {
        {0, L"<lastweekchart>", 8, 0, L"2021-05-27"},
        {1, L"<lastmonthchart>", 31, 1, L"2021-05-04"},
        {2, L"<lastyearchart>", 366, 12, L"2020-06-03"},
    };
    drawing.SetupChart();
    for (const Case& c : cases) {
        drawing.m_nRange = c.range;
        drawing.DrawStepChart();
        EXPECT_EQ(chart.title, c.title);
        EXPECT_EQ(chart.rows, c.rows) << c.range;
        EXPECT_EQ(chart.perLabel, c.divisions) << c.range;
        EXPECT_EQ(chart.perTick, c.divisions) << c.range;
        EXPECT_EQ(chart.labels[1], c.first) << c.range;
        EXPECT_EQ(chart.labels[c.rows], L"2021-06-03") << c.range;
        EXPECT_EQ(chart.maximum, 40000) << c.range; // largest 40,000
    }
    EXPECT_EQ(drawing.m_stepRows.size(), 366u);
}

TEST_F(ChartDrawingTest, ThreeHundredSixtyFiveRowsGiveTwelveDivisions)
{
    AddStepDays(365);
    drawing.m_nRange = 2;
    drawing.DrawStepChart();
    EXPECT_EQ(chart.rows, 365);
    EXPECT_EQ(chart.perLabel, 12);
}

TEST_F(ChartDrawingTest, FailedStepSearchShowsNoDataAndDrawsEmpty)
{
    drawing.SetupChart();
    chart.Clear();
    drawing.DrawStepChart(); // no step.db
    EXPECT_EQ(messages, std::vector<std::wstring>{L"<nodata>"});
    EXPECT_EQ(chart.title, L"<lastweekchart>");
    EXPECT_EQ(chart.rows, 0);
    EXPECT_EQ(chart.perLabel, 1);
    EXPECT_EQ(chart.maximum, 20000);
    EXPECT_EQ(chart.refreshes, 1);
}

// A store is made or opened only in a folder no one else may write: in a program folder others
// may write each chart without its store names the folder and why, and nothing is made there.
TEST_F(ChartDrawingTest, AProgramFolderOthersMayWriteIsNamedAndGetsNoStore)
{
    for (const mode_t mode : {0777, 01777}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(m_folder.Path().c_str(), mode), 0);
        messages.clear();
        drawing.DrawStepChart();
        drawing.m_nKind = ChartDrawing::Spo2;
        drawing.DrawSpo2Chart();
        drawing.m_nKind = ChartDrawing::Steps;
        const std::wstring told = Paths::ToWide(m_folder.Path()) + L"\n\n<shared store folder>";
        EXPECT_EQ(messages, (std::vector<std::wstring>{told, told}));
        EXPECT_FALSE(std::filesystem::exists(m_folder / "step.db"));
        EXPECT_FALSE(std::filesystem::exists(m_folder / "spo2.db"));
        EXPECT_EQ(chart.rows, 0);
    }
}

// A store file of the user's that others may open is not taken, whoever may hold it open: the
// spot-check store itself, and the step store's journal, left by a transaction that never ended,
// which a read would roll the store back from. Each chart names the file, why and what to do,
// draws nothing, and neither file changes.
TEST_F(ChartDrawingTest, AStoreFileOthersMayOpenIsNamedAndNotTaken)
{
    AddStepDay(L"2021-06-02", 10, 7000);
    AddReading(L"2021-06-02 08:00:00", 97, 60);
    const std::filesystem::path spo2 = m_folder / "spo2.db";
    const std::filesystem::path journal = m_folder / "step.db-journal";
    WriteFileBytes(journal, std::string(512, 'j'));
    ASSERT_EQ(::chmod(spo2.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(journal.c_str(), 0644), 0);
    const std::string before = ReadFileBytes(spo2);
    drawing.SetupChart();
    messages.clear();
    chart.Clear();
    drawing.DrawStepChart();
    EXPECT_EQ(chart.rows, 0);
    drawing.m_nKind = ChartDrawing::Spo2;
    drawing.DrawSpo2Chart();
    drawing.m_nKind = ChartDrawing::Steps;
    EXPECT_EQ(messages, (std::vector<std::wstring>{Paths::ToWide(journal) + L"\n\n<others may read>",
                                                   Paths::ToWide(spo2) + L"\n\n<others may read>"}));
    EXPECT_TRUE(ReadFileBytes(spo2) == before);
    EXPECT_EQ(ReadFileBytes(journal), std::string(512, 'j'));
}

TEST_F(ChartDrawingTest, DailyStepsAboveSixteenBitsScaleWhole)
{
    AddStepDay(L"2021-06-02", 10, 70000);
    drawing.DrawStepChart();
    EXPECT_EQ(chart.values[1], 70000);
    EXPECT_EQ(chart.maximum, 70100);
}

TEST_F(ChartDrawingTest, FiveMinuteChartOfTheLatestFile)
{
    WriteStepFile("20210603000000_20210603080000.step", StepFileBuilder::Day(12));
    WriteStepFile("20210603000000_20210603230000.step", StepFileBuilder::Day(288));
    WriteStepFile("20210604000000_20210604080000.step", StepFileBuilder::Day(5));
    drawing.SetupChart();
    drawing.m_pickedDay = year_month_day{year(2021), month(6), day(3)};
    chart.Clear();
    drawing.DrawFiveMinuteChart();
    const std::vector<std::string> expected = {
        "SetTitleText(<five 2021-06-03>)", "SetValueMaximum(2000)", "SetValueMinimum(0)", "SetAxisTitle(1, <step>)",
        "SetCategoryScaleAuto(false)", "SetDivisionsPerLabel(10)", "SetDivisionsPerTick(10)", "SetRowCount(288)",
        "Refresh()"};
    EXPECT_EQ(chart.calls, expected);
    EXPECT_EQ(chart.labels[1], L"0:5");
    EXPECT_EQ(chart.labels[11], L"0:55");
    EXPECT_EQ(chart.labels[12], L"1:0");
    EXPECT_EQ(chart.labels[288], L"24:0");
    // Row i holds value i - 1 of the file: the low half are the steps ...
    EXPECT_EQ(chart.values[1], 10);
    EXPECT_EQ(chart.values[288], 2880);

    // ... and the high half the calories; rows were there, so the data points are set to 0.
    chart.Clear();
    drawing.m_nKind = ChartDrawing::Calories;
    drawing.DrawFiveMinuteChart();
    EXPECT_EQ(chart.calls[1], "SetValueMaximum(100)");
    EXPECT_EQ(chart.axisTitles[1], L"<calorie>");
    EXPECT_NE(std::find(chart.calls.begin(), chart.calls.end(), "SetDataPointSetting(1, 0)"), chart.calls.end());
    EXPECT_EQ(chart.values[1], 1);
    EXPECT_EQ(chart.values[288], 288);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ChartDrawingTest, CutStepFileChartsOnlyWhatItHolds)
{
    WriteStepFile("20210603000000_20210603080000.step", StepFileBuilder::Day(100, 288));
    drawing.DrawFiveMinuteChart();
    EXPECT_EQ(chart.rows, 100);
    EXPECT_EQ(chart.values.size(), 100u);
    EXPECT_EQ(chart.labels[100], L"8:20");
    EXPECT_TRUE(messages.empty());
}

TEST_F(ChartDrawingTest, NoStepFileLeavesTheChartAsItWas)
{
    WriteStepFile("20210602000000_20210602080000.step", StepFileBuilder::Day(10));
    drawing.m_pickedDay = year_month_day{year(2021), month(6), day(2)};
    drawing.DrawFiveMinuteChart();
    ASSERT_EQ(chart.rows, 10);
    chart.Clear();
    drawing.m_pickedDay = year_month_day{year(2021), month(6), day(3)};
    drawing.DrawFiveMinuteChart();
    EXPECT_EQ(messages, std::vector<std::wstring>{L"<nodata>"});
    EXPECT_TRUE(chart.calls.empty());
    EXPECT_EQ(chart.rows, 10);
    EXPECT_EQ(chart.title, L"<five 2021-06-02>");
}

TEST_F(ChartDrawingTest, OneDaySpo2ByTheHour)
{
    AddReading(L"2021-06-03 08:15:00", 97, 70);
    AddReading(L"2021-06-03 08:50:00", 98, 75);
    AddReading(L"2021-06-03 13:40:00", 95, 82);
    AddReading(L"2021-06-02 13:40:00", 60, 40);
    drawing.SetupChart();
    drawing.m_nKind = ChartDrawing::Spo2;
    chart.Clear();
    drawing.DrawSpo2Chart();
    const std::vector<std::string> expected = {
        "SetTitleText(<day 2021-06-03>)", "SetAxisTitle(1, <spo2unit>)", "SetValueMaximum(100)", "SetValueMinimum(50)",
        "SetCategoryScaleAuto(false)", "SetDivisionsPerLabel(0)", "SetDivisionsPerTick(0)", "SetRowCount(2)",
        "Refresh()"};
    EXPECT_EQ(chart.calls, expected);
    EXPECT_EQ(chart.labels[1], L"08h");
    EXPECT_EQ(chart.labels[2], L"13h");
    EXPECT_EQ(chart.values[1], 97); // 97.5
    EXPECT_EQ(chart.values[2], 95);

    drawing.m_nKind = ChartDrawing::Pulse;
    drawing.DrawSpo2Chart();
    EXPECT_EQ(chart.axisTitles[1], L"<pulseunit>");
    EXPECT_EQ(chart.maximum, 255);
    EXPECT_EQ(chart.minimum, 0);
    EXPECT_EQ(chart.values[1], 72); // 72.5
    EXPECT_EQ(chart.values[2], 82);
}

// The week, month and year end with today's last second, so today's readings are charted.
TEST_F(ChartDrawingTest, LongerSpo2RangesByTheDayWithToday)
{
    AddReading(L"2021-05-26 23:00:00", 80, 50);  // before the week
    AddReading(L"2021-05-27 00:00:00", 96, 70);  // its first day
    AddReading(L"2021-05-30 09:00:00", 94, 66);
    AddReading(L"2021-06-03 07:00:00", 99, 75);  // today
    AddReading(L"2021-06-03 23:59:59", 97, 77);
    AddReading(L"2021-06-04 00:00:00", 50, 40);  // tomorrow
    drawing.m_nKind = ChartDrawing::Spo2;
    struct Case {
        int range;
        const wchar_t* title;
        int rows;
        const wchar_t* first;
    } const cases[] = {
        {1, L"<lastweekchart>", 3, L"2021-05-27"},
        {2, L"<lastmonthchart>", 4, L"2021-05-26"},
        {3, L"<lastyearchart>", 4, L"2021-05-26"},
    };
    for (const Case& c : cases) {
        drawing.m_nRange = c.range;
        drawing.DrawSpo2Chart();
        EXPECT_EQ(chart.title, c.title);
        EXPECT_EQ(chart.rows, c.rows) << c.range;
        EXPECT_EQ(chart.labels[1], c.first) << c.range;
        EXPECT_EQ(chart.labels[c.rows], L"2021-06-03") << c.range;
        EXPECT_EQ(chart.values[c.rows], 98) << c.range;
        EXPECT_EQ(chart.perLabel, 0);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(ChartDrawingTest, FailedSpo2SearchShowsNoData)
{
    // Damaged, but the user's alone: a store others may read is refused before it is read.
    WriteFileBytes(m_folder / "spo2.db", std::string(4096, 'x'));
    ASSERT_EQ(::chmod((m_folder / "spo2.db").c_str(), 0600), 0);
    drawing.m_nKind = ChartDrawing::Pulse;
    drawing.DrawSpo2Chart();
    EXPECT_EQ(messages, std::vector<std::wstring>{L"<nodata>"});
    EXPECT_EQ(chart.rows, 0);
    EXPECT_EQ(chart.perLabel, 1);
    EXPECT_EQ(chart.title, L"<day 2021-06-03>");
}

// A translated title with other conversions is shown as it stands.
TEST_F(ChartDrawingTest, TitleFormatsWithOtherConversions)
{
    WriteLanguage(L"english", "english.ini", {{L"onedayspo2chart", L"%d %s %n %s"}, {L"fiveminutechart1", L"%n%n"}});
    drawing.DrawSpo2Chart();
    EXPECT_EQ(chart.title, L"%d 2021-06-03 %n %s");
    WriteStepFile("20210603000000_20210603080000.step", StepFileBuilder::Day(2));
    drawing.DrawFiveMinuteChart();
    EXPECT_EQ(chart.title, L"%n%n");
}

TEST_F(ChartDrawingTest, TodayAcrossAYearAndALeapDay)
{
    SetToday(2024, 3, 1, 0);
    AddStepDay(L"2024-02-23", 1, 1);
    AddStepDay(L"2024-02-22", 1, 1);
    drawing.DrawStepChart();
    ASSERT_EQ(chart.rows, 1);
    EXPECT_EQ(chart.labels[1], L"2024-02-23"); // 1 March less 7 days in a leap year
    SetToday(2021, 1, 2, 23);
    drawing.DrawFiveMinuteChart(); // the picked day stays the dialog's
    EXPECT_EQ(messages.back(), L"<nodata>");
    drawing.m_nRange = 0;
    AddStepDay(L"2020-12-26", 5, 5);
    drawing.DrawStepChart();
    EXPECT_EQ(chart.labels[1], L"2020-12-26");
}

} // namespace
