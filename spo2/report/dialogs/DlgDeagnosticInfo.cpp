/*
 * Edits the interpretation text. OnInitDialog fills the plain-text edit from m_text with edit line
 * breaks and connects every change to KeepWithinLimit, which rolls back any change that pushes the
 * stored length past kMostCharacters. OnOK turns the edit's text back into stored line breaks in
 * m_text and closes only if InterpretationFits accepts it.
 */
#include "spo2/report/dialogs/DlgDeagnosticInfo.h"

#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/report/ReportOptions.h"
#include "spo2/report/dialogs/ReportDialogLayout.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>

namespace {

// Lengths and the saved text are taken in stored form, so each line break in the edit counts as
// two characters: "a\nb" counts 4.
std::wstring StoredText(const QPlainTextEdit& edit)
{
    return ToStoredLineBreaks(edit.toPlainText().toStdWString());
}

} // namespace

CDlgDeagnosticInfo::CDlgDeagnosticInfo(QWidget* parent) : TemplateDialog(QStringLiteral("CDlgDeagnosticInfo"), parent)
{
}

bool CDlgDeagnosticInfo::OnInitDialog()
{
    setWindowTitle(LngQString(STR_Interpretation));
    SetButtonTexts(*this);
    if (auto* edit = GetDlgItem<QPlainTextEdit>(IDC_EDIT_TEXT)) {
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setTabChangesFocus(true);
        edit->setPlainText(QString::fromStdWString(ToEditLineBreaks(m_text)));
        // The starting text is the first rollback point, even when it is already over the limit.
        m_lastAllowed = edit->toPlainText();
        connect(edit, &QPlainTextEdit::textChanged, this, &CDlgDeagnosticInfo::KeepWithinLimit);
    }
    const int w = OuterWidth(*this);
    Place(*this, IDC_EDIT_TEXT, 20, 20, w - 40, 184);
    Place(*this, IDOK, w / 6, 224, 90, 25);
    Place(*this, IDCANCEL, 5 * w / 6 - 90, 224, 90, 25);
    return true;
}

void CDlgDeagnosticInfo::KeepWithinLimit()
{
    auto* edit = GetDlgItem<QPlainTextEdit>(IDC_EDIT_TEXT);
    if (!edit)
        return;
    const size_t length = StoredText(*edit).size();
    // A text given longer than the limit may still be shortened.
    if (length <= static_cast<size_t>(kMostCharacters) ||
        length <= ToStoredLineBreaks(m_lastAllowed.toStdWString()).size()) {
        // A change within the limit, or one that does not grow past the last allowed length,
        // becomes the new rollback point. A loaded 1200-character text trimmed to 1150 is kept;
        // growing it to 1201 is undone.
        m_lastAllowed = edit->toPlainText();
        return;
    }
    // Typing or pasting past the limit is refused, as the edit control refuses it.
    const int position = std::min(edit->textCursor().position(), static_cast<int>(m_lastAllowed.size()));
    // Blocks textChanged so that restoring the text does not re-enter KeepWithinLimit.
    const QSignalBlocker blocker(edit);
    edit->setPlainText(m_lastAllowed);
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(position);
    edit->setTextCursor(cursor);
}

void CDlgDeagnosticInfo::OnOK()
{
    if (auto* edit = GetDlgItem<QPlainTextEdit>(IDC_EDIT_TEXT))
        m_text = StoredText(*edit);
    // m_text already holds the edited text when the check fails, and the dialog stays open for
    // another try.
    if (!InterpretationFits(m_text)) {
        LangMessageBox(GetLngText(STR_InterpretationLineTip), GetLngText(STR_Venmora), MB_ICONINFORMATION);
        return;
    }
    EndDialog(IDOK);
}
