#include "platform/dialogs/TemplateDialog.h"

#include <QAbstractButton>

TemplateDialog::TemplateDialog(const QString& templateName, QWidget* parent)
    : QDialog(parent)
    , m_template(DialogTemplate::Load(templateName).value_or(DialogTemplate{}))
    , m_units(TemplateFont(m_template))
{
    m_template.name = templateName;
    BuildDialog(m_template, *this);
    if (auto* ok = GetDlgItem<QAbstractButton>(IDOK)) {
        connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    }
    if (auto* cancel = GetDlgItem<QAbstractButton>(IDCANCEL)) {
        connect(cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    }
}

int TemplateDialog::DoModal()
{
    InitDialog();
    // Ended while it initialised: it never shows, as on Windows.
    if (m_endedInInit)
        return result();
    return exec();
}

void TemplateDialog::InitDialog()
{
    if (!m_initialised) {
        m_initialised = true;
        m_initialising = true;
        OnInitDialog();
        m_initialising = false;
    }
}

void TemplateDialog::EndDialog(int result)
{
    if (m_initialising)
        m_endedInInit = true;
    QDialog::done(result);
}

void TemplateDialog::reject()
{
    OnCancel();
}

void TemplateDialog::accept()
{
    OnOK();
}
