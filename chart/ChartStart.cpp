/*
 * Holds the run's start options in a single process-wide instance and parses them from the
 * command-line parameters.
 */
#include "chart/ChartStart.h"

#include "common/text/CNumbers.h"

#include <climits>

ChartStartOptions& GetChartOptions()
{
    static ChartStartOptions options;
    return options;
}

ChartStartOptions ParseChartCommandLine(const std::vector<std::wstring>& parameters)
{
    ChartStartOptions options;
    if (parameters.size() == 2) {
        // LeadingInt gives 0 for "0", which selects the SpO2 charts; "1" or "2" selects steps.
        options.spo2 = CNumbers::LeadingInt(parameters[0]) == 0;
        options.languageIndex = CNumbers::LeadingInt(parameters[1]);
    }
    return options;
}
