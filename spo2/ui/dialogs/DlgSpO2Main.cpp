/*
 * Runs the program's main window, which shows a start screen, a live view of a connected device or
 * a review of a recording file. Menu, toolbar, start buttons and system menu all reach OnCommand.
 * OnCommand finds the id in CommandTable, checks the row's guard against CurrentCommandState and
 * calls the handler. View changes go through the free SwitchView, given this window. The Show and
 * Release methods build and drop the views, and Refresh reapplies menu, status bar and layout for
 * a mode. m_viewMode and m_reportKind drive the menu state and layout, while device details travel
 * through the global device flags that the connect dialog sets and the live commands read.
 */
#include "spo2/ui/dialogs/DlgSpO2Main.h"

#include "common/files/MakeFolders.h"
#include "common/base/Clock.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/files/RecordFile.h"
#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "platform/DialogCodes.h"
#include "platform/dialogs/AboutMenu.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/app/dialogs/StoredLanguage.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/live/DlgManager.h"
#include "spo2/live/LiveSettings.h"
#include "spo2/live/dialogs/DlgManagerView.h"
#include "spo2/recording/ReadFile.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/ReportState.h"
#include "spo2/review/ReviewCore.h"
#include "spo2/review/dialogs/DlgReview.h"
#include "spo2/review/draw/ReviewPageBuffer.h"
#include "spo2/ui/MainMenuState.h"
#include "spo2/ui/dialogs/AboutDlg.h"
#include "spo2/ui/dialogs/CompanionCommands.h"
#include "platform/DeviceChanges.h"
#include "platform/Launcher.h"
#include "spo2/ui/dialogs/MainMenu.h"
#include "spo2/ui/dialogs/MyToolBar.h"
#include "spo2/ui/dialogs/OptionCommands.h"
#include "spo2/ui/Companions.h"
#include "spo2/report/PngHandle.h"
#include "spo2/app/Options.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <cmath>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <system_error>

namespace {

// The sections every later window writes to; writes never create a section.
constexpr const wchar_t* kMainSections[] = {
    IniName::General, IniName::DisplaySetting, IniName::SignatureInfo,
    IniName::Scan,    IniName::BleSocket,      IniName::PasswordSection,
};

// Minimum widths of the status panes. A width of 0 leaves the pane at its natural width.
constexpr int kPaneWidths[] = {120, 160, 160, 160, 0};

std::wstring Lng(int key)
{
    return GetLngText(key);
}

// The start buttons' pictures: our own artwork, drawn once.
QIcon StartButtonIcon(bool connect)
{
    // Drawn at 150 by 110, the icon size that both start buttons are given.
    QImage image(150, 110, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0, 94, 150);
    p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (connect) {
        // A finger clip with its cable.
        p.setBrush(QColor(214, 236, 248));
        p.drawRoundedRect(QRectF(20, 25, 70, 50), 14, 14);
        p.drawEllipse(QPointF(55, 50), 12, 12);
        QPainterPath cable(QPointF(90, 50));
        cable.cubicTo(115, 50, 110, 90, 135, 90);
        p.setBrush(Qt::NoBrush);
        p.drawPath(cable);
    } else {
        // A folder with a trace on its page.
        p.setBrush(QColor(250, 226, 160));
        p.drawRect(QRectF(20, 30, 110, 70));
        p.drawRect(QRectF(20, 18, 45, 12));
        QPainterPath trace(QPointF(30, 70));
        trace.lineTo(55, 70);
        trace.lineTo(65, 45);
        trace.lineTo(78, 88);
        trace.lineTo(88, 60);
        trace.lineTo(120, 60);
        p.setPen(QPen(QColor(200, 30, 40), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(trace);
    }
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

QString CDlgSpO2Main::InstanceName()
{
    return SingleInstance::ServerName(QString::fromLatin1(kInstanceProperty), kInstanceNameVariable);
}

// A missing ui falls back to the program's own, so tests can pass another. The countdown writes
// its text into status pane 0 and is given GetAlarmSoundPauseTime.
CDlgSpO2Main::CDlgSpO2Main(QWidget* parent, std::unique_ptr<MainWindowUi> ui)
    : QDialog(parent)
    , m_ui(ui ? std::move(ui) : MakeProgramMainWindowUi())
    , m_instance(InstanceName())
    , m_countdown([this](const std::wstring& text) { SetStatusPane(0, text); }, &GetAlarmSoundPauseTime)
{
    // The window starts without a maximise button; SetMaximizeBox adds one for the review only.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    // OnCreate comes first because OnInitDialog uses the menu, toolbar and status panes made
    // there.
    OnCreate();
    OnInitDialog();
}

CDlgSpO2Main::~CDlgSpO2Main()
{
    // Device notifications are stopped before the views go, so none reaches the window while it is
    // being taken apart.
    m_deviceChanges.reset();
    // The views go before the window: the live view saves nothing here (it was asked).
    m_currentView.reset();
    m_liveView.reset();
    m_reviewView.reset();
    // Clears the global pointer that Live() returns through LiveView(), after the view that owned
    // the session has gone.
    SetLiveView(nullptr);
}

void CDlgSpO2Main::OnCreate()
{
    // The handler is in place before Listen, so a message from another instance always finds it.
    m_instance.SetHandler([this](const InstanceMessage& message) { OnInstanceMessage(message); });
    // A failure leaves the program running unmarked, as a window without its property.
    m_instance.Listen();

    m_menu = std::make_unique<MainMenu>(this);
    m_menuBar = m_menu->MenuBar();
    m_toolBar = m_menu->ToolBar();
    connect(m_menu.get(), &MainMenu::commandTriggered, this, [this](int id) { OnCommand(id); });
    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(false);
    for (int pane = 0; pane < kStatusPaneCount; ++pane) {
        m_panes[pane] = new QLabel(m_statusBar);
        if (kPaneWidths[pane] > 0) {
            m_panes[pane]->setMinimumWidth(kPaneWidths[pane]);
        }
        // Pane 0 stretches and has no border; the others are framed.
        if (pane == 0) {
            m_statusBar->addWidget(m_panes[pane], 1);
        } else {
            m_panes[pane]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            m_statusBar->addPermanentWidget(m_panes[pane]);
        }
    }
    // ExcludeData and Print start disabled; UpdateMenuState sets them from the view later.
    EnableToolButton(MainCommand::ExcludeData, false);
    EnableToolButton(MainCommand::Print, false);

    m_deviceChanges = std::make_unique<DeviceChanges>([this](const DeviceChange& change) {
        // A removal maps to DBT_DEVICEREMOVECOMPLETE and any other change to DBT_DEVICEARRIVAL,
        // the codes that OnDeviceChange takes.
        OnDeviceChange(change.action == DeviceChange::Action::Removal ? DBT_DEVICEREMOVECOMPLETE : DBT_DEVICEARRIVAL,
                       change.portName);
    });
    // Without udev the window only misses unplugged ports; the link notices a lost port too.
    m_deviceChanges->Start();
}

void CDlgSpO2Main::OnInitDialog()
{
    // The system menu's About entry; the language's text replaces this one in ApplyMenuTexts.
    AddAboutMenuEntry(this, QStringLiteral("About SpO2..."), [this] { CmdAbout(); });
    setWindowIcon(SpO2Icon());
    // A folder that cannot be made leaves ec set, and the start goes on regardless.
    std::error_code ec;
    MakeFolders(Paths::Resolve(L".\\Data"), ec);
    MakeFolders(Paths::Resolve(L".\\log"), ec);
    m_viewMode = ViewMode::None;

    // The built-in texts first, so that the chooser below speaks English.
    LoadLanguage(L"");
    CUnicodeIniFile& ini = GetSpO2Ini();
    // The sections are added before any value is read or written, since writes never create a
    // section.
    for (const wchar_t* section : kMainSections) {
        ini.AddSection(section);
    }
    // The BLE socket port is settled before anything reads it.
    NormaliseBleSocketPort(ini);
    LoadStoredLanguage();
    LoadDisplayRanges(ini);
    m_reportKind = ReportNone;

    m_windowSize = WindowSize{};
    // The start screen has a fixed size, centred on the primary screen's available area.
    setFixedSize(kMainWindowWidth, kMainWindowHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kMainWindowWidth / 2, kMainWindowHeight / 2));
    }

    m_openFileButton = new QPushButton(this);
    m_openFileButton->setIcon(StartButtonIcon(false));
    m_openFileButton->setIconSize(QSize(150, 110));
    m_connectButton = new QPushButton(this);
    m_connectButton->setIcon(StartButtonIcon(true));
    m_connectButton->setIconSize(QSize(150, 110));
    // Connect is the default button and takes the focus at the end.
    m_connectButton->setDefault(true);
    connect(m_openFileButton, &QPushButton::clicked, this, [this] { OnCommand(MainCommand::StartOpenFile); });
    connect(m_connectButton, &QPushButton::clicked, this, [this] { OnCommand(MainCommand::StartConnectDevice); });

    // The start picture draws GetTitle, so the settings file has to be loaded by this point.
    DrawStartPicture();
    SetTitleAndTooltips();

    CheckMenuItem(MainCommand::PulseSound, IsPulseSoundSetting());
    CheckMenuItem(MainCommand::KeepAuditSignPosition, IsKeepAuditSignaturePosition());
    CheckMenuItem(MainCommand::StripChartReport, true);

    // The stored size takes effect at the first view switch.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, an empty WindowSize is passed.
    const WindowSize screenSize =
        screen ? WindowSize{screen->availableGeometry().width(), screen->availableGeometry().height()} : WindowSize{};
    if (const std::optional<WindowSize> stored = ReadStoredWindowSize(ini, screenSize)) {
        m_windowSize = *stored;
    }

    // The option items depend on the stream-device flag as it stands at start.
    m_menu->InsertOptionItems(GetOptions(), *IsOldProtocolDevice() != 0);
    // Texts come before state, and state before layout: the menu bar's height depends on its
    // texts, and ViewRect depends on that height.
    ApplyMenuTexts();
    UpdateMenuState();
    LayoutClient();
    m_connectButton->setFocus();
}

void CDlgSpO2Main::DrawStartPicture()
{
    // Our own start picture: a calm gradient, a pleth trace and the product name.
    m_startPicture = QImage(kStartPictureWidth, kStartPictureHeight, QImage::Format_RGB32);
    QPainter p(&m_startPicture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kStartPictureHeight);
    sky.setColorAt(0, QColor(232, 242, 250));
    sky.setColorAt(1, QColor(190, 214, 234));
    p.fillRect(m_startPicture.rect(), sky);
    QPainterPath wave;
    // The trace repeats every 118 pixels. In the first quarter of each period it rises to a
    // 30-pixel peak (phase 0.125, sin of pi/2); in the rest it forms a low 8-pixel swell. At x 59
    // the phase is 0.5, which gives y = -8 * sin(0.65 pi), about -7.1, that is 7 pixels above the
    // baseline at 400.
    const int baseline = 400;
    wave.moveTo(0, baseline);
    for (int x = 0; x <= kStartPictureWidth; x += 4) {
        const double phase = (x % 118) / 118.0;
        const double y = phase < 0.25 ? -30 * std::sin(phase * 4 * 3.14159) : -8 * std::sin((phase - 0.25) * 2.6 * 3.14159);
        wave.lineTo(x, baseline + y);
    }
    p.setPen(QPen(QColor(255, 255, 255, 170), 3));
    p.drawPath(wave);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(26);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0, 70, 120));
    // The title is centred in a 40-pixel band near the top of the picture.
    p.drawText(QRect(0, 20, kStartPictureWidth, 40), Qt::AlignCenter, QString::fromStdWString(GetTitle()));
}

QPushButton* CDlgSpO2Main::StartButton(int id) const
{
    // Any other id gives nullptr.
    return id == MainCommand::StartOpenFile ? m_openFileButton
           : id == MainCommand::StartConnectDevice ? m_connectButton
                                                   : nullptr;
}

QRect CDlgSpO2Main::ViewRect() const
{
    // Uses the bars' size hints rather than their geometry, so the result is right before
    // LayoutClient has placed them.
    const int top = m_menuBar->sizeHint().height() + kToolBarHeight;
    const int bottom = height() - m_statusBar->sizeHint().height();
    return QRect(0, top, width(), bottom - top);
}

void CDlgSpO2Main::LayoutClient()
{
    const int menuHeight = m_menuBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, width(), menuHeight);
    m_toolBar->setGeometry(0, menuHeight, width(), kToolBarHeight);
    const int statusHeight = m_statusBar->sizeHint().height();
    m_statusBar->setGeometry(0, height() - statusHeight, width(), statusHeight);
    // Only the current view is placed; the start buttons are placed whatever the mode.
    if (m_currentView) {
        m_currentView->setGeometry(ViewRect());
    }
    PlaceStartButtons();
}

void CDlgSpO2Main::PlaceStartButtons()
{
    // LayoutClient can run before OnInitDialog has made the buttons, since both are created
    // together.
    if (!m_connectButton) {
        return;
    }
    const QRect area = ViewRect();
    const QPoint centre = area.center();
    // The two buttons sit side by side around the view's centre: Connect starts 205 pixels left of
    // it and Open File 15 pixels right of it, with both tops 75 pixels above it.
    m_connectButton->setGeometry(centre.x() - 205, centre.y() - 75, kStartButtonWidth, kStartButtonHeight);
    m_openFileButton->setGeometry(centre.x() + 15, centre.y() - 75, kStartButtonWidth, kStartButtonHeight);
}

void CDlgSpO2Main::ApplyFixedSize()
{
    // The limits are cleared first, undoing the open range that ShowReviewView sets, before the
    // stored size is fixed.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setFixedSize(m_windowSize.width, m_windowSize.height);
}

void CDlgSpO2Main::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutClient();
}

void CDlgSpO2Main::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // The start picture is painted only when no view is shown, just under the toolbar.
    if (m_viewMode == ViewMode::None) {
        QPainter painter(this);
        painter.drawImage(QPoint(0, ViewRect().top()), m_startPicture);
    }
}

FrameRect CDlgSpO2Main::OnSizing(int edge, const FrameRect& proposed)
{
    const QRect frame = geometry();
    // Converts the frame to left, top, right and bottom for ApplySizing, which chooses the
    // rectangle for the current mode. The size is written to the settings only when ApplySizing
    // asks for it.
    const FrameRect current{frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
    const SizingResult result = ApplySizing(m_viewMode, edge, proposed, current);
    if (result.store) {
        WriteStoredWindowSize(GetSpO2Ini(), *result.store);
    }
    return result.rect;
}

// ---- Title and status bar ----

std::wstring CDlgSpO2Main::GetTitle() const
{
    std::wstring title;
    GetSpO2Ini().GetValue(IniName::General, IniName::PrefixAppTitle, title);
    // An empty or missing PrefixAppTitle falls back to the language table's title text.
    return title.empty() ? Lng(STR_Venmora) : title;
}

void CDlgSpO2Main::SetTitleAndTooltips()
{
    setWindowTitle(QString::fromStdWString(WindowTitle(GetTitle(), m_recordingPath, m_liveRecordingName)));
    m_connectButton->setToolTip(QString::fromStdWString(Lng(TOOLTIPS_ConnectDevice)));
    m_openFileButton->setToolTip(QString::fromStdWString(Lng(TOOLTIPS_OpenFile)));
}

void CDlgSpO2Main::SetStatusPane(int pane, const std::wstring& text)
{
    // A pane outside 0 to kStatusPaneCount - 1 is ignored.
    if (pane >= 0 && pane < kStatusPaneCount) {
        m_panes[pane]->setText(QString::fromStdWString(text));
    }
}

QString CDlgSpO2Main::StatusPaneText(int pane) const
{
    return pane >= 0 && pane < kStatusPaneCount ? m_panes[pane]->text() : QString();
}

void CDlgSpO2Main::UpdateStatusBar()
{
    // Panes 1 to 3 describe a live device only; otherwise they are blanked, and pane 0 is left to
    // the countdown.
    CDlgManager* live = m_viewMode == ViewMode::Live ? Live() : nullptr;
    if (!live) {
        for (int pane = 1; pane <= 3; ++pane) {
            SetStatusPane(pane, std::wstring());
        }
        return;
    }
    SetStatusPane(1, LinkPaneText(live->GetConnectCode(), m_bluetoothComPort));
    // The new-protocol flag picks which pack info holds the device details.
    const SpO2DeviceInfo info =
        *GetNewProtocolFlag() ? live->GetPackInfoNew().GetDeviceInfo() : live->GetPackInfo().GetDeviceInfo();
    SetStatusPane(2, Lng(STR_Type) + info.GetDeviceTypeText());
    SetStatusPane(3, Lng(LIST_ID) + L":" + info.GetDeviceIdText());
}

// ---- View switching ----

CDlgManager* CDlgSpO2Main::Live() const
{
    return LiveView();
}

int CDlgSpO2Main::SwitchView(int mode, bool force)
{
    // The leading :: reaches the free SwitchView rather than this member. Callers compare its
    // result with the mode they asked for, to learn whether the switch happened.
    return ::SwitchView(m_viewMode, mode, force, *this);
}

bool CDlgSpO2Main::AskLiveViewToClose()
{
    CDlgManager* live = Live();
    // No live view counts as agreement. Otherwise the view must stop and save its recording, and
    // false means it refused to close.
    return !live || live->StopAndSaveRecording();
}

bool CDlgSpO2Main::AskReviewViewToClose()
{
    // No review view counts as agreement.
    return !m_reviewView || m_reviewView->Review().CanClose();
}

void CDlgSpO2Main::ResetTitle()
{
    setWindowTitle(QString::fromStdWString(GetTitle()));
}

void CDlgSpO2Main::ReleaseViews()
{
    // Cleared here because UpdateMenuState reads it for the live view's wave items.
    m_waveReady = false;
    // Each view goes once the events under way are done with it (deleteLater).
    if (m_liveView) {
        m_liveView->hide();
    }
    if (m_reviewView) {
        m_reviewView->hide();
    }
    // The global live pointer is cleared before the views go, so Live() never returns a session
    // that is being destroyed.
    SetLiveView(nullptr);
    m_liveView.reset();
    m_reviewView.reset();
    m_currentView.reset();
}

void CDlgSpO2Main::ShowLiveView()
{
    m_viewMode = ViewMode::Live;
    // SetLiveView publishes the new view's session, which is what Live() and every live command
    // reach.
    m_liveView = CreateLiveView(this, this, m_ui->Links());
    SetLiveView(&m_liveView->Session());
    // m_currentView shares the view, so LayoutClient can place whichever view is current.
    m_currentView = m_liveView;
    m_liveView->setGeometry(ViewRect());
    m_liveView->show();
    EnableMenuItem(MainCommand::StartDemo, false);
    // The live view keeps the window fixed at m_windowSize.
    ApplyFixedSize();
}

void CDlgSpO2Main::ShowReviewView()
{
    m_viewMode = ViewMode::Review;
    // The page buffer is made once and handed to every later review view.
    if (!m_reviewPageBuffer) {
        m_reviewPageBuffer = std::make_shared<ReviewPageBuffer>();
    }
    m_reviewView = CreateReviewView(this, WM_REVIEW_NOTIFY, m_reviewPageBuffer);
    m_currentView = m_reviewView;
    // The review can grow; it keeps the least size of the window.
    setMinimumSize(kMainWindowWidth, kMainWindowHeight);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_reviewView->setGeometry(ViewRect());
    m_reviewView->show();
}

void CDlgSpO2Main::ShowStartScreen(int previousMode)
{
    m_viewMode = ViewMode::None;
    m_reportKind = ReportNone;
    m_liveRecordingName.clear();
    m_recordingPath.clear();
    // Back at the fixed m_windowSize. The focus goes to the button of the mode just left: Open
    // File after a review, Connect otherwise.
    ApplyFixedSize();
    (previousMode == ViewMode::Review ? m_openFileButton : m_connectButton)->setFocus();
    EnableMenuItem(MainCommand::StartDemo, true);
}

void CDlgSpO2Main::Refresh(int mode)
{
    m_viewMode = mode;
    // Only the review can be maximised.
    SetMaximizeBox(mode == ViewMode::Review);
    UpdateMenuState();
    UpdateStatusBar();
    LayoutClient();
    // showNormal brings a maximised review back to normal size. It runs only when the window is
    // visible, because on a hidden window it would also show it.
    if (isVisible()) {
        showNormal();
    }
    update();
}

void CDlgSpO2Main::SetMaximizeBox(bool shown)
{
    // setWindowFlag would re-create the window: it hides it, and hiding the main window ends
    // its modal loop and with it the program. The widget keeps the flag for itself, and a
    // window that exists already gets it through its handle, which only changes the
    // window manager's hints.
    if (windowFlags().testFlag(Qt::WindowMaximizeButtonHint) == shown) {
        // Nothing is done when the flag already matches.
        return;
    }
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowMaximizeButtonHint, shown);
    overrideWindowFlags(flags);
    if (QWindow* handle = windowHandle()) {
        handle->setFlag(Qt::WindowMaximizeButtonHint, shown);
    }
}

bool CDlgSpO2Main::OpenRecordingFile(const std::wstring& path)
{
    // Not forced, so the current view may refuse the switch.
    SwitchView(ViewMode::Review, false);
    // Returns false when the view refused or when no review view was made.
    if (m_viewMode != ViewMode::Review || !m_reviewView) {
        return false;
    }
    if (m_reviewView->Review().LoadRecording(path)) {
        m_recordingPath = path;
        setWindowTitle(QString::fromStdWString(StatusTitle(GetTitle(), path)));
        // With the strip chart already current, ShowReport would return at once, so the report is
        // refreshed here instead.
        if (m_reportKind == ReportStripChart) {
            CheckMenuItem(MainCommand::StripChartReport, true);
            m_reviewView->Review().RefreshReport();
        } else {
            ShowReport(ReportStripChart);
        }
        return true;
    }
    // The file as the system names it, and why, as Save As says its refusal. The reasons are
    // phrases, but the one of a recording past the longest is a sentence of its own.
    const ReviewCore& review = m_reviewView->Review();
    // TooLong is the only reason that already ends in its own full stop.
    const bool sentence = review.GetLastLoadFailure() == ReviewLoadFailure::TooLong;
    LangMessageBoxEx(this,
                     Lng(STR_OpenFileFailed) + L"\n" + Paths::ToWide(Paths::Resolve(path)) + L"\n\n" +
                         review.LoadFailureReason() + (sentence ? L"" : L"."),
                     Lng(STR_OpenFileError), MB_ICONEXCLAMATION);
    // Forced back to the start screen, since the review holds no file.
    SwitchView(ViewMode::None, true);
    return false;
}

void CDlgSpO2Main::ShowReport(int kind)
{
    // Asking for the kind already shown does nothing, as does any request without a review view.
    if (kind == m_reportKind || !m_reviewView) {
        return;
    }
    m_reportKind = kind;
    // Paging goes off for every kind; only the full study can turn it back on below.
    EnableToolButton(MainCommand::Back, false);
    EnableToolButton(MainCommand::Forward, false);
    for (int id : {MainCommand::SummaryReport, MainCommand::FullStudyReport, MainCommand::OximetryReport,
                   MainCommand::StripChartReport}) {
        CheckMenuItem(id, false);
    }
    ReviewCore& review = m_reviewView->Review();
    review.SetReportKind(kind);
    UpdateMenuState();
    switch (kind) {
    case ReportStripChart:
        review.RefreshReport();
        CheckMenuItem(MainCommand::StripChartReport, true);
        break;
    case ReportOximetry:
        review.RefreshReport();
        CheckMenuItem(MainCommand::OximetryReport, true);
        break;
    case ReportSummary:
        review.RefreshReport();
        CheckMenuItem(MainCommand::SummaryReport, true);
        break;
    case ReportFullStudy:
        // For the full study, a recording with excluded ranges has ExcludeSelection run before the
        // refresh.
        if (review.GetRecording() && !review.GetRecording()->GetExcludedRanges().empty()) {
            review.ExcludeSelection();
        }
        review.RefreshReport();
        // With several pages: on the first page only Forward comes on; otherwise Back comes on,
        // and Forward too while a next page exists.
        if (review.IsMultiPage()) {
            if (!review.HasPrevPage()) {
                EnableToolButton(MainCommand::Forward, true);
            } else {
                EnableToolButton(MainCommand::Back, true);
                if (review.HasNextPage()) {
                    EnableToolButton(MainCommand::Forward, true);
                }
            }
        }
        CheckMenuItem(MainCommand::FullStudyReport, true);
        break;
    default:
        break;
    }
}

// ---- Menu and toolbar ----

void CDlgSpO2Main::EnableMenuItem(int id, bool enabled)
{
    // m_menuItems mirrors the state, so ids without a menu action still report what was set.
    m_menuItems[id].enabled = enabled;
    m_menu->SetEnabled(id, enabled);
}

void CDlgSpO2Main::CheckMenuItem(int id, bool checked)
{
    m_menuItems[id].checked = checked;
    m_menu->SetChecked(id, checked);
}

void CDlgSpO2Main::EnableToolButton(int id, bool enabled)
{
    // A button and the menu item of its command share one action.
    m_toolButtons[id] = enabled;
    m_menu->SetEnabled(id, enabled);
}

void CDlgSpO2Main::SetMenuItemText(int id, const std::wstring& text)
{
    m_menuItems[id].text = text;
    m_menu->SetText(id, text);
}

bool CDlgSpO2Main::IsMenuItemEnabled(int id) const
{
    // The menu action's state wins when there is one. Otherwise the mirror is used, and an id that
    // was never set counts as enabled.
    if (m_menu->Action(id)) {
        return m_menu->IsEnabled(id);
    }
    const auto it = m_menuItems.find(id);
    return it == m_menuItems.end() || it->second.enabled;
}

bool CDlgSpO2Main::IsMenuItemChecked(int id) const
{
    // An id that was never set and has no action counts as unchecked.
    if (m_menu->Action(id)) {
        return m_menu->IsChecked(id);
    }
    const auto it = m_menuItems.find(id);
    return it != m_menuItems.end() && it->second.checked;
}

bool CDlgSpO2Main::IsToolButtonEnabled(int id) const
{
    if (m_menu->Action(id)) {
        return m_menu->IsEnabled(id);
    }
    // An id that was never set and has no action counts as enabled.
    const auto it = m_toolButtons.find(id);
    return it == m_toolButtons.end() || it->second;
}

std::wstring CDlgSpO2Main::MenuItemText(int id) const
{
    if (const QAction* action = m_menu->Action(id)) {
        return action->text().toStdWString();
    }
    const auto it = m_menuItems.find(id);
    // An unknown id gives an empty text.
    return it == m_menuItems.end() ? std::wstring() : it->second.text;
}

void CDlgSpO2Main::ApplyMenuTexts()
{
    // The menu texts include the alarm pause time, so they are rebuilt whenever the language
    // changes.
    m_menu->ApplyMenuTexts(GetAlarmSoundPauseTime());
}

void CDlgSpO2Main::UpdateMenuState()
{
    // The state follows the views, so a new language keeps what they enabled.
    MainMenuView view;
    view.viewMode = m_viewMode;
    view.reportKind = m_reportKind;
    // The live details are gathered only in live mode; in other modes the view's defaults stand.
    if (CDlgManager* live = m_viewMode == ViewMode::Live ? Live() : nullptr) {
        view.demo = live->GetConnectCode() == ConnectCode::Demo;
        view.newProtocol = *GetNewProtocolFlag() != 0;
        view.streamDevice = *IsOldProtocolDevice() != 0;
        view.waveReady = m_waveReady;
        view.waveFrozen = live->IsWaveFrozen();
        view.waveAtStart = live->IsWaveAtStart();
    }
    // The page flags matter only for the full study.
    if (m_viewMode == ViewMode::Review && m_reviewView && m_reportKind == ReportFullStudy) {
        view.hasPrevPage = m_reviewView->Review().HasPrevPage();
        view.hasNextPage = m_reviewView->Review().HasNextPage();
    }
    const MainMenuState state = ComputeMainMenuState(view);
    m_menu->ApplyState(state);
    // The computed state overwrites both mirrors, so earlier EnableMenuItem and EnableToolButton
    // calls on these ids give way to it.
    for (const auto& [id, enabled] : state.enabled) {
        m_menuItems[id].enabled = enabled;
        m_toolButtons[id] = enabled;
    }
    // The start buttons are shown or hidden from the same state.
    m_connectButton->setVisible(state.startButtonsShown);
    m_openFileButton->setVisible(state.startButtonsShown);
}

// ---- Closing ----

void CDlgSpO2Main::closeEvent(QCloseEvent* event)
{
    // m_closeAgreed is set by CmdExit after it has asked, so the view is not asked twice. It is
    // reset below for the next close.
    if (!m_closeAgreed) {
        // The caption's close button asks the view first, as Close does.
        const bool agreed = m_viewMode == ViewMode::Live     ? AskLiveViewToClose()
                            : m_viewMode == ViewMode::Review ? AskReviewViewToClose()
                                                             : true;
        if (!agreed) {
            event->ignore();
            return;
        }
    }
    m_closeAgreed = false;
    QDialog::closeEvent(event);
}

void CDlgSpO2Main::keyPressEvent(QKeyEvent* event)
{
    // Escape ends the window the way its close button does, asking the view; Enter does
    // nothing.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter clicks a start button only on the start screen, and only the one that has the
        // focus.
        if (m_viewMode == ViewMode::None && m_connectButton->hasFocus()) {
            m_connectButton->click();
        } else if (m_viewMode == ViewMode::None && m_openFileButton->hasFocus()) {
            m_openFileButton->click();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDlgSpO2Main::done(int result)
{
    // Whatever the result, the views are forced closed and the settings saved before the dialog
    // ends.
    SwitchView(ViewMode::None, true);
    GetSpO2Ini().Save();
    QDialog::done(result);
}

// ---- Commands ----

std::span<const CDlgSpO2Main::CommandRow> CDlgSpO2Main::CommandTable()
{
    using C = CommandGuard;
    using M = CDlgSpO2Main;
    // Built once. Both language ids share one handler, and each row's guard is checked by
    // GuardAllows before its handler runs.
    static const CommandRow rows[] = {
        {MainCommand::ConnectDevice, C::NoneOrLive, &M::CmdConnectDevice},
        {MainCommand::OpenFile, C::Always, &M::CmdOpenFile},
        {MainCommand::SaveAs, C::ReviewView, &M::CmdSaveAs},
        {MainCommand::QueryUserFile, C::Always, &M::CmdQueryUserFile},
        {MainCommand::StartDemo, C::NoneOrLive, &M::CmdStartDemo},
        {MainCommand::SetDeviceUniqueId, C::LiveNotDemo, &M::CmdSetDeviceUniqueId},
        {MainCommand::ReceiveRealTime, C::LiveNotDemo, &M::CmdReceiveRealTime},
        {MainCommand::StopRealTime, C::Live, &M::CmdStopRealTime},
        {MainCommand::DeviceStoredData, C::Live, &M::CmdDeviceStoredData},
        {MainCommand::Close, C::LiveOrReview, &M::CmdClose},
        {MainCommand::Exit, C::Always, &M::CmdExit},
        {MainCommand::ExcludeData, C::ReviewView, &M::CmdExcludeData},
        {MainCommand::FreezeWave, C::Live, &M::CmdFreezeWave},
        {MainCommand::UnfreezeWave, C::Live, &M::CmdUnfreezeWave},
        {MainCommand::Back, C::Paging, &M::CmdBack},
        {MainCommand::Forward, C::Paging, &M::CmdForward},
        {MainCommand::AnalysisParams, C::ReviewMode, &M::CmdAnalysisParams},
        {MainCommand::SelectLanguage, C::Always, &M::CmdSelectLanguage},
        {MainCommand::SelectLanguageButton, C::Always, &M::CmdSelectLanguage},
        {MainCommand::UserInfo, C::LiveOrReview, &M::CmdUserInfo},
        {MainCommand::AlarmSetting, C::Live, &M::CmdAlarmSetting},
        {MainCommand::PauseAlarmSound, C::LiveAlarmOn, &M::CmdPauseAlarmSound},
        {MainCommand::PulseSound, C::Always, &M::CmdPulseSound},
        {MainCommand::SetDeviceInfo, C::Live, &M::CmdSetDeviceInfo},
        {MainCommand::SyncTime, C::Live, &M::CmdSyncTime},
        {MainCommand::DeviceTime, C::Live, &M::CmdDeviceTime},
        {MainCommand::FactoryDefault, C::Live, &M::CmdFactoryDefault},
        {MainCommand::SummaryReport, C::ReviewMode, &M::CmdSummaryReport},
        {MainCommand::FullStudyReport, C::ReviewMode, &M::CmdFullStudyReport},
        {MainCommand::OximetryReport, C::ReviewMode, &M::CmdOximetryReport},
        {MainCommand::StripChartReport, C::ReviewMode, &M::CmdStripChartReport},
        {MainCommand::KeepAuditSignPosition, C::Always, &M::CmdKeepAuditSignPosition},
        {MainCommand::StartOpenFile, C::Always, &M::CmdStartOpenFile},
        {MainCommand::StartConnectDevice, C::Always, &M::CmdStartConnectDevice},
        {MainCommand::About, C::Always, &M::CmdAbout},
        {MainCommand::Z4WReview, C::Always, &M::CmdZ4WDataReview},
        {MainCommand::JointReview, C::Always, &M::CmdJointReview},
        {MainCommand::Help, C::Always, &M::CmdHelp},
        {MainCommand::ColorScheme, C::Always, &M::CmdColorScheme},
        {MainCommand::UnitSetting, C::LiveOrReview, &M::CmdUnitSetting},
        {MainCommand::DisplayParams, C::LiveOrReview, &M::CmdDisplayParams},
        {MainCommand::Export, C::ReviewView, &M::CmdExport},
        {MainCommand::Print, C::ReviewView, &M::CmdPrint},
        {MainCommand::ReportTitle, C::ReviewMode, &M::CmdReportTitle},
        {MainCommand::Interpretation, C::ReviewMode, &M::CmdInterpretation},
        {MainCommand::DistributionRange, C::ReviewMode, &M::CmdDistributionRange},
        {MainCommand::GenerateReport, C::ReviewView, &M::CmdGenerateReport},
    };
    return rows;
}

CommandState CDlgSpO2Main::CurrentCommandState() const
{
    CommandState state;
    state.mode = m_viewMode;
    CDlgManager* live = Live();
    state.hasLiveView = live != nullptr;
    state.hasReviewView = m_reviewView != nullptr;
    // The connect code is 0 when there is no live view.
    state.connectCode = live ? live->GetConnectCode() : 0;
    state.alarmOn = live && live->GetAlarmState().on;
    state.reportKind = m_reportKind;
    return state;
}

bool CDlgSpO2Main::OnCommand(int id)
{
    // The first row with the id decides. False means an unknown id or a refusing guard, so callers
    // can tell whether a command ran.
    for (const CommandRow& row : CommandTable()) {
        if (row.id == id) {
            if (!GuardAllows(row.guard, CurrentCommandState())) {
                return false;
            }
            (this->*row.handler)();
            return true;
        }
    }
    return false;
}

void CDlgSpO2Main::PostCommand(int id)
{
    // Queued, so the command runs from the event loop after the current handler has returned.
    QMetaObject::invokeMethod(this, [this, id] { OnCommand(id); }, Qt::QueuedConnection);
}

bool CDlgSpO2Main::EndRunningRecording()
{
    // A new link on the running view would leave its recording neither ended nor saved.
    if (m_viewMode != ViewMode::Live) {
        return true;
    }
    CDlgManager* live = Live();
    // As in AskLiveViewToClose: no live view agrees, and a refusal keeps the recording running.
    return !live || live->StopAndSaveRecording();
}

void CDlgSpO2Main::CmdAbout()
{
    CAboutDlg about(this);
    about.DoModal();
}

void CDlgSpO2Main::CmdZ4WDataReview()
{
    // The review helper's request to open a file is posted rather than run inside it.
    RunZ4WDataReview(this, GetLauncher(), [this] { PostCommand(MainCommand::StartOpenFile); });
}

void CDlgSpO2Main::CmdJointReview()
{
    RunJointReview(this, GetLauncher(), m_viewMode);
}

void CDlgSpO2Main::CmdHelp()
{
    RunHelp(this);
}

void CDlgSpO2Main::CmdColorScheme()
{
    RunColorSchemeCommand();
}

void CDlgSpO2Main::CmdUnitSetting()
{
    RunUnitSettingCommand(this, m_viewMode, m_reviewView.get());
}

void CDlgSpO2Main::CmdDisplayParams()
{
    // The callback lets the display dialog set the paging buttons for the report it redraws.
    RunDisplayParamsCommand(this, m_viewMode, m_reportKind, m_reviewView.get(), Live(),
                            [this](bool back, bool forward) {
                                EnableToolButton(MainCommand::Back, back);
                                EnableToolButton(MainCommand::Forward, forward);
                            });
    // Repaints, since display parameters can change the window's own drawing.
    update();
}

void CDlgSpO2Main::CmdExport()
{
    RunExportCommand(this, *m_reviewView);
}

void CDlgSpO2Main::CmdPrint()
{
    m_reviewView->Print();
}

void CDlgSpO2Main::CmdReportTitle()
{
    m_reviewView->EditReportTitle();
}

void CDlgSpO2Main::CmdInterpretation()
{
    m_reviewView->EditInterpretation();
}

void CDlgSpO2Main::CmdDistributionRange()
{
    m_reviewView->EditDistributionRanges();
}

void CDlgSpO2Main::CmdGenerateReport()
{
    // Only a Yes goes on.
    if (LangMessageBoxEx(this, Lng(STR_MakesureGenerateReport), Lng(STR_Venmora), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    // Keep the view alive through the job even if it is closed meanwhile.
    const std::shared_ptr<CDlgReview> review = m_reviewView;
    // The report's page files are bundled by CPngHandle::MakeBundleFile.
    const PageBundler bundler = &CPngHandle::MakeBundleFile;
    // The wait box shows while the report's files are made; a report that could not be made
    // has been told by then.
    if (review->GenerateReport(bundler)) {
        // The host is told only when the report was made.
        AcknowledgeHost();
    }
}

void CDlgSpO2Main::CmdStartConnectDevice()
{
    CmdConnectDevice();
}

void CDlgSpO2Main::CmdStartOpenFile()
{
    // Posted, so the file chooser opens after the start button's click has finished.
    PostCommand(MainCommand::OpenFile);
}

void CDlgSpO2Main::CmdConnectDevice()
{
    // During a review, this only clears the stream-device flag.
    if (m_viewMode == ViewMode::Review) {
        *IsOldProtocolDevice() = 0;
        return;
    }
    // A recording that is running is stopped and saved first; a refusal leaves the live view as it
    // is.
    if (!EndRunningRecording()) {
        return;
    }
    *IsOldProtocolDevice() = 0;
    // The flag is cleared just above so that only a stream device chosen in this dialog sets it.
    const ConnectChoice choice = m_ui->RunConnectDialog(this);
    if (choice.result != IDOK) {
        return;
    }
    // The live view is built only after OK. If the switch is refused, the choice is dropped.
    if (SwitchView(ViewMode::Live, false) != ViewMode::Live) {
        return;
    }
    OpenLink(choice);
}

void CDlgSpO2Main::OpenLink(const ConnectChoice& choice)
{
    CDlgManager* live = Live();
    // The live view may not exist, for example when SwitchView could not make it.
    if (!live) {
        return;
    }
    live->SetStoredDataOnly(choice.storedDataOnly);
    m_bluetoothComPort = choice.bluetoothComPort;
    HandOver handOver;
    handOver.code = choice.code;
    handOver.hidSelected = choice.hidSelected;
    // The stream flag read here is the one the connect dialog set on OK.
    handOver.oldStream = *IsOldProtocolDevice() != 0;
    handOver.donglePort = choice.donglePort;
    handOver.hasBthAddress = choice.hasBluetoothAddress;
    switch (PlanConnection(handOver)) {
    case LinkPlan::Hid:
        live->ConnectHid(choice.hidPath);
        break;
    case LinkPlan::Serial:
        live->Connect(choice.code);
        break;
    case LinkPlan::Stream:
        live->ConnectStreamDevice(choice.code, choice.streamBaud);
        break;
    case LinkPlan::Bluetooth: {
        BluetoothAddress address{};
        // The address bytes are copied in memory order into a zeroed BluetoothAddress.
        std::memcpy(address.data(), &choice.bluetoothAddress, sizeof choice.bluetoothAddress);
        live->ConnectBluetooth(address);
        break;
    }
    case LinkPlan::Socket:
        live->ConnectSocket(GetBleSocketPort(GetSpO2Ini()), choice.code, kSocketAcceptWaitMs);
        break;
    case LinkPlan::Dongle:
        live->SetDongleTexts(choice.dongleAddress, choice.dongleNotify, choice.dongleSendPrefix);
        live->Connect(choice.donglePort);
        break;
    case LinkPlan::None:
        // Nothing to open: back to the start screen.
        SwitchView(ViewMode::None, true);
        return;
    }
    // All six device items are enabled first, then narrowed for the protocol found.
    const int deviceItems[] = {MainCommand::SetDeviceInfo, MainCommand::ReceiveRealTime, MainCommand::StopRealTime,
                               MainCommand::SyncTime,      MainCommand::FactoryDefault,  MainCommand::DeviceTime};
    for (int id : deviceItems) {
        EnableMenuItem(id, true);
    }
    // New-protocol devices have no factory-default or device-time commands.
    if (*GetNewProtocolFlag()) {
        EnableMenuItem(MainCommand::FactoryDefault, false);
        EnableMenuItem(MainCommand::DeviceTime, false);
    }
    // A stream device gets the real-time item, inserted once if absent, and all six items
    // disabled. Any other device loses that item.
    if (*IsOldProtocolDevice()) {
        if (!m_menu->Action(MainCommand::ReceiveRealTime)) {
            m_menu->InsertItem(StreamDeviceRealTimeInsertion());
        }
        for (int id : deviceItems) {
            EnableMenuItem(id, false);
        }
    } else {
        m_menu->RemoveItem(MainCommand::ReceiveRealTime);
    }
}

void CDlgSpO2Main::CmdStartDemo()
{
    if (!EndRunningRecording()) {
        return;
    }
    *IsOldProtocolDevice() = 0;
    // Demo mode: the recording is ended, the live view is made, the demo code is connected and the
    // seven device commands are disabled.
    if (SwitchView(ViewMode::Live, false) != ViewMode::Live || !Live()) {
        return;
    }
    Live()->Connect(ConnectCode::Demo);
    for (int id : {MainCommand::SyncTime, MainCommand::SetDeviceInfo, MainCommand::ReceiveRealTime,
                   MainCommand::StopRealTime, MainCommand::DeviceStoredData, MainCommand::FactoryDefault,
                   MainCommand::DeviceTime}) {
        EnableMenuItem(id, false);
    }
}

void CDlgSpO2Main::CmdSetDeviceUniqueId()
{
    CDlgManager* live = Live();
    // The dialog is preset with the live data's unique ID. Live() is looked up again afterwards,
    // because the view may have gone while the dialog ran.
    const std::optional<std::wstring> id = m_ui->AskDeviceUniqueId(this, live->GetLiveData().uniqueId);
    if (id && Live()) {
        Live()->SetDeviceId(*id);
    }
}

void CDlgSpO2Main::CmdReceiveRealTime()
{
    Live()->StartRealTime();
    EnableMenuItem(MainCommand::ReceiveRealTime, true);
    EnableMenuItem(MainCommand::StopRealTime, true);
    // A stream device offers stored data once real time starts; real time is disabled and the
    // title shows the wait.
    if (*IsOldProtocolDevice()) {
        EnableMenuItem(MainCommand::DeviceStoredData, true);
        EnableMenuItem(MainCommand::ReceiveRealTime, false);
        setWindowTitle(QString::fromStdWString(StatusTitle(GetTitle(), Lng(STR_WaitRealData))));
    }
}

void CDlgSpO2Main::CmdStopRealTime()
{
    Live()->StopRealTime();
    EnableMenuItem(MainCommand::ReceiveRealTime, true);
    EnableMenuItem(MainCommand::StopRealTime, true);
}

void CDlgSpO2Main::CmdDeviceStoredData()
{
    // Disabled at once, so the download is not asked for twice.
    EnableMenuItem(MainCommand::DeviceStoredData, false);
    if (*IsOldProtocolDevice()) {
        Live()->StartStreamDownload();
        EnableMenuItem(MainCommand::ReceiveRealTime, true);
        setWindowTitle(QString::fromStdWString(StatusTitle(GetTitle(), Lng(STR_WaitStoredData))));
    } else {
        Live()->ReceiveStoredDataMenu();
        // The receiving note is added to the current title rather than replacing it.
        setWindowTitle(windowTitle() + QString::fromStdWString(std::wstring(kTitleSeparator) +
                                                               Lng(STR_ReceivingDeviceStoredDataInfo)));
    }
}

void CDlgSpO2Main::CmdClose()
{
    // Returns at once when a CmdClose is already under way.
    if (m_closeGuard) {
        return;
    }
    m_closeGuard = true;
    // The segments of a download run that ends the view are joined after the view's own
    // question (whether to save its recording) has been answered, not beside it.
    MergeFolder mergeFolder;
    if (CDlgManager* live = Live()) {
        // Taken before the view can go, because SwitchView drops the view.
        mergeFolder = live->TakeMergeAfterClose();
    }
    if (m_viewMode == ViewMode::Review) {
        if (AskReviewViewToClose()) {
            SwitchView(ViewMode::None, true);
            m_recordingPath.clear();
        }
    } else if (m_viewMode == ViewMode::Live) {
        if (AskLiveViewToClose()) {
            // The alarm pause countdown stops with the live view.
            m_countdown.Stop(false);
            if (m_liveView) {
                m_liveView->hide();
            }
            SwitchView(ViewMode::None, true);
        }
    }
    m_closeGuard = false;
    // The merge runs after the guard is cleared, with the new mode. A start that fails is only
    // logged.
    if (!mergeFolder.path.empty() && !RunMergeTool(this, GetLauncher(), mergeFolder, m_viewMode)) {
        WriteLog(L"The merge program could not be started.");
    }
}

void CDlgSpO2Main::CmdExit()
{
    // Asks the view here and then queues close(). closeEvent sees m_closeAgreed and skips its own
    // question, and done() then forces the views closed and saves the settings.
    const bool agreed = m_viewMode == ViewMode::Live     ? AskLiveViewToClose()
                        : m_viewMode == ViewMode::Review ? AskReviewViewToClose()
                                                         : true;
    if (!agreed) {
        return;
    }
    m_closeAgreed = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CDlgSpO2Main::CmdSaveAs()
{
    // An empty path means nothing was saved. A saved copy is opened, so the window shows the file
    // just written.
    const std::wstring path = m_reviewView->Review().SaveAs();
    if (!path.empty()) {
        OpenRecordingFile(path);
    }
}

void CDlgSpO2Main::CmdExcludeData()
{
    ReviewCore& review = m_reviewView->Review();
    // The selection is excluded first, then the list is rebuilt from it before the dialog shows
    // it.
    review.ExcludeSelection();
    review.BuildExclusionList();
    review.ShowExcludeDialog();
}

void CDlgSpO2Main::CmdFreezeWave()
{
    // Freezing turns on scrolling: Unfreeze, Back and Forward come on and Freeze goes off.
    // CmdUnfreezeWave reverses each of these.
    Live()->SetWaveFrozen(true);
    Live()->ShowWaveAt(true);
    EnableToolButton(MainCommand::FreezeWave, false);
    for (int id : {MainCommand::UnfreezeWave, MainCommand::Back, MainCommand::Forward}) {
        EnableToolButton(id, true);
    }
    EnableMenuItem(MainCommand::FreezeWave, false);
    EnableMenuItem(MainCommand::UnfreezeWave, true);
}

void CDlgSpO2Main::CmdUnfreezeWave()
{
    Live()->ShowWaveAt(true);
    Live()->SetWaveFrozen(false);
    EnableToolButton(MainCommand::FreezeWave, true);
    for (int id : {MainCommand::UnfreezeWave, MainCommand::Back, MainCommand::Forward}) {
        EnableToolButton(id, false);
    }
    EnableMenuItem(MainCommand::FreezeWave, true);
    EnableMenuItem(MainCommand::UnfreezeWave, false);
}

void CDlgSpO2Main::CmdBack()
{
    if (m_viewMode == ViewMode::Live) {
        // In live mode, Back stays usable until the wave reaches its start, whichever way it was
        // scrolled.
        Live()->ScrollWaveBack();
        EnableToolButton(MainCommand::Back, !Live()->IsWaveAtStart());
        return;
    }
    ReviewCore& review = m_reviewView->Review();
    if (!review.HasPrevPage()) {
        return;
    }
    // Both buttons come on before the turn, and a turn that fails switches off the button that was
    // pressed.
    EnableToolButton(MainCommand::Back, true);
    EnableToolButton(MainCommand::Forward, true);
    if (!review.TurnPage(false)) {
        EnableToolButton(MainCommand::Back, false);
    }
}

void CDlgSpO2Main::CmdForward()
{
    if (m_viewMode == ViewMode::Live) {
        Live()->ScrollWaveForward();
        EnableToolButton(MainCommand::Back, !Live()->IsWaveAtStart());
        return;
    }
    ReviewCore& review = m_reviewView->Review();
    if (!review.HasNextPage()) {
        return;
    }
    EnableToolButton(MainCommand::Back, true);
    EnableToolButton(MainCommand::Forward, true);
    if (!review.TurnPage(true)) {
        EnableToolButton(MainCommand::Forward, false);
    }
}

void CDlgSpO2Main::CmdAnalysisParams()
{
    m_reviewView->Review().EditAnalysisParams();
}

void CDlgSpO2Main::CmdAlarmSetting()
{
    Live()->AlarmSettings();
}

void CDlgSpO2Main::CmdPauseAlarmSound()
{
    Live()->SilenceAlarm();
    m_countdown.Start();
}

void CDlgSpO2Main::CmdPulseSound()
{
    // Toggles from the current check state and stores the result as "true" or "false".
    const bool checked = !IsMenuItemChecked(MainCommand::PulseSound);
    CheckMenuItem(MainCommand::PulseSound, checked);
    GetSpO2Ini().SetValue(IniName::General, IniName::PulseSound, checked ? L"true" : L"false", true);
}

void CDlgSpO2Main::CmdKeepAuditSignPosition()
{
    const bool checked = !IsMenuItemChecked(MainCommand::KeepAuditSignPosition);
    CheckMenuItem(MainCommand::KeepAuditSignPosition, checked);
    GetSpO2Ini().SetValue(IniName::General, IniName::ReviewSignature, checked ? L"true" : L"false", true);
    // Only the summary report draws the audit signature, so only it is redrawn.
    if (m_viewMode == ViewMode::Review && m_reportKind == ReportSummary && m_reviewView) {
        m_reviewView->Review().Redraw();
    }
}

void CDlgSpO2Main::CmdSetDeviceInfo()
{
    Live()->RequestDeviceType();
}

void CDlgSpO2Main::CmdSyncTime()
{
    CDlgManager* live = Live();
    // With the new protocol, the PC's year must be one the device accepts before the time command
    // goes. tm_year counts from 1900, hence the addition. The old protocol sends two commands
    // instead.
    if (*GetNewProtocolFlag()) {
        const std::tm now = Clock::LocalTime(Clock::Now());
        if (!IsSendableClockYear(now.tm_year + 1900)) {
            LangMessageBoxEx(this, Lng(STR_CheckPCTime), Lng(STR_Venmora), MB_ICONINFORMATION);
            return;
        }
        live->SendNewCommand(0x83, 0, 0, 0, 1, 1);
        return;
    }
    live->SendOldCommand(0xB2, 0, 0);
    live->SendOldCommand(0xB1, 0, 0);
}

void CDlgSpO2Main::CmdDeviceTime()
{
    Live()->QueryDeviceClock();
}

void CDlgSpO2Main::CmdFactoryDefault()
{
    Live()->SendOldCommand(0xB7, 0, 0);
}

void CDlgSpO2Main::CmdSummaryReport()
{
    ShowReport(ReportSummary);
}

void CDlgSpO2Main::CmdFullStudyReport()
{
    ShowReport(ReportFullStudy);
}

void CDlgSpO2Main::CmdOximetryReport()
{
    ShowReport(ReportOximetry);
}

void CDlgSpO2Main::CmdStripChartReport()
{
    ShowReport(ReportStripChart);
}

void CDlgSpO2Main::CmdOpenFile()
{
    // The filter is pairs of a text and a pattern, each followed by |.
    const std::wstring filter =
        Lng(STR_Spo2RecordingFiles) + L"(*.SpO2)|*.SpO2|" + Lng(STR_AllFiles) + L"(*.*)|*.*|";
    const std::optional<std::wstring> path = m_ui->ChooseRecordingFile(this, L".\\Data\\", filter);
    if (!path) {
        return;
    }
    // The chooser comes first, so a cancelled choice leaves the review untouched.
    if (m_viewMode == ViewMode::Review && !AskReviewViewToClose()) {
        return;
    }
    OpenRecordingFile(*path);
}

void CDlgSpO2Main::CmdQueryUserFile()
{
    std::wstring preset;
    if (m_viewMode == ViewMode::Live && Live()) {
        preset = Live()->GetRecordingFileName();
    }
    std::wstring chosen;
    const int result = m_ui->RunUserFileQuery(preset, chosen);
    // Only results 1002 and 1075 go on to open a file; any other result leaves the window as it
    // is.
    if (result != 1002 && result != 1075) {
        return;
    }
    if (m_viewMode == ViewMode::Review && !AskReviewViewToClose()) {
        return;
    }
    // The chosen name is taken relative to the Data folder.
    OpenRecordingFile(L".\\Data\\" + chosen);
}

void CDlgSpO2Main::CmdSelectLanguage()
{
    // A negative result means no language file was found. Otherwise the views, menus, status bar
    // and title all take the new texts.
    if (m_ui->SelectLanguage() < 0) {
        LangMessageBoxEx(this, Lng(STR_NoLangFile), Lng(STR_Venmora), MB_ICONINFORMATION);
        return;
    }
    if (m_reviewView) {
        m_reviewView->Review().ApplyLanguage();
    }
    if (CDlgManager* live = Live()) {
        live->RedrawPanel();
        UpdateStatusBar();
    }
    ApplyMenuTexts();
    UpdateMenuState();
    SetTitleAndTooltips();
    // Another script may need a taller menu bar: at the old height its titles would all go
    // behind the bar's extension button.
    LayoutClient();
}

void CDlgSpO2Main::CmdUserInfo()
{
    if (m_viewMode == ViewMode::Live) {
        CDlgManager* live = Live();
        // The session's user block is edited in place by the dialog.
        SpO2UserInfo& user = live->LiveData().sessionUser;
        std::wstring fileName;
        // Live() is checked again because the view may have gone during the dialog.
        if (m_ui->RunUserInfo(this, user, fileName) != IDOK || !Live()) {
            return;
        }
        live->SetSaveFileName(fileName);
        live->RedrawPanel();
        m_liveRecordingName = user.GetNameText();
        // Without a name, the plain title is shown.
        setWindowTitle(QString::fromStdWString(m_liveRecordingName.empty() ? GetTitle()
                                                                           : GetTitle() + L" - " + m_liveRecordingName));
        return;
    }
    ReviewCore& review = m_reviewView->Review();
    std::wstring fileName;
    // The review's own user block is edited in place, as the live one is above.
    if (m_ui->RunUserInfo(this, review.UserBlock(), fileName) != IDOK || !m_reviewView) {
        return;
    }
    // The new name may take another height: the page is laid out again where the reader is.
    review.LayoutPage();
    review.Redraw();
    // A recording the block could not be written into keeps its own; a copy saved with the
    // new one instead is opened as Save As opens it.
    std::wstring savedAs;
    if (!review.WriteUserBlock(&savedAs) && !savedAs.empty()) {
        OpenRecordingFile(savedAs);
    }
}
