/*
 * Fills the chart control for the dialog in three ways: daily steps or calories from the step
 * store, five-minute values from a day's step file, and SpO2 or pulse averages from the SpO2
 * store. Each draw reads m_nKind, m_nRange and m_pickedDay as the dialog last set them. It then
 * sets the title, value axis and category divisions, sizes the rows and fills them from row 1
 * before refreshing. Store and file failures go to the message sink, and drawing carries on with
 * whatever rows were found.
 */
#include "chart/ChartDrawing.h"

#include "chart/ChartText.h"
#include "common/base/Clock.h"
#include "common/text/CodePage.h"
#include "common/files/FolderHandle.h"
#include "common/files/Paths.h"
#include "common/files/StepFile.h"

#include <cstdio>
#include <optional>
#include <utility>

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

const wchar_t* RangeTitleKey(int rangeIndex)
{
    static const wchar_t* const keys[] = {L"lastweekchart", L"lastmonthchart", L"lastyearchart"};
    // Indexes 0, 1 and 2 pick the week, month and year titles; any other index falls back to the
    // year title.
    return keys[rangeIndex >= 0 && rangeIndex < 3 ? rangeIndex : 2];
}

// Days back of the week, month and year ranges.
int RangeDays(int rangeIndex)
{
    static const int lengths[] = {7, 30, 365};
    return lengths[rangeIndex >= 0 && rangeIndex < 3 ? rangeIndex : 2];
}

year_month_day DaysBefore(const year_month_day& day, int count)
{
    // Goes through sys_days so that month and year borders are crossed by plain day arithmetic:
    // seven days back from the third of a month lands on the twenty-fourth or later of the month
    // before.
    return year_month_day(sys_days(day) - days(count));
}

int64_t ScaleTop(uint32_t largest, std::initializer_list<int64_t> ladder)
{
    for (int64_t level : ladder) {
        if (largest <= level) {
            return level;
        }
    }
    // Above the ladder the value is cut down to a hundred and then raised by one hundred. For
    // example, 63450 steps gives 63500, and exactly 63400 also gives 63500.
    return static_cast<int64_t>(largest) - largest % 100 + 100;
}

// Divisions per label and tick of the daily charts: a label every thirtieth row, every row
// below thirty rows (0), 1 without rows.
int DailyDivisions(size_t rows)
{
    // For example, 365 rows give 12, 45 rows give 1, and 29 rows give 0.
    return rows == 0 ? 1 : static_cast<int>(rows / 30);
}

std::wstring Wide(const std::string& utf8)
{
    return CodePage::Utf8ToWide(utf8);
}

// What a chart without its store tells: the folder others may write, or the store file others
// may open, why the store is not written there and what to do, where that was why; else that
// there is no data.
std::wstring NoStoreText(const std::optional<RefusedFile>& refused)
{
    const wchar_t* why = !refused                                   ? nullptr
                         : refused->error == kSharedStoreFolderError ? L"sharedstorefolder"
                         : refused->error == kOthersMayReadError     ? L"othersmayread"
                                                                     : nullptr;
    if (why) {
        // The path, then a blank line, then the language text that explains the refusal.
        return Paths::ToWide(refused->path) + L"\n\n" + LoadChartText(why);
    }
    return LoadChartText(L"nodata");
}

} // namespace

int64_t StepScaleTop(uint32_t largest)
{
    // For example, a largest day of 25000 steps gives an axis top of 30000.
    return ScaleTop(largest, {20000, 30000, 40000, 50000, 60000});
}

int64_t CalorieScaleTop(uint32_t largest)
{
    // For example, 250 calories gives 400, and 3050 calories, above the ladder, gives 3100.
    return ScaleTop(largest, {100, 200, 400, 500, 1000, 1500, 2000, 2500, 3000});
}

ChartDrawing::ChartDrawing(ChartControl& chart, ChartMessageSink message)
    : m_pickedDay(Today())
    , m_chart(chart)
    , m_message(std::move(message))
{
}

year_month_day ChartDrawing::Today()
{
    const std::tm now = Clock::LocalTime(Clock::Now());
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted before they become a
    // calendar date.
    return year_month_day(std::chrono::year(now.tm_year + 1900), std::chrono::month(static_cast<unsigned>(now.tm_mon + 1)),
                          std::chrono::day(static_cast<unsigned>(now.tm_mday)));
}

std::string ChartDrawing::DayText(const year_month_day& day)
{
    char text[32];
    // Zero-padded so that the texts sort and compare like the dates they stand for; month 3 prints
    // as "03".
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return text;
}

std::string ChartDrawing::DayDigits(const year_month_day& day)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return text;
}

void ChartDrawing::ShowMessage(const std::wstring& text) const
{
    // With no sink the message is dropped and the draw goes on.
    if (m_message) {
        m_message(text);
    }
}

void ChartDrawing::SetCategoryDivisions(int rows)
{
    // Automatic category scaling is switched off first, so the fixed label and tick spacing set
    // next is the one that applies.
    m_chart.SetCategoryScaleAuto(false);
    m_chart.SetDivisionsPerLabel(rows);
    m_chart.SetDivisionsPerTick(rows);
}

void ChartDrawing::SetupChart()
{
    m_chart.SetTitleText(LoadChartText(L"charttitle"));
    m_chart.SetShowLegend(false);
    m_chart.SetColumnCount(1);
    m_chart.SetAxisTitle(ChartControl::CategoryAxis, LoadChartText(L"time"));
    m_chart.SetChartType(ChartControl::LineChart);
    for (int column = 1; column <= m_chart.GetColumnCount(); ++column) {
        // Blue from the first draw, green from the second, red from the third, each 0..230.
        const int blue = m_random.Next() * 230 / 32767;
        const int green = m_random.Next() * 230 / 32767;
        const int red = m_random.Next() * 230 / 32767;
        m_chart.SetSeriesPenColor(column, red, green, blue);
        m_chart.SetDataPointSetting(column, 1);
    }
    SetCategoryDivisions(50);
    m_chart.SetValueScaleAuto(false);
    // A placeholder top until the first draw: every draw sets its own maximum.
    m_chart.SetValueMaximum(10000);
    m_chart.SetValueMinimum(0);
    m_chart.SetMajorDivisions(5);
    m_chart.SetMinorDivisions(1);
    m_chart.SetCategoryAxisSetting(0);
    m_chart.SetSecondValueAxisSetting(true);
}

void ChartDrawing::DrawStepChart()
{
    const year_month_day today = Today();
    const std::string upper = DayText(today);
    // The lower bound is the day RangeDays back from today, so the week range asks for the dates
    // from today minus 7 through today.
    const std::string lower = DayText(DaysBefore(today, RangeDays(m_nRange)));
    const std::wstring title = LoadChartText(RangeTitleKey(m_nRange));

    StepMaxima maxima;
    {
        // The store object lives only for the search, so the drawing below works from m_stepRows
        // and maxima alone.
        Drevik::CDbStepInfo db(".\\step.db");
        if (!db.SearchStepAllDay(m_stepRows, lower, upper, 0, maxima)) {
            ShowMessage(NoStoreText(db.Refused()));
        }
    }

    const bool steps = m_nKind == Steps;
    m_chart.SetTitleText(title);
    m_chart.SetAxisTitle(ChartControl::ValueAxis, LoadChartText(steps ? L"step" : L"calorie"));
    // The axis top follows the largest value of the shown kind only, so toggling between steps and
    // calories rescales the axis.
    m_chart.SetValueMaximum(static_cast<double>(steps ? StepScaleTop(maxima.step) : CalorieScaleTop(maxima.calorie)));
    m_chart.SetValueMinimum(0);
    // The row count checked here is the one still shown from the last draw, because the new count
    // is set further down.
    if (m_chart.GetRowCount() > 0) {
        m_chart.SetDataPointSetting(1, 1);
    }
    SetCategoryDivisions(DailyDivisions(m_stepRows.size()));
    m_chart.SetRowCount(static_cast<int>(m_stepRows.size()));
    for (size_t i = 0; i < m_stepRows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        m_chart.SetRow(row);
        m_chart.SetRowLabel(Wide(m_stepRows[i].date));
        // Chart rows and the data column count from 1, and the search rows from 0.
        m_chart.SetData(row, 1, static_cast<double>(steps ? m_stepRows[i].step : m_stepRows[i].calorie), false);
    }
    m_chart.Refresh();
}

void ChartDrawing::DrawFiveMinuteChart()
{
    const std::vector<std::string> files = FindStepFiles(DayDigits(m_pickedDay));
    if (files.empty()) {
        ShowMessage(LoadChartText(L"nodata"));
        // Returning here leaves the previous drawing on screen rather than emptying it.
        return; // the chart keeps what it shows
    }
    // Only the values count, whatever the result: a cut file shows the intervals it holds.
    std::vector<int32_t> values;
    StepFileDay fileDay;
    int32_t minute = 0;
    int32_t second = 0;
    // Only the last name FindStepFiles returned is read, and the day, minute and second it reports
    // go unused.
    ReadStepFile(".\\Data\\" + files.back(), fileDay, minute, second, values, m_message);

    const bool steps = m_nKind == Steps;
    m_chart.SetTitleText(FillTitleFormat(LoadChartText(L"fiveminutechart1"), Wide(DayText(m_pickedDay))));
    // Fixed tops, unlike the daily chart: 2000 steps or 100 calories per interval.
    m_chart.SetValueMaximum(steps ? 2000 : 100);
    m_chart.SetValueMinimum(0);
    m_chart.SetAxisTitle(ChartControl::ValueAxis, LoadChartText(steps ? L"step" : L"calorie"));
    if (m_chart.GetRowCount() > 0) {
        m_chart.SetDataPointSetting(1, 0);
    }
    SetCategoryDivisions(10);
    m_chart.SetRowCount(static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        // Each label marks the end of its five minutes without zero padding: row 1 is "0:5", row
        // 12 is "1:0" and row 288 is "24:0".
        const int minutes = 5 * row;
        m_chart.SetRow(row);
        m_chart.SetRowLabel(std::to_wstring(minutes / 60) + L":" + std::to_wstring(minutes % 60));
        m_chart.SetData(row, 1, steps ? StepFile::Steps(values[i]) : StepFile::Calories(values[i]), false);
    }
    m_chart.Refresh();
}

void ChartDrawing::DrawSpo2Chart()
{
    std::string lower;
    std::string upper;
    std::wstring title;
    if (m_nRange == 0) {
        const std::string day = DayText(m_pickedDay);
        lower = day + " 00:00:00";
        upper = day + " 23:59:59";
        title = FillTitleFormat(LoadChartText(L"onedayspo2chart"), Wide(day));
    } else {
        // The week, month and year end with today's last second: the readings carry a time,
        // so a bare date would leave today's out.
        const year_month_day today = Today();
        // Range 0 is the one-day chart here, so the week, month and year sit one index higher than
        // in the step chart and are shifted back before the shared tables are used.
        lower = DayText(DaysBefore(today, RangeDays(m_nRange - 1)));
        upper = DayText(today) + " 23:59:59";
        title = LoadChartText(RangeTitleKey(m_nRange - 1));
    }

    std::vector<Spo2AverageRow> rows;
    {
        Drevik::CDbSpo2SingleInfo db(".\\spo2.db");
        if (!db.SearchSpo2Average(rows, lower, upper)) {
            ShowMessage(NoStoreText(db.Refused()));
        }
    }

    const bool spo2 = m_nKind == Spo2;
    m_chart.SetTitleText(title);
    m_chart.SetAxisTitle(ChartControl::ValueAxis, LoadChartText(spo2 ? L"spo2unit" : L"pulseunit"));
    m_chart.SetValueMaximum(spo2 ? 100 : 255);
    // SpO2 is drawn from 50 to 100 and pulse from 0 to 255.
    m_chart.SetValueMinimum(spo2 ? 50 : 0);
    SetCategoryDivisions(DailyDivisions(rows.size()));
    m_chart.SetRowCount(static_cast<int>(rows.size()));
    const std::wstring hour = m_nRange == 0 ? LoadChartText(L"hour") : std::wstring();
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        std::wstring label = Wide(rows[i].date);
        if (m_nRange == 0) {
            // In the one-day chart only the last two characters of each row's date are kept and
            // the "hour" text follows them; a date of two or fewer characters is kept whole.
            label = (label.size() > 2 ? label.substr(label.size() - 2) : label) + hour;
        }
        m_chart.SetRow(row);
        m_chart.SetRowLabel(label);
        m_chart.SetData(row, 1, spo2 ? rows[i].spo2 : rows[i].pulse, false);
    }
    m_chart.Refresh();
}
