// One QAction per command id for a menu bar built from a template: items inserted before an
// id or appended, removed, shared with a toolbar, and the check mark left to the command.
#include "platform/dialogs/ImageList.h"
#include "platform/dialogs/MenuTemplate.h"

#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace {

// Two pop-ups and one bar item: File holds 10, a separator, 11 and 12; View holds 20, which starts
// checked; 30 sits on the bar itself.
const char* const kMenu = R"(MENU 7
POPUP "&File"
    ITEM 10 "&Open"
    SEPARATOR
    ITEM 11 "&Stored"
    ITEM 12 "E&xit"
END
POPUP "&View"
    ITEM 20 "&Wave" checked
END
ITEM 30 "&About"
)";

// Lists a menu's actions in order, a separator as "-" and any other as its item id, so File reads
// "10 - 11 12".
QString Ids(const QMenu* menu)
{
    QStringList ids;
    for (const QAction* action : menu->actions())
        ids << (action->isSeparator() ? QStringLiteral("-") : QString::number(MenuItemId(action)));
    return ids.join(' ');
}

class MenuActionRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        const auto menu = MenuTemplate::Parse(QString::fromLatin1(kMenu));
        ASSERT_TRUE(menu);
        m_registry.BuildMenuBar(*menu, m_bar);
    }

    // Members are built in declaration order, so this comes before m_bar to make the application
    // exist before the first widget; SetUp runs only after all members are built.
    struct AppFirst {
        AppFirst() { TestApp(); } // widgets need the application
    } m_app;
    QMenuBar m_bar;
    // Declared after m_bar, so it is destroyed before the bar.
    MenuActionRegistry m_registry;
};

} // namespace

TEST_F(MenuActionRegistryTest, BuildsPopupsAndBarItemsById)
{
    // Pop-ups are counted from 0 in template order; 2 and -1 lie outside the two pop-ups and give
    // null.
    ASSERT_NE(m_registry.Popup(0), nullptr);
    ASSERT_NE(m_registry.Popup(1), nullptr);
    EXPECT_EQ(m_registry.Popup(2), nullptr);
    EXPECT_EQ(m_registry.Popup(-1), nullptr);
    EXPECT_EQ(Ids(m_registry.Popup(0)), "10 - 11 12");
    EXPECT_EQ(m_registry.Action(30)->text(), "&About");
    EXPECT_TRUE(m_bar.actions().contains(m_registry.Action(30)));
    // The template's "checked" flag reaches the action.
    EXPECT_TRUE(m_registry.Action(20)->isChecked());
    EXPECT_EQ(m_registry.Action(99), nullptr);
}

TEST_F(MenuActionRegistryTest, InsertsBeforeAnIdOrAtTheEnd)
{
    struct Case {
        int beforeId;
        int id;
        const char* expected;
    };
    // The registry is not reset between cases, so each expectation builds on the one before: 41,
    // also placed before 11, lands after 40.
    const Case cases[] = {
        {11, 40, "10 - 40 11 12"},         // before an item
        {11, 41, "10 - 40 41 11 12"},      // later ones follow earlier ones
        {10, 42, "42 10 - 40 41 11 12"},   // before the first
        {99, 43, "42 10 - 40 41 11 12 43"}, // a missing id: at the end
        {0, 44, "42 10 - 40 41 11 12 43 44"},
        {20, 45, "42 10 - 40 41 11 12 43 44 45"}, // in another pop-up only: at the end
    };
    for (const Case& c : cases) {
        QAction* action = m_registry.InsertItem(*m_registry.Popup(0), c.beforeId, c.id, QStringLiteral("new"));
        ASSERT_NE(action, nullptr) << c.id;
        EXPECT_EQ(m_registry.Action(c.id), action);
        EXPECT_EQ(MenuItemId(action), c.id);
        EXPECT_EQ(Ids(m_registry.Popup(0)), c.expected) << c.id;
    }
    // An id that exists gets no second item.
    EXPECT_EQ(m_registry.InsertItem(*m_registry.Popup(0), 11, 40, QStringLiteral("again")), nullptr);
    // Ids are unique across the whole registry: 10 already lives in pop-up 0, so pop-up 1 cannot
    // take it either.
    EXPECT_EQ(m_registry.InsertItem(*m_registry.Popup(1), 0, 10, QStringLiteral("again")), nullptr);

    EXPECT_TRUE(m_registry.RemoveItem(40));
    EXPECT_FALSE(m_registry.RemoveItem(40));
    EXPECT_EQ(m_registry.Action(40), nullptr);
    EXPECT_EQ(Ids(m_registry.Popup(0)), "42 10 - 41 11 12 43 44 45");
    // Once removed, it can come back.
    EXPECT_NE(m_registry.InsertItem(*m_registry.Popup(0), 11, 40, QStringLiteral("back")), nullptr);
}

TEST_F(MenuActionRegistryTest, AToolbarSharesTheActions)
{
    QToolBar toolbar;
    toolbar.addAction(m_registry.Action(10));
    // AddAction registers an id with no menu item, here for the toolbar alone; a second 50 below
    // gets null.
    QAction* toolbarOnly = m_registry.AddAction(50, QStringLiteral("Back"), &toolbar);
    ASSERT_NE(toolbarOnly, nullptr);
    EXPECT_EQ(m_registry.AddAction(50, QStringLiteral("Again"), &toolbar), nullptr);
    toolbar.addAction(toolbarOnly);

    std::vector<int> triggered;
    m_registry.SetCommandHandler([&triggered](int id) { triggered.push_back(id); });
    // Disabling through the menu changes the shared action, so the toolbar's button follows it
    // both ways.
    EXPECT_TRUE(EnableMenuItem(*m_registry.Popup(0), 10, false));
    EXPECT_FALSE(toolbar.widgetForAction(m_registry.Action(10))->isEnabled());
    m_registry.Action(10)->setEnabled(true);
    EXPECT_TRUE(toolbar.widgetForAction(m_registry.Action(10))->isEnabled());

    m_registry.Action(10)->trigger();
    toolbarOnly->trigger();
    m_registry.Action(30)->trigger();
    // Menu, toolbar and bar triggers all reach the one handler, in trigger order, with their ids.
    EXPECT_EQ(triggered, (std::vector<int>{10, 50, 30}));

    // Removing an item takes it off the toolbar too.
    EXPECT_TRUE(m_registry.RemoveItem(10));
    // The toolbar held 10 and 50; only 50 is left.
    EXPECT_EQ(toolbar.actions().size(), 1);
}

TEST_F(MenuActionRegistryTest, ChoosingACheckedItemLeavesTheCheckToTheCommand)
{
    QAction* wave = m_registry.Action(20);
    bool checkedInHandler = false;
    m_registry.SetCommandHandler([&](int) { checkedInHandler = wave->isChecked(); });
    wave->trigger();
    // Triggering does not toggle: the handler sees the state as it was, and it stays so until the
    // command changes it, as the unchecked trigger below shows.
    EXPECT_TRUE(checkedInHandler);
    EXPECT_TRUE(wave->isChecked());
    wave->setChecked(false);
    wave->trigger();
    EXPECT_FALSE(wave->isChecked());
}

TEST(ImageListTest, CutsAStripAndMakesTheKeyColourTransparent)
{
    TestApp();
    QImage strip(30, 10, QImage::Format_RGB32);
    strip.fill(qRgb(255, 0, 255));
    strip.setPixel(1, 1, qRgb(10, 20, 30));
    strip.setPixel(11, 2, qRgb(255, 0, 254)); // near the key: kept
    strip.setPixel(25, 9, qRgb(0, 0, 0));
    // The strip is 30 pixels wide, so 10-pixel tiles start at x 0, 10 and 20; a fourth would start
    // at 30, past the end.
    const std::vector<QPixmap> images = MaskedImageList(strip, QSize(10, 10), 4, qRgb(255, 0, 255));
    ASSERT_EQ(images.size(), 4u);
    const QImage first = images[0].toImage();
    EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
    EXPECT_EQ(first.pixel(1, 1), qRgb(10, 20, 30));
    // Pixel (11, 2) of the strip is (1, 2) of the second tile; only the exact key colour turns
    // transparent.
    EXPECT_EQ(images[1].toImage().pixel(1, 2), qRgb(255, 0, 254));
    EXPECT_EQ(images[2].toImage().pixel(5, 9), qRgb(0, 0, 0));
    EXPECT_TRUE(images[3].isNull()); // past the strip's end
}
