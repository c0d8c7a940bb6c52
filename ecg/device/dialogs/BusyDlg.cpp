/*
 * Sets up the modal busy notice: a white dialog titled with the Tip text, with the minimise,
 * maximise and settings caption buttons hidden. It shows m_strText word-wrapped in label 1512 and
 * an OK button centred across the dialog. m_strText must be set before the dialog runs.
 */
#include "ecg/device/dialogs/BusyDlg.h"

#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/dialogs/DialogTexts.h"
#include "ecg/shell/dialogs/SubclassControl.h"

#include <QLabel>

namespace {

using Talvix::Text;

} // namespace

CBusyDlg::CBusyDlg(QWidget* parent)
    : CResizableDialog(QStringLiteral("CBusyDlg"), parent, 0, true, Text(L"Tip"), 30, RGB(255, 255, 255))
{
}

bool CBusyDlg::OnInitDialog()
{
    CResizableDialog::OnInitDialog();
    GetCaptionButton(CaptionButton::Minimise).hide();
    GetCaptionButton(CaptionButton::Maximise).hide();
    GetCaptionButton(CaptionButton::Settings).hide();
    if (auto* text = GetDlgItem<QLabel>(1512)) {
        text->setText(m_strText);
        text->setWordWrap(true);
    }
    // Either button may be missing from the template, and a missing one is skipped.
    m_btnCancel = SubclassDlgItem<CSkinButton>(this, 1547);
    m_btnOk = SubclassDlgItem<CSkinButton>(this, 1504);
    if (m_btnCancel) {
        m_btnCancel->setText(Text(L"cancel"));
        // The cancel button is wired but hidden, so OK is the visible way to close the dialog.
        m_btnCancel->hide();
        connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    }
    if (m_btnOk) {
        m_btnOk->setText(Text(L"ok"));
        QRect place = m_btnOk->geometry();
        // The button keeps its height and top and is only moved sideways to the middle of the
        // current width.
        place.moveLeft(width() / 2 - place.width() / 2);
        m_btnOk->setGeometry(place);
        connect(m_btnOk, &QAbstractButton::clicked, this, [this] { OnOK(); });
    }
    return true;
}
