/*
 * Runs the modeless Printing box of a print job. Create builds it from its template, sizes and
 * centres it on the primary screen, and shows it tied to the owner's window. OK and Cancel both go
 * to Abort, which sets the flag the job polls, enables the owner's window again and hides the box.
 * DestroyWindow only hides it.
 */
#include "spo2/report/dialogs/PrintAbortDlg.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace {

constexpr int IDC_PRINTING = 1104;

} // namespace

// No parent widget: the job disables the owner, which would disable its child windows too,
// Cancel included.
CPrintAbortDlg::CPrintAbortDlg() : TemplateDialog(QStringLiteral("CPrintAbortDlg"), nullptr)
{
    // Modeless, so the job's loop keeps running while the box is up. Without the close button,
    // only Cancel or Escape reaches Abort.
    setModal(false);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
}

CPrintAbortDlg::~CPrintAbortDlg() = default;

bool CPrintAbortDlg::OnInitDialog()
{
    setWindowTitle(QString::fromStdWString(GetLngText(TOOLTIPS_Print)));
    if (auto* text = GetDlgItem<QLabel>(IDC_PRINTING)) {
        text->setText(QString::fromStdWString(GetLngText(STATIC_Printing)));
    }
    if (auto* cancel = GetDlgItem<QPushButton>(IDCANCEL)) {
        cancel->setText(QString::fromStdWString(GetLngText(BTN_Cancel)));
    }
    return true;
}

bool CPrintAbortDlg::Create(QWidget* owner)
{
    m_owner = owner;
    if (!HasTemplate()) {
        return false;
    }
    InitDialog();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1024 by 768 desktop is assumed, which gives a 256 by 128 box.
    const QRect desktop = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int width = desktop.width() / 4;
    const int height = desktop.height() / 6;
    setFixedSize(width, height);
    move(desktop.left() + (desktop.width() - width) / 2, desktop.top() + (desktop.height() - height) / 2);
    if (QWidget* text = GetDlgItem(IDC_PRINTING)) {
        // Label and Cancel are placed from the box size: for 256 by 128, the label starts at (25,
        // 20) and Cancel at (83, 54).
        text->setGeometry(height / 5, 20, width - 20, height / 5);
    }
    if (QWidget* cancel = GetDlgItem(IDCANCEL)) {
        cancel->setGeometry(width / 2 - 45, height / 2 - 10, 90, 25);
    }
    show();
    QWidget* ownerWindow = owner ? owner->window() : nullptr;
    // The transient parent keeps the box above the owner's window. It is set after show, and only
    // when both native windows exist.
    if (ownerWindow && ownerWindow->windowHandle() && windowHandle()) {
        windowHandle()->setTransientParent(ownerWindow->windowHandle());
    }
    return true;
}

void CPrintAbortDlg::Abort()
{
    m_aborted = true;
    if (m_owner) {
        // The job keeps the owner's whole window disabled while it prints, so cancelling enables
        // that window again, not just the owner widget.
        m_owner->window()->setEnabled(true);
    }
    hide();
}

void CPrintAbortDlg::DestroyWindow()
{
    hide();
}
