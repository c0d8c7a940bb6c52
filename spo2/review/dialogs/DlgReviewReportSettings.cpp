// The review's report settings: the title, the interpretation and the distribution bounds,
// each edited in its dialog and applied on OK.
#include "spo2/review/dialogs/DlgReview.h"

#include "spo2/recording/Spo2Data.h"
#include "spo2/report/OxiReportDisplay.h"
#include "spo2/report/ReportHeader.h"
#include "spo2/report/ReportOptions.h"
#include "spo2/report/ReportState.h"
#include "spo2/report/dialogs/DlgDeagnosticInfo.h"
#include "spo2/report/dialogs/DlgReportTitle.h"
#include "spo2/report/dialogs/DlgSetDistributionRange.h"

void CDlgReview::EditReportTitle()
{
    CDlgReportTitle dialog(this);
    dialog.SetTitle(CDrawReportTitle::GetTitle());
    if (dialog.DoModal() != IDOK)
        return;
    // Kept for the rest of the run, for every recording opened after.
    CDrawReportTitle::SetTitle(dialog.GetTitle());
    m_review.Redraw();
}

void CDlgReview::EditInterpretation()
{
    const std::shared_ptr<SpO2Data>& recording = m_review.GetRecording();
    if (!recording)
        return;
    CDlgDeagnosticInfo dialog(this);
    dialog.SetText(recording->GetDiagnosisText());
    if (dialog.DoModal() != IDOK)
        return;
    // In memory only: the summary page and the XML export read it from the recording.
    recording->SetDiagnosisText(dialog.GetText());
    m_review.Redraw();
}

void CDlgReview::EditDistributionRanges()
{
    COxiReportDisplay& page = m_pages.Oximetry();
    CDlgSetDistributionRange dialog(this);
    dialog.SetDistBound1(page.GetDistRangeMin());
    dialog.SetDistBound2(page.GetDistRangeMax());
    dialog.SetEventBound1(page.GetEventRangeMin());
    dialog.SetEventBound2(page.GetEventRangeMax());
    if (dialog.DoModal() != IDOK)
        return;
    const auto [distMin, distMax] = OrderedBounds(dialog.GetDistBound1(), dialog.GetDistBound2());
    const auto [eventMin, eventMax] = OrderedBounds(dialog.GetEventBound1(), dialog.GetEventBound2());
    page.SetDistRangeMax(distMax);
    page.SetDistRangeMin(distMin);
    page.SetEventRangeMax(eventMax);
    page.SetEventRangeMin(eventMin);
    // The printed reports take the same bounds.
    SetReportDistributionRanges(page.GetDistRangeMin(), page.GetDistRangeMax(), page.GetEventRangeMin(),
                                page.GetEventRangeMax());
    m_review.Redraw();
}
