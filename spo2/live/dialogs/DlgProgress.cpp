/*
 * A modeless progress window with a bar, a percent label and Cancel. Create takes the token that
 * messages are posted to, holds m_ownerDisabler for the owner while shown, shows the window and
 * keeps it above the owner's window. SetPos moves the bar and label, and m_state decides when the
 * run has ended and a (first, second) pair is posted as m_messageId. Cancel also goes through
 * m_state: post the cancel pair, close, or ignore. DestroyWindow drops the disabler and hides the
 * window, and the destructor calls it.
 */
#include "spo2/live/dialogs/DlgProgress.h"

#include "common/language/LngTable.h"
#include "platform/WindowMessage.h"
#include "spo2/app/LanguageKeys.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QWindow>

#include <algorithm>

CDlgProgress::CDlgProgress(const std::wstring& title, unsigned messageId)
    // No parent widget: a disabled owner would disable its child windows too, Cancel included.
    : TemplateDialog(QStringLiteral("CDlgProgress"), nullptr), m_title(title), m_messageId(messageId)
{
}

CDlgProgress::~CDlgProgress()
{
    DestroyWindow();
}

bool CDlgProgress::Create(QWidget* owner, std::shared_ptr<WindowToken> post)
{
    // Posts go to the token the caller gave, or else to one made for the owner.
    m_post = post ? std::move(post) : WindowToken::For(owner);
    m_ownerDisabler.emplace(owner);
    QWidget* ownerWindow = m_ownerDisabler->Window();
    // Without a template nothing is shown, the disabler is dropped again, and the caller gets
    // false.
    if (!HasTemplate()) {
        DestroyWindow();
        return false;
    }
    InitDialog();
    setModal(false);
    show();
    // A transient parent keeps the dialog above the owner's window without making it a child
    // widget.
    if (ownerWindow && ownerWindow->windowHandle() && windowHandle()) {
        windowHandle()->setTransientParent(ownerWindow->windowHandle());
    }
    return true;
}

void CDlgProgress::DestroyWindow()
{
    m_ownerDisabler.reset();
    hide();
}

bool CDlgProgress::OnInitDialog()
{
    if (auto* bar = GetDlgItem<QProgressBar>(IDC_PROGRESS)) {
        bar->setRange(ProgressState::RangeLower, ProgressState::RangeUpper);
        bar->setValue(ProgressState::RangeLower);
    }
    setWindowTitle(QString::fromStdWString(m_title));
    if (auto* cancel = GetDlgItem<QAbstractButton>(IDCANCEL)) {
        cancel->setText(QString::fromStdWString(GetLngText(BTN_Cancel)));
    }
    return true;
}

void CDlgProgress::SetCaption(const std::wstring& caption)
{
    m_title = caption;
    setWindowTitle(QString::fromStdWString(caption));
}

void CDlgProgress::SetText(const std::wstring& text)
{
    if (auto* label = GetDlgItem<QLabel>(IDC_STATIC_TEXT)) {
        label->setText(QString::fromStdWString(text));
    }
}

// Returns the bar's previous value, or RangeLower when there is no bar. The percent label is
// rewritten only when its text changes. At 100% Cancel reads Close.
int CDlgProgress::SetPos(int pos)
{
    int previous = ProgressState::RangeLower;
    if (auto* bar = GetDlgItem<QProgressBar>(IDC_PROGRESS)) {
        previous = bar->value();
        // The bar keeps to its range, as the common control does.
        bar->setValue(std::clamp(pos, ProgressState::RangeLower, ProgressState::RangeUpper));
    }
    if (auto* label = GetDlgItem<QLabel>(IDC_STATIC_PERCENT)) {
        const QString text = QString::fromStdWString(ProgressState::PercentLabel(pos));
        if (label->text() != text) {
            label->setText(text);
        }
    }
    if (ProgressState::Percent(pos) == 100) {
        if (auto* cancel = GetDlgItem<QAbstractButton>(IDCANCEL)) {
            cancel->setText(QString::fromStdWString(GetLngText(BTN_Close)));
        }
    }
    if (const auto end = m_state.OnPos(pos)) {
        // The end pair goes out as wParam and lParam; passing first through LPARAM keeps a
        // negative value sign-extended into WPARAM.
        PostWindowMessage(m_post, m_messageId, static_cast<WPARAM>(static_cast<LPARAM>(end->first)),
                          static_cast<LPARAM>(end->second));
    }
    return previous;
}

void CDlgProgress::OnCancel()
{
    switch (m_state.OnCancel()) {
    case ProgressState::CancelAction::Post:
        // The owner ends the download and destroys the dialog.
        PostWindowMessage(m_post, m_messageId, static_cast<WPARAM>(static_cast<LPARAM>(ProgressState::Cancelled.first)),
                          static_cast<LPARAM>(ProgressState::Cancelled.second));
        break;
    case ProgressState::CancelAction::Close:
        DestroyWindow();
        break;
    case ProgressState::CancelAction::Ignore:
        break;
    }
}
