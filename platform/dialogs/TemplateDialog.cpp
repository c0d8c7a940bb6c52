#include "platform/dialogs/TemplateDialog.h"

#include "platform/Diagnostics.h"

#include <QAbstractButton>

namespace {

// Loads the template once; whether it was there is kept beside it.
DialogTemplate LoadTemplate(const QString& name, bool& found)
{
    std::optional<DialogTemplate> loaded = DialogTemplate::Load(name);
    found = loaded.has_value();
    return loaded ? std::move(*loaded) : DialogTemplate{};
}

} // namespace

TemplateDialog::TemplateDialog(const QString& templateName, QWidget* parent)
    : QDialog(parent)
    , m_template(LoadTemplate(templateName, m_hasTemplate))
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
