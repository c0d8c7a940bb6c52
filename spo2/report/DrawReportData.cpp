/*
 * Builds the cell texts of the report's statistics tables from a ReportStatistics object, without
 * drawing anything. GetLevelStep and EventBands split a span of SpO2 levels into the bands that
 * the distribution and level tables share. LevelEntry reads the per-level tables and gives 0 for
 * any index they lack, so empty statistics come out as zeros or the "----" placeholder.
 * EventTableRows adds its rows in a fixed order, and each event row carries a SpO2 cell and a PR
 * cell.
 */
#include "spo2/report/DrawReportData.h"

#include "spo2/app/LanguageKeys.h"
#include "spo2/recording/ReportStatistics.h"
#include "spo2/recording/SampleValues.h"

#include <cstdio>

namespace {

// The placeholder shown in any cell whose statistic has no value.
const std::wstring kNoValue = L"----";

std::wstring Int(int value)
{
    return std::to_wstring(value);
}

std::wstring OneDecimal(double value)
{
    wchar_t text[64];
    // Gives one decimal place and a width of at least three characters; for example, 5 becomes
    // "5.0" and 12.34 becomes "12.3".
    std::swprintf(text, 64, L"%3.1f", value);
    return text;
}

int Param(const std::vector<int>& params, size_t index)
{
    // A missing parameter reads as 0, so a short vector still yields both sentences.
    return index < params.size() ? params[index] : 0;
}

} // namespace

// A span of 10 gives a step of 1, 15 gives 2 and 30 gives 5; a zero or negative span also gives 1.
int GetLevelStep(int span)
{
    if (span <= 10) {
        return 1;
    }
    return span <= 20 ? 2 : 5;
}

std::vector<EventBand> EventBands(int upper, int lower)
{
    std::vector<EventBand> bands;
    // Example: upper 100 and lower 85 give a span of 15 and a step of 2, so the bands are
    // [98,100), [96,98) and so on down to [86,88), then the narrower [85,86).
    const int step = GetLevelStep(upper - lower);
    for (int level = upper; level > lower; level -= step) {
        // A span that is no multiple of the step leaves a narrower band at the bottom; it
        // ends at the lower bound rather than counting levels below it.
        bands.push_back({level, level - step < lower ? lower : level - step});
    }
    return bands;
}

// Examples: a total of 7 gives 10, 37 gives 40, 100 gives 100 and 101 gives 200.
int EventScaleTop(int total)
{
    if (total <= 10) {
        return 10;
    }
    if (total <= 100) {
        return (total + 9) / 10 * 10;
    }
    return (total + 99) / 100 * 100;
}

int LevelEntry(const std::vector<int>& table, int level)
{
    // A negative level, or one past the table's end, reads as 0.
    return level >= 0 && static_cast<size_t>(level) < table.size() ? table[level] : 0;
}

double LevelEntry(const std::vector<double>& table, int level)
{
    return level >= 0 && static_cast<size_t>(level) < table.size() ? table[level] : 0.0;
}

std::vector<EventTableRow> EventTableRows(const ReportStatistics& s, int level)
{
    using Label = EventTableRow::Label;
    // The suffix of the criteria-level labels; level 90 gives "90%".
    const std::wstring percent = Int(level) + L"%";
    // Calls the formatter with kind 0 and then kind 1; `both` puts the first result in the SpO2
    // column and the second in the PR column.
    const auto perKind = [](auto format) { return std::make_pair(format(0), format(1)); };
    std::vector<EventTableRow> rows;
    const auto add = [&rows](int key, Label style, std::wstring spo2, std::wstring pulse) {
        rows.push_back({GetLngText(key), style, std::move(spo2), std::move(pulse)});
    };
    const auto both = [&](int key, std::pair<std::wstring, std::wstring> cells) {
        add(key, Label::Plain, std::move(cells.first), std::move(cells.second));
    };

    both(STR_TotleEvent, perKind([&s](int k) { return Int(s.GetEventCount(k)); }));
    // The event time is divided by 60 before formatting, so 150 shows as "2.5".
    both(STR_TimeInEvent, perKind([&s](int k) { return OneDecimal(s.GetEventTime(k) / 60.0); }));
    both(STR_AvgEventDur, perKind([&s](int k) {
             const double d = s.GetAvgEventDuration(k);
             // An average duration of exactly 0 shows the placeholder.
             return d == 0.0 ? kNoValue : OneDecimal(d);
         }));
    both(STR_Index, perKind([&s](int k) { return OneDecimal(s.GetEventIndex(k)); }));
    both(STR_Artifact, perKind([&s](int k) { return OneDecimal(s.GetArtifactPercent(k)); }));
    both(STR_AdjustedIndex, perKind([&s](int k) {
             const double d = s.GetAdjustedIndex(k);
             // Only a negative adjusted index counts as no value, so 0 still shows as "0.0".
             return d < 0.0 ? kNoValue : OneDecimal(d);
         }));

    add(STR_Spo2Data, Label::SpO2Title, {}, {});
    // The statistics give 0 where no second has a value, besides the markers the series
    // carry; neither is a reading.
    const bool anySpO2 = LevelEntry(s.TimeBelowMap(), 101) > 0;
    const double basal = s.GetBasalSpO2();
    // The basal value is rounded to the nearest integer before it is compared with the marker, so
    // 95.6 is compared as 96.
    add(STR_BasalSpo2, Label::SpO2,
        static_cast<int>(basal + 0.5) == MissingSpO2 || basal == 0.0 || !anySpO2 ? kNoValue : OneDecimal(basal), {});
    // The time below the criteria level, divided by 60, fills the SpO2 column only; the PR column
    // stays empty.
    rows.push_back({GetLngText(STR_TimeLessThan) + percent, Label::Plain,
                    OneDecimal(LevelEntry(s.TimeBelowMap(), level) / 60.0), {}});
    rows.push_back({GetLngText(STR_EventsLessThan) + percent, Label::Plain, Int(LevelEntry(s.EventsBelowMap(), level)),
                    {}});
    const int minSpO2 = s.GetMinSpO2();
    add(STR_MinimumSpo2, Label::SpO2, minSpO2 == MissingSpO2 || !anySpO2 ? kNoValue : Int(minSpO2), {});
    const auto lowAverage = [&s](int at) {
        const double v = LevelEntry(s.EventMinAvgMap(), at);
        // Averages below 0.00001 count as none, so a 0 from an empty table never shows as a
        // reading.
        return v < 0.00001 ? kNoValue : OneDecimal(v);
    };
    // The unqualified row reads entry 101 of the table, and the next row reads the criteria level.
    add(STR_AvgLowSpo2, Label::SpO2, lowAverage(101), {});
    rows.push_back({GetLngText(STR_AvgLowSpo2LessThan) + percent, Label::SpO2, lowAverage(level), {}});

    add(STR_PRData, Label::Title, {}, {});
    // A pulse of 0 never loads, so 0 is only the statistics' "no value".
    const double avgPulse = s.GetAvgPulse();
    add(STR_AvgPR, Label::Plain, avgPulse == MissingPulse || avgPulse == 0.0 ? kNoValue : OneDecimal(avgPulse), {});
    const int minPulse = s.GetMinPulse();
    add(STR_LowPR, Label::Plain, minPulse == MissingPulse || minPulse == 0 ? kNoValue : Int(minPulse), {});
    return rows;
}

std::vector<DistributionRow> EventDistributionRows(const ReportStatistics& s, int upper, int lower)
{
    std::vector<DistributionRow> rows;
    for (const EventBand& band : EventBands(upper, lower)) {
        wchar_t text[32];
        // The label runs from high-1 down to low; a band [98,100) reads " 99 - 98". The count is
        // the events below high minus the events below low.
        std::swprintf(text, 32, L" %2d - %2d", band.high - 1, band.low);
        const auto& below = s.EventsBelowMap();
        rows.push_back({text, Int(LevelEntry(below, band.high) - LevelEntry(below, band.low))});
    }
    return rows;
}

std::vector<DistributionRow> LevelTableRows(const ReportStatistics& s, int upper, int lower)
{
    std::vector<DistributionRow> rows;
    // With a total of 0, every row shows the placeholder instead of dividing by zero.
    const int total = LevelEntry(s.TimeBelowMap(), 101);
    const int step = GetLevelStep(upper - lower);
    // Unlike EventBands, this loop includes lower, but only when the span is a multiple of the
    // step; 100 to 85 with a step of 2 stops at 86.
    for (int level = upper; level >= lower; level -= step) {
        wchar_t text[32];
        std::swprintf(text, 32, L"  %3d", level);
        // Example: 1800 below the level out of a total of 3600 shows "50.0".
        rows.push_back({text, total == 0 ? kNoValue : OneDecimal(LevelEntry(s.TimeBelowMap(), level) * 1.0 / total * 100.0)});
    }
    return rows;
}

std::wstring SpO2ParameterSentence(const std::vector<int>& p)
{
    return GetLngText(STR_Spo2EventChange) + L" " + Int(Param(p, 0)) + L"%" + L", " + L" " +
           GetLngText(STR_LeastDuration) + L" " + Int(Param(p, 1)) + L" " + GetLngText(STR_Seconds);
}

std::wstring PulseParameterSentence(const std::vector<int>& p)
{
    // Reads parameters 2 and 3, the pulse change and its minimum duration.
    return GetLngText(STR_PrEventChange) + L" " + Int(Param(p, 2)) + L" " + GetLngText(STR_Bpm) + L", " +
           GetLngText(STR_LeastDuration) + L" " + Int(Param(p, 3)) + L" " + GetLngText(STR_Seconds);
}
