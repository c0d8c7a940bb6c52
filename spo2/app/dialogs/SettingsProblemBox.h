// The one message of a start in which the settings cannot be read or saved: the user
// must know that the changes of this run will not be kept.
#pragma once

#include "spo2/app/UnicodeIniFile.h"

// The box's text for a problem: fixed English, as no language key holds it.
std::wstring SettingsProblemText(const SettingsProblem& problem);

// Shows the box. The built-in texts are put in force first when no language is loaded
// yet, so that the button has its caption.
void ShowSettingsProblem(const SettingsProblem& problem);

// For as long as the object lives (start-up holds one for the whole run) the stores'
// problems show the box, once; the later ones reach only the log, as do all at exit.
class ScopedSettingsProblemBox {
public:
    ScopedSettingsProblemBox();
    ~ScopedSettingsProblemBox();
    ScopedSettingsProblemBox(const ScopedSettingsProblemBox&) = delete;
    ScopedSettingsProblemBox& operator=(const ScopedSettingsProblemBox&) = delete;

private:
    bool m_shown = false;
};
