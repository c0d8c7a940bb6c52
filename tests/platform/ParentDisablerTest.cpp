/*
 * Checks ParentDisabler: given a widget, it finds the widget's top-level window and disables it
 * while the guard lives. When the guard ends, it enables the window again only if the guard
 * disabled it and was not released. Release enables the window early and gives up the guard's
 * claim, so later changes by others stay. A null owner, or a window destroyed while the guard
 * lives, leaves the guard with no window.
 */
#include "platform/dialogs/ParentDisabler.h"

#include "tests/support/QtTestApp.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ParentDisabler, DisablesTheOwnersWindowForItsLifeUnlessItWasDisabledAlready)
{
    TestApp();
    struct Case {
        const char* name;
        bool startsEnabled;
        bool ownerIsChild;   // the owner is a child widget: its window is disabled
        bool released;       // Release before the guard ends
        bool expectDisabled; // while the guard lives
    };
    const Case cases[] = {
        {"enabled window", true, false, false, true},
        {"child of an enabled window", true, true, false, true},
        {"disabled window stays disabled", false, false, false, false},
        {"released early", true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* child = new QWidget(&window);
        window.setEnabled(c.startsEnabled);
        {
            // The guard is given the child in one case, yet Window() still reports the top-level
            // window.
            ParentDisabler guard(c.ownerIsChild ? child : &window);
            EXPECT_EQ(guard.Window(), &window);
            EXPECT_EQ(guard.Disabled(), c.expectDisabled);
            EXPECT_FALSE(window.isEnabled());
            if (c.released) {
                guard.Release();
                EXPECT_FALSE(guard.Disabled());
                EXPECT_TRUE(window.isEnabled());
                window.setEnabled(false); // someone else's: the guard's end leaves it
            }
        }
        // The window ends enabled only if it started enabled and was not released; the released
        // case disabled it by hand after Release.
        EXPECT_EQ(window.isEnabled(), c.startsEnabled && !c.released);
    }
}

TEST(ParentDisabler, ANullOwnerOrAWindowThatWentIsLeftAlone)
{
    TestApp();
    {
        ParentDisabler guard(nullptr);
        EXPECT_FALSE(guard.Disabled());
        EXPECT_EQ(guard.Window(), nullptr);
    }
    auto window = std::make_unique<QWidget>();
    ParentDisabler guard(window.get());
    EXPECT_TRUE(guard.Disabled());
    // After the window is deleted, Window() reports nullptr, so the guard notices the deletion and
    // Release does nothing.
    window.reset();
    EXPECT_EQ(guard.Window(), nullptr);
    guard.Release(); // nothing left to enable
}

} // namespace
