/*
 * Checks AddAboutMenuEntry. With a text it returns true, adds a QAction named AboutMenuEntry,
 * switches the dialog to an actions context menu and runs the callback when triggered. With an
 * empty text it returns false and adds nothing.
 */
#include "platform/dialogs/AboutMenu.h"

#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>

namespace {

TEST(AboutMenu, EntryOnlyWithAText)
{
    TestApp();
    QDialog withText;
    int shown = 0;
    EXPECT_TRUE(AddAboutMenuEntry(&withText, QStringLiteral("&About"), [&] { ++shown; }));
    auto* entry = withText.findChild<QAction*>(QStringLiteral("AboutMenuEntry"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(withText.contextMenuPolicy(), Qt::ActionsContextMenu);
    entry->trigger();
    EXPECT_EQ(shown, 1);

    QDialog withoutText;
    EXPECT_FALSE(AddAboutMenuEntry(&withoutText, QString(), [&] { ++shown; }));
    EXPECT_TRUE(withoutText.actions().isEmpty());
    EXPECT_EQ(withoutText.findChild<QAction*>(QStringLiteral("AboutMenuEntry")), nullptr);
}

} // namespace
