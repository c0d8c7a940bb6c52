#include "ecg/shell/dialogs/TranslateMenu.h"

#include "ecg/shell/LanguageTable.h"
#include "platform/dialogs/MenuTemplate.h"

#include <QAction>
#include <QMenu>

void TranslateMenu(QMenu& menu)
{
    // The first pop-up: the first action that carries a sub-menu, as GetSubMenu(0) gives it.
    QMenu* popup = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->menu()) {
            popup = action->menu();
            break;
        }
    }
    if (!popup) {
        return;
    }
    for (QAction* action : popup->actions()) {
        const int id = MenuItemId(action);
        if (id == 0 || action->isSeparator()) {
            continue;
        }
        action->setText(QString::fromStdWString(GetLanguageText(std::to_wstring(id))));
    }
}
