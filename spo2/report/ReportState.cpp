/*
 * Holds the report settings in one function-local static record, created on first use and shared
 * by every caller for the whole process. The range and bound getters return references into that
 * record, so every caller reads and writes the same values; the show flags go through setters
 * instead. ResetReportState overwrites the record with a fresh one and sets the print scale back
 * to 1.0. The signature position is not kept in the record but read from the ini file on each
 * call.
 */
#include "spo2/report/ReportState.h"

#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/graphs/PrintScale.h"

namespace {

// Its member initialisers are the only source of the start values: both the first use and
// ResetReportState take them from here.
struct ReportState {
    bool showSpO2 = true;
    bool showPulse = true;
    bool showPI = true;
    int maxSpO2 = 100;
    int minSpO2 = 70;
    int maxPulse = 120;
    int minPulse = 30;
    int maxPI = 2500;
    int minPI = 0;
    int distMin = 30;
    int distMax = 100;
    int eventMin = 30;
    int eventMax = 100;
    bool customTitle = false;
    std::wstring title;
};

ReportState& State()
{
    // Built on the first call, so the record exists before any getter or setter uses it, whatever
    // the order of static initialisation.
    static ReportState state;
    return state;
}

void StoreIfChanged(bool& flag, bool value)
{
    if (flag != value) {
        flag = value;
    }
}

} // namespace

bool GetShowSpO2Trend() { return State().showSpO2; }
bool GetShowPulseTrend() { return State().showPulse; }
bool GetShowPITrend() { return State().showPI; }
void SetShowSpO2Trend(bool show) { StoreIfChanged(State().showSpO2, show); }
void SetShowPulseTrend(bool show) { StoreIfChanged(State().showPulse, show); }
void SetShowPITrend(bool show) { StoreIfChanged(State().showPI, show); }

int& GetDisplayMaxSpO2() { return State().maxSpO2; }
int& GetDisplayMinSpO2() { return State().minSpO2; }
int& GetDisplayMaxPulse() { return State().maxPulse; }
int& GetDisplayMinPulse() { return State().minPulse; }
int& GetDisplayMaxPI() { return State().maxPI; }
int& GetDisplayMinPI() { return State().minPI; }

int& GetReportDistRangeMin() { return State().distMin; }
int& GetReportDistRangeMax() { return State().distMax; }
int& GetReportEventRangeMin() { return State().eventMin; }
int& GetReportEventRangeMax() { return State().eventMax; }

void SetReportDistributionRanges(int distMin, int distMax, int eventMin, int eventMax)
{
    ReportState& state = State();
    state.distMin = distMin;
    state.distMax = distMax;
    state.eventMin = eventMin;
    state.eventMax = eventMax;
}

bool& HasCustomReportTitle() { return State().customTitle; }
std::wstring& CustomReportTitle() { return State().title; }

bool IsKeepAuditSignaturePosition()
{
    std::wstring value;
    GetSpO2Ini().GetValue(IniName::General, IniName::ReviewSignature, value);
    return value == L"true";
}

void ResetReportState()
{
    // The record is assigned in place rather than replaced, so references handed out earlier by
    // the getters stay valid and see the reset values.
    State() = ReportState{};
    GetPrintScale() = 1.0;
}
