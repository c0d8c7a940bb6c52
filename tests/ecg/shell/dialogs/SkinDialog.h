// A skinned dialog of the shell's controls, as Talvix's own dialogs are built: template
// "TalvixSkinTest" (compiled into the test and the benchmark), pages behind the tabs, a
// report list, a gradient bar and skin buttons anchored to the corners. Header only.
#pragma once

#include "ecg/shell/dialogs/ReportListCtrl.h"
#include "ecg/shell/dialogs/ResizableDialog.h"
#include "ecg/shell/dialogs/SmallControls.h"
#include "ecg/shell/dialogs/SubclassControl.h"

#include <QLabel>

#include <vector>

// A test dialog on the "TalvixSkinTest" template that gives the base one hidden label per page,
// lets the base OnInitDialog build the frame, then wraps template items 1507, 1552, 1504 and 1547
// as a report list, a gradient bar and two skin buttons and anchors them to the edges. SwitchPage
// logs every id it receives in switched, unchecks every other page button, shows only the matching
// label and stores the index as the current page. SwitchPage indexes pages for every page, so it
// relies on OnInitDialog having filled that vector.
class SkinDialog : public CResizableDialog {
public:
    // The pages count goes only to the base; the labels themselves are made in OnInitDialog.
    explicit SkinDialog(int pages, int band = 90, const QString& caption = QStringLiteral("Talvix ECG"))
        : CResizableDialog(QStringLiteral("TalvixSkinTest"), nullptr, pages, true, caption, band,
                           RGB(255, 255, 255))
    {
    }

    // Every id passed to SwitchPage, in call order and with repeats, for tests to inspect.
    std::vector<int> switched;
    // The labels are Qt children of the dialog; this vector only indexes them, one per page in
    // page order.
    std::vector<QLabel*> pages;
    CReportListCtrl* list = nullptr;
    CGradientProgressCtrl* bar = nullptr;
    CSkinButton* ok = nullptr;
    CSkinButton* cancel = nullptr;

    int SwitchPage(int id) override
    {
        switched.push_back(id);
        // The id maps to a page index, so kFirstPageButtonId + 2 gives 2; an id outside the pages
        // matches no loop pass, which hides every page while SetCurrentPage still gets that index.
        const int index = id - kFirstPageButtonId;
        for (int i = 0; i < PageCount(); ++i) {
            if (i != index) {
                // The chosen button's own check state is left as it is.
                GetPageButton(i).SetCheck(0);
            }
            pages[static_cast<size_t>(i)]->setVisible(i == index);
        }
        SetCurrentPage(index);
        return 0;
    }

protected:
    bool OnInitDialog() override
    {
        // The labels reach the base through SetPage before its OnInitDialog runs, and they start
        // hidden, so none shows until a page is switched.
        for (int i = 0; i < PageCount(); ++i) {
            auto* page = new QLabel(QStringLiteral("page %1").arg(i), this);
            page->setAlignment(Qt::AlignRight | Qt::AlignBottom);
            page->hide();
            pages.push_back(page);
            SetPage(i, page);
        }
        CResizableDialog::OnInitDialog();
        GetCaptionButton(CaptionButton::Maximise).hide();
        GetCaptionButton(CaptionButton::Settings).hide();
        for (int i = 0; i < PageCount(); ++i) {
            GetPageButton(i).SetIcon(171, 171);
            GetPageButton(i).SetAlign(kImageTop);
            GetPageButton(i).setText(QStringLiteral("Page %1").arg(i + 1));
        }
        // Each id names a control of the template; the pointers go into the public fields so tests
        // can reach them.
        list = SubclassDlgItem<CReportListCtrl>(this, 1507);
        bar = SubclassDlgItem<CGradientProgressCtrl>(this, 1552);
        ok = SubclassDlgItem<CSkinButton>(this, 1504);
        cancel = SubclassDlgItem<CSkinButton>(this, 1547);
        list->InsertColumn(0, QStringLiteral("ID"), LVCFMT_LEFT, 60);
        list->InsertColumn(1, QStringLiteral("Name"), LVCFMT_LEFT, 160);
        list->InsertColumn(2, QStringLiteral("Check time"), LVCFMT_CENTER, 200);
        list->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
        // Thirty rows; the time column's day cycles through 1 to 28, zero-padded to two digits, so
        // row 29 gives 29 % 28 + 1 = 2, written "02".
        for (int r = 0; r < 30; ++r) {
            list->InsertItem(r, QString());
            list->SetItemText(r, 0, QString::number(r + 1));
            list->SetItemText(r, 1, QStringLiteral("Patient %1").arg(r + 1));
            list->SetItemText(r, 2, QStringLiteral("2024-03-%1 10:00:00").arg(r % 28 + 1, 2, 10, QLatin1Char('0')));
        }
        bar->setRange(0, 100);
        bar->setValue(60);
        bar->m_clrStart = 0x208020;
        bar->m_clrEnd = 0x20F020;
        // The list stretches with both corners, the bar stretches along the bottom, both buttons
        // follow the bottom-right corner and item 1512 stays at the bottom left.
        AnchorControl(list, ANCHOR_TOP_LEFT, ANCHOR_BOTTOM_RIGHT);
        AnchorControl(bar, ANCHOR_BOTTOM_LEFT, ANCHOR_BOTTOM_RIGHT);
        AnchorControl(ok, ANCHOR_BOTTOM_RIGHT);
        AnchorControl(cancel, ANCHOR_BOTTOM_RIGHT);
        AnchorControl(FindControl(this, 1512), ANCHOR_BOTTOM_LEFT);
        return true;
    }
};
