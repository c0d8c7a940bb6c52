// SpO2's main window: the menu bar, toolbar and five-pane status bar around one of three
// contents (the start screen with its two buttons, the live view, the review view), the
// commands of the menu and toolbar, the messages of the two views and the requests of other
// processes.
#pragma once

#include "platform/SingleInstance.h"
#include "platform/WindowMessage.h"
#include "spo2/live/LiveViewHost.h"
#include "spo2/ui/AlarmPauseCountdown.h"
#include "spo2/ui/MainCommands.h"
#include "spo2/ui/MainSettings.h"
#include "spo2/ui/MainSizing.h"
#include "spo2/ui/ViewSwitch.h"
#include "spo2/ui/dialogs/MainWindowUi.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>

class CDlgManager;
class CDlgManagerView;
class CDlgReview;
class DeviceChanges;
class MainMenu;
class QLabel;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QToolBar;

class CDlgSpO2Main : public QDialog, public LiveViewHost, private ViewSwitchSteps {
public:
    // The window property that marks the running copy, and the environment variable
    // that names another server (so tests never meet a copy the user runs).
    static constexpr const char* kInstanceProperty = "tolvek_ble_spo2";
    static constexpr const char* kInstanceNameVariable = "SPO2_INSTANCE_NAME";
    // The server name of the running copy: per user.
    static QString InstanceName();

    // The start screen's picture and buttons, in pixels.
    static constexpr int kStartPictureWidth = 708;
    static constexpr int kStartPictureHeight = 450;
    static constexpr int kStartButtonWidth = 190;
    static constexpr int kStartButtonHeight = 150;
    static constexpr int kToolBarHeight = 34;
    static constexpr int kStatusPaneCount = 5;

    // ui: the modal dialogs the commands run (none: the program's).
    explicit CDlgSpO2Main(QWidget* parent = nullptr, std::unique_ptr<MainWindowUi> ui = nullptr);
    ~CDlgSpO2Main() override;

    // True while this window serves the single-instance name.
    bool IsInstanceServed() const { return m_instance.IsListening(); }

    // Closing forces the start screen and writes the changed settings back.
    void done(int result) override;

    // ---- State ----
    int GetViewMode() const { return m_viewMode; }
    int GetReportKind() const { return m_reportKind; }
    const std::wstring& GetRecordingPath() const { return m_recordingPath; }
    const std::wstring& GetLiveRecordingName() const { return m_liveRecordingName; }
    CDlgManagerView* LiveViewWindow() const { return m_liveView.get(); }
    CDlgReview* ReviewView() const { return m_reviewView.get(); }
    WindowSize StoredWindowSize() const { return m_windowSize; }
    CommandState CurrentCommandState() const;
    QString StatusPaneText(int pane) const;
    const QImage& StartPicture() const { return m_startPicture; }
    QPushButton* StartButton(int id) const;

    // ---- Commands ----
    // One row per command: when it acts and what runs. An id without a row does nothing.
    struct CommandRow {
        int id;
        CommandGuard guard;
        void (CDlgSpO2Main::*handler)();
    };
    static std::span<const CommandRow> CommandTable();
    // Runs the command when it has a row and its guard lets it act; false otherwise.
    bool OnCommand(int id);
    // Runs the command once the current message is done.
    void PostCommand(int id);

    // ---- Views, title, status ----
    int SwitchView(int mode, bool force);
    std::wstring GetTitle() const;
    void SetTitleAndTooltips();
    void UpdateStatusBar();
    bool OpenRecordingFile(const std::wstring& path);
    void ShowReport(int kind);
    AlarmPauseCountdown& Countdown() { return m_countdown; }
    // The frame dragged by the user (edge codes of SizingEdge); the rectangle it may take.
    FrameRect OnSizing(int edge, const FrameRect& proposed);

    // ---- Menu and toolbar state ----
    bool IsMenuItemEnabled(int id) const;
    bool IsMenuItemChecked(int id) const;
    bool IsToolButtonEnabled(int id) const;
    std::wstring MenuItemText(int id) const;

    // ---- LiveViewHost ----
    QObject* HostWindow() override { return this; }
    void OnLiveNotify(WPARAM wParam, LPARAM lParam) override;
    void OnSetDevType(WPARAM wParam, LPARAM lParam) override;
    void OnDeviceClock(WPARAM wParam, LPARAM lParam) override;
    void OnStoredInfoDone(WPARAM wParam, LPARAM lParam) override;
    void OnOpenStoredData(WPARAM wParam, LPARAM lParam) override;
    void OnCloseView(WPARAM wParam, LPARAM lParam) override;
    void OnExitApp(WPARAM wParam, LPARAM lParam) override;
    void OnAlarmReset(WPARAM wParam, LPARAM lParam) override;
    void OnAlarmPauseChanged(WPARAM seconds, LPARAM lParam) override;
    void EnableWindow(bool enable) override;

    // WM_REVIEW_NOTIFY: a page of the full study turned by key.
    void OnReviewNotify(WPARAM wParam, LPARAM lParam);
    // WM_DEVICECHANGE: a serial port arrived or went; handed to the live view while one exists.
    void OnDeviceChange(unsigned event, const std::wstring& portName);
    // A message from another process: WM_EXT_CONNECT runs Connect Device, WM_EXT_OPEN_FILE
    // the start screen's Open File button once the current message is done, WM_COMMAND with
    // Generate Report (a host program's request) that command.
    void OnInstanceMessage(const InstanceMessage& message);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void RunInstanceMessage(const InstanceMessage& message);
    // Window creation and dialog initialisation.
    void OnCreate();
    void OnInitDialog();
    void DrawStartPicture();
    void PlaceStartButtons();
    // The bars at their edges and the current view between them.
    void LayoutClient();
    QRect ViewRect() const;
    // The size the window takes in modes 0 and 1.
    void ApplyFixedSize();
    // The caption's maximise box, changed without hiding the window.
    void SetMaximizeBox(bool shown);

    // ViewSwitchSteps.
    bool AskLiveViewToClose() override;
    bool AskReviewViewToClose() override;
    void ResetTitle() override;
    void ReleaseViews() override;
    void ShowLiveView() override;
    void ShowReviewView() override;
    void ShowStartScreen(int previousMode) override;
    void Refresh(int mode) override;

    // Menu and toolbar.
    void EnableMenuItem(int id, bool enabled);
    void CheckMenuItem(int id, bool checked);
    void EnableToolButton(int id, bool enabled);
    void SetMenuItemText(int id, const std::wstring& text);
    void UpdateMenuState();
    void ApplyMenuTexts();
    void SetStatusPane(int pane, const std::wstring& text);

    // The live view's session, or null when none is shown.
    CDlgManager* Live() const;
    // In mode 1 the running recording ends and is saved first; false: the user stayed.
    bool EndRunningRecording();
    void OpenLink(const ConnectChoice& choice);

    // Command handlers.
    void CmdConnectDevice();
    void CmdOpenFile();
    void CmdSaveAs();
    void CmdQueryUserFile();
    void CmdStartDemo();
    void CmdSetDeviceUniqueId();
    void CmdReceiveRealTime();
    void CmdStopRealTime();
    void CmdDeviceStoredData();
    void CmdClose();
    void CmdExit();
    void CmdExcludeData();
    void CmdFreezeWave();
    void CmdUnfreezeWave();
    void CmdBack();
    void CmdForward();
    void CmdAnalysisParams();
    void CmdSelectLanguage();
    void CmdUserInfo();
    void CmdAlarmSetting();
    void CmdPauseAlarmSound();
    void CmdPulseSound();
    void CmdSetDeviceInfo();
    void CmdSyncTime();
    void CmdDeviceTime();
    void CmdFactoryDefault();
    void CmdSummaryReport();
    void CmdFullStudyReport();
    void CmdOximetryReport();
    void CmdStripChartReport();
    void CmdKeepAuditSignPosition();
    void CmdStartOpenFile();
    void CmdAbout();
    void CmdZ4WDataReview();
    void CmdJointReview();
    void CmdHelp();
    void CmdStartConnectDevice();
    void CmdColorScheme();
    void CmdUnitSetting();
    void CmdDisplayParams();
    void CmdExport();
    void CmdPrint();
    void CmdReportTitle();
    void CmdInterpretation();
    void CmdDistributionRange();
    void CmdGenerateReport();
    // Runs the queued requests of other processes unless a print job is running.
    void ServePendingInstanceMessages();

    std::unique_ptr<MainWindowUi> m_ui;
    SingleInstance m_instance;

    std::unique_ptr<MainMenu> m_menu;
    // Serial ports arriving and going (the device-change broadcast).
    std::unique_ptr<DeviceChanges> m_deviceChanges;
    QMenuBar* m_menuBar = nullptr;
    QToolBar* m_toolBar = nullptr;
    QStatusBar* m_statusBar = nullptr;
    std::array<QLabel*, kStatusPaneCount> m_panes{};
    QPushButton* m_openFileButton = nullptr;
    QPushButton* m_connectButton = nullptr;
    QImage m_startPicture;

    std::shared_ptr<CDlgManagerView> m_liveView;
    std::shared_ptr<CDlgReview> m_reviewView;
    // Other processes' requests that arrived while a print job ran.
    static constexpr int kInstanceRetryMs = 100;
    std::deque<InstanceMessage> m_pendingInstanceMessages;
    bool m_instanceRetryArmed = false;
    std::shared_ptr<QWidget> m_currentView;

    int m_viewMode = ViewMode::None;
    int m_reportKind = ReportNone;
    std::wstring m_recordingPath;
    std::wstring m_liveRecordingName;
    WindowSize m_windowSize;
    bool m_closeGuard = false;
    // Exit has asked the view already; the close that follows does not ask again.
    bool m_closeAgreed = false;
    // The last hand-over chose a Bluetooth virtual COM port.
    bool m_bluetoothComPort = false;
    // The live view said its wave can be frozen.
    bool m_waveReady = false;
    AlarmPauseCountdown m_countdown;

    struct ItemState {
        bool enabled = true;
        bool checked = false;
        std::wstring text;
    };
    std::map<int, ItemState> m_menuItems;
    std::map<int, bool> m_toolButtons;
};
