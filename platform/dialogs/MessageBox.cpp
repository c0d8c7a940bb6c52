#include "platform/dialogs/MessageBox.h"

#include "platform/dialogs/DialogFonts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kPositionProperty = "msgBoxPosition";
// What a title bar takes beside its caption: the window's icon, the close box and their
// margins, and the minimise and maximise boxes (window managers draw them for a box too,
// whatever it asks: openbox does).
constexpr int kTitleBarBoxes = 70 + 2 * 28;

MsgBoxResponder& Responder()
{
    static MsgBoxResponder responder;
    return responder;
}

// QMessageBox turns Escape and the close box into a click on a button it picks (the only
// button, or one with a rejecting role). Here they close the box without any button.
class CaptionedMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool ClosedWithoutButton() const { return m_closedWithoutButton; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            m_closedWithoutButton = true;
            event->accept();
            QDialog::reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (!clickedButton()) {
            m_closedWithoutButton = true;
        }
        QDialog::closeEvent(event);
    }

private:
    bool m_closedWithoutButton = false;
};

QMessageBox::Icon ToQtIcon(MsgBoxIcon icon)
{
    switch (icon) {
    case MsgBoxIcon::Hand:
        return QMessageBox::Critical;
    case MsgBoxIcon::Question:
        return QMessageBox::Question;
    case MsgBoxIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgBoxIcon::Asterisk:
        return QMessageBox::Information;
    case MsgBoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

int PositionOf(const QAbstractButton* button)
{
    return button ? button->property(kPositionProperty).toInt() : 0;
}

std::unique_ptr<CaptionedMessageBox> Build(const MsgBoxRequest& request)
{
    auto box = std::make_unique<CaptionedMessageBox>(request.owner);
    box->setFont(DialogFont());
    box->setWindowTitle(QString::fromStdWString(request.caption));
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdWString(request.text));
    box->setIcon(ToQtIcon(request.icon));
    box->setWindowModality(request.owner ? Qt::WindowModal : Qt::ApplicationModal);
    int position = 0;
    for (const std::wstring& caption : request.buttons) {
        // One role for all keeps the buttons in caption order.
        QPushButton* button = box->addButton(QString::fromStdWString(caption), QMessageBox::ActionRole);
        button->setProperty(kPositionProperty, ++position);
        if (position == 1) {
            box->setDefaultButton(button);
        }
    }
    // Wide enough for the whole caption, in bold as title bars draw it, beside the title bar's
    // boxes: a short text and one button make a box too narrow for it.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        QFont title = QApplication::font();
        title.setBold(true);
        const int width = QFontMetrics(title).horizontalAdvance(box->windowTitle()) + kTitleBarBoxes;
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box;
}

} // namespace

std::unique_ptr<QMessageBox> BuildMsgBox(const MsgBoxRequest& request)
{
    return Build(request);
}

std::vector<QAbstractButton*> MsgBoxButtons(const QMessageBox& box)
{
    std::vector<QAbstractButton*> buttons;
    for (QAbstractButton* button : box.buttons()) {
        if (PositionOf(button) > 0) {
            buttons.push_back(button);
        }
    }
    std::sort(buttons.begin(), buttons.end(),
              [](const QAbstractButton* a, const QAbstractButton* b) { return PositionOf(a) < PositionOf(b); });
    return buttons;
}

int MsgBoxW(const std::wstring& text, const std::wstring& caption, const std::vector<std::wstring>& buttons,
            QWidget* owner, MsgBoxIcon icon)
{
    const MsgBoxRequest request{text, caption, buttons, owner, icon};
    const auto box = Build(request);
    int answer = 0;
    if (const MsgBoxResponder responder = Responder()) {
        answer = responder(request, *box);
    } else {
        QApplication::beep();
        box->exec();
        answer = box->ClosedWithoutButton() ? 0 : PositionOf(box->clickedButton());
    }
    return answer >= 1 && answer <= static_cast<int>(buttons.size()) ? answer : 0;
}

ScopedMsgBoxResponder::ScopedMsgBoxResponder(MsgBoxResponder responder)
    : m_previous(std::exchange(Responder(), std::move(responder)))
{
}

ScopedMsgBoxResponder::~ScopedMsgBoxResponder()
{
    Responder() = std::move(m_previous);
}
