/*
 * Builds the main window's menu bar from the "CDlgSpO2Main" menu template and its toolbar from the
 * MainToolbarButtons table. A toolbar button reuses the menu's QAction for the same id, so
 * enabling, checking or retexting an id changes the menu item and the button together. Every
 * triggered action emits commandTriggered with its id. Later calls insert option items,
 * retranslate the texts and set or query state by id. Each setter returns false when no action has
 * that id.
 */
#include "spo2/ui/dialogs/MainMenu.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "platform/dialogs/ImageList.h"
#include "spo2/ui/dialogs/MyToolBar.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace {

QString Q(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

std::vector<QPixmap> LoadImageList(int resource, int count)
{
    // A strip that cannot be loaded gives an empty list, which leaves imagesLoaded false in
    // BuildToolBar.
    const QImage strip(QStringLiteral(":/bitmaps/%1.bmp").arg(resource));
    if (strip.isNull())
        return {};
    // The strip is cut into count squares of kButtonSize pixels, and magenta pixels become
    // transparent.
    return MaskedImageList(strip, QSize(MainMenu::kButtonSize, MainMenu::kButtonSize), count, qRgb(255, 0, 255));
}

} // namespace

MainMenu::MainMenu(QWidget* window) : QObject(window), m_window(window)
{
    m_menuBar = new QMenuBar(window);
    // Keeps the bar inside the window instead of a platform-wide menu bar.
    m_menuBar->setNativeMenuBar(false);
    const std::optional<MenuTemplate> menu = MenuTemplate::Load(QStringLiteral("CDlgSpO2Main"));
    // The handler is set before the menu bar and the toolbar add any actions.
    m_actions.SetCommandHandler([this](int id) { emit commandTriggered(id); });
    if (menu)
        m_actions.BuildMenuBar(*menu, *m_menuBar);
    const bool toolBarBuilt = BuildToolBar();
    // False when the template is missing or any of the three image strips came back short.
    m_built = menu.has_value() && toolBarBuilt;
    // Exclude Data and Print start greyed.
    SetEnabled(MainMenuId::ExcludeData, false);
    SetEnabled(MainMenuId::Print, false);
}

MainMenu::~MainMenu() = default;

bool MainMenu::BuildToolBar()
{
    m_toolBar = new CMyToolBar(m_window);
    m_toolBar->setObjectName(QStringLiteral("MainToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(kButtonSize, kButtonSize));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    const auto buttons = MainToolbarButtons();
    const int count = static_cast<int>(buttons.size());
    const std::vector<QPixmap> normal = LoadImageList(kNormalImages, count);
    const std::vector<QPixmap> disabled = LoadImageList(kDisabledImages, count);
    const std::vector<QPixmap> hot = LoadImageList(kHotImages, count);
    // Icons are set only if all three strips have exactly one image per button; otherwise no
    // button gets one.
    const bool imagesLoaded = static_cast<int>(normal.size()) == count && static_cast<int>(disabled.size()) == count &&
                              static_cast<int>(hot.size()) == count;

    for (int i = 0; i < count; ++i) {
        const ToolbarButton& button = buttons[static_cast<size_t>(i)];
        if (button.separatorBefore)
            m_toolBar->addSeparator();
        // An id that already has a menu action shares it. Only an id without a menu item gets a
        // new action, named with its toolbar string.
        QAction* action = Action(button.id);
        if (!action)
            action = m_actions.AddAction(button.id, Q(ToolbarButtonString(button.id)), m_toolBar);
        if (imagesLoaded) {
            QIcon icon;
            icon.addPixmap(normal[static_cast<size_t>(i)], QIcon::Normal);
            icon.addPixmap(disabled[static_cast<size_t>(i)], QIcon::Disabled);
            // QIcon uses the Active image while the pointer is over the button.
            icon.addPixmap(hot[static_cast<size_t>(i)], QIcon::Active);
            action->setIcon(icon);
        }
        // Menus show no pictures.
        action->setIconVisibleInMenu(false);
        action->setToolTip(Q(ToolbarTooltip(button.id)));
        m_toolBar->addAction(action);
    }
    return imagesLoaded;
}

void MainMenu::InsertOptionItems(const OptionMap& options, bool oldStreamDevice)
{
    for (const MenuInsertion& insertion : OptionMenuInsertions(options, oldStreamDevice))
        InsertItem(insertion);
}

QAction* MainMenu::InsertItem(const MenuInsertion& insertion)
{
    QMenu* popup = Popup(insertion.popup);
    // A popup index with no menu inserts nothing and returns null.
    if (!popup)
        return nullptr;
    return m_actions.InsertItem(*popup, insertion.beforeId, insertion.id, Q(insertion.text));
}

bool MainMenu::RemoveItem(int id)
{
    return m_actions.RemoveItem(id);
}

void MainMenu::ApplyMenuTexts(int alarmPauseSeconds)
{
    // The system menu's About entry, where the window has one.
    if (m_window) {
        // Only an action owned directly by the window is looked at.
        if (auto* about = m_window->findChild<QAction*>(QStringLiteral("AboutMenuEntry"), Qt::FindDirectChildrenOnly))
            about->setText(Q(GetLngText(MENU_About)));
    }
    const auto apply = [this, alarmPauseSeconds](const MenuTextItem& item) {
        QAction* action = Action(item.id);
        if (!action)
            return;
        // State is read before the text changes and set again after it. StateAfterText decides,
        // from item.kept, what the item ends up with.
        const MenuItemState before{action->isEnabled(), action->isChecked()};
        action->setText(Q(MainMenuItemText(item, alarmPauseSeconds)));
        const MenuItemState after = StateAfterText(before, item.kept);
        action->setEnabled(after.enabled);
        action->setChecked(after.checked);
    };
    const auto& popups = MainMenuPopupTexts();
    // The position in the popup text table must match the popup's position in the menu bar, since
    // both use the same index.
    for (size_t index = 0; index < popups.size(); ++index) {
        if (QMenu* popup = Popup(static_cast<int>(index)))
            popup->setTitle(Q(GetLngText(popups[index].captionKey)));
        for (const MenuTextItem& item : popups[index].items)
            apply(item);
    }
    for (const MenuTextItem& item : MainMenuBarTexts())
        apply(item);
    // Tooltips are read again so they follow the new language.
    for (const ToolbarButton& button : MainToolbarButtons()) {
        if (QAction* action = Action(button.id))
            action->setToolTip(Q(ToolbarTooltip(button.id)));
    }
}

void MainMenu::ApplyState(const MainMenuState& state)
{
    // Ids with no action are skipped without notice.
    for (const auto& [id, enabled] : state.enabled)
        SetEnabled(id, enabled);
}

bool MainMenu::SetEnabled(int id, bool enabled)
{
    QAction* action = Action(id);
    if (action)
        action->setEnabled(enabled);
    return action != nullptr;
}

bool MainMenu::SetChecked(int id, bool checked)
{
    QAction* action = Action(id);
    if (!action)
        return false;
    // Only a checked item shows a check box, as in Windows menus.
    action->setCheckable(checked);
    action->setChecked(checked);
    return true;
}

bool MainMenu::SetText(int id, const std::wstring& text)
{
    QAction* action = Action(id);
    if (action)
        action->setText(Q(text));
    return action != nullptr;
}

bool MainMenu::IsEnabled(int id) const
{
    const QAction* action = Action(id);
    return action && action->isEnabled();
}

bool MainMenu::IsChecked(int id) const
{
    const QAction* action = Action(id);
    return action && action->isChecked();
}

std::wstring MainMenu::Tooltip(int id) const
{
    const QAction* action = Action(id);
    // Ids that have a menu action but no toolbar button give an empty text.
    if (!action || !m_toolBar || !m_toolBar->actions().contains(const_cast<QAction*>(action)))
        return {};
    return action->toolTip().toStdWString();
}
