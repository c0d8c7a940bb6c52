#include "ecg/shell/dialogs/ShellMessageBox.h"

#include "ecg/shell/LanguageTable.h"

namespace {

// A button needs a caption to be pressed: without a language file the box still works.
std::wstring ButtonText(const wchar_t* key, const wchar_t* fallback)
{
    const std::wstring text = GetLanguageText(key);
    return text.empty() ? fallback : text;
}

} // namespace

void ShellMessageBox(QWidget* owner, const std::wstring& text, MsgBoxIcon icon, const std::wstring& caption)
{
    MsgBoxW(text, caption.empty() ? GetLanguageText(L"AppName") : caption, {ButtonText(L"ok", L"OK")}, owner, icon);
}

bool ShellQuestionBox(QWidget* owner, const std::wstring& text, const std::wstring& caption, MsgBoxIcon icon)
{
    return MsgBoxW(text, caption, {ButtonText(L"yes", L"Yes"), ButtonText(L"no", L"No")}, owner, icon) == 1;
}
