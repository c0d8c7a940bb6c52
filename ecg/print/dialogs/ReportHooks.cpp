/*
 * Connects the review page's preview and print buttons to CReportPrinter. Each click first stores
 * the typed texts, then builds a fresh ReportPageData from the trace view and the first selected
 * list row, so the printer gets the page as it stands at that moment.
 */
#include "ecg/print/dialogs/ReportHooks.h"

#include "ecg/print/dialogs/ReportPrinter.h"
#include "ecg/review/TraceModel.h"
#include "ecg/review/dialogs/CaseReviewDlg.h"
#include "ecg/review/dialogs/TraceView.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/dialogs/ReportListCtrl.h"

#include <QAbstractButton>

ReportPageData ReportDataOf(CCaseReviewDlg& page)
{
    CTraceView& trace = page.Trace();
    ReportPageData data;
    data.diagnosis = trace.GetDiagnosis();
    data.doctor = trace.GetDoctor();
    // Only the first selected row gives patient and check time; without a selection those stay
    // empty while the trace fields are still filled.
    const std::vector<int> rows = page.SelectedRows();
    if (!rows.empty()) {
        const CReportListCtrl& list = page.List();
        const int row = rows.front();
        const TracePatient patient{list.GetItemText(row, 2).toStdWString(), list.GetItemText(row, 3).toStdWString(),
                                   list.GetItemText(row, 4).toStdWString()};
        data.patientInfo = PatientText(patient, GetLanguageText(L"List_Name"), GetLanguageText(L"List_Sex"),
                                       GetLanguageText(L"List_Age"));
        data.checkTime = list.GetItemText(row, 6).toStdWString();
    }
    data.ecg1k = trace.Ecg1k();
    data.firstSample = trace.FirstSample();
    data.speed = trace.Speed();
    data.gain = trace.Gain();
    return data;
}

namespace {

// What was typed in the trace panel is stored before anything else happens: a preview or
// print must never be the last the texts are seen.
void StoreTypedTexts(CCaseReviewDlg& page)
{
    page.UpdateData(true);
    if (page.IsWaveMode()) {
        page.WriteBackTexts();
    }
}

} // namespace

void AttachReportPrinting(CCaseReviewDlg& page)
{
    if (auto* preview = page.GetDlgItem<QAbstractButton>(1548)) {
        // Using the page as the connection context disconnects the lambda when the page is
        // destroyed, so its page reference is never used after that.
        QObject::connect(preview, &QAbstractButton::clicked, &page, [&page] {
            StoreTypedTexts(page);
            // The printer is built anew for each click and ends with it.
            CReportPrinter printer(&page, ReportDataOf(page));
            printer.OnPrintPreview();
        });
    }
    if (auto* print = page.GetDlgItem<QAbstractButton>(1549)) {
        QObject::connect(print, &QAbstractButton::clicked, &page, [&page] {
            StoreTypedTexts(page);
            CReportPrinter printer(&page, ReportDataOf(page));
            printer.OnPrintReport();
        });
    }
}
