// The start-up password dialog: the typed password's digest must equal the stored one.
#pragma once

#include "platform/dialogs/TemplateDialog.h"

class QLineEdit;

class CDlgPassword : public TemplateDialog {
public:
    static constexpr int IDC_STATIC_PASSWORD = 1198;
    static constexpr int IDC_EDIT_PASSWORD = 1049;

    explicit CDlgPassword(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    QLineEdit* m_edit = nullptr;
};
