/*
 * Edits the report title in a single-line edit that starts from m_title and is capped at
 * kMostCharacters; OK copies the edit's text back into m_title.
 */
#include "spo2/report/dialogs/DlgReportTitle.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/report/dialogs/ReportDialogLayout.h"

#include <QLineEdit>

CDlgReportTitle::CDlgReportTitle(QWidget* parent) : TemplateDialog(QStringLiteral("CDlgReportTitle"), parent) {}

bool CDlgReportTitle::OnInitDialog()
{
    setWindowTitle(LngQString(STR_ReportTitleSet));
    SetButtonTexts(*this);
    if (auto* edit = GetDlgItem<QLineEdit>(IDC_EDIT_TITLE)) {
        // The cap is set before the text, so a longer stored title is cut to 40 characters when it
        // is shown.
        edit->setMaxLength(kMostCharacters);
        edit->setText(QString::fromStdWString(m_title));
    }
    const int w = OuterWidth(*this);
    Place(*this, IDC_EDIT_TITLE, 20, 20, w - 40, 23);
    Place(*this, IDOK, w / 6, 63, 90, 25);
    Place(*this, IDCANCEL, 5 * w / 6 - 90, 63, 90, 25);
    return true;
}

void CDlgReportTitle::OnOK()
{
    if (auto* edit = GetDlgItem<QLineEdit>(IDC_EDIT_TITLE))
        m_title = edit->text().toStdWString();
    EndDialog(IDOK);
}
