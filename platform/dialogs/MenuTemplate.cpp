/*
 * Reads a line-based menu template into a tree of MenuEntry values and turns that tree into Qt
 * menus. Parse feeds each tokenized statement to MenuParser, which needs one leading MENU line and
 * tracks the chain of open POPUPs; Load reads a template from the Qt resources. BuildMenu,
 * BuildPopupMenu and MenuActionRegistry::BuildMenuBar create QActions that carry the item id in a
 * dynamic property, which MenuItemId, FindMenuItem and TrackPopupMenu read back. The registry
 * routes the triggers of registered actions to one shared command handler, and ScopedMenuResponder
 * swaps the static responder that TrackPopupMenu consults instead of showing the menu.
 */
#include "platform/dialogs/MenuTemplate.h"

#include "platform/dialogs/TemplateText.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QtDebug>

namespace {

using namespace TemplateText;

// Dynamic property that holds the item id on each action built here; an action without it reads
// back as 0 in MenuItemId.
constexpr const char* kIdProperty = "menuItemId";
constexpr const char* kEntryStyles = "grayed checked";

// Function-local static that holds the responder; only ScopedMenuResponder sets it, and it is
// empty otherwise.
MenuResponder& Responder()
{
    static MenuResponder responder;
    return responder;
}

// Reads the statements into the bar, with the chain of pop-ups still open.
class MenuParser {
public:
    explicit MenuParser(MenuTemplate& result) : m_result(result) {}

    // Handles one tokenized statement, with tokens[0] as the keyword, and returns false with
    // `error` set to stop parsing. MENU must come first and only once; POPUP, ITEM and SEPARATOR
    // add an entry to the innermost open pop-up or to the top level; END closes the innermost
    // pop-up.
    bool Statement(const QStringList& tokens, QString& error)
    {
        const QString keyword = tokens[0];
        std::vector<int> numbers;
        if (keyword == QLatin1String("MENU")) {
            if (m_seenMenu || tokens.size() != 2 || !ToInts(tokens, 1, 1, numbers)) {
                error = m_seenMenu ? QStringLiteral("second MENU line") : QStringLiteral("expected MENU id");
                return false;
            }
            m_seenMenu = true;
            m_result.resourceId = numbers[0];
            return true;
        }
        if (!m_seenMenu) {
            error = QStringLiteral("expected MENU id first");
            return false;
        }
        MenuEntry entry;
        if (keyword == QLatin1String("POPUP")) {
            if (!IsString(tokens, 1)) {
                error = QStringLiteral("expected POPUP \"text\" [style ...]");
                return false;
            }
            entry.kind = MenuEntry::Kind::Popup;
            entry.text = tokens[1].mid(1);
            entry.styles = tokens.mid(2);
        } else if (keyword == QLatin1String("ITEM")) {
            if (!ToInts(tokens, 1, 1, numbers) || !IsString(tokens, 2)) {
                error = QStringLiteral("expected ITEM id \"text\" [style ...]");
                return false;
            }
            entry.id = numbers[0];
            entry.text = tokens[2].mid(1);
            entry.styles = tokens.mid(3);
        } else if (keyword == QLatin1String("SEPARATOR")) {
            if (tokens.size() != 1) {
                error = QStringLiteral("SEPARATOR takes nothing");
                return false;
            }
            entry.kind = MenuEntry::Kind::Separator;
        } else if (keyword == QLatin1String("END")) {
            if (m_open.empty() || tokens.size() != 1) {
                error = m_open.empty() ? QStringLiteral("END without POPUP") : QStringLiteral("END takes nothing");
                return false;
            }
            m_open.pop_back();
            return true;
        } else {
            error = QStringLiteral("unknown statement \"%1\"").arg(keyword);
            return false;
        }
        // A separator reaches here with no styles, since it takes no further tokens.
        if (!CheckStyles(entry.styles, Words(kEntryStyles), error)) {
            return false;
        }
        std::vector<MenuEntry>& into = m_open.empty() ? m_result.entries : m_open.back()->entries;
        into.push_back(std::move(entry));
        if (into.back().kind == MenuEntry::Kind::Popup) {
            // The pointer is taken only after push_back, because growing `into` may move its
            // elements; the new pop-up receives the following entries until its END.
            m_open.push_back(&into.back());
        }
        return true;
    }

    // Called after the last statement: the text must have had a MENU line and must have closed
    // every POPUP.
    bool Finish(QString& error) const
    {
        if (!m_seenMenu) {
            error = QStringLiteral("no MENU line");
            return false;
        }
        if (!m_open.empty()) {
            error = QStringLiteral("POPUP \"%1\" has no END").arg(m_open.back()->text);
            return false;
        }
        return true;
    }

private:
    MenuTemplate& m_result;
    bool m_seenMenu = false;
    // A pop-up's entries vector only grows while it is the innermost open one, so the
    // pointers to the open pop-ups stay valid.
    std::vector<MenuEntry*> m_open;
};

// Depth-first search in template order that also looks inside pop-ups; an id used twice finds the
// earlier item.
const MenuEntry* FindIn(const std::vector<MenuEntry>& entries, int id)
{
    for (const MenuEntry& entry : entries) {
        if (entry.kind == MenuEntry::Kind::Item && entry.id == id)
            return &entry;
        if (const MenuEntry* inner = FindIn(entry.entries, id))
            return inner;
    }
    return nullptr;
}

// Without the checked style the action stays non-checkable.
void SetUpItem(QAction* action, const MenuEntry& entry)
{
    action->setProperty(kIdProperty, entry.id);
    action->setEnabled(!entry.Has("grayed"));
    if (entry.Has("checked")) {
        action->setCheckable(true);
        action->setChecked(true);
    }
}

using ItemBuilt = std::function<void(QAction*, int id)>;

// Recurses into pop-ups and calls `built` for each Item, nested ones included; BuildMenu and
// BuildPopupMenu pass none, so their items reach no command handler and are read through
// TrackPopupMenu.
void AddEntries(QMenu& menu, const std::vector<MenuEntry>& entries, const ItemBuilt& built = {})
{
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::Separator:
            menu.addSeparator();
            break;
        case MenuEntry::Kind::Popup: {
            QMenu* popup = menu.addMenu(entry.text);
            popup->setEnabled(!entry.Has("grayed"));
            AddEntries(*popup, entry.entries, built);
            break;
        }
        case MenuEntry::Kind::Item: {
            QAction* action = menu.addAction(entry.text);
            SetUpItem(action, entry);
            if (built)
                built(action, entry.id);
            break;
        }
        }
    }
}

} // namespace

const MenuEntry* MenuTemplate::Find(int id) const
{
    return FindIn(entries, id);
}

std::optional<MenuTemplate> MenuTemplate::Parse(const QString& text, QString* error)
{
    MenuTemplate result;
    MenuParser parser(result);
    QString message;
    const bool parsed = ForEachStatement(
        text, [&parser](const QStringList& tokens, QString& lineError) { return parser.Statement(tokens, lineError); },
        message);
    // message holds the error of whichever step failed: a statement through ForEachStatement, or
    // Finish.
    if (!parsed || !parser.Finish(message)) {
        if (error)
            *error = message;
        return std::nullopt;
    }
    return result;
}

std::optional<MenuTemplate> MenuTemplate::Load(const QString& name)
{
    // Templates are read as UTF-8 from :/dialogs/<name>.menu; a missing or unparsable one is
    // logged and gives nullopt.
    QFile file(QStringLiteral(":/dialogs/%1.menu").arg(name));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "menu template" << name << "is missing";
        return std::nullopt;
    }
    QString error;
    auto result = Parse(QString::fromUtf8(file.readAll()), &error);
    if (!result) {
        qWarning() << "menu template" << name << error;
        return std::nullopt;
    }
    result->name = name;
    return result;
}

QStringList MenuTemplate::Names()
{
    QStringList names;
    for (const QString& file : QDir(QStringLiteral(":/dialogs")).entryList({QStringLiteral("*.menu")}, QDir::Files)) {
        // chopped(5) strips the ".menu" suffix: main.menu gives main, a name Load accepts.
        names << file.chopped(5);
    }
    return names;
}

std::unique_ptr<QMenu> BuildMenu(const MenuTemplate& menu, QWidget* parent)
{
    auto result = std::make_unique<QMenu>(parent);
    AddEntries(*result, menu.entries);
    return result;
}

// index counts only top-level pop-ups: with entries ITEM, POPUP File, SEPARATOR, POPUP Edit, index
// 1 builds Edit's entries. A negative index or one past the last pop-up gives nullptr.
std::unique_ptr<QMenu> BuildPopupMenu(const MenuTemplate& menu, int index, QWidget* parent)
{
    int popups = 0;
    for (const MenuEntry& entry : menu.entries) {
        if (entry.kind != MenuEntry::Kind::Popup)
            continue;
        if (popups++ == index) {
            auto result = std::make_unique<QMenu>(entry.text, parent);
            AddEntries(*result, entry.entries);
            return result;
        }
    }
    return nullptr;
}

// Gives 0 for a null action and for one without the id property, since an invalid QVariant
// converts to 0; callers treat 0 as no item.
int MenuItemId(const QAction* action)
{
    return action ? action->property(kIdProperty).toInt() : 0;
}

// Depth-first through sub-menus; id 0 never matches, so separators and pop-up actions, which carry
// no id, are passed over.
QAction* FindMenuItem(const QMenu& menu, int id)
{
    for (QAction* action : menu.actions()) {
        if (MenuItemId(action) == id && id != 0)
            return action;
        if (const QMenu* inner = action->menu()) {
            if (QAction* found = FindMenuItem(*inner, id))
                return found;
        }
    }
    return nullptr;
}

bool EnableMenuItem(QMenu& menu, int id, bool enabled)
{
    QAction* action = FindMenuItem(menu, id);
    if (action)
        action->setEnabled(enabled);
    return action != nullptr;
}

bool SetMenuItemText(QMenu& menu, int id, const QString& text)
{
    QAction* action = FindMenuItem(menu, id);
    if (action)
        action->setText(text);
    return action != nullptr;
}

// Top-level pop-ups are kept in m_popups in bar order for Popup(index), and every item, nested or
// not, is registered. Ids are not checked for duplicates here, unlike in AddAction and InsertItem,
// so Action returns the first one registered.
void MenuActionRegistry::BuildMenuBar(const MenuTemplate& menu, QMenuBar& bar)
{
    const ItemBuilt built = [this](QAction* action, int id) { Register(action, id); };
    for (const MenuEntry& entry : menu.entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::Separator:
            bar.addSeparator();
            break;
        case MenuEntry::Kind::Popup: {
            QMenu* popup = bar.addMenu(entry.text);
            popup->setEnabled(!entry.Has("grayed"));
            AddEntries(*popup, entry.entries, built);
            m_popups.emplace_back(popup);
            break;
        }
        case MenuEntry::Kind::Item: {
            QAction* action = bar.addAction(entry.text);
            SetUpItem(action, entry);
            Register(action, entry.id);
            break;
        }
        }
    }
}

QAction* MenuActionRegistry::AddAction(int id, const QString& text, QObject* owner)
{
    // Refuses an id that a live registered action already has, and returns nullptr.
    if (Action(id))
        return nullptr;
    auto* action = new QAction(text, owner);
    action->setProperty(kIdProperty, id);
    return Register(action, id);
}

QAction* MenuActionRegistry::Action(int id) const
{
    // A linear scan that passes over entries whose action has been destroyed, so their id can be
    // used again.
    for (const auto& [itemId, action] : m_actions) {
        if (itemId == id && action)
            return action;
    }
    return nullptr;
}

QMenu* MenuActionRegistry::Popup(int index) const
{
    return index >= 0 && index < static_cast<int>(m_popups.size()) ? m_popups[static_cast<size_t>(index)].data() : nullptr;
}

// Inserts before the first action of `popup` whose id is beforeId; with beforeId 0 or no match,
// the action goes at the end. `popup` owns the new action.
QAction* MenuActionRegistry::InsertItem(QMenu& popup, int beforeId, int id, const QString& text)
{
    if (Action(id))
        return nullptr;
    QAction* before = nullptr;
    for (QAction* action : popup.actions()) {
        if (MenuItemId(action) == beforeId && beforeId != 0) {
            before = action;
            break;
        }
    }
    auto* action = new QAction(text, &popup);
    action->setProperty(kIdProperty, id);
    popup.insertAction(before, action); // null: at the end
    return Register(action, id);
}

// Removes only the first registration of the id; if its action is already gone, the entry is
// dropped and false is returned.
bool MenuActionRegistry::RemoveItem(int id)
{
    for (auto it = m_actions.begin(); it != m_actions.end(); ++it) {
        if (it->first != id)
            continue;
        QPointer<QAction> action = it->second;
        m_actions.erase(it);
        if (!action)
            return false;
        delete action.data(); // leaves every menu and toolbar that shows it
        return true;
    }
    return false;
}

// Replaces the handler inside the shared holder, so connections that Register made earlier call
// the new one.
void MenuActionRegistry::SetCommandHandler(std::function<void(int id)> handler)
{
    *m_handler = std::move(handler);
}

// Records the pair and connects triggered to the shared handler with this id. For a checkable
// item, Qt flips the state before emitting triggered: a checked item arrives with checked false
// and is set back to true.
QAction* MenuActionRegistry::Register(QAction* action, int id)
{
    m_actions.emplace_back(id, action);
    // The handler is shared with the connection, so it may be set before or after building.
    QObject::connect(action, &QAction::triggered, action, [handler = m_handler, id, action](bool checked) {
        // As in Windows menus, choosing an item never moves its check mark; the command does.
        if (action->isCheckable())
            action->setChecked(!checked);
        // An empty handler ignores the choice.
        if (*handler)
            (*handler)(id);
    });
    return action;
}

// With a responder installed, the menu is never shown, and the returned id counts only if the menu
// holds an enabled item with it. Otherwise exec blocks until the user chooses or dismisses; a
// dismissal gives a null action and so 0.
int TrackPopupMenu(QMenu& menu, const QPoint& screenPos)
{
    if (Responder()) {
        const int chosen = Responder()(menu, screenPos);
        // Only an item the menu holds and that can be chosen counts.
        const QAction* action = chosen ? FindMenuItem(menu, chosen) : nullptr;
        return action && action->isEnabled() ? chosen : 0;
    }
    return MenuItemId(menu.exec(screenPos));
}

// Takes the current responder before installing the new one; the destructor puts it back, so
// nested scopes must end in reverse order.
ScopedMenuResponder::ScopedMenuResponder(MenuResponder responder) : m_previous(std::move(Responder()))
{
    Responder() = std::move(responder);
}

ScopedMenuResponder::~ScopedMenuResponder()
{
    Responder() = std::move(m_previous);
}
