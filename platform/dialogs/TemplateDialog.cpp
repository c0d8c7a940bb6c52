/*
 * Builds a QDialog from a named template and gives it the life of a Windows dialog. The
 * constructor loads and builds the template, then connects any IDOK and IDCANCEL buttons to OnOK
 * and OnCancel. accept and reject lead to the same handlers, so Enter, Escape and the close box
 * take the buttons' path. DoModal runs OnInitDialog once through InitDialog; EndDialog notes
 * whether it was called during that run, so DoModal can return without calling exec. GetDlgItemInt
 * and SetDlgItemInt read and write a control's text according to the kind of widget it is.
 */
#include "platform/dialogs/TemplateDialog.h"

#include "platform/Diagnostics.h"
#include "platform/WholeNumber.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <optional>

namespace {

// Loads the template once; whether it was there is kept beside it.
DialogTemplate LoadTemplate(const QString& name, bool& found)
{
    // The optional tells a missing template from a loaded one; found is written through the
    // reference so that the constructor's initialiser list can set m_hasTemplate.
    std::optional<DialogTemplate> loaded = DialogTemplate::Load(name);
    found = loaded.has_value();
    // A missing template gives a default DialogTemplate, so BuildDialog still runs and makes no
    // controls.
    return loaded ? std::move(*loaded) : DialogTemplate{};
}

// The text a control shows, as a window's text on Windows; nothing for a control without one.
std::optional<QString> ControlText(const QWidget* control)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(control))
        return text->toPlainText();
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(control))
        return group->title();
    // A combo box gives its current text whether it is editable or not.
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    return std::nullopt;
}

// Writes the text where ControlText reads it; false when there is no control, when the control is
// of another kind, or when it is a combo box that is not editable.
bool SetControlText(QWidget* control, const QString& value)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(value);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(control)) {
        text->setPlainText(value);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(value);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(value);
    } else if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->isEditable()) {
        combo->setEditText(value);
    } else {
        return false;
    }
    return true;
}

} // namespace

// Members initialise in declaration order: m_hasTemplate first takes its default, then
// LoadTemplate overwrites it, and m_units is made from the template just loaded.
TemplateDialog::TemplateDialog(const QString& templateName, QWidget* parent)
    : QDialog(parent)
    , m_template(LoadTemplate(templateName, m_hasTemplate))
    , m_units(TemplateFont(m_template))
{
    // Set after loading, so an empty template still carries the name for DoModal's log line.
    m_template.name = templateName;
    BuildDialog(m_template, *this);
    // A template without these ids gets no connection; Enter and Escape still reach OnOK and
    // OnCancel through accept and reject.
    if (auto* ok = GetDlgItem<QAbstractButton>(IDOK)) {
        connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    }
    if (auto* cancel = GetDlgItem<QAbstractButton>(IDCANCEL)) {
        connect(cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    }
}

int TemplateDialog::DoModal()
{
    if (!m_hasTemplate) {
        // As a dialog whose resource is missing fails to be created.
        PlatformLog(L"The dialog template \"" + m_template.name.toStdWString() +
                    L"\" is missing; the dialog cannot be shown.");
        return -1;
    }
    InitDialog();
    // Ended while it initialised: it never shows, as on Windows.
    if (m_endedInInit)
        return result();
    return exec();
}

void TemplateDialog::InitDialog()
{
    if (m_hasTemplate && !m_initialised) {
        // Set before the call, so an InitDialog made from inside OnInitDialog does nothing.
        m_initialised = true;
        m_initialising = true;
        OnInitDialog();
        m_initialising = false;
    }
}

void TemplateDialog::EndDialog(int result)
{
    // The flag is the only way DoModal learns that OnInitDialog ended the dialog.
    if (m_initialising)
        m_endedInInit = true;
    QDialog::done(result);
}

void TemplateDialog::reject()
{
    // QDialog::reject would call done directly; routing it through OnCancel lets an override see
    // Escape and the close box too.
    OnCancel();
}

void TemplateDialog::accept()
{
    OnOK();
}

int TemplateDialog::GetDlgItemInt(int id, bool* translated) const
{
    // No control, or a control without text, counts as not translated and gives 0.
    const std::optional<QString> text = ControlText(GetDlgItem(id));
    if (!text) {
        if (translated)
            *translated = false;
        return 0;
    }
    return WholeNumberOrZero(text->toStdWString(), translated);
}

bool TemplateDialog::SetDlgItemInt(int id, int value)
{
    // QString::number writes decimal with a leading '-' for negatives, e.g. -42 becomes "-42".
    return SetControlText(GetDlgItem(id), QString::number(value));
}
