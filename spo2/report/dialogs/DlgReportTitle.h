// Report Title Setting: the title printed on the report pages. The opener sets the current
// title, runs the dialog and after IDOK reads the entered one back (any text, also empty).
#pragma once

#include "platform/dialogs/TemplateDialog.h"

#include <string>

class CDlgReportTitle : public TemplateDialog {
public:
    static constexpr int IDC_EDIT_TITLE = 1079;
    static constexpr int kMostCharacters = 40;

    // The title starts as "Report Title".
    explicit CDlgReportTitle(QWidget* parent = nullptr);

    void SetTitle(const std::wstring& title) { m_title = title; }
    const std::wstring& GetTitle() const { return m_title; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::wstring m_title = L"Report Title";
};
