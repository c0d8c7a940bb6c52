/*
 * Lays out the summary page: the statistics tables in the top third, a heading strip, the SpO2 and
 * pulse trend bands, and a thin band that marks where the signature lines start. It also computes
 * the horizontal extent of each signature segment. Layout sets every rectangle, the tables' rule
 * margin and the size of both trend graphs; the PI graph is not sized here.
 */
#include "spo2/report/SumReportDisplay.h"

#include "spo2/app/LanguageKeys.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/report/DrawReportData.h"

std::vector<SignatureSegment> SignatureSegments(const RECT& area, int m, bool withAudit)
{
    const int w = area.Width();
    if (withAudit) {
        // With audit, an area 0..1200 wide and m = 48 give 48..300, 348..600, 648..900 and
        // 948..1152; without audit, 48..800 and 848..1104.
        return {{area.left + m, w / 4, STR_InterpretingPhysician},
                {w / 4 + m, w * 2 / 4, STR_Date},
                {w * 2 / 4 + m, w * 3 / 4, STR_AuditingPhysician},
                {w * 3 / 4 + m, area.right - m, STR_Date}};
    }
    return {{area.left + m, w * 2 / 3, STR_InterpretingPhysician}, {w * 2 / 3 + m, area.right - 2 * m, STR_Date}};
}

CSumReportDisplay::CSumReportDisplay()
    : m_margin(m_pageRect.Width() / 25), m_tables(std::make_shared<CDrawReportData>())
{
}

CSumReportDisplay::~CSumReportDisplay() = default;

void CSumReportDisplay::Layout(const RECT& area, bool print)
{
    const int w = area.Width();
    const int h = area.Height();
    m_pageRect = area;
    m_margin = w / 25;
    m_statisticsRect = {area.left, area.top, w, area.top + h / 3};
    m_tables->SetRect(m_statisticsRect.left, m_statisticsRect.top, m_statisticsRect.right, m_statisticsRect.bottom);
    m_tables->SetRuleMargin(m_margin);
    // Each trend band is a quarter of the height and the heading a tenth of a band: for h = 1000
    // at top 0, the statistics take 0..333, the heading 333..358, SpO2 358..608, pulse 608..858
    // and the signature band 858..859.
    const int unit = h / 4;
    m_headingRect = {area.left, m_statisticsRect.bottom, w - m_margin / 2, m_statisticsRect.bottom + unit / 10};
    m_spo2Rect = {area.left, m_headingRect.bottom, w, m_headingRect.bottom + unit};
    m_pulseRect = {area.left, m_spo2Rect.bottom, w, m_spo2Rect.bottom + unit};
    // A one-unit band under the pulse strip; the signature lines go below it.
    m_signatureRect = {area.left + m_margin, m_pulseRect.bottom, w - m_margin / 2, m_pulseRect.bottom + 1};
    m_bandSize = {m_pulseRect.Width(), m_pulseRect.Height()};
    m_spo2Graph->SetSize(m_bandSize.cx, m_bandSize.cy, print);
    m_pulseGraph->SetSize(m_bandSize.cx, m_bandSize.cy, print);
}
