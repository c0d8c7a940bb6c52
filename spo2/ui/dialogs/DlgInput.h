// The one-line input dialog whose OK takes the text only when its validator agrees, and the
// device unique ID question built on it.
#pragma once

#include "platform/dialogs/TemplateDialog.h"
#include "spo2/device/Checkers.h"

#include <memory>
#include <string>

class CDlgInput : public TemplateDialog {
public:
    static constexpr int IDC_STATIC_PROMPT = 1166;
    static constexpr int IDC_EDIT_TEXT = 1049;

    // An empty validator accepts nothing: only Cancel closes such a dialog.
    CDlgInput(QWidget* parent, const std::wstring& title, const std::wstring& prompt, const std::wstring& text,
              std::shared_ptr<Checker_base<std::wstring>> validator);

    // The text as it stood when the dialog ended (or as given, before it ran).
    const std::wstring& GetText() const { return m_text; }

protected:
    bool OnInitDialog() override;
    // Takes the edit's text; ends the dialog only when the validator accepts it. A rejected
    // text stays as typed (the validator has told the user why).
    void OnOK() override;

private:
    // Copies the texts into the controls, or (save) the edit's text back.
    void DoDataExchange(bool save);

    std::wstring m_text;
    std::wstring m_prompt;
    std::wstring m_title;
    std::shared_ptr<Checker_base<std::wstring>> m_validator;
};

// The validator of Set Device Unique ID: at most 12 characters, digits only (the empty text
// too). A rejected text is explained in a message box owned by the active window.
bool IsValidDeviceUniqueId(const std::wstring& text);

// The input dialog of Set Device Unique ID, preset with the current ID.
std::unique_ptr<CDlgInput> MakeDeviceUniqueIdDialog(QWidget* parent, const std::wstring& currentId);
