#include "platform/dialogs/MessageBox.h"

#include "platform/dialogs/DialogFonts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kPositionProperty = "msgBoxPosition";

MsgBoxResponder& Responder()
{
    static MsgBoxResponder responder;
    return responder;
}

// The caption, the text and the buttons of a box as the system's message boxes copy them, for
// the user to paste into a mail or a report.
QString CopiedText(const QMessageBox& box);

// QMessageBox turns Escape and the close box into a click on a button it picks (the only
// button, or one with a rejecting role). Here they close the box without any button. Ctrl+C
// copies what the box says, as the system's boxes do.
class CaptionedMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool ClosedWithoutButton() const { return m_closedWithoutButton; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            event->accept();
            QGuiApplication::clipboard()->setText(CopiedText(*this));
            return;
        }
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

QString CopiedText(const QMessageBox& box)
{
    const QString rule = QStringLiteral("---------------------------\n");
    QString copied = rule + box.windowTitle() + u'\n' + rule + box.text() + u'\n' + rule;
    for (const QAbstractButton* button : MsgBoxButtons(box)) {
        QString caption = button->text();
        // A mnemonic's mark is not part of the caption; "&&" is one ampersand.
        caption.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
        copied += caption + QStringLiteral("   ");
    }
    return copied + u'\n' + rule;
}

// The width a title bar needs to show the caption whole. The window manager draws it in a font
// of its own, most often bold and larger than the dialog's, beside its icon and buttons; Qt
// leaves only 50 pixels beside the caption in its own font, so a short text under a longer
// caption had its caption cut ("Filen… error!").
int CaptionWidth(const QString& caption)
{
    if (caption.isEmpty()) {
        return 0;
    }
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    font.setPointSizeF(std::max(font.pointSizeF(), 10.0));
    const QFontMetrics metrics(font);
    // The window's icon and up to four buttons, each about a line high, and their gaps.
    const int decorations = 5 * (metrics.height() + 6);
    return metrics.horizontalAdvance(caption) * 6 / 5 + decorations;
}

// The screen the box shows on: its owner's, else the primary one.
QScreen* ScreenOf(const QWidget* owner)
{
    QScreen* screen = owner ? owner->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

// Keeps the box's size within reach of a person: a caption shown whole, and a text taller than
// most of the screen shown in a pane that scrolls, so the box never reaches past the screen
// and its buttons stay on it. QMessageBox sizes itself from its layout at each show: what is
// added here is part of that layout.
void FitCaptionAndScreen(QMessageBox& box, const QWidget* owner)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!grid || !label) {
        return;
    }
    const QRect screen = ScreenOf(owner)->availableGeometry();
    const int captionWidth = std::min(CaptionWidth(box.windowTitle()), screen.width() * 9 / 10);
    // Half the screen's height for the text leaves room for the icon, the buttons, the frame.
    const int tallest = screen.height() / 2;
    const int textWidth = std::min(500, screen.width() / 2);
    const QRect text = QFontMetrics(label->font())
                           .boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap | Qt::TextExpandTabs, label->text());
    if (text.height() > tallest) {
        int row = 0;
        int column = 0;
        int rowSpan = 0;
        int columnSpan = 0;
        grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
        auto* pane = new QScrollArea(&box);
        pane->setObjectName(QStringLiteral("msgBoxTextPane"));
        pane->setFrameShape(QFrame::NoFrame);
        pane->setWidgetResizable(true);
        pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* shown = new QLabel(label->text());
        shown->setObjectName(QStringLiteral("msgBoxScrolledText"));
        shown->setFont(label->font());
        shown->setTextFormat(Qt::PlainText);
        shown->setWordWrap(true);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        pane->setWidget(shown);
        pane->setFixedSize(textWidth + pane->verticalScrollBar()->sizeHint().width(), tallest);
        // The box's own label stays, empty and hidden: QMessageBox sizes itself around it.
        label->clear();
        label->hide();
        grid->addWidget(pane, row, column, rowSpan, columnSpan);
    }
    grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  std::max(1, grid->columnCount()));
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
    FitCaptionAndScreen(*box, request.owner);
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
