// The values of the Display Parameters dialog, which of its controls the user can change,
// and its checks: the trend interval, the axis ranges and their order, and the perfusion
// index typed as a decimal percentage.
#pragma once

#include <optional>
#include <string>

struct DisParamValues {
    bool reviewMode = true;   // else the live view: intervals up to 2 hours
    bool showSpO2 = true;
    bool showPulse = true;
    bool showPI = true;
    bool allData = false;
    int hours = 1;
    int minutes = 0;
    int maxSpO2 = 100;
    int maxPulse = 300;
    int maxPI = 2500;         // hundredths of a percent
    int minSpO2 = 0;
    int minPulse = 0;
    int minPI = 0;
    bool hasPI = true;        // the recording carries PI
    bool intervalPage = true; // the page on show uses the time interval and the PI band
    bool antiAlias = true;
};

// Which controls are enabled when the dialog opens.
struct DisParamEnables {
    bool allData = true;
    bool showSpO2 = true;
    bool showPulse = true;
    bool showPI = true;
    bool piFields = true; // both PI edits with their labels
    bool timeRow = true;  // hours, minutes, their label and units
    friend bool operator==(const DisParamEnables&, const DisParamEnables&) = default;
};
DisParamEnables DisParamEnableState(const DisParamValues& values);

// The time row is checked only while the user can change it: an interval page without All
// Data. The PI edits only when the recording has PI and the page shows the PI band.
bool IsTimeRowChecked(const DisParamValues& values);
bool ArePIFieldsChecked(const DisParamValues& values);

// hours × 60 + minutes within 1 minute .. 2 hours (live) or 24 hours (review); a negative
// total fails.
bool IsIntervalValid(int hours, int minutes, bool reviewMode);

// The edits, in the order the focus goes to them.
enum class DisParamField { None, Hours, MaxSpO2, MinSpO2, MaxPulse, MinPulse, MaxPI, MinPI };

struct DisParamCheck {
    // One language line per failed rule, each ending with "\r\n"; empty when all pass.
    std::wstring lines;
    DisParamField firstFailed = DisParamField::None;
    bool Passed() const { return firstFailed == DisParamField::None; }
};

// The ten rules in order: the interval, the six ranges (bounds included), then maximum above
// minimum for SpO2, pulse and PI. Rules of fields the user cannot change are skipped.
DisParamCheck ValidateDisParams(const DisParamValues& values);
// The box's text: the rules' heading, "\r\n", the lines.
std::wstring DisParamMessage(const DisParamCheck& check);

// A PI edit's text as hundredths of a percent, rounded to the nearest; nothing when the
// text holds anything but digits and full stops. An empty text reads 0; "1.2.3" reads as
// far as it is a number (1.2).
std::optional<int> ReadPIText(const std::wstring& text);
// The PI shown in an edit: one decimal of the percentage.
std::wstring FormatPI(int hundredths);

// Carries one hour out of 60 minutes or more: 1 h 75 min becomes 2 h 15 min.
void CarryHour(int& hours, int& minutes);
