// The notice that the recorder is busy with a command: a text and a centred OK.
#pragma once

#include "ecg/shell/dialogs/ResizableDialog.h"

class CBusyDlg : public CResizableDialog {
    Q_OBJECT
public:
    explicit CBusyDlg(QWidget* parent = nullptr);

    QString m_strText;

protected:
    bool OnInitDialog() override;

private:
    CSkinButton* m_btnCancel = nullptr;
    CSkinButton* m_btnOk = nullptr;
};
