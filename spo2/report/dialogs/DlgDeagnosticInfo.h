// Interpretation: the free text the summary page prints, at most 16 lines. The text goes in
// and comes out with "\r\n" line breaks, as the recording keeps it; the edit shows "\n".
#pragma once

#include "platform/dialogs/TemplateDialog.h"

#include <QString>

#include <string>

class CDlgDeagnosticInfo : public TemplateDialog {
public:
    static constexpr int IDC_EDIT_TEXT = 1049;
    // Counted as the stored text, each line break two characters.
    static constexpr int kMostCharacters = 1000;

    // The text starts empty.
    explicit CDlgDeagnosticInfo(QWidget* parent = nullptr);

    void SetText(const std::wstring& text) { m_text = text; }
    const std::wstring& GetText() const { return m_text; }

protected:
    bool OnInitDialog() override;
    // Takes the edit's text; with 16 or more line breaks a message says so and the dialog
    // stays open.
    void OnOK() override;

private:
    void KeepWithinLimit();

    std::wstring m_text;
    QString m_lastAllowed;
};
