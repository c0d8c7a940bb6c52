/*
 * Decides which Display Parameters controls are enabled, checks the typed values against ten
 * rules, and converts PI between edit text and hundredths of a percent. The enable state and
 * ValidateDisParams use the same conditions for the time row and the PI edits, so a rule is tested
 * only when its edit can be changed. DisParamMessage puts the heading above the lines the check
 * collected.
 */
#include "spo2/ui/DisParamRules.h"

#include "common/language/LngTable.h"
#include "common/text/CNumbers.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/recording/UserUnits.h"

#include <algorithm>
#include <cmath>

DisParamEnables DisParamEnableState(const DisParamValues& v)
{
    DisParamEnables e;
    // Outside review mode, All Data and the SpO2 and pulse switches are locked.
    if (!v.reviewMode) {
        e.allData = false;
        e.showSpO2 = false;
        e.showPulse = false;
    }
    if (!(v.hasPI && v.intervalPage)) {
        e.allData = false;
        e.showPI = false;
        e.piFields = false;
        // All Data comes back only for a review of a recording without PI on an interval page. For
        // example, hasPI false, intervalPage true and reviewMode true give allData true and
        // piFields false.
        if (!v.hasPI && v.intervalPage && v.reviewMode)
            e.allData = true;
    }
    e.timeRow = v.intervalPage && !v.allData;
    return e;
}

bool IsTimeRowChecked(const DisParamValues& v)
{
    return v.intervalPage && !v.allData;
}

bool ArePIFieldsChecked(const DisParamValues& v)
{
    return v.hasPI && v.intervalPage;
}

bool IsIntervalValid(int hours, int minutes, bool reviewMode)
{
    // The sum is taken in long long so a huge hour count cannot overflow int before the range
    // test. For example, 1 h 75 min is 135 minutes: valid in review (up to 1440) but not live (up
    // to 120).
    const long long total = static_cast<long long>(hours) * 60 + minutes;
    return total >= 1 && total <= (reviewMode ? 1440 : 120);
}

DisParamCheck ValidateDisParams(const DisParamValues& v)
{
    DisParamCheck check;
    // Every failed rule adds a line, but focus goes to the first failure in rule order.
    auto fail = [&check](DisParamField field, const std::wstring& line) {
        check.lines += line + L"\r\n";
        if (check.firstFailed == DisParamField::None)
            check.firstFailed = field;
    };
    auto text = [](int key) { return GetLngText(key); };
    auto range = [&](int key, const wchar_t* open, int low, int high, const wchar_t* close) {
        return text(key) + open + std::to_wstring(low) + L"," + std::to_wstring(high) + close + L"!";
    };
    auto piRange = [&](int key, const wchar_t* open, const wchar_t* close) {
        // The PI bounds are shown as the percentages 0.0 and 25.0, while the tests compare
        // hundredths from 0 to 2500.
        return text(key) + open + CNumbers::FormatDouble(L"%.1f", 0.0) + L"," + CNumbers::FormatDouble(L"%.1f", 25.0) +
               close + L"!";
    };
    auto outside = [](int value, int low, int high) { return value < low || value > high; };
    const bool pi = ArePIFieldsChecked(v);

    if (IsTimeRowChecked(v) && !IsIntervalValid(v.hours, v.minutes, v.reviewMode))
        fail(DisParamField::Hours, text(STR_TimeIntervalRange) + (v.reviewMode ? L" [1M, 24H]" : L" [1M, 2H]") + L"!");
    // Each range test includes both bounds, so 0 and 100 pass here.
    if (outside(v.maxSpO2, 0, 100))
        fail(DisParamField::MaxSpO2, range(STR_MaxSpo2Range, L" (", 0, 100, L"]"));
    if (outside(v.minSpO2, 0, 100))
        fail(DisParamField::MinSpO2, range(STR_MinSpo2Range, L" [", 0, 100, L")"));
    if (outside(v.maxPulse, 0, 300))
        fail(DisParamField::MaxPulse, range(STR_MaxPRRange, L" (", 0, 300, L"]"));
    if (outside(v.minPulse, 0, 300))
        fail(DisParamField::MinPulse, range(STR_MinPRRange, L" [", 0, 300, L")"));
    if (pi && outside(v.maxPI, 0, 2500))
        fail(DisParamField::MaxPI, piRange(STR_MaxPiRange, L" (", L"]"));
    if (pi && outside(v.minPI, 0, 2500))
        fail(DisParamField::MinPI, piRange(STR_MinPiRange, L" [", L")"));
    // Equal values fail because the maximum must lie strictly above the minimum. The failure is
    // charged to the minimum edit.
    if (v.maxSpO2 <= v.minSpO2)
        fail(DisParamField::MinSpO2, text(STR_MinSpo2) + L" < " + text(STR_MaxSpo2) + L"!");
    if (v.maxPulse <= v.minPulse)
        fail(DisParamField::MinPulse, text(STR_MinPR) + L" < " + text(STR_MaxPR) + L"!");
    if (pi && v.maxPI <= v.minPI)
        fail(DisParamField::MinPI, text(STR_MinPI) + L" < " + text(STR_MaxPI) + L"!");
    return check;
}

std::wstring DisParamMessage(const DisParamCheck& check)
{
    return GetLngText(STR_InputRules) + L"\r\n" + check.lines;
}

std::optional<int> ReadPIText(const std::wstring& text)
{
    if (!IsDecimalText(text))
        return std::nullopt;
    // A percentage typed with two decimals must come back as typed: 2.55 is 255 hundredths,
    // although 2.55 × 100 lies just below 255.
    const double hundredths = std::clamp(TextToDouble(text) * 100.0, -1e9, 1e9);
    // Clamping to ±1e9 keeps a very long typed number inside int range before the conversion.
    return static_cast<int>(std::lround(hundredths));
}

std::wstring FormatPI(int hundredths)
{
    // The value is shown to one decimal, so 250 hundredths shows as 2.5.
    return CNumbers::FormatDouble(L"%.1f", hundredths / 100.0);
}

void CarryHour(int& hours, int& minutes)
{
    // Only one hour is carried: 1 h 130 min becomes 2 h 70 min.
    if (minutes >= 60) {
        hours += 1;
        minutes -= 60;
    }
}
