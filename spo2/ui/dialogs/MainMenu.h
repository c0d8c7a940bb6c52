// The main window's menu bar (menu 129) and toolbar (toolbar 143) for the window that owns
// them. Menu items and toolbar buttons of one command share one QAction, so enabling one
// enables the other. The window routes commandTriggered to its command table; the texts,
// the option items and the enabled state come from spo2/ui/MainMenuState.h.
#pragma once

#include "platform/dialogs/MenuTemplate.h"
#include "spo2/ui/MainMenuState.h"

#include <QObject>

#include <string>

class CMyToolBar;
class OptionMap;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class MainMenu : public QObject {
    Q_OBJECT

public:
    static constexpr int kMenuResource = 129;
    static constexpr int kToolbarResource = 143;
    static constexpr int kButtonSize = 24;
    // The toolbar's image lists: normal, disabled, hot (under the mouse).
    static constexpr int kNormalImages = 172;
    static constexpr int kDisabledImages = 177;
    static constexpr int kHotImages = 199;

    // Builds the menu bar and the toolbar as children of `window` (the window lays them
    // out); Exclude Data and Print start disabled.
    explicit MainMenu(QWidget* window);
    ~MainMenu() override;

    // False when the menu or the toolbar images could not be built: window creation fails.
    bool IsBuilt() const { return m_built; }

    QMenuBar* MenuBar() const { return m_menuBar; }
    CMyToolBar* ToolBar() const { return m_toolBar; }
    // The action of a command id (menu item, toolbar button or both), or null.
    QAction* Action(int id) const { return m_actions.Action(id); }
    // The bar's pop-up by position (MainMenuPopup), or null.
    QMenu* Popup(int index) const { return m_actions.Popup(index); }

    // Adds the items the command-line options ask for (at start-up, after the settings).
    void InsertOptionItems(const OptionMap& options, bool oldStreamDevice);
    // Adds one item; null when the pop-up is missing or the id exists already.
    QAction* InsertItem(const MenuInsertion& insertion);
    // Removes an item; false when there is none.
    bool RemoveItem(int id);

    // Puts the current language's texts on the system menu's About entry, the pop-up
    // captions, the items and the two bar commands, and the tooltips on the buttons.
    void ApplyMenuTexts(int alarmPauseSeconds);
    // Enables and greys by the computed state (the start buttons are the window's).
    void ApplyState(const MainMenuState& state);

    // Single changes by id, as the commands make them; false when there is no such item.
    bool SetEnabled(int id, bool enabled);
    bool SetChecked(int id, bool checked);
    bool SetText(int id, const std::wstring& text);
    bool IsEnabled(int id) const;
    bool IsChecked(int id) const;
    // The button's tooltip as shown now; empty for an id without a button.
    std::wstring Tooltip(int id) const;

signals:
    // A menu item or toolbar button was chosen.
    void commandTriggered(int id);

private:
    bool BuildToolBar();

    QWidget* m_window = nullptr;
    QMenuBar* m_menuBar = nullptr;
    CMyToolBar* m_toolBar = nullptr;
    MenuActionRegistry m_actions;
    bool m_built = false;
};
