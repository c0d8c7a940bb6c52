// What Talvix's dialogs show comes from the language table; these put it on their controls.
#pragma once

#include <QString>

class QWidget;

namespace Talvix {

// The language text of a key, as Qt takes it.
QString Text(const wchar_t* key);

// A control's caption, as the system sets a window's text: a label's or button's text, a
// group box's title, an edit's contents; other controls keep theirs.
void SetControlText(QWidget* control, const QString& text);

} // namespace Talvix
