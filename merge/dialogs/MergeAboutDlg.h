// Merlix's About box: the program icon, the version line and OK.
#pragma once

#include "platform/dialogs/TemplateDialog.h"

class QIcon;

class CMergeAboutDlg : public TemplateDialog {
    Q_OBJECT

public:
    static constexpr int IDC_STATIC_VERSION = 1008;
    static constexpr int IDC_STATIC_SECOND_LINE = 1009;
    static constexpr int IDC_STATIC_ICON = -1;

    explicit CMergeAboutDlg(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
};

// The program icon, compiled in.
const QIcon& MerlixIcon();
