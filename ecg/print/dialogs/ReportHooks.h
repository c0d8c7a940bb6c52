// The review page's print buttons: Print Preview (1548) and Print (1549) print the opened
// case as the trace panel shows it.
#pragma once

#include "ecg/print/ReportLayout.h"

class CCaseReviewDlg;

// What the report of the page shows now: the edits' diagnosis and doctor, the selected row's
// patient texts and check time, the trace's sample file, first sample, speed and gain.
ReportPageData ReportDataOf(CCaseReviewDlg& page);
// Connects buttons 1548 and 1549 of the page to the preview and the print.
void AttachReportPrinting(CCaseReviewDlg& page);
