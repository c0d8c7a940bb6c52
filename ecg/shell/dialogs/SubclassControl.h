// Binding a control class of the shell to a control of a built dialog, as the dialogs bind
// their skinned controls to the template's: the template's widget is replaced by one of the
// class, which takes over its id, place, visibility, enabled state, tab position and text.
#pragma once

#include "platform/dialogs/DialogTemplate.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

// Hands the replaced widget to the new one before it goes (a button reads its check-box or
// default style from it, for example).
template <class T>
concept TakesOverControl = requires(T* t, QWidget* old) { t->PreSubclassWindow(old); };

// Replaces control `id` of the dialog by a new T; null when there is no such control.
template <class T>
T* SubclassDlgItem(QWidget* dialog, int id)
{
    QWidget* old = FindControl(dialog, id);
    if (!old) {
        return nullptr;
    }
    QWidget* parent = old->parentWidget();
    auto* control = new T(parent);
    SetControlId(control, id);
    control->setObjectName(old->objectName());
    control->setGeometry(old->geometry());
    control->setFont(old->font());
    control->setEnabled(old->isEnabled());
    control->setFocusPolicy(old->focusPolicy());
    control->setToolTip(old->toolTip());
    if (auto* from = qobject_cast<QAbstractButton*>(old)) {
        if (auto* to = qobject_cast<QAbstractButton*>(control)) {
            to->setText(from->text());
        }
    }
    if (auto* from = qobject_cast<QLineEdit*>(old)) {
        if (auto* to = qobject_cast<QLineEdit*>(control)) {
            to->setText(from->text());
            to->setReadOnly(from->isReadOnly());
            to->setAlignment(from->alignment());
        }
    }
    if constexpr (TakesOverControl<T>) {
        control->PreSubclassWindow(old);
    }
    control->stackUnder(old);
    QWidget::setTabOrder(old, control);
    control->setVisible(!old->isHidden());
    delete old;
    return control;
}
