#include "chart/ChartStart.h"

#include <climits>

ChartStartOptions& GetChartOptions()
{
    static ChartStartOptions options;
    return options;
}

int ReadDecimal(std::wstring_view text)
{
    size_t i = 0;
    // The C locale's blanks, whatever locale the process runs in.
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1; // saturated; further digits change nothing
        }
    }
    if (negative) {
        return static_cast<int>(-value < INT_MIN ? INT_MIN : -value);
    }
    return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

ChartStartOptions ParseChartCommandLine(const std::vector<std::wstring>& parameters)
{
    ChartStartOptions options;
    if (parameters.size() == 2) {
        options.spo2 = ReadDecimal(parameters[0]) == 0;
        options.languageIndex = ReadDecimal(parameters[1]);
    }
    return options;
}
