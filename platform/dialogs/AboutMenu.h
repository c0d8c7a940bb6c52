// The About entry of a dialog program. On Windows it sits in the window's system menu; Qt has
// no such menu, so it becomes an entry of the dialog's context menu, added only when the
// language gives the entry a text (an empty text means "no About entry").
#pragma once

#include <QString>

#include <functional>

class QWidget;

// Adds the About entry to `dialog`'s context menu when `text` is not empty; `showAbout` runs
// when the user picks it. Returns whether an entry was added.
bool AddAboutMenuEntry(QWidget* dialog, const QString& text, std::function<void()> showAbout);
