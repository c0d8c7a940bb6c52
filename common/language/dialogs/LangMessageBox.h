// The programs' message boxes: the Windows MessageBox calling convention (text, caption, MB_
// type; IDOK, IDCANCEL, IDYES ... as result) with the button captions taken from the language
// table by key name ("BTN_Ok", "BTN_Cancel", "BTN_Yes", ...), shown through the one
// message-box entry point. A program that has not registered a button's key shows that
// button without a caption.
#pragma once

#include "platform/DialogCodes.h"

#include <QWidget>

#include <optional>
#include <string>

// Of the type only the low eight bits count: the low four choose the buttons, the next
// four the icon. Without a caption the box shows the application's name. A box closed
// without a button (Escape, close box) answers IDCANCEL, which no caller reads as consent.
int LangMessageBox(const std::wstring& text, const std::optional<std::wstring>& caption, unsigned type);
int LangMessageBoxEx(QWidget* owner, const std::wstring& text, const std::optional<std::wstring>& caption,
                     unsigned type);
// The owner given by its window id; an id that names no window of ours means no owner.
int LangMessageBoxHwnd(WId owner, const std::wstring& text, const std::optional<std::wstring>& caption,
                       unsigned type);
