#include "ecg/shell/dialogs/TranslateMenu.h"

#include "ecg/shell/LanguageTable.h"
#include "platform/dialogs/MenuTemplate.h"

#include <QAction>
#include <QMenu>

#include <memory>
#include <optional>

void TranslateMenu(QMenu& menu)
{
    // The sub-menu of item 0, by position: when that item opens none, there is nothing to do.
    const QList<QAction*> items = menu.actions();
    QMenu* popup = items.isEmpty() ? nullptr : items.front()->menu();
    if (!popup) {
        return;
    }
    // Each item by its position, so two items of one id both get their text; an item that
    // opens a sub-menu has the id -1, as the system reports it.
    for (QAction* action : popup->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        const int id = action->menu() ? -1 : MenuItemId(action);
        if (id == 0) {
            continue;
        }
        action->setText(QString::fromStdWString(GetLanguageText(std::to_wstring(id))));
    }
}

int TrackTranslatedPopup(const QString& name, QWidget* parent, const QPoint& screenPos)
{
    const std::optional<MenuTemplate> menu = MenuTemplate::Load(name);
    if (!menu) {
        return 0;
    }
    std::unique_ptr<QMenu> bar = BuildMenu(*menu, parent);
    TranslateMenu(*bar);
    const QList<QAction*> items = bar->actions();
    QMenu* popup = items.isEmpty() ? nullptr : items.front()->menu();
    return popup ? TrackPopupMenu(*popup, screenPos) : 0;
}
