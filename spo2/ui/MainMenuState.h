// The main window's menu bar and toolbar as data: command ids, the language key of every
// item, the items that command-line options add, which items are enabled in which view,
// and the toolbar's buttons with their tooltips. The widgets (spo2/ui/dialogs/MainMenu.h)
// only apply what these functions compute.
#pragma once

#include "spo2/ui/MainCommands.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class OptionMap;

// Command ids of the menu bar and the toolbar: the main window's one list.
namespace MainMenuId = MainCommand;

// The pop-ups of the bar, by position.
enum MainMenuPopup { PopupFile = 0, PopupEdit = 1, PopupOptions = 2, PopupReport = 3 };

// ---- Texts ----

// One item's language text. A kept item keeps its enabled, greyed and checked state when
// the text is put on it; a reset one becomes enabled and unchecked.
struct MenuTextItem {
    int id = 0;
    int key = 0; // language key id
    bool kept = true;
};

struct MenuTextPopup {
    int captionKey = 0;
    std::vector<MenuTextItem> items; // in menu order
};

// The four pop-ups, in bar order, with their items in menu order.
const std::vector<MenuTextPopup>& MainMenuPopupTexts();
// The two commands directly on the bar (Manual, About).
const std::vector<MenuTextItem>& MainMenuBarTexts();

// The text an item gets in the current language. Pause Alarm Sound also names the pause:
// " (", the seconds and "s)".
std::wstring MainMenuItemText(const MenuTextItem& item, int alarmPauseSeconds);

struct MenuItemState {
    bool enabled = true;
    bool checked = false;
    bool operator==(const MenuItemState&) const = default;
};

// The state an item has after its text was put on it.
MenuItemState StateAfterText(const MenuItemState& before, bool kept);

// ---- Items added by command-line options ----

// One item to add to a pop-up: before the item `beforeId`, or at the pop-up's end when
// `beforeId` is 0 or the pop-up has no such item.
struct MenuInsertion {
    int popup = PopupFile;
    int beforeId = 0;
    int id = 0;
    std::wstring text;
    bool operator==(const MenuInsertion&) const = default;
};

// The items the options ask for, in insertion order: EnableSetDevUID adds Set Device Unique
// ID, RTCmd (unless the device is a five-byte stream device) the two RealTime items, all
// before Device Stored Data; FD&DTCmd appends Device Time and Factory Default to Options.
std::vector<MenuInsertion> OptionMenuInsertions(const OptionMap& options, bool oldStreamDevice);

// The File item that Connect Device adds for a five-byte stream device.
MenuInsertion StreamDeviceRealTimeInsertion();

// ---- Enabled and greyed by view ----

// What the menu state depends on: the view mode (0 none, 1 live, 2 review), the report kind
// the review shows (0 none, 1 strip chart, 2 oximetry, 3 full study, 4 summary) and the
// views' own state, so that a new language or a view switch never loses what the views
// enabled.
struct MainMenuView {
    int viewMode = 0;
    int reportKind = 0;
    // Live view.
    bool demo = false;          // the demonstration runs (connection code -1)
    bool newProtocol = false;   // the device speaks the new packet protocol
    bool streamDevice = false;  // five-byte stream device
    bool waveReady = false;     // the live view said the wave can be frozen
    bool waveFrozen = false;
    bool waveAtStart = false;   // the frozen window shows the first sample
    // Review view showing the full study.
    bool hasPrevPage = false;
    bool hasNextPage = false;
};

struct MainMenuState {
    std::vector<std::pair<int, bool>> enabled; // command id, enabled; menu items and buttons
    bool startButtonsShown = false;            // the two large start buttons of the empty window

    // The entry of the id; true when the id is not listed (never greyed).
    bool IsEnabled(int id) const;
};

MainMenuState ComputeMainMenuState(const MainMenuView& view);

// Back and Forward of a paged study: without a previous page Back is off, else without a
// next page Forward is off, else both are on.
std::pair<bool, bool> PageButtonsEnabled(bool hasPrevPage, bool hasNextPage);

// ---- Toolbar ----

struct ToolbarButton {
    int id = 0;
    bool separatorBefore = false;
};

// The 11 buttons, left to right; image i of the image lists belongs to button i.
std::span<const ToolbarButton> MainToolbarButtons();

// The English string of a button's id ("Close", "Back", ...); empty for another id.
std::wstring ToolbarButtonString(int id);
// The tooltip key of an English button string; 0 for a text not in the table.
int TooltipKeyForText(std::wstring_view englishText);
// The tooltip of a button in the current language, at most 79 characters; empty when its
// string has no tooltip key.
std::wstring ToolbarTooltip(int id);
