/*
 * Base of the report pages: three trend graphs for SpO2, pulse and PI, kept in step on start time,
 * time window, ranges and anti-aliasing. The constructor builds them, then applies the display
 * settings' value ranges and the axis captions. SetDataWindow turns a relative or absolute start
 * into a first second within the recording. LoadWindow then clears and refills all three graphs
 * from there, the PI graph only when the data has PI, and finally reapplies events and excluded
 * ranges.
 */
#include "spo2/report/ReportDisplay.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/graphs/TimeLabels.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/recording/SampleValues.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/ReportState.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

std::wstring FormatTimeLabel(int value)
{
    return FormatElapsedTime(value);
}

std::wstring FormatPILabel(int value)
{
    wchar_t text[32];
    // Truncates to tens, then scales to hundredths: 57 becomes 50 and prints " 0.5", and 1234
    // prints "12.3".
    std::swprintf(text, 32, L"%4.1f", static_cast<double>(value / 10 * 10) / 100.0);
    return text;
}

namespace {

constexpr SIZE UnitSize{1, 1};

std::shared_ptr<CTrendGraph> MakeGraph(int valueMax, int valueMin, int valueStep, CTrendGraph::ValidityFunction valid)
{
    return std::make_shared<CTrendGraph>(UnitSize, 0, 3600, 300, valueMax, valueMin, valueStep, valid);
}

bool ValidSpO2(int value) { return IsValidSpO2(value); }
bool ValidPulse(int value) { return IsPulseValid(value); }
bool ValidPI(int value) { return IsValidPI(value); }

// A window count as the graphs take it.
int CountAsInt(unsigned count)
{
    // Counts above INT_MAX are clamped rather than turned negative by the cast.
    return static_cast<int>(std::min<unsigned>(count, INT_MAX));
}

} // namespace

CReportDisplay::CReportDisplay()
    : m_spo2Graph(MakeGraph(100, 70, 10, &ValidSpO2)),
      m_pulseGraph(MakeGraph(120, 30, 20, &ValidPulse)),
      m_piGraph(MakeGraph(GetDisplayMaxPI(), GetDisplayMinPI(), 1000, &ValidPI))
{
    m_spo2Graph->SetLabelFormatters(&FormatTimeLabel, nullptr);
    m_pulseGraph->SetLabelFormatters(&FormatTimeLabel, nullptr);
    m_piGraph->SetLabelFormatters(&FormatTimeLabel, &FormatPILabel);
    // Replaces the ranges given to MakeGraph with the display settings' ranges and sets the
    // captions.
    SetValueRanges(GetDisplayMinSpO2(), GetDisplayMaxSpO2(), GetDisplayMinPulse(), GetDisplayMaxPulse(),
                   GetDisplayMinPI(), GetDisplayMaxPI());
    m_spo2Graph->SetCurveColor(RGB(0, 0, 255));
    m_pulseGraph->SetCurveColor(RGB(0, 128, 0));
    m_piGraph->SetCurveColor(RGB(200, 0, 128));
}

CReportDisplay::~CReportDisplay() = default;

void CReportDisplay::SetStartTime(int secondsOfDay)
{
    m_spo2Graph->SetStartTime(secondsOfDay);
    m_pulseGraph->SetStartTime(secondsOfDay);
    m_piGraph->SetStartTime(secondsOfDay);
}

int CReportDisplay::GetStartTime() const
{
    // SetStartTime sets all three graphs alike, so the SpO2 graph's value is read.
    return m_spo2Graph->GetStartTime();
}

int CReportDisplay::GetTimeSpan() const
{
    return m_spo2Graph->GetTimeSpan();
}

void CReportDisplay::SetValueRanges(int minSpO2, int maxSpO2, int minPulse, int maxPulse, int minPI, int maxPI)
{
    m_spo2Graph->SetValueRange(minSpO2, maxSpO2);
    m_pulseGraph->SetValueRange(minPulse, maxPulse);
    m_piGraph->SetValueRange(minPI, maxPI);
    SetAxisCaptions();
}

void CReportDisplay::SetAxisCaptions()
{
    m_spo2Graph->SetAxisCaption(L"SpO2", L"%", false);
    m_pulseGraph->SetAxisCaption(L"PR", GetLngText(STR_Bpm), false);
    m_piGraph->SetAxisCaption(L"PI", L"%", true);
}

void CReportDisplay::SetAntiAliasing(bool on)
{
    m_spo2Graph->SetAntiAlias(on);
    m_pulseGraph->SetAntiAlias(on);
    m_piGraph->SetAntiAlias(on);
}

void CReportDisplay::SetEvents(const SpO2Data& data)
{
    // The PI graph gets no events.
    m_spo2Graph->SetEvents(data.GetSpO2Events());
    m_pulseGraph->SetEvents(data.GetPulseEvents());
}

void CReportDisplay::SetExcludedRanges(const SpO2Data& data)
{
    m_spo2Graph->SetExcludedRanges(data.GetExcludedRanges());
    m_pulseGraph->SetExcludedRanges(data.GetExcludedRanges());
    if (data.HasPI()) {
        m_piGraph->SetExcludedRanges(data.GetExcludedRanges());
    }
}

void CReportDisplay::SetDataWindow(const SpO2Data* data, unsigned count, int tickStep, int start, bool absolute)
{
    // In 64 bits: with the count unsigned, first + count would wrap a negative start round
    // to the end of the recording instead of second 0.
    const int64_t total = data ? static_cast<int64_t>(data->GetSampleCount()) : 0;
    const int64_t length = count;
    int64_t first = start;
    if (!absolute) {
        first += m_spo2Graph->GetTimeStart();
        // Relative start: with total 28800, count 3600, graph start 27000 and start 0, first is
        // 27000. That window would end past the recording, so first moves back to 25200.
        if (first + length > total) {
            first = total - length;
        }
    }
    // A window longer than the recording gives a negative first, which is clamped to 0 here.
    first = std::clamp<int64_t>(first, 0, INT_MAX);
    LoadWindow(data, static_cast<int>(first), count, tickStep);
}

void CReportDisplay::LoadWindow(const SpO2Data* data, int first, unsigned count, int tickStep)
{
    const int64_t total = data ? static_cast<int64_t>(data->GetSampleCount()) : 0;
    // A window longer than the recording shows it from second 0; the time axis starts there
    // too, so that every sample stands at its own second.
    int64_t from = std::max(first, 0);
    if (data && static_cast<int64_t>(count) > total) {
        from = 0;
    }
    // Every graph is reset even when there is no data, which leaves all three empty.
    CTrendGraph* const graphs[] = {m_spo2Graph.get(), m_pulseGraph.get(), m_piGraph.get()};
    for (CTrendGraph* graph : graphs) {
        graph->SetTimeWindow(static_cast<int>(from), CountAsInt(count), tickStep);
        graph->ClearData();
        graph->RebuildCurve();
    }
    if (!data) {
        return;
    }
    // The window may reach past the recording's end; the samples stop at total.
    const int64_t end = std::min<int64_t>(total, from + static_cast<int64_t>(count));
    const auto& spo2 = data->GetSpO2Series(false);
    const auto& pulse = data->GetPulseSeries(false);
    for (int64_t i = from; i < end; ++i) {
        m_spo2Graph->PushSample(spo2[static_cast<size_t>(i)]);
        m_pulseGraph->PushSample(pulse[static_cast<size_t>(i)]);
    }
    // The pulse and PI graphs take their sample x positions from the SpO2 graph, which is rebuilt
    // first.
    m_spo2Graph->RebuildCurve();
    m_pulseGraph->ShareSampleX(*m_spo2Graph);
    m_pulseGraph->RebuildCurve();
    // Without PI, the PI graph stays cleared under its new window.
    if (data->HasPI()) {
        const auto& pi = data->GetPISeries(false);
        for (int64_t i = from; i < end; ++i) {
            m_piGraph->PushSample(static_cast<uint16_t>(pi[static_cast<size_t>(i)]));
        }
        m_piGraph->ShareSampleX(*m_spo2Graph);
        m_piGraph->RebuildCurve();
    }
    // Events and excluded ranges are set again after each load, once the graphs have been cleared.
    SetEvents(*data);
    SetExcludedRanges(*data);
}
