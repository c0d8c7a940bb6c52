// What Drevik's command line decides for the whole run: the chart family and the language.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ChartStartOptions {
    // True for the SpO2 and pulse charts, false for the step and calorie charts.
    bool spo2 = false;
    // Chooses the language file (ChartText.h).
    int languageIndex = 1;
};

// The process-wide options, steps and language 1 until the start sets them.
ChartStartOptions& GetChartOptions();

// The parameters after the program name. Exactly two: the chart kind (0 for SpO2 and pulse,
// any other value for steps and calories) and the language index, both read as the C
// library reads a decimal number. Any other count keeps the defaults.
ChartStartOptions ParseChartCommandLine(const std::vector<std::wstring>& parameters);

