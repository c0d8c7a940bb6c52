// Menus as data: parsing, building into a QMenu with command ids, and choosing an item,
// first on the review view's context menu (108).
#include "platform/dialogs/MenuTemplate.h"

#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <string>
#include <vector>

namespace {

// Fixture for every menu test: SetUp calls TestApp() so a Qt application exists before any QMenu
// or QAction is built.
class MenuTemplateTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
};

// Template text covering each statement kind: a '#' comment line, the MENU header, a POPUP holding
// an item, a separator, a nested grayed POPUP and a checked item, then a top-level ITEM and a
// second POPUP, so the top level has three entries and "&File" has four.
const char* const kNested = R"(
# a bar with two pop-ups, one nested
MENU 129
POPUP "&File"
    ITEM 32789 "&Open File"
    SEPARATOR
    POPUP "Recent" grayed
        ITEM 40001 "one"
    END
    ITEM 57665 "E&xit" checked
END
ITEM 32799 "Direct"
POPUP "&Help"
    ITEM 57664 "&About"
END
)";

// Flattens one level of a built menu into ids, with -1 for separators; a submenu's action gives
// whatever MenuItemId returns for it, which the nested test expects to be 0.
std::vector<int> Ids(const QMenu& menu)
{
    std::vector<int> ids;
    for (const QAction* action : menu.actions())
        ids.push_back(action->isSeparator() ? -1 : MenuItemId(action));
    return ids;
}

// The parsed tree keeps nesting and styles, Find searches every depth, BuildMenu mirrors the tree
// as actions, and BuildPopupMenu indexes pop-ups only.
TEST_F(MenuTemplateTest, ParsesNestedPopupsItemsAndStyles)
{
    QString error;
    const auto menu = MenuTemplate::Parse(QString::fromUtf8(kNested), &error);
    // On failure the parser's message is printed, so a broken template shows where it went wrong.
    ASSERT_TRUE(menu) << error.toStdString();
    EXPECT_EQ(menu->resourceId, 129);
    ASSERT_EQ(menu->entries.size(), 3u);
    EXPECT_EQ(menu->entries[0].kind, MenuEntry::Kind::Popup);
    ASSERT_EQ(menu->entries[0].entries.size(), 4u);
    EXPECT_EQ(menu->entries[0].entries[1].kind, MenuEntry::Kind::Separator);
    EXPECT_TRUE(menu->entries[0].entries[2].Has("grayed"));
    EXPECT_EQ(menu->entries[1].id, 32799);
    ASSERT_NE(menu->Find(40001), nullptr);
    EXPECT_EQ(menu->Find(40001)->text, QStringLiteral("one"));
    EXPECT_EQ(menu->Find(1), nullptr);

    const auto bar = BuildMenu(*menu);
    ASSERT_EQ(bar->actions().size(), 3);
    const QMenu* file = bar->actions()[0]->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), QStringLiteral("&File"));
    // Expected as 32789, the separator as -1, the "Recent" submenu action as 0, then 57665.
    EXPECT_EQ(Ids(*file), (std::vector<int>{32789, -1, 0, 57665}));
    EXPECT_FALSE(file->actions()[2]->isEnabled()) << "a grayed pop-up";
    EXPECT_TRUE(FindMenuItem(*bar, 57665)->isChecked());
    EXPECT_NE(FindMenuItem(*bar, 40001), nullptr) << "found at any depth";

    // Top-level entries are File (pop-up 0), Direct (an item, skipped) and Help, so index 1 is
    // Help and index 2 is past the last pop-up, giving nullptr.
    const auto help = BuildPopupMenu(*menu, 1);
    ASSERT_NE(help, nullptr) << "the second pop-up, the direct item not counted";
    EXPECT_EQ(Ids(*help), std::vector<int>{57664});
    EXPECT_EQ(BuildPopupMenu(*menu, 2), nullptr);
}

// Each malformed text must fail with exactly this message; faults found on a line carry a "line
// N:" prefix, while a missing MENU line or an unclosed POPUP found at the end carries none.
TEST_F(MenuTemplateTest, RejectsMistakesWithTheLineNumber)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"ITEM 1 \"x\"", "line 1: expected MENU id first"},
        {"", "no MENU line"},
        {"MENU 1\nMENU 2", "line 2: second MENU line"},
        {"MENU x", "line 1: expected MENU id"},
        {"MENU 1\nPOPUP \"a\"\nITEM 2 \"b\"", "POPUP \"a\" has no END"},
        {"MENU 1\nEND", "line 2: END without POPUP"},
        {"MENU 1\nITEM \"x\"", "line 2: expected ITEM id \"text\" [style ...]"},
        {"MENU 1\nITEM 3 \"x\" bold", "line 2: unknown style \"bold\""},
        {"MENU 1\nPOPUP", "line 2: expected POPUP \"text\" [style ...]"},
        {"MENU 1\nSEPARATOR 4", "line 2: SEPARATOR takes nothing"},
        {"MENU 1\nBUTTON 4", "line 2: unknown statement \"BUTTON\""},
    };
    // EXPECT rather than ASSERT, so every case is checked and reported even after one fails.
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(MenuTemplate::Parse(QString::fromUtf8(c.text), &error)) << c.text;
        EXPECT_EQ(error.toStdString(), c.message);
    }
}

// Each name listed by Names() must load and report that same name back; an unknown name gives an
// empty result rather than a default menu.
TEST_F(MenuTemplateTest, EveryCompiledInMenuParses)
{
    const QStringList names = MenuTemplate::Names();
    EXPECT_TRUE(names.contains(QStringLiteral("CDlgReview")));
    for (const QString& name : names) {
        const auto loaded = MenuTemplate::Load(name);
        ASSERT_TRUE(loaded) << name.toStdString();
        EXPECT_EQ(loaded->name, name);
    }
    EXPECT_FALSE(MenuTemplate::Load(QStringLiteral("NoSuchMenu")));
}

// The review's context menu: one pop-up of four commands, in this order.
TEST_F(MenuTemplateTest, ReviewContextMenuIsOnePopupOfFourCommands)
{
    const auto menu = MenuTemplate::Load(QStringLiteral("CDlgReview"));
    ASSERT_TRUE(menu);
    // The resource id comes from the template's MENU line.
    EXPECT_EQ(menu->resourceId, 108);
    const auto popup = BuildPopupMenu(*menu, 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Ids(*popup), (std::vector<int>{32867, 32868, 32869, 32870}));
    const char* const texts[] = {"Show Exclude Data", "Exclude", "Undo Current", "Undo All"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(popup->actions()[i]->text().toStdString(), texts[i]);
        EXPECT_TRUE(popup->actions()[i]->isEnabled());
    }
    EXPECT_EQ(BuildPopupMenu(*menu, 1), nullptr);

    // The view's states for a click outside any excluded range and selection.
    EXPECT_TRUE(SetMenuItemText(*popup, 32867, QStringLiteral("Ausgeschlossene anzeigen")));
    for (const int id : {32868, 32869, 32870})
        EXPECT_TRUE(EnableMenuItem(*popup, id, false));
    EXPECT_FALSE(EnableMenuItem(*popup, 4242, false));
    EXPECT_EQ(popup->actions()[0]->text(), QStringLiteral("Ausgeschlossene anzeigen"));

    // A responder sees the menu as it would show; a grayed item cannot be chosen.
    std::vector<bool> seenEnabled;
    {
        // While the responder is in scope, TrackPopupMenu hands the menu and the point to this
        // lambda instead of showing it, and takes its return value as the choice.
        const ScopedMenuResponder responder([&seenEnabled](QMenu& shown, const QPoint& at) {
            EXPECT_EQ(at, QPoint(300, 200));
            for (const QAction* action : shown.actions())
                seenEnabled.push_back(action->isEnabled());
            return 32869;
        });
        // The responder picks 32869, which is grayed at this point, so the call returns 0; once it
        // is enabled, the same choice comes back.
        EXPECT_EQ(TrackPopupMenu(*popup, QPoint(300, 200)), 0);
        EnableMenuItem(*popup, 32869, true);
        EXPECT_EQ(TrackPopupMenu(*popup, QPoint(300, 200)), 32869);
    }
    // Two calls, four items each: first "true, false, false, false" after the three were grayed,
    // then "true, false, true, false" after 32869 was enabled again.
    EXPECT_EQ(seenEnabled, (std::vector<bool>{true, false, false, false, true, false, true, false}));
    popup->adjustSize();
    // adjustSize gives the popup its laid-out size before the picture is taken.
    SaveShot(*popup, QStringLiteral("platform_menu_108"));
}

// No responder here, so the real menu runs; a zero-delay timer fires inside its event loop and
// sends keys to it. Return picks 32868, and Escape dismisses it, returning 0.
TEST_F(MenuTemplateTest, TrackingChoosesWithTheKeyboardOrReturnsNothingWhenDismissed)
{
    const auto menu = MenuTemplate::Load(QStringLiteral("CDlgReview"));
    ASSERT_TRUE(menu);
    const auto popup = BuildPopupMenu(*menu, 0);
    EnableMenuItem(*popup, 32867, false);
    // sendEvent delivers each key at once, so Down is handled before Return.
    auto press = [&popup](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(popup.get(), &event);
    };
    // Down skips the grayed first item.
    QTimer::singleShot(0, popup.get(), [&press] {
        press(Qt::Key_Down);
        press(Qt::Key_Return);
    });
    EXPECT_EQ(TrackPopupMenu(*popup, QPoint(10, 10)), 32868);
    QTimer::singleShot(0, popup.get(), [&press] { press(Qt::Key_Escape); });
    EXPECT_EQ(TrackPopupMenu(*popup, QPoint(10, 10)), 0);
}

} // namespace
