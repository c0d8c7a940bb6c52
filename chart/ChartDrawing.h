// What Drevik's chart dialog draws, kept apart from its widgets: the kind, range, view and
// picked day the dialog's controls set, and the four drawings that fill the chart control
// from the data sources (ChartData.h) with the texts of the run's language (ChartText.h).
#pragma once

#include "chart/ChartControl.h"
#include "chart/ChartData.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The C library's rand() as Windows has it, unseeded: the same numbers in every run.
// x = x * 214013 + 2531011 (mod 2^32), result bits 16..30; starts 41, 18467, 6334.
class CrtRandom {
public:
    int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }

private:
    uint32_t m_state = 1;
};

// The value-axis maximum of the daily charts for the largest value: the first level of the
// ladder that is not below it, and above the ladder the value rounded down to a hundred
// plus a hundred.
int64_t StepScaleTop(uint32_t largest);    // 20000, 30000, 40000, 50000, 60000
int64_t CalorieScaleTop(uint32_t largest); // 100, 200, 400, 500, 1000, 1500, 2000, 2500, 3000

class ChartDrawing {
public:
    enum Kind { Steps = 1, Calories = 2, Spo2 = 3, Pulse = 4 };
    enum View { DailyView = 1, FiveMinuteView = 2 };

    // The data files are found relative to the program folder; `message` shows the
    // "nodata" text and file failures.
    ChartDrawing(ChartControl& chart, ChartMessageSink message);

    // Once when the dialog starts: title, legend, type, series colour and the scales.
    void SetupChart();
    // Daily steps or calories of the last week, month or year (range 0, 1, 2).
    void DrawStepChart();
    // Five-minute steps or calories of the picked day from its latest step file.
    void DrawFiveMinuteChart();
    // SpO2 or pulse by the hour of the picked day (range 0), or by the day of the last week,
    // month or year (range 1, 2, 3).
    void DrawSpo2Chart();

    int m_nKind = Steps;
    int m_nRange = 0;
    int m_nView = DailyView;
    std::chrono::year_month_day m_pickedDay;
    // The rows of the last daily step search.
    std::vector<StepDayRow> m_stepRows;

    // Today by the one clock.
    static std::chrono::year_month_day Today();
    // "%Y-%m-%d" and "%Y%m%d".
    static std::string DayText(const std::chrono::year_month_day& day);
    static std::string DayDigits(const std::chrono::year_month_day& day);

private:
    void ShowMessage(const std::wstring& text) const;
    // Automatic scaling off, and a label and a tick every `rows` rows.
    void SetCategoryDivisions(int rows);

    ChartControl& m_chart;
    ChartMessageSink m_message;
    CrtRandom m_random;
};
