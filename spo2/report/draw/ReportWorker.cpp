/*
 * Implements ReportWorker. The constructor makes the single display page that its kind names,
 * makes the reference page non-empty, and asks the recording for both PI series up front.
 * RenderPage then sizes the printed area and the print scale to the page metrics and draws through
 * DrawReportFrame. The page callback lays the display out in the frame's page rect, sets its data
 * window and draws it by kind; full-study pages recompute their paging on every call. Page is the
 * one switch that maps the kind to the display that was made.
 */
#include "spo2/report/draw/ReportWorker.h"

#include "platform/painting/Dc.h"
#include "spo2/graphs/PrintScale.h"
#include "spo2/graphs/TimeLabels.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/FullStudyDisplay.h"
#include "spo2/report/OxiReportDisplay.h"
#include "spo2/report/ReportFrame.h"
#include "spo2/report/ReportState.h"
#include "spo2/report/StripChartDisplay.h"
#include "spo2/report/SumReportDisplay.h"

#include <algorithm>

namespace {

// The reference page size used for strip charts and for any empty reference.
constexpr RECT StripChartReference{0, 0, 1024, 768};

} // namespace

ReportWorker::ReportWorker(int kind, std::shared_ptr<const SpO2Data> recording, const SpO2UserInfo& user,
                           const SpO2DateTime& start, int span, const RECT& reference, int startSecondOfDay,
                           int scrollPosition)
    : m_user(user),
      m_start(start),
      m_userBlock(std::make_shared<CDrawUserInfo>(&m_user, &m_start)),
      m_kind(kind),
      m_recording(std::move(recording)),
      m_span(span),
      m_reference(reference),
      m_startSecondOfDay(startSecondOfDay),
      m_scrollPosition(scrollPosition)
{
    // Only the display of the given kind is made; the other three pointers stay null, and Page
    // relies on that.
    switch (kind) {
    case ReportStripChart: m_stripChart = std::make_shared<CStripChartDisplay>(); break;
    case ReportOximetry: m_oximetry = std::make_shared<COxiReportDisplay>(); break;
    case ReportFullStudy: m_fullStudy = std::make_shared<CFullStudyDisplay>(); break;
    case ReportSummary: m_summary = std::make_shared<CSumReportDisplay>(); break;
    default: break;
    }
    // An empty reference page would make the print scale a division by zero.
    if (kind == ReportStripChart || m_reference.Width() <= 0 || m_reference.Height() <= 0) {
        m_reference = StripChartReference;
    }
    // Page is null for an unknown kind, and such a kind gets no start time.
    if (CReportDisplay* page = Page()) {
        page->SetStartTime(startSecondOfDay);
    }
    // A recording lays some series out on their first use. Done here, on the thread that
    // made the renderer, pages drawn on another thread only read the recording while the
    // review goes on drawing it.
    if (m_recording) {
        // Both arguments are asked for, so neither series is left to be laid out on first use
        // later.
        m_recording->GetPISeries(true);
        m_recording->GetPISeries(false);
    }
}

ReportWorker::~ReportWorker() = default;

// Returns the pointer that matches m_kind; any kind other than the four returns null.
CReportDisplay* ReportWorker::Page() const
{
    switch (m_kind) {
    case ReportStripChart: return m_stripChart.get();
    case ReportOximetry: return m_oximetry.get();
    case ReportFullStudy: return m_fullStudy.get();
    case ReportSummary: return m_summary.get();
    default: return nullptr;
    }
}

bool ReportWorker::RenderPage(CDC& dc, int page)
{
    const int width = m_pageWidth;
    const int height = m_pageHeight;
    // The area and the global print scale are recomputed from the page metrics on every call; the
    // scale uses the reference page, which the constructor made non-empty.
    m_area = PrintedPageArea(width, height);
    GetPrintScale() = PrintScaleFor(width, height, m_reference);
    const SpO2Data* recording = m_recording.get();
    m_userBlock->SetDuration(recording);

    ReportFrameParts parts;
    parts.kind = m_kind;
    parts.title = &m_title;
    parts.user = m_userBlock.get();
    parts.signature = ReadReportSignature();
    parts.print = true;
    // Without a recording or a page of this kind, nothing is drawn, not even the frame, and the
    // call still returns true.
    if (!recording || !Page()) {
        return true;
    }

    const int tickStep = GetTimeTickStep(m_span);
    // A negative span counts as zero.
    const unsigned span = static_cast<unsigned>(std::max(m_span, 0));
    if (m_kind == ReportStripChart) {
        // From the recording's start each time, so that every copy shows the same window.
        m_stripChart->SetDataWindow(recording, span, tickStep, 0, true);
        m_stripChart->SetDataWindow(recording, span, tickStep, m_scrollPosition, false);
    }
    // The lambda draws into the page rect that the frame leaves below the header blocks; the frame
    // draws the signature around it.
    DrawReportFrame(dc, m_area, parts, [&](CDC& pageDc, const RECT& pageRect) {
        CReportDisplay* display = Page();
        display->Layout(pageRect, true);
        // The strip chart's data window was set before the frame was drawn, so the chart is drawn
        // right after layout.
        if (m_kind == ReportStripChart) {
            m_stripChart->Draw(pageDc, true);
            return;
        }
        // The other kinds always draw from sample 0 over the whole span.
        display->SetDataWindow(recording, span, tickStep, 0, false);
        switch (m_kind) {
        case ReportOximetry:
            m_oximetry->SetDistRangeMin(GetReportDistRangeMin());
            m_oximetry->SetDistRangeMax(GetReportDistRangeMax());
            m_oximetry->SetEventRangeMax(GetReportEventRangeMax());
            m_oximetry->SetEventRangeMin(GetReportEventRangeMin());
            m_oximetry->Draw(pageDc, *recording, true);
            break;
        case ReportSummary:
            m_summary->Draw(pageDc, *recording, true);
            break;
        case ReportFullStudy:
            RenderFullStudyPage(pageDc, page);
            break;
        default:
            break;
        }
    });
    return true;
}

// Paging is recomputed from the sample count each time a page is drawn. RenderPage only reaches
// this with a non-null m_recording.
void ReportWorker::RenderFullStudyPage(CDC& dc, int page)
{
    m_fullStudy->ComputePageCount(m_recording->GetSampleCount());
    m_fullStudy->BuildPageOffsets();
    m_fullStudy->SetCurrentPage(page);
    m_fullStudy->Draw(dc, *m_recording, true);
}
