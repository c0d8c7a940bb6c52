// The image and skin buttons on screen (offscreen): each state drawn with its exact skin
// colours, the icon of each state, the check-box mode, hover refused during a drag, the
// transparent background snapshot, and the binding to a template button. Shots under
// $SUITE_SHOTS/talvix.
#include "ecg/shell/dialogs/ImageButton.h"

#include "ecg/shell/SystemColors.h"
#include "ecg/shell/dialogs/SubclassControl.h"
#include "platform/dialogs/DialogTemplate.h"
#include "tests/ecg/shell/TalvixShots.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QEnterEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Each test gets a fresh window. Every button is created with that window as its parent, so Qt
// deletes the buttons when the unique_ptr destroys the window at the end of the test.
class ImageButtonTest : public testing::Test {
protected:
    // TestApp() runs once for the whole suite, before any test builds a widget.
    static void SetUpTestSuite() { TestApp(); }

    // An empty style sheet and a white, auto-filled palette give the window a known white
    // background. Pixels read from grabs then do not depend on the platform style.
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(400, 200);
        window->setStyleSheet(QString());
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, Qt::white);
        window->setPalette(palette);
        window->setAutoFillBackground(true);
    }

    // The enter event is sent straight to the widget at (5, 5), so a button is hovered without
    // moving a real pointer. Tests that need to end the hover send their own Leave event.
    void Hover(QWidget* widget)
    {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(widget, &enter);
    }

    // Converts a COLORREF from the skin tables into the opaque QRgb that QImage::pixel returns, so
    // drawn colours can be compared exactly.
    static QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

    std::unique_ptr<QWidget> window;
};

// One row of the state table: the five inputs applied to a fresh button, and the ButtonState it
// must report and whose skin colours must be drawn.
struct SkinState {
    const char* name;
    bool hover, down, focus, isDefault, disabled;
    ButtonState state;
};

TEST_F(ImageButtonTest, SkinButtonStatesHaveTheirExactColours)
{
    // Only pressed, hovered, focused and disabled are compared with the reported state. isDefault
    // only picks the expected colours, and the pressed row also expects hovered because it is
    // hovered before being set down.
    const SkinState states[] = {
        {"rest", false, false, false, false, false, {}},
        {"default", false, false, false, true, false, {.isDefault = true}},
        {"focus", false, false, true, false, false, {.focused = true}},
        {"hover", true, false, false, false, false, {.hovered = true}},
        {"focus and hover", true, false, true, false, false, {.hovered = true, .focused = true}},
        {"pressed", true, true, false, false, false, {.pressed = true, .hovered = true}},
        {"disabled", false, false, false, false, true, {.disabled = true}},
    };
    // Seven 80-pixel grabs placed 90 pixels apart from x = 10 need 7 * 90 + 10 = 640 pixels of
    // width. A height of 50 fits a 30-pixel button at y = 10.
    QImage sheet(7 * 90 + 10, 50, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    // The window is shown and made active before any button takes focus, so the focus row really
    // reaches the focused state.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    int i = 0;
    for (const SkinState& s : states) {
        SCOPED_TRACE(s.name);
        // A new button for each row keeps one row's hover, focus or down state from carrying into
        // the next. It is deleted at the end of the iteration.
        auto* button = new CSkinButton(window.get());
        button->setText(QString::fromLatin1(s.name));
        button->setGeometry(10, 10, 80, 30);
        button->show();
        button->SetDefault(s.isDefault);
        if (s.focus) {
            button->setFocus();
            // The focus change is delivered through the event loop, so events are processed before
            // the state is read.
            QCoreApplication::processEvents();
        }
        if (s.hover) {
            Hover(button);
        }
        button->setDown(s.down);
        button->setEnabled(!s.disabled);
        // The reported state must match the row field by field before its colours are checked.
        const ButtonState drawn = button->State();
        EXPECT_EQ(drawn.pressed, s.state.pressed);
        EXPECT_EQ(drawn.hovered, s.state.hovered);
        EXPECT_EQ(drawn.focused, s.state.focused);
        EXPECT_EQ(drawn.disabled, s.state.disabled);
        const QImage image = button->grab().toImage();
        // The expected colours come from the row's expected state, not from the drawn state, so a
        // wrong state also shows up as a colour mismatch.
        const SkinColors skin = SkinColorsFor(s.state);
        // First row of the face gradient, first row of the inner gradient, the rounded edge.
        EXPECT_EQ(image.pixel(40, 2), Rgb(skin.faceStart));
        EXPECT_EQ(image.pixel(40, 4) , Rgb(skin.innerStart));
        EXPECT_EQ(image.pixel(40, 1), Rgb(skin.innerEdge));
        // Each grab goes into its own column at x = 10 + 90 * i. For example, the disabled row (i
        // = 6) lands at x = 550. The temporary QPainter finishes painting at the end of the
        // statement.
        QPainter(&sheet).drawImage(10 + 90 * i, 10, image);
        delete button;
        ++i;
    }
    SaveTalvixShot(sheet, "skin-buttons");
}

TEST_F(ImageButtonTest, IconOfEachStateAndCheckMode)
{
    auto* plain = new CImageButton(window.get());
    plain->setGeometry(10, 10, 24, 24);
    plain->SetDrawBorder(false);
    // SetIcon returns 0 for this pair and 1 for the id 9999. The valid pair is set again after the
    // refused one, so the button ends with icons it accepted.
    ASSERT_EQ(plain->SetIcon(174, 164), 0);
    EXPECT_EQ(plain->SetIcon(9999, 164), 1);
    ASSERT_EQ(plain->SetIcon(174, 164), 0);
    // SetAlign gives back the alignment it was passed. SetBtnCursor follows the same 0-or-1
    // pattern as SetIcon.
    EXPECT_EQ(plain->SetAlign(4), 4);
    EXPECT_EQ(plain->SetBtnCursor(148), 0);
    EXPECT_EQ(plain->SetBtnCursor(9999), 1);
    window->show();

    // The grey cross at rest, the red one under the mouse.
    const auto redness = [](const QImage& image) {
        // Counts strongly red pixels (red above 200, green below 100). The resting icon must have
        // none, and the hovered one more than 10.
        int red = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                red += qRed(p) > 200 && qGreen(p) < 100 ? 1 : 0;
            }
        }
        return red;
    };
    EXPECT_EQ(redness(plain->grab().toImage()), 0);
    Hover(plain);
    EXPECT_GT(redness(plain->grab().toImage()), 10);
    // A Leave event ends the hover that Hover's enter event began.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(plain, &leave);
    EXPECT_FALSE(plain->IsHovered());

    // A check box: pressed while checked, the image does not move, a click flips it.
    QDialog dialog;
    // A plain QCheckBox with id 1000 is taken over through SubclassDlgItem. The CImageButton it
    // yields runs in check-box mode and is what FindControl returns for that id.
    auto* box = new QCheckBox(&dialog);
    SetControlId(box, 1000);
    box->setGeometry(0, 0, 64, 56);
    auto* tab = SubclassDlgItem<CImageButton>(&dialog, 1000);
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->IsCheckBoxMode());
    EXPECT_EQ(FindControl(&dialog, 1000), tab);
    tab->SetIcon(174, 164);
    tab->setText("Page");
    tab->SetAlign(kImageTop);
    int clicks = 0;
    // Counts clicked emissions, so the test can check that one mouse click produces exactly one
    // signal.
    QObject::connect(tab, &QAbstractButton::clicked, [&] { ++clicks; });
    dialog.resize(100, 80);
    dialog.show();
    EXPECT_EQ(tab->GetCheck(), 0);
    // A single click both checks the button and leaves it drawn pressed. SetCheck(0) then drops
    // the pressed look without any click.
    QTest::mouseClick(tab, Qt::LeftButton);
    EXPECT_EQ(tab->GetCheck(), 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(tab->State().pressed);
    tab->SetCheck(0);
    EXPECT_FALSE(tab->State().pressed);

    // A plain button ignores SetCheck.
    plain->SetCheck(1);
    // The plain button was never put in check-box mode, so SetCheck(1) leaves its check at 0.
    EXPECT_EQ(plain->GetCheck(), 0);
}

TEST_F(ImageButtonTest, NoHoverDuringADragFromElsewhere)
{
    auto* button = new CSkinButton(window.get());
    button->setGeometry(10, 10, 80, 30);
    window->show();
    // The press at (200, 150) is outside the button and starts a drag from elsewhere. While it
    // lasts, an enter event must not hover the button. After the release, the same enter event
    // does.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(200, 150));
    Hover(button);
    EXPECT_FALSE(button->IsHovered());
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(200, 150));
    Hover(button);
    EXPECT_TRUE(button->IsHovered());
    button->setEnabled(false);
    EXPECT_FALSE(button->IsHovered());   // disabling cancels the hover
}

TEST_F(ImageButtonTest, TransparentButtonsShowTheCapturedBackground)
{
    auto* button = new CImageButton(window.get());
    button->setGeometry(20, 10, 24, 24);
    button->SetDrawBorder(false);
    QImage parent(400, 200, QImage::Format_RGB32);
    parent.fill(qRgb(10, 40, 120));
    // CaptureBackground returns 5 while the button is not yet transparent, and also for a null
    // image. It returns 0 only when given an image after DrawTransparent.
    EXPECT_EQ(button->CaptureBackground(&parent), 5);   // not transparent yet
    button->DrawTransparent();
    EXPECT_EQ(button->CaptureBackground(nullptr), 5);
    EXPECT_EQ(button->CaptureBackground(&parent), 0);
    EXPECT_TRUE(button->HasSavedBackground());
    window->show();
    // The parent image is one uniform colour, so pixel (1, 1) only proves the captured snapshot is
    // drawn, not where it was taken from.
    EXPECT_EQ(button->grab().toImage().pixel(1, 1), qRgb(10, 40, 120));
    // A second DrawTransparent call discards the saved snapshot.
    button->DrawTransparent();
    EXPECT_FALSE(button->HasSavedBackground());
}

TEST_F(ImageButtonTest, ButtonsInEachStateShot)
{
    // Caption buttons on the title picture, a page tab checked and not, skin buttons.
    window->resize(420, 120);
    // The band picture from the resources is stretched over the top 40 pixels of the hand-built
    // background that the caption buttons capture.
    QImage band(QStringLiteral(":/talvix/135.png"));
    struct Caption {
        int in, out;
    };
    // Five pairs of icon ids. Each pair is used twice: one copy at rest and one hovered.
    const Caption captions[] = {{174, 164}, {176, 166}, {179, 180}, {181, 182}, {175, 167}};
    std::vector<CImageButton*> buttons;
    for (int i = 0; i < 5; ++i) {
        for (int hovered = 0; hovered < 2; ++hovered) {
            auto* b = new CImageButton(window.get());
            // Pair i sits at x = 10 + 60 * i, with its hovered copy 26 pixels to the right. For
            // example, pair 2 is at 130 and 156.
            b->setGeometry(10 + i * 60 + hovered * 26, 10, 24, 24);
            b->SetDrawBorder(false);
            // DrawTransparent comes before CaptureBackground, because capture is refused with 5
            // until the button is transparent.
            b->DrawTransparent();
            b->SetIcon(captions[i].in, captions[i].out);
            buttons.push_back(b);
        }
    }
    auto* checked = new CImageButton(window.get());
    checked->SetCheckBoxMode(true);
    checked->setGeometry(10, 50, 64, 56);
    checked->setText("Cases");
    checked->SetAlign(kImageTop);
    checked->SetIcon(171, 171);
    checked->SetCheck(1);
    auto* unchecked = new CImageButton(window.get());
    unchecked->SetCheckBoxMode(true);
    unchecked->setGeometry(80, 50, 64, 56);
    unchecked->setText("Device");
    unchecked->SetAlign(kImageTop);
    unchecked->SetIcon(171, 171);
    auto* disabled = new CSkinButton(window.get());
    disabled->setGeometry(160, 60, 80, 30);
    disabled->setText("Disabled");
    disabled->setEnabled(false);
    auto* sunken = new CImageButton(window.get());
    sunken->setGeometry(250, 60, 80, 30);
    sunken->setText("Pressed");
    sunken->setDown(true);
    window->show();
    QImage background(window->size(), QImage::Format_RGB32);
    {
        QPainter p(&background);
        p.fillRect(background.rect(), Qt::white);
        p.drawImage(QRect(0, 0, 420, 40), band);
    }
    for (CImageButton* b : buttons) {
        // Every caption button captures from the same full-window background image.
        b->CaptureBackground(&background);
    }
    // Odd indices are the copies made with hovered = 1 in the loop above.
    for (size_t i = 1; i < buttons.size(); i += 2) {
        Hover(buttons[i]);
    }
    const QImage shot = window->grab().toImage();
    QImage composed = background;
    QPainter(&composed).drawImage(0, 0, shot);
    SaveTalvixShot(shot, "image-buttons");
    // The hovered close button shows red, the one at rest does not.
    EXPECT_TRUE(qRed(buttons[1]->grab().toImage().pixel(12, 12)) > 200);
    EXPECT_TRUE(qRed(buttons[0]->grab().toImage().pixel(12, 12)) < 200);
}

} // namespace
