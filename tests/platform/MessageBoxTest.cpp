#include "platform/dialogs/MessageBox.h"

#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <string>
#include <utility>

namespace {

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }

    // Runs the real box (no responder) and does something to it once it is up.
    static int RunReal(const std::vector<std::wstring>& buttons, std::function<void(QMessageBox&)> act)
    {
        QTimer::singleShot(0, [act] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            act(*box);
        });
        return MsgBoxW(L"text", L"caption", buttons, nullptr, MsgBoxIcon::None);
    }
};

} // namespace

TEST_F(MessageBoxTest, ResponderSeesTheRequestAndTheBuiltBox)
{
    MsgBoxRequest seen;
    std::vector<QString> shownCaptions;
    ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox& box) {
        seen = request;
        for (QAbstractButton* button : MsgBoxButtons(box)) {
            shownCaptions.push_back(button->text());
        }
        EXPECT_EQ(box.icon(), QMessageBox::Question);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Frage"));
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        return 2;
    });
    EXPECT_EQ(MsgBoxW(L"<b>Weiter?</b>", L"Frage", {L"Ja", L"Nein", L"Abbrechen"}, nullptr, MsgBoxIcon::Question), 2);
    EXPECT_EQ(seen.text, L"<b>Weiter?</b>");
    EXPECT_EQ(seen.buttons, (std::vector<std::wstring>{L"Ja", L"Nein", L"Abbrechen"}));
    EXPECT_EQ(shownCaptions, (std::vector<QString>{QStringLiteral("Ja"), QStringLiteral("Nein"), QStringLiteral("Abbrechen")}));
}

TEST_F(MessageBoxTest, AnswersOutsideTheButtonsCountAsClosed)
{
    for (int answer : {0, -1, 3, 99}) {
        ScopedMsgBoxResponder responder([answer](const MsgBoxRequest&, QMessageBox&) { return answer; });
        EXPECT_EQ(MsgBoxW(L"t", L"c", {L"A", L"B"}, nullptr, MsgBoxIcon::None), 0) << answer;
    }
}

TEST_F(MessageBoxTest, RealBoxReturnsThePositionOfTheClickedButton)
{
    EXPECT_EQ(RunReal({L"One", L"Two", L"Three"}, [](QMessageBox& box) { MsgBoxButtons(box)[1]->click(); }), 2);
    EXPECT_EQ(RunReal({L"One"}, [](QMessageBox& box) { MsgBoxButtons(box)[0]->click(); }), 1);
}

TEST_F(MessageBoxTest, EscapeAndTheCloseBoxPressNoButton)
{
    const auto escape = [](QMessageBox& box) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&box, &key);
    };
    const auto close = [](QMessageBox& box) { box.close(); };
    // A single OK button is not pressed by Escape either.
    EXPECT_EQ(RunReal({L"OK"}, escape), 0);
    EXPECT_EQ(RunReal({L"Yes", L"No"}, escape), 0);
    EXPECT_EQ(RunReal({L"OK"}, close), 0);
    EXPECT_EQ(RunReal({L"OK", L"Cancel"}, close), 0);
}

// Ctrl+C copies what the box says, as the system's boxes do: caption, text and buttons, the
// mnemonics' marks taken off; the box stays up, no button pressed.
TEST_F(MessageBoxTest, CtrlCCopiesTheCaptionTheTextAndTheButtons)
{
    QGuiApplication::clipboard()->clear();
    bool stayed = false;
    const int answer = RunReal({L"&Yes", L"No && more"}, [&stayed](QMessageBox& box) {
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        QApplication::sendEvent(&box, &copy);
        stayed = box.isVisible();
        box.close();
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("---------------------------\ncaption\n"
                                                                   "---------------------------\ntext\n"
                                                                   "---------------------------\nYes   No & more   \n"
                                                                   "---------------------------\n"));
}

TEST_F(MessageBoxTest, ButtonsAreLaidOutInCaptionOrder)
{
    const auto box = BuildMsgBox({L"Text", L"Caption", {L"First", L"Second", L"Third"}, nullptr, MsgBoxIcon::Exclamation});
    box->show();
    const auto buttons = MsgBoxButtons(*box);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_LT(buttons[0]->x(), buttons[1]->x());
    EXPECT_LT(buttons[1]->x(), buttons[2]->x());
    box->hide();
}

// A short text under a long caption: the box is wide enough for the title bar to show the
// caption whole, in the bold and larger font window managers draw titles in, beside the
// window's icon and its buttons.
TEST_F(MessageBoxTest, TheCaptionShowsWholeBesideAShortText)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"_20261215093000.SpO2", L"Filename is error!"},
        {L"x", L"Der Dateiname ist fehlerhaft!"},
        {L"", L"Не удалось открыть файл!"},
        {L"1", L"打开文件失败！"},
    };
    for (const auto& [text, caption] : cases) {
        const QString title = QString::fromStdWString(caption);
        SCOPED_TRACE(title.toStdString());
        const auto box = BuildMsgBox({text, caption, {L"OK"}, nullptr, MsgBoxIcon::Hand});
        box->show();
        QFont bold = QApplication::font("QMdiSubWindowTitleBar");
        bold.setBold(true);
        bold.setPointSizeF(std::max(bold.pointSizeF(), 10.0));
        const QFontMetrics metrics(bold);
        // An icon and three buttons, each a line high, beside the caption.
        EXPECT_GE(box->width(), metrics.horizontalAdvance(title) + 4 * metrics.height()) << box->width();
        box->hide();
    }
}

// A text of many lines never makes the box taller than the screen: the text scrolls in the
// box, whole, and its button stays on the screen.
TEST_F(MessageBoxTest, AVeryLongTextScrollsInABoxThatFitsTheScreen)
{
    std::wstring text = L"Refused:";
    for (int line = 1; line <= 150; ++line) {
        text += L"\n/home/user/Talvix/data/20261214/" + std::to_wstring(line) + L": Permission denied";
    }
    const auto box = BuildMsgBox({text, L"Talvix", {L"OK"}, nullptr, MsgBoxIcon::Exclamation});
    box->show();
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_LE(box->height(), screen.height()) << box->height();
    EXPECT_LE(box->width(), screen.width()) << box->width();
    const auto* shown = box->findChild<QLabel*>(QStringLiteral("msgBoxScrolledText"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QString::fromStdWString(text));
    QAbstractButton* ok = MsgBoxButtons(*box).at(0);
    EXPECT_TRUE(box->rect().contains(QRect(ok->mapTo(box.get(), QPoint(0, 0)), ok->size())));
    SaveShot(*box, QStringLiteral("MessageBox_long_text"));
    box->hide();
}
