// Windows kept on their screen when they first show. The offscreen screen has no window manager
// and so no frame round a window; a framed window on a small screen is the display tier's
// (Drevik's window on a 1024 by 768 screen).
#include "platform/dialogs/WindowPlace.h"

#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>

#include <string>

namespace {

// A dialog larger than its screen is made no larger than the screen's free area before it
// shows, and placed as a dialog of its size places itself (centred), then moved in and made
// smaller where its frame would leave the area. One that fits keeps its size and place.
TEST(WindowPlace, ADialogLargerThanItsScreenShowsWhollyOnItAndPlacedAsItPlacesItself)
{
    TestApp();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame the platform puts round a dialog.
    QMargins frame;
    {
        QDialog probe;
        probe.resize(200, 100);
        probe.show();
        QCoreApplication::processEvents();
        frame = WindowFrameOf(probe);
    }
    const QSize room = available.size().shrunkBy(frame);
    const QSize cases[] = {
        QSize(500, available.height() + 200), // taller than the screen
        QSize(available.width() + 100, 300),  // wider
        available.size() + QSize(50, 50),     // both
        QSize(500, 300),                      // within it
    };
    for (const QSize& made : cases) {
        SCOPED_TRACE(std::to_string(made.width()) + "x" + std::to_string(made.height()));
        const QSize expected = made.boundedTo(room);
        QDialog dialog;
        dialog.resize(made);
        KeepWindowOnTheScreen(dialog);
        dialog.show();
        QCoreApplication::processEvents();
        QDialog plain;
        plain.resize(expected);
        plain.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.size(), expected);
        EXPECT_TRUE(available.contains(dialog.frameGeometry()));
        // Where it was not too large, it is where a dialog of its size places itself.
        if (made.width() <= room.width()) {
            EXPECT_EQ(dialog.x(), plain.x());
        }
        if (made.height() <= room.height()) {
            EXPECT_EQ(dialog.y(), plain.y());
        }
        // Later sizes are the user's.
        dialog.resize(made);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.size(), made);
    }
}

} // namespace
