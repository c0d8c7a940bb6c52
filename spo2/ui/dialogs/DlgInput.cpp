/*
 * Asks one line of text in a modal dialog. OnInitDialog puts the given text and prompt into the
 * controls and sets the title. OnOK reads the edit back into m_text and ends with IDOK only when
 * the validator accepts that text. The device unique ID question builds this dialog with a
 * digits-only validator, which explains each refusal in a message box.
 */
#include "spo2/ui/dialogs/DlgInput.h"

#include "common/language/dialogs/LangMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

CDlgInput::CDlgInput(QWidget* parent, const std::wstring& title, const std::wstring& prompt, const std::wstring& text,
                     std::shared_ptr<Checker_base<std::wstring>> validator)
    : TemplateDialog(QStringLiteral("CDlgInput"), parent)
    , m_text(text)
    , m_prompt(prompt)
    , m_title(title)
    , m_validator(std::move(validator))
{
}

void CDlgInput::DoDataExchange(bool save)
{
    // Both directions look the edit up again; on save a missing edit leaves m_text as it was.
    auto* edit = GetDlgItem<QLineEdit>(IDC_EDIT_TEXT);
    if (save) {
        if (edit) {
            m_text = edit->text().toStdWString();
        }
        return;
    }
    if (edit) {
        edit->setText(QString::fromStdWString(m_text));
    }
    if (auto* prompt = GetDlgItem<QLabel>(IDC_STATIC_PROMPT)) {
        prompt->setText(QString::fromStdWString(m_prompt));
    }
}

bool CDlgInput::OnInitDialog()
{
    DoDataExchange(false);
    setWindowTitle(QString::fromStdWString(m_title));
    return true;
}

void CDlgInput::OnOK()
{
    DoDataExchange(true);
    // A refused text leaves the dialog open, with m_text already holding what was typed.
    if (CallChecker(m_validator, m_text)) {
        EndDialog(IDOK);
    }
}

namespace {

// Fixed English texts, as the device's ID rules are not translated.
void ShowInputError(const wchar_t* text)
{
    LangMessageBoxEx(QApplication::activeWindow(), text, std::wstring(L"input error"), MB_OK);
}

} // namespace

bool IsValidDeviceUniqueId(const std::wstring& text)
{
    // size counts wchar_t units, so 12 digits pass and 13 fail. Length is tested before the
    // characters, so a long text with letters reports only its length.
    if (text.size() > 12) {
        ShowInputError(L"input should <= 12 digits!");
        return false;
    }
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            ShowInputError(L"only numbers are allowed");
            return false;
        }
    }
    return true;
}

std::unique_ptr<CDlgInput> MakeDeviceUniqueIdDialog(QWidget* parent, const std::wstring& currentId)
{
    auto validator = std::make_shared<CommonChecker<std::wstring, bool (*)(const std::wstring&)>>(&IsValidDeviceUniqueId);
    return std::make_unique<CDlgInput>(parent, L"Set device unique ID", L"ID should be a number of less than 12 digits.",
                                       currentId, std::move(validator));
}
