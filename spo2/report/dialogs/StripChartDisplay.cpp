// The read-out of the strip-chart page, which tells the user when there is nothing to read.
#include "spo2/report/StripChartDisplay.h"

#include "common/language/dialogs/LangMessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/recording/Spo2Data.h"

void CStripChartDisplay::ShowValuesAt(const SpO2Data* data, POINT point, CDC& dc)
{
    if (!data) {
        LangMessageBox(GetLngText(STR_OpenFileFirst), std::nullopt, MB_OK);
        return;
    }
    DrawValuesAt(data->HasPI(), point, dc);
}
