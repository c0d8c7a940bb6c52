/*
 * Asks for the start-up password. On showing, the stored language is loaded so the title, label
 * and both buttons get their texts, and the edit is limited to kStartUpPasswordMaxLength
 * characters. OK compares the typed text with the value stored in SpO2.ini and closes with IDOK
 * only when IsStartUpPasswordAccepted approves it; otherwise a message reports the error and the
 * dialog stays open with the edit emptied.
 */
#include "spo2/app/dialogs/DlgPassword.h"

#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/StartUp.h"
#include "spo2/app/UnicodeIniFile.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "spo2/app/dialogs/StoredLanguage.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

CDlgPassword::CDlgPassword(QWidget* parent)
    : TemplateDialog(QStringLiteral("CDlgPassword"), parent)
{
    m_edit = GetDlgItem<QLineEdit>(IDC_EDIT_PASSWORD);
}

bool CDlgPassword::OnInitDialog()
{
    // Must come before every GetLngText call below; with no language stored it runs the language
    // chooser first.
    LoadStoredLanguage();
    setWindowTitle(QString::fromStdWString(GetLngText(STR_Venmora)));
    if (auto* label = GetDlgItem<QLabel>(IDC_STATIC_PASSWORD)) {
        label->setText(QString::fromStdWString(GetLngText(STATIC_Password)));
    }
    if (auto* ok = GetDlgItem<QAbstractButton>(IDOK)) {
        ok->setText(QString::fromStdWString(GetLngText(BTN_Ok)));
    }
    if (auto* cancel = GetDlgItem<QAbstractButton>(IDCANCEL)) {
        cancel->setText(QString::fromStdWString(GetLngText(BTN_Cancel)));
    }
    if (m_edit) {
        m_edit->setMaxLength(kStartUpPasswordMaxLength);
    }
    return true;
}

void CDlgPassword::OnOK()
{
    // Without an edit the typed password is empty, and it is still checked.
    const std::wstring typed = m_edit ? m_edit->text().toStdWString() : std::wstring();
    std::wstring stored;
    GetSpO2Ini().GetValue(IniName::PasswordSection, IniName::PasswordKey, stored);
    if (IsStartUpPasswordAccepted(typed, stored)) {
        EndDialog(IDOK);
        return;
    }
    LangMessageBox(GetLngText(STR_PasswordErr), GetLngText(STR_Venmora), MB_ICONINFORMATION);
    if (m_edit) {
        m_edit->clear();
        m_edit->setFocus();
    }
}
