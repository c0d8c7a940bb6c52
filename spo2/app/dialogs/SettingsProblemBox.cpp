/*
 * Tells the user that the settings file cannot be read or saved. The scoped object installs itself
 * as the stores' problem handler while it lives, and removes that handler when it is destroyed.
 */
#include "spo2/app/dialogs/SettingsProblemBox.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "common/language/dialogs/LangMessageBox.h"

std::wstring SettingsProblemText(const SettingsProblem& problem)
{
    return L"The settings cannot be read or saved:\n" + problem.file +
        (problem.reading ? L" cannot be read (" : L" cannot be saved (") + problem.reason +
        L").\n\nChanges made in this run will not be kept.";
}

void ShowSettingsProblem(const SettingsProblem& problem)
{
    if (GetLngText(BTN_Ok).empty()) {
        LoadLanguage(L""); // nothing in force yet: the built-in English texts
    }
    LangMessageBox(SettingsProblemText(problem), GetLngText(STR_Venmora), MB_OK | MB_ICONEXCLAMATION);
}

ScopedSettingsProblemBox::ScopedSettingsProblemBox()
{
    // The lambda captures this, so the destructor must clear the handler before the object goes;
    // m_shown lets only the first problem show a box.
    SetSettingsProblemHandler([this](const SettingsProblem& problem) {
        if (!m_shown) {
            m_shown = true;
            ShowSettingsProblem(problem);
        }
    });
}

ScopedSettingsProblemBox::~ScopedSettingsProblemBox()
{
    SetSettingsProblemHandler({});
}
