#include "ecg/MainDlg.h"

#include "common/files/Paths.h"

#include "ecg/device/dialogs/DeviceDlg.h"
#include "ecg/print/dialogs/ReportHooks.h"
#include "ecg/review/dialogs/CaseReviewDlg.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/dialogs/SettingsDlg.h"
#include "platform/WindowMessage.h"
#include "platform/dialogs/AboutMenu.h"
#include "platform/dialogs/HelpOpener.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

namespace {

// The title band's height and the page buttons' strip, in pixels.
constexpr int kTitleBandHeight = 90;
constexpr int kCaptionButtonSize = 28;
constexpr int kPageButtonWidth = 96;
constexpr int kPageButtonHeight = 64;

QString Text(const wchar_t* key)
{
    return QString::fromStdWString(GetLanguageText(key));
}

void SendPageMessage(QWidget* page, bool shown)
{
    WindowMessage message(CMainDlg::kPageShownMessage, shown ? 1 : 0, 0);
    QCoreApplication::sendEvent(page, &message);
}

} // namespace

CMainDlg::CMainDlg(QWidget* parent)
    : TemplateDialog(QStringLiteral("CMainDlg"), parent)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

QToolButton* CMainDlg::AddCaptionButton(int id, const QString& glyph, const wchar_t* tooltipKey)
{
    auto* button = new QToolButton(m_titleBand);
    button->setObjectName(QStringLiteral("caption%1").arg(id));
    button->setText(glyph);
    button->setToolTip(Text(tooltipKey));
    button->setAutoRaise(true);
    button->setFixedSize(kCaptionButtonSize, kCaptionButtonSize);
    button->setStyleSheet(QStringLiteral("QToolButton { color: white; font-weight: bold; border: none; }"
                                         "QToolButton:hover { background: rgba(255,255,255,60); }"));
    connect(button, &QToolButton::clicked, this, [this, id] { OnCommand(id); });
    m_captionButtons.push_back(button);
    return button;
}

bool CMainDlg::OnInitDialog()
{
    // The pages: the review page (104) is page 0; the device page (103) is in no list, so it
    // stays hidden and disabled.
    m_pageArea = new QWidget(this);
    auto* review = new CCaseReviewDlg(m_pageArea);
    review->InitDialog();
    AttachReportPrinting(*review);
    m_reviewPage = review;
    m_reviewPage->setObjectName(QStringLiteral("page104"));
    auto* devicePage = new CDeviceDlg(m_pageArea);
    devicePage->InitDialog();
    m_devicePage = devicePage;
    m_devicePage->hide();
    m_devicePage->setEnabled(false);
    m_reviewPage->hide();
    m_reviewPage->setEnabled(false);
    m_pages = {m_reviewPage};

    // The title band with the caption and the caption buttons.
    m_titleBand = new QWidget(this);
    m_titleBand->setObjectName(QStringLiteral("titleBand"));
    m_titleBand->setStyleSheet(QStringLiteral("#titleBand { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                              " stop:0 #2d6fb7, stop:1 #174a86); }"));
    m_titleText = new QLabel(Text(L"Title"), m_titleBand);
    m_titleText->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: bold;"));
    AddCaptionButton(-2, QStringLiteral("\u2013"), L"IDS_TXT_0071"); // minimise
    AddCaptionButton(kSettingsButton, QStringLiteral("\u2699"), L"IDS_TXT_0070");
    AddCaptionButton(kHelpButton, QStringLiteral("?"), L"IDS_TXT_0075");
    AddCaptionButton(-1, QStringLiteral("\u2715"), L"IDS_TXT_0072"); // close

    // Page button 0, captioned "Manage", checked.
    auto* manage = new QToolButton(this);
    manage->setObjectName(QStringLiteral("pageButton1000"));
    manage->setText(Text(L"Manage"));
    manage->setCheckable(true);
    manage->setChecked(true);
    manage->setFixedHeight(kPageButtonHeight - 24);
    // Long captions (Russian, German) widen the button rather than lose their ends.
    QFont bold = manage->font();
    bold.setBold(true);
    manage->setFixedWidth(std::max(kPageButtonWidth, QFontMetrics(bold).horizontalAdvance(manage->text()) + 24));
    manage->setStyleSheet(QStringLiteral("QToolButton { border: none; color: white; font-weight: bold; }"
                                         "QToolButton:checked { background: rgba(255,255,255,70); }"));
    manage->setParent(m_titleBand);
    connect(manage, &QToolButton::clicked, this, [this] { OnCommand(kFirstPageButton); });
    m_pageButtons.push_back(manage);

    m_currentPage = 0;
    m_reviewPage->show();
    m_reviewPage->setEnabled(true);
    SendPageMessage(m_reviewPage, true);

    AddAboutMenuEntry(this, QStringLiteral("About Talvix..."), [this] {
        TemplateDialog about(QStringLiteral("CAboutBoxDlg"), this);
        about.DoModal();
    });

    setWindowTitle(Text(L"AppName"));
    Relayout();
    m_bInitialised = true;
    return true;
}

void CMainDlg::Relayout()
{
    if (!m_titleBand) {
        return;
    }
    const int width = this->width();
    m_titleBand->setGeometry(0, 0, width, kTitleBandHeight);
    m_titleText->setGeometry(16, 8, width / 2, 32);
    int x = width - 6;
    for (auto it = m_captionButtons.rbegin(); it != m_captionButtons.rend(); ++it) {
        x -= kCaptionButtonSize;
        (*it)->move(x, 4);
    }
    int pageX = 16;
    for (QToolButton* button : m_pageButtons) {
        button->move(pageX, kTitleBandHeight - button->height() - 4);
        pageX += button->width() + 4;
    }
    m_pageArea->setGeometry(0, kTitleBandHeight, width, height() - kTitleBandHeight);
    for (QWidget* page : {m_reviewPage, m_devicePage}) {
        page->setGeometry(m_pageArea->rect());
    }
}

void CMainDlg::resizeEvent(QResizeEvent* event)
{
    TemplateDialog::resizeEvent(event);
    Relayout();
}

bool CMainDlg::event(QEvent* event)
{
    // The close message, from this process or another, ends the dialog as Cancel does.
    if (const WindowMessage* message = WindowMessage::From(event)) {
        if (CEcgAppState* app = &TheApp(); app->m_uCloseMsg != 0 && message->Message() == app->m_uCloseMsg) {
            reject();
            return true;
        }
    }
    return TemplateDialog::event(event);
}

bool CMainDlg::SwitchPage(int id)
{
    const int index = id - kFirstPageButton;
    if (index < 0 || index >= static_cast<int>(m_pages.size())) {
        return true;
    }
    QWidget* current = m_pages[static_cast<size_t>(m_currentPage)];
    SendPageMessage(current, false);
    current->hide();
    current->setEnabled(false);
    m_currentPage = index;
    for (size_t i = 0; i < m_pageButtons.size(); ++i) {
        m_pageButtons[i]->setChecked(static_cast<int>(i) == index);
    }
    QWidget* next = m_pages[static_cast<size_t>(index)];
    SendPageMessage(next, true);
    next->show();
    next->setEnabled(true);
    return true;
}

void CMainDlg::OnCommand(int id)
{
    if (id == kSettingsButton) {
        OnSettings();
    } else if (id == kHelpButton) {
        OnHelp();
    } else if (id == -1) {
        reject();
    } else if (id == -2) {
        showMinimized();
    } else if (id >= kFirstPageButton && id <= kFirstPageButton + 10) {
        SwitchPage(id);
    }
}

void CMainDlg::OnSettings()
{
    CSettingsDlg settings(TheApp().m_strExeDir, this);
    settings.DoModal();
}

void CMainDlg::OnHelp()
{
    // The automatic-analysis recorder and the FDA-mode one have their own manuals; only a
    // file inside the program folder is opened, whatever the language file names.
    const CEcgAppState& app = TheApp();
    const std::wstring name = GetLanguageText(app.m_nAnalyze != 0 ? L"HelpFile" : L"FDAHelpFile");
    OpenHelpFile(Paths::Resolve(app.m_strExeDir), name);
}
