/*
 * Owns one display for each report kind, all created in the constructor, and passes the review's
 * calls on to them. Per-kind calls go through Page, which returns null for ReportNone or any other
 * unknown kind. Those calls then do nothing, and GetStartTime reads 0. Calls meant for the strip
 * chart or the full study go directly to that display, whatever kind is being shown. The display
 * ranges and trend flags are stored in program-wide state rather than in one page.
 */
#include "spo2/review/ReviewPageSet.h"

#include "spo2/recording/Spo2Data.h"
#include "spo2/report/FullStudyDisplay.h"
#include "spo2/report/OxiReportDisplay.h"
#include "spo2/report/ReportState.h"
#include "spo2/report/StripChartDisplay.h"
#include "spo2/report/SumReportDisplay.h"

ReviewPageSet::ReviewPageSet()
    : m_stripChart(std::make_shared<CStripChartDisplay>()), m_oximetry(std::make_shared<COxiReportDisplay>()),
      m_fullStudy(std::make_shared<CFullStudyDisplay>()), m_summary(std::make_shared<CSumReportDisplay>())
{
}

ReviewPageSet::~ReviewPageSet() = default;

// The pointer is borrowed from the set's own shared_ptr members and stays valid only while the set
// exists.
CReportDisplay* ReviewPageSet::Page(int kind) const
{
    switch (kind) {
    case ReportStripChart:
        return m_stripChart.get();
    case ReportOximetry:
        return m_oximetry.get();
    case ReportFullStudy:
        return m_fullStudy.get();
    case ReportSummary:
        return m_summary.get();
    default:
        return nullptr;
    }
}

void ReviewPageSet::SetStartTime(int kind, int secondsOfDay)
{
    if (CReportDisplay* page = Page(kind))
        page->SetStartTime(secondsOfDay);
}

int ReviewPageSet::GetStartTime(int kind) const
{
    const CReportDisplay* page = Page(kind);
    return page ? page->GetStartTime() : 0;
}

void ReviewPageSet::SetDataWindow(int kind, const std::shared_ptr<SpO2Data>& recording, unsigned count, int tickStep,
                                  int start, bool absolute)
{
    // Only the raw pointer is passed on, and it may be null when no recording is loaded.
    if (CReportDisplay* page = Page(kind))
        page->SetDataWindow(recording.get(), count, tickStep, start, absolute);
}

void ReviewPageSet::SetAntiAliasing(int kind, bool on)
{
    if (CReportDisplay* page = Page(kind))
        page->SetAntiAliasing(on);
}

void ReviewPageSet::SetExcludedRanges(int kind, const SpO2Data& recording)
{
    if (CReportDisplay* page = Page(kind))
        page->SetExcludedRanges(recording);
}

void ReviewPageSet::SetEvents(int kind, const SpO2Data& recording)
{
    if (CReportDisplay* page = Page(kind))
        page->SetEvents(recording);
}

void ReviewPageSet::Layout(int kind, const RECT& area)
{
    if (CReportDisplay* page = Page(kind))
        page->Layout(area, false);
}

void ReviewPageSet::SetDisplayRanges(int maxSpO2, int minSpO2, int maxPulse, int minPulse, int maxPI, int minPI)
{
    // The program-wide ranges are written first and then pushed to every page. The arguments
    // arrive max-first, but SetValueRanges takes min before max for each pair.
    GetDisplayMaxSpO2() = maxSpO2;
    GetDisplayMinSpO2() = minSpO2;
    GetDisplayMaxPulse() = maxPulse;
    GetDisplayMinPulse() = minPulse;
    GetDisplayMaxPI() = maxPI;
    GetDisplayMinPI() = minPI;
    // There is no null check here because the list names only the four kinds that Page maps to a
    // display.
    for (const int kind : {ReportStripChart, ReportOximetry, ReportFullStudy, ReportSummary})
        Page(kind)->SetValueRanges(minSpO2, maxSpO2, minPulse, maxPulse, minPI, maxPI);
}

void ReviewPageSet::ShowTrends(bool spo2, bool pulse, bool pi)
{
    // Only the program-wide flags are set; no page is called here.
    SetShowSpO2Trend(spo2);
    SetShowPulseTrend(pulse);
    SetShowPITrend(pi);
}

void ReviewPageSet::SetAxisCaptions()
{
    for (const int kind : {ReportStripChart, ReportOximetry, ReportFullStudy, ReportSummary})
        Page(kind)->SetAxisCaptions();
}

void ReviewPageSet::ScrollBy(const std::shared_ptr<SpO2Data>& recording, int seconds)
{
    // Always goes to the strip chart, whichever kind the review is showing.
    m_stripChart->ScrollBy(recording.get(), seconds);
}

bool ReviewPageSet::HitTest(POINT point) const
{
    return m_stripChart->HitTest(point);
}

int ReviewPageSet::PointToTime(POINT point) const
{
    // The page point is split into its x and y coordinates for the strip chart's call.
    return m_stripChart->PointToTime(point.x, point.y);
}

void ReviewPageSet::SetSelection(POINT anchor)
{
    m_stripChart->SetSelection(anchor.x, anchor.y);
}

int ReviewPageSet::ComputePageCount(unsigned sampleCount)
{
    // The page count comes from the full-study display alone.
    return m_fullStudy->ComputePageCount(sampleCount);
}

void ReviewPageSet::BuildPageOffsets()
{
    m_fullStudy->BuildPageOffsets();
}

void ReviewPageSet::SetCurrentPage(int page)
{
    m_fullStudy->SetCurrentPage(page);
}

int ReviewPageSet::GetCurrentPage() const
{
    return m_fullStudy->GetCurrentPage();
}
