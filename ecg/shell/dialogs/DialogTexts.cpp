/*
 * Bridges the language table to Qt widgets: Text turns a key's wide-string text into a QString,
 * and SetControlText puts a text on a control according to the control's type.
 */
#include "ecg/shell/dialogs/DialogTexts.h"

#include "ecg/shell/LanguageTable.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace Talvix {

QString Text(const wchar_t* key)
{
    return QString::fromStdWString(GetLanguageText(key));
}

void SetControlText(QWidget* control, const QString& text)
{
    // A null or unlisted control matches none of the casts and is left unchanged.
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
    }
}

} // namespace Talvix
