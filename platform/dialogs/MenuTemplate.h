// Menu resources as data, beside the dialog templates: one file per menu, built into a
// QMenu whose items carry their command ids.
//
// Menus live in res/dialogs/<Name>.menu (named after the window that shows them) and are
// compiled in as ":/dialogs/<Name>.menu". UTF-8 text, one statement per line; blank lines
// and lines starting with "#" are ignored; strings as in the dialog templates:
//
//   MENU <resource id>                    (first)
//   POPUP "<text>" [style ...]            (a pop-up; its entries follow up to its END)
//   ITEM <id> "<text>" [style ...]
//   SEPARATOR
//   END
//
// The entries outside any pop-up are the menu bar's. Styles: grayed (shown disabled),
// checked. "&x" marks the access key, as in Windows menus.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QObject;
class QWidget;

struct MenuEntry {
    enum class Kind { Item, Separator, Popup };
    Kind kind = Kind::Item;
    int id = 0; // items only
    QString text;
    QStringList styles;
    std::vector<MenuEntry> entries; // pop-ups only

    bool Has(const char* style) const { return styles.contains(QLatin1String(style)); }
};

struct MenuTemplate {
    QString name;
    int resourceId = 0;
    std::vector<MenuEntry> entries; // the bar

    // The first item with the id, at any depth, or null.
    const MenuEntry* Find(int id) const;

    // Reads a menu from its text; on failure nothing and, when asked, a message with the
    // line number.
    static std::optional<MenuTemplate> Parse(const QString& text, QString* error = nullptr);
    // Reads ":/dialogs/<name>.menu"; nothing when it is missing or does not parse (the
    // message goes to the Qt warning output).
    static std::optional<MenuTemplate> Load(const QString& name);
    // The names of every compiled-in menu.
    static QStringList Names();
};

// The whole bar as one QMenu: items as actions, pop-ups as sub-menus.
std::unique_ptr<QMenu> BuildMenu(const MenuTemplate& menu, QWidget* parent = nullptr);
// The bar's pop-up at `index` (counting pop-ups only, as GetSubMenu does), or null.
std::unique_ptr<QMenu> BuildPopupMenu(const MenuTemplate& menu, int index, QWidget* parent = nullptr);

// The command id an action built from an item carries; 0 for any other action.
int MenuItemId(const QAction* action);
// The first action with the id in the menu or its sub-menus, or null.
QAction* FindMenuItem(const QMenu& menu, int id);
// Enables or greys the item; false when there is none with the id.
bool EnableMenuItem(QMenu& menu, int id, bool enabled);
// Replaces the item's text; false when there is none with the id.
bool SetMenuItemText(QMenu& menu, int id, const QString& text);

// A window's menu bar built from a template, with one QAction per command id: the registry
// hands out the action of an id, so a toolbar button added with the same action is enabled,
// greyed and checked together with its menu item. Items are inserted and removed by id, as
// Windows menus are changed by command id.
class MenuActionRegistry {
public:
    // Builds the template's entries into the bar: pop-ups as menus, items as actions, every
    // action registered under its id. The actions and menus are children of the bar.
    void BuildMenuBar(const MenuTemplate& menu, QMenuBar& bar);
    // An action that no menu holds (a toolbar-only command), owned by `owner`.
    QAction* AddAction(int id, const QString& text, QObject* owner);

    // The registered action of the id, or null.
    QAction* Action(int id) const;
    // The bar's pop-up at `index` (counting pop-ups only), or null.
    QMenu* Popup(int index) const;
    // A new item in `popup`, placed before the item with `beforeId`; when the pop-up holds
    // no such item it goes to the end. An id already registered gets no second item: null.
    QAction* InsertItem(QMenu& popup, int beforeId, int id, const QString& text);
    // Removes the item from its menu and forgets it; false when there is none.
    bool RemoveItem(int id);

    // Called with the id whenever a registered action is triggered. Choosing an item leaves
    // its check mark as it was: the command sets it.
    void SetCommandHandler(std::function<void(int id)> handler);

private:
    QAction* Register(QAction* action, int id);

    std::vector<std::pair<int, QPointer<QAction>>> m_actions;
    std::vector<QPointer<QMenu>> m_popups;
    std::shared_ptr<std::function<void(int)>> m_handler = std::make_shared<std::function<void(int)>>();
};

// Shows the menu at the screen point until the user chooses or dismisses it; the chosen
// item's command id, 0 when nothing was chosen. The caller carries the command out.
int TrackPopupMenu(QMenu& menu, const QPoint& screenPos);

// Answers in place of a person: gets the menu as it would show and the point, returns the
// command id TrackPopupMenu is to return (0 for dismissed).
using MenuResponder = std::function<int(QMenu& menu, const QPoint& screenPos)>;

// Installs a responder for as long as the object lives; the previous one comes back after.
class ScopedMenuResponder {
public:
    explicit ScopedMenuResponder(MenuResponder responder);
    ~ScopedMenuResponder();
    ScopedMenuResponder(const ScopedMenuResponder&) = delete;
    ScopedMenuResponder& operator=(const ScopedMenuResponder&) = delete;

private:
    MenuResponder m_previous;
};
