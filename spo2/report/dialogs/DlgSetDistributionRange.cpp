/*
 * Edits the two pairs of bounds. OnInitDialog titles the groups, writes the four stored values
 * into edits capped in digits, and places the event group above the distribution group. OnOK reads
 * all four edits back into the members and passes them to CheckDistributionBounds: a passed check
 * ends with IDOK, and a failed one focuses the edit the check names and shows the check's message.
 */
#include "spo2/report/dialogs/DlgSetDistributionRange.h"

#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/report/ReportOptions.h"
#include "spo2/report/dialogs/ReportDialogLayout.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <utility>

namespace {

using Dlg = CDlgSetDistributionRange;

// Returns 0 for None, which matches none of the four edit ids.
int EditOf(DistributionField field)
{
    switch (field) {
    case DistributionField::DistBound1:
        return Dlg::IDC_EDIT_DIST_BOUND1;
    case DistributionField::DistBound2:
        return Dlg::IDC_EDIT_DIST_BOUND2;
    case DistributionField::EventBound1:
        return Dlg::IDC_EDIT_EVENT_BOUND1;
    case DistributionField::EventBound2:
        return Dlg::IDC_EDIT_EVENT_BOUND2;
    case DistributionField::None:
        break;
    }
    return 0;
}

} // namespace

CDlgSetDistributionRange::CDlgSetDistributionRange(QWidget* parent)
    : TemplateDialog(QStringLiteral("CDlgSetDistributionRange"), parent)
{
}

bool CDlgSetDistributionRange::OnInitDialog()
{
    setWindowTitle(LngQString(STR_SetSpo2Distribution));
    SetButtonTexts(*this);
    // Pairs of control id and language key, walked in one loop so that a missing group box is
    // simply skipped.
    const std::pair<int, int> groups[] = {{IDC_GROUP_EVENT, STATIC_Spo2EventDistributionRange},
                                          {IDC_GROUP_DIST, STATIC_Spo2DistributionRange}};
    for (const auto& [id, key] : groups) {
        if (auto* group = GetDlgItem<QGroupBox>(id))
            group->setTitle(LngQString(key));
    }
    // The members are read here, so these pairs hold the values the opener set before the dialog
    // ran.
    const std::pair<int, int> values[] = {{IDC_EDIT_DIST_BOUND1, m_distBound1},
                                          {IDC_EDIT_DIST_BOUND2, m_distBound2},
                                          {IDC_EDIT_EVENT_BOUND1, m_eventBound1},
                                          {IDC_EDIT_EVENT_BOUND2, m_eventBound2}};
    for (const auto& [id, value] : values) {
        if (auto* edit = GetDlgItem<QLineEdit>(id))
            edit->setMaxLength(kMostDigits);
        SetDlgItemInt(id, value);
    }

    // All positions are in pixels. OK sits at one eighth of the outer width and Cancel ends at
    // seven eighths: for w = 400, OK is at x 50 and Cancel at x 260.
    const int w = OuterWidth(*this);
    // The event group above the distribution group.
    Place(*this, IDC_GROUP_EVENT, 20, 20, w - 40, 56);
    Place(*this, IDC_EDIT_EVENT_BOUND1, 40, 45, 40, 23);
    Place(*this, IDC_STATIC_EVENT_SEPARATOR, 80, 45, 40, 23);
    Place(*this, IDC_EDIT_EVENT_BOUND2, 120, 45, 40, 23);
    Place(*this, IDC_GROUP_DIST, 20, 86, w - 40, 56);
    Place(*this, IDC_EDIT_DIST_BOUND1, 40, 111, 40, 23);
    Place(*this, IDC_STATIC_DIST_SEPARATOR, 80, 111, 40, 23);
    Place(*this, IDC_EDIT_DIST_BOUND2, 120, 111, 40, 23);
    Place(*this, IDOK, w / 8, 157, 90, 25);
    Place(*this, IDCANCEL, 7 * w / 8 - 90, 157, 90, 25);
    for (const int id : {IDC_STATIC_EVENT_SEPARATOR, IDC_STATIC_DIST_SEPARATOR}) {
        if (auto* separator = GetDlgItem<QLabel>(id))
            separator->setAlignment(Qt::AlignCenter);
    }
    return true;
}

void CDlgSetDistributionRange::OnOK()
{
    // The members are overwritten before the check. After a failed OK followed by Cancel, the
    // getters return the typed values, not the opener's.
    m_distBound1 = GetDlgItemInt(IDC_EDIT_DIST_BOUND1);
    m_distBound2 = GetDlgItemInt(IDC_EDIT_DIST_BOUND2);
    m_eventBound1 = GetDlgItemInt(IDC_EDIT_EVENT_BOUND1);
    m_eventBound2 = GetDlgItemInt(IDC_EDIT_EVENT_BOUND2);
    const DistributionCheck check = CheckDistributionBounds(m_distBound1, m_distBound2, m_eventBound1, m_eventBound2);
    if (check.Passed()) {
        EndDialog(IDOK);
        return;
    }
    // The focus moves before the warning appears, so the failing field is selected when the box
    // closes.
    if (auto* edit = GetDlgItem<QLineEdit>(EditOf(check.focus))) {
        edit->setFocus();
        edit->selectAll();
    }
    LangMessageBox(check.message, GetLngText(STR_Venmora), MB_ICONWARNING);
}
