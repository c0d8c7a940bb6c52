// Talvix's message boxes: texts from the language file, buttons captioned by its "ok",
// "yes" and "no" keys.
#pragma once

#include "platform/dialogs/MessageBox.h"

#include <string>

class QWidget;

// An OK box; the caption is the program's name ("AppName") unless one is given.
void ShellMessageBox(QWidget* owner, const std::wstring& text, MsgBoxIcon icon = MsgBoxIcon::None,
                     const std::wstring& caption = {});
// A Yes/No box; true for Yes.
bool ShellQuestionBox(QWidget* owner, const std::wstring& text, const std::wstring& caption, MsgBoxIcon icon);
