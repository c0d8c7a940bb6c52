#include "ecg/MainDlg.h"

#include "common/files/Paths.h"

#include "ecg/device/dialogs/DeviceDlg.h"
#include "ecg/print/dialogs/ReportHooks.h"
#include "ecg/review/dialogs/CaseReviewDlg.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/dialogs/AboutDlgs.h"
#include "ecg/shell/dialogs/DialogTexts.h"
#include "ecg/shell/dialogs/ShellMessageBox.h"
#include "ecg/shell/dialogs/SettingsDlg.h"
#include "platform/WindowMessage.h"
#include "platform/dialogs/AboutMenu.h"
#include "platform/dialogs/HelpOpener.h"
#include "platform/painting/GdiObjects.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QIcon>

namespace {

// The page tab's icon and the program's icon.
constexpr int kPageIcon = 133;
constexpr int kPageIconSize = 32;

using Talvix::Text;

void SendPageMessage(QWidget* page, bool shown)
{
    if (!page) {
        return;
    }
    WindowMessage message(CMainDlg::kPageShownMessage, shown ? 1 : 0, 0);
    QCoreApplication::sendEvent(page, &message);
}

} // namespace

CMainDlg::CMainDlg(QWidget* parent)
    : CResizableDialog(QStringLiteral("CMainDlg"), parent, 1, true, Text(L"Title"), 90, RGB(255, 255, 255))
{
    setWindowIcon(QIcon(QStringLiteral(":/talvix/128.png")));
}

void CMainDlg::SetPageWidget(int n, QWidget* page)
{
    QWidget*& slot = m_pageWidgets.at(static_cast<size_t>(n));
    if (slot == page) {
        return;
    }
    const bool shown = n == kReviewPage && CurrentPage() == 0 && slot && !slot->isHidden();
    delete slot;
    slot = page;
    if (n == kReviewPage) {
        SetPage(0, page);
    }
    if (!page) {
        return;
    }
    page->setParent(this);
    // A page built from a fixed-size template still follows the page area.
    page->setMinimumSize(0, 0);
    page->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    page->setObjectName(n == kReviewPage ? QStringLiteral("page104") : QStringLiteral("page103"));
    // Below the caption and page buttons, which lie in the band above it anyway.
    page->lower();
    page->setVisible(shown);
    page->setEnabled(shown);
    if (m_bInitialised) {
        page->setGeometry(ToQRect(PageRect()));
    }
}

bool CMainDlg::OnInitDialog()
{
    // The pages before the base places them: the case review page is page 0; the device page
    // is in no page list, so it stays hidden and disabled.
    auto* review = new CCaseReviewDlg(this);
    review->InitDialog();
    AttachReportPrinting(*review);
    SetPageWidget(kReviewPage, review);
    auto* devicePage = new CDeviceDlg(this);
    devicePage->InitDialog();
    SetPageWidget(kDevicePage, devicePage);

    CResizableDialog::OnInitDialog();

    AddAboutMenuEntry(this, Text(L"AboutItem"), [this] {
        CAboutBoxDlg about(this);
        about.DoModal();
    });

    CImageButton& manage = GetPageButton(0);
    manage.SetAlign(kImageTop);
    manage.SetIcon(kPageIcon, kPageIconSize, kPageIconSize, 0, 0, 0);
    manage.setText(Text(L"Manage"));
    manage.setObjectName(QStringLiteral("pageButton1000"));

    GetCaptionButton(CaptionButton::Minimise).show();
    GetCaptionButton(CaptionButton::Maximise).hide();
    GetCaptionButton(CaptionButton::Help).show();

    setWindowTitle(Text(L"AppName"));
    PlacePages();
    m_bInitialised = true;
    return true;
}

void CMainDlg::PlacePages()
{
    const QRect area = ToQRect(PageRect());
    for (QWidget* page : m_pageWidgets) {
        if (page) {
            page->setGeometry(area);
        }
    }
}

void CMainDlg::resizeEvent(QResizeEvent* event)
{
    // The base moves only its own buttons; the pages follow here.
    CResizableDialog::resizeEvent(event);
    if (m_bInitialised) {
        PlacePages();
    }
}

int CMainDlg::SwitchPage(int id)
{
    const int index = id - kFirstPageButton;
    if (index < 0 || index >= PageCount() || index == CurrentPage()) {
        return 1;
    }
    // Only the review slot has a tab: page n of the list is slot n.
    QWidget* current = PageWidget(CurrentPage());
    SendPageMessage(current, false);
    if (current) {
        current->hide();
        current->setEnabled(false);
    }
    GetPageButton(CurrentPage()).SetCheck(0);
    SetCurrentPage(index);
    GetPageButton(index).SetCheck(1);
    QWidget* next = PageWidget(index);
    SendPageMessage(next, true);
    if (next) {
        next->show();
        next->setEnabled(true);
    }
    update();
    return 1;
}

int CMainDlg::Run()
{
    InitDialog();
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    loop.exec();
    return result();
}

void CMainDlg::LeavePages()
{
    SendPageMessage(PageWidget(CurrentPage()), false);
}

void CMainDlg::OnCancel()
{
    LeavePages();
    CResizableDialog::OnCancel();
}

void CMainDlg::OnOK()
{
    LeavePages();
    CResizableDialog::OnOK();
}

bool CMainDlg::OnCommand(int id)
{
    if (id == kSettingsButton) {
        OnSettings();
    } else if (id == kHelpButton) {
        OnHelp();
    }
    // The caption and page buttons are the base's in every case.
    return CResizableDialog::OnCommand(id) || id == kSettingsButton || id == kHelpButton;
}

void CMainDlg::OnSettings()
{
    CSettingsDlg settings(TheApp().m_strExeDir, this);
    settings.SetAnalyze(TheApp().m_nAnalyze);
    settings.DoModal();
}

void CMainDlg::OnHelp()
{
    // The automatic-analysis recorder and the FDA-mode one may have their own manuals; only a
    // file inside the program folder is opened, whatever the language file names. Where no
    // viewer takes it (the opener fails) the HTML manual shows in a window of Talvix's own; a
    // missing one is said so.
    const CEcgAppState& app = TheApp();
    const std::wstring name = GetLanguageText(app.m_nAnalyze != 0 ? L"HelpFile" : L"FDAHelpFile");
    // The manual of the folder held since the start; a viewer gets a copy of its own.
    OpenHelpFile(this, Paths::Reached(Paths::Resolve(app.m_strExeDir)), name,
                 [this] { ShellMessageBox(this, GetLanguageText(L"NoHelpTopics"), MsgBoxIcon::Asterisk); });
}
