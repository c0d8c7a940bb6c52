// The skinned dialog base on screen (offscreen): frameless, anchored controls after a
// resize, the caption and page buttons, page switching, keys that never close it, the close
// message, dragging by the band, maximising to the work area, the minimum size. Shots under
// $SUITE_SHOTS/talvix.
#include "tests/ecg/shell/dialogs/SkinDialog.h"

#include "common/files/Paths.h"
#include "platform/WindowMessage.h"
#include "tests/ecg/shell/TalvixShots.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SourceFolder.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// Each test points the program folder at res/talvix in the sources, so the dialog's resources
// resolve from there. TearDown clears it so later tests start without it.
class ResizableDialogTest : public testing::Test {
protected:
    static void SetUpTestSuite() { TestApp(); }
    void SetUp() override { Paths::SetProgramFolder(SourceFolder() / "res" / "talvix"); }
    void TearDown() override { Paths::SetProgramFolder({}); }

    // Builds a RECT with exclusive right and bottom. QRect(10, 20, 30, 40) gives {10, 20, 40, 60},
    // whereas QRect::right() would be 39.
    static RECT Rect(const QWidget* w)
    {
        const QRect g = w->geometry();
        return RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
};

TEST_F(ResizableDialogTest, FramelessWithItsButtonsInPlace)
{
    // With two pages, pages[0] and pages[1] exist and page button 1 is shown.
    SkinDialog dialog(2);
    dialog.InitDialog();
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.HasTitleImage());
    const int right = dialog.width();
    // Caption buttons are 24 pixels square on the top edge. Close ends 5 pixels from the right at
    // width - 29, and Minimise sits directly to its left at width - 53.
    EXPECT_EQ(Rect(&dialog.GetCaptionButton(CaptionButton::Close)), (RECT{right - 29, 0, right - 5, 24}));
    EXPECT_EQ(Rect(&dialog.GetCaptionButton(CaptionButton::Minimise)), (RECT{right - 53, 0, right - 29, 24}));
    EXPECT_EQ(ControlId(&dialog.GetCaptionButton(CaptionButton::Close)), SC_CLOSE);
    EXPECT_TRUE(dialog.GetCaptionButton(CaptionButton::Help).isHidden());   // created hidden
    // Page buttons are 64 by 56 and span rows 34 to 90. The first page starts checked, and only
    // its page is visible.
    EXPECT_EQ(Rect(&dialog.GetPageButton(1)), (RECT{94, 34, 158, 90}));
    EXPECT_EQ(dialog.GetPageButton(0).GetCheck(), 1);
    EXPECT_FALSE(dialog.pages[0]->isHidden());
    EXPECT_TRUE(dialog.pages[1]->isHidden());
    EXPECT_EQ(Rect(dialog.pages[0]), dialog.PageRect());
    // The page area starts at y = 91, just below the page buttons, and leaves one pixel at the
    // left, right and bottom.
    EXPECT_EQ(dialog.PageRect(), (RECT{1, 91, dialog.width() - 1, dialog.height() - 1}));
}

TEST_F(ResizableDialogTest, AnchoredControlsFollowAResize)
{
    SkinDialog dialog(1);
    dialog.InitDialog();
    dialog.show();
    // The size after show is both the baseline for the offsets and, as checked below, the minimum
    // size.
    const QSize start = dialog.size();
    const RECT ok = Rect(dialog.ok);
    const RECT list = Rect(dialog.list);
    const RECT close = Rect(&dialog.GetCaptionButton(CaptionButton::Close));
    const RECT tab = Rect(&dialog.GetPageButton(0));
    const struct {
        int dw, dh;
    } steps[] = {{200, 100}, {37, 11}, {0, 0}, {641, 333}};
    for (const auto& step : steps) {
        dialog.resize(start.width() + step.dw, start.height() + step.dh);
        // Events are processed so the resize reaches the anchoring code before any geometry is
        // read.
        QCoreApplication::processEvents();
        // OK keeps its distance to the bottom-right corner, the list stretches right and down,
        // Close follows the right edge, and the page tab stays put. For example, {200, 100} moves
        // OK by 200 and 100.
        EXPECT_EQ(Rect(dialog.ok), (RECT{ok.left + step.dw, ok.top + step.dh, ok.right + step.dw, ok.bottom + step.dh}));
        EXPECT_EQ(Rect(dialog.list), (RECT{list.left, list.top, list.right + step.dw, list.bottom + step.dh}));
        EXPECT_EQ(Rect(&dialog.GetCaptionButton(CaptionButton::Close)),
                  (RECT{close.left + step.dw, 0, close.right + step.dw, 24}));
        EXPECT_EQ(Rect(&dialog.GetPageButton(0)), tab);
        EXPECT_EQ(dialog.PageRect().right, dialog.width() - 1);
    }
    // Never smaller than it started.
    EXPECT_EQ(dialog.minimumSize(), start);
    dialog.resize(start.width() - 50, start.height() - 50);
    // A request 50 pixels smaller in each direction is clamped to the start size, because the
    // minimum size equals it.
    EXPECT_EQ(dialog.size(), start);
}

TEST_F(ResizableDialogTest, PageButtonsSwitchOnlyToAnotherPage)
{
    SkinDialog dialog(3);
    dialog.InitDialog();
    dialog.show();
    // Clicking the page that is already current records no switch and keeps it checked.
    QTest::mouseClick(&dialog.GetPageButton(0), Qt::LeftButton);   // the current page
    EXPECT_TRUE(dialog.switched.empty());
    EXPECT_EQ(dialog.GetPageButton(0).GetCheck(), 1);
    QTest::mouseClick(&dialog.GetPageButton(2), Qt::LeftButton);
    // The switch to page 2 is recorded as 1002, and the checks move from button 0 to button 2.
    EXPECT_EQ(dialog.switched, std::vector<int>{1002});
    EXPECT_EQ(dialog.GetPageButton(2).GetCheck(), 1);
    EXPECT_EQ(dialog.GetPageButton(0).GetCheck(), 0);
    EXPECT_EQ(dialog.CurrentPage(), 2);
    QTest::mouseClick(&dialog.GetPageButton(2), Qt::LeftButton);
    EXPECT_EQ(dialog.switched.size(), 1u);

    SkinDialog none(0);
    none.InitDialog();
    EXPECT_TRUE(none.GetPageButton(0).isHidden());
    // With no page buttons, OnCommand(1000) is not handled.
    EXPECT_FALSE(none.OnCommand(1000));   // no page buttons send the range
}

TEST_F(ResizableDialogTest, KeysNeverCloseItTheCloseMessageDoes)
{
    // The close message is a static setting shared by every dialog. It is reset to 0 after this
    // case so the Close-button case below runs without it.
    CResizableDialog::SetCloseMessage(static_cast<unsigned>(QEvent::User) + 77);
    SkinDialog dialog(1);
    int result = -2;
    // The keys are sent from a zero-delay timer because DoModal blocks. Escape, Return and Enter
    // must all leave the dialog open, and only the posted close message ends it, returning
    // IDCANCEL.
    QTimer::singleShot(0, &dialog, [&] {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::keyClick(&dialog, Qt::Key_Return);
        QTest::keyClick(dialog.list, Qt::Key_Enter);
        EXPECT_TRUE(dialog.isVisible());
        QCoreApplication::postEvent(&dialog, new WindowMessage(static_cast<unsigned>(QEvent::User) + 77, 0, 0));
    });
    result = dialog.DoModal();
    EXPECT_EQ(result, IDCANCEL);
    CResizableDialog::SetCloseMessage(0);

    SkinDialog closing(1);
    // With no close message set, a click on the Close caption button also ends DoModal with
    // IDCANCEL.
    QTimer::singleShot(0, &closing, [&] { QTest::mouseClick(&closing.GetCaptionButton(CaptionButton::Close), Qt::LeftButton); });
    EXPECT_EQ(closing.DoModal(), IDCANCEL);
}

TEST_F(ResizableDialogTest, DraggedByTheBandMaximisedToTheWorkArea)
{
    SkinDialog dialog(1);
    dialog.InitDialog();
    dialog.move(100, 100);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QPoint start = dialog.pos();
    // The press at y = 40 is inside the band. The move is sent directly with the left button held,
    // so the 30-by-20 offset must move the dialog by exactly that much.
    QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(300, 40));
    QMouseEvent move(QEvent::MouseMove, QPointF(330, 60), QPointF(dialog.mapToGlobal(QPoint(330, 60))),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&dialog, &move);
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(330, 60));
    EXPECT_EQ(dialog.pos(), start + QPoint(30, 20));
    // Below the band nothing moves.
    const QPoint moved = dialog.pos();
    QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(300, 95));
    QMouseEvent below(QEvent::MouseMove, QPointF(350, 120), QPointF(dialog.mapToGlobal(QPoint(350, 120))),
                      Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&dialog, &below);
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(350, 120));
    EXPECT_EQ(dialog.pos(), moved);

    const QRect normal = dialog.geometry();
    // SC_MAXIMIZE toggles. The first call fills the screen's available geometry, and the second
    // restores the geometry saved before it.
    dialog.OnCommand(SC_MAXIMIZE);
    EXPECT_TRUE(dialog.IsMaximised());
    EXPECT_EQ(dialog.geometry(), dialog.screen()->availableGeometry());
    dialog.OnCommand(SC_MAXIMIZE);
    EXPECT_FALSE(dialog.IsMaximised());
    EXPECT_EQ(dialog.geometry(), normal);
}

TEST_F(ResizableDialogTest, Shot)
{
    // A caption with non-Latin characters checks that the band draws a wide-character title.
    SkinDialog dialog(2, 90, QStringLiteral("Talvix ECG \u5fc3\u7535"));
    dialog.InitDialog();
    dialog.resize(760, 520);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.list->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    const QImage shot = dialog.grab().toImage();
    SaveTalvixShot(shot, "skinned-dialog");
    // White tab under the checked page button, the title picture under the other.
    EXPECT_EQ(shot.pixel(dialog.GetPageButton(0).geometry().left() + 2, 86), qRgb(255, 255, 255));
    EXPECT_NE(shot.pixel(dialog.GetPageButton(1).geometry().left() + 2, 86), qRgb(255, 255, 255));
    // The border round the page area: its left edge below the band.
    EXPECT_EQ(shot.pixel(0, 200), qRgb(0, 0, 0));
    // The right and bottom edges are checked for black as well, at the last column and the last
    // row.
    EXPECT_EQ(shot.pixel(dialog.width() - 1, 200), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(300, dialog.height() - 1), qRgb(0, 0, 0));
}

} // namespace
