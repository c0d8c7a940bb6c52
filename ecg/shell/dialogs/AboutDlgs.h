// Talvix's two About boxes, plain dialogs with the program's line, a second line and OK, their
// texts from the language table: the program's own, from the main window's menu, and the
// recorder maker's, opened by the device page's hidden keyword.
#pragma once

#include "platform/dialogs/TemplateDialog.h"

class CAboutBoxDlg : public TemplateDialog {
    Q_OBJECT

public:
    static constexpr int IDC_STATIC_PROGRAM = 1008;
    static constexpr int IDC_STATIC_SECOND_LINE = 1009;

    explicit CAboutBoxDlg(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
};

class CMakerAboutDlg : public TemplateDialog {
    Q_OBJECT

public:
    explicit CMakerAboutDlg(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
};
