// Talvix's device page: the hidden child page that owns the USB link to the ECG recorder,
// its command thread, the record list and the recorder's settings and service buttons. The
// user-interface thread posts numbered commands; the command thread runs them and reaches
// the page's widgets only through calls it hands to this thread and waits for.
#pragma once

#include "ecg/device/CommandThread.h"
#include "ecg/device/DeviceCommands.h"
#include "ecg/device/RecorderLink.h"
#include "ecg/device/WaitEvent.h"
#include "platform/DeviceChanges.h"
#include "platform/UsbFilter.h"
#include "platform/dialogs/TemplateDialog.h"

#include <QRect>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class CAnimatedPicture;
class CLoadingDlg;
class CReportListCtrl;
class HidBackend;
class TimerSet;

class CDeviceDlg : public TemplateDialog, private IDevicePageView, private IDeviceCommandUi {
    Q_OBJECT
public:
    static constexpr unsigned kUsbDataMessage = 0x0400 + 100;
    static constexpr unsigned kListChangedMessage = 0x0400 + 200;
    static constexpr unsigned kPageShownMessage = 0x0400 + 300;
    static constexpr unsigned kConnectedMessage = 0x0400 + 500;

    // Timers of the page.
    static constexpr int kResultTimer = 1;   // hides the settings result text
    static constexpr int kRenameTimer = 2;   // the rename's time-out
    static constexpr int kMoveTimer = 3;     // repaints after the page moved
    static constexpr int kArrivalTimer = 4;  // the pause after a restarted recorder came back
    static constexpr int kArrivalPauseMs = 5000;
    static constexpr int kRenameWaitMs = 15000;

    // backend: where the recorder is looked for (null: the system's HID devices).
    explicit CDeviceDlg(QWidget* parent = nullptr, std::shared_ptr<HidBackend> backend = nullptr);
    ~CDeviceDlg() override;

    // Ends the page as its window's destruction does: the command thread is interrupted and
    // joined (within a second), the link told and closed. Runs once.
    void OnDestroy();

    // Handlers, as the controls call them.
    void OnSearch(bool copyData);
    void PostCommand(int command);
    void ApplySettings();
    int RenameBluetooth();
    void OnUpgradeFirmware();
    void OnDeviceChange(const DeviceChange& change);
    void OnTimer(int id);

    // What the tests look at and drive.
    bool IsIdle() const;
    CCommandThread* CommandThread() const { return m_thread.get(); }
    CReportListCtrl* RecordList() const { return m_list; }
    CLoadingDlg* LoadingDlg() const { return m_dlgLoading.get(); }
    DeviceChanges* Changes() const { return m_changes.get(); }
    CUsbFilter& Usb() { return m_usb; }
    CDevicePageState StateCopy() const;
    bool ReconnectPending() const { return m_bReconnectPending.load(); }
    bool RenamePending() const { return m_bRenamePending.load(); }
    int KeepCaseSetting() const { return m_bKeepCase; }

    void InitRecordList();
    void FillRecordList();
    // Dialog data: true copies the controls into the data, false the data into the controls.
    void UpdateData(bool save);

protected:
    bool OnInitDialog() override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void OnCancel() override {}
    void OnOK() override {}

private:
    // The link with one more listener: a wake also ends the rename's wait dialog.
    class PageLink : public IRecorderLink {
    public:
        PageLink(CUsbRecorderLink& inner, CWaitEvent& renameEvent)
            : m_inner(inner)
            , m_renameEvent(renameEvent)
        {
        }
        bool IsOpen() const override { return m_inner.IsOpen(); }
        bool SendReport(const Report& report) override { return m_inner.SendReport(report); }
        void ResetReply() override { m_inner.ResetReply(); }
        void Wake() override
        {
            m_inner.Wake();
            m_renameEvent.Set();
        }
        bool WaitReply(int timeoutMs) override { return m_inner.WaitReply(timeoutMs); }

    private:
        CUsbRecorderLink& m_inner;
        CWaitEvent& m_renameEvent;
    };

    // IDevicePageView
    void ShowProgress(int position, const std::wstring& text) override;
    void ShowStateText(const std::wstring& text) override;
    void ShowStatusText(const std::wstring& text) override;
    // IDeviceCommandUi
    void ShowMessage(const std::wstring& text, CommandIcon icon) override;
    void ShowLoading(bool show) override;
    void SetLoadingText(const std::wstring& text) override;
    void SetLoadingPos(int position) override;
    std::vector<RecordRow> Rows(bool selectedOnly) override;
    void ListChanged() override;
    void ConnectEnded(const IdentifyResult& result) override;
    void Connected() override;
    void ReadSettingsControls() override;
    std::wstring LanguageText() override;
    void ShowSettingsResult(const std::wstring& text) override;
    void ShowLinkState(const std::wstring& text) override;
    bool KeepCase() override;
    std::wstring FirmwareFile() override;
    bool ForceUpgrade() override;
    void SearchWhenIdle() override;

    // Runs f on this page's thread and waits for it; from that thread it runs at once. False,
    // without waiting longer, when the page closes meanwhile.
    bool OnUi(std::function<void()> f);

    void RunCommand(int command, std::stop_token stop);
    void CommandEnded();
    bool CheckIdle();
    void ShowBusy(const QString& text);
    void SetControlTexts();
    void DressControls();
    void ReadyView();
    void FailureView(const std::wstring& text, bool newText);
    void ShowControls(std::initializer_list<int> ids, bool show);
    void OnSettingClicked(int id);
    void OnListFilter(int filter);
    void OnUserMode();
    void OnKeepCase();
    void OnSerialChanged();
    void OnDelete(int command);
    void OnRecordMenu(const QPoint& position);
    void OnRecordDoubleClick();
    void OnUserModePrompt();
    void MoveSettingsGroup(int dy);
    void ReopenUsb();

    CDevicePageState m_state;
    mutable std::mutex m_stateLock;
    CUsbFilter m_usb;
    CUsbRecorderLink m_usbLink;
    CWaitEvent m_renameEvent;
    PageLink m_link;
    DeviceContext m_context;
    std::shared_ptr<WindowToken> m_token;
    std::unique_ptr<CCommandThread> m_thread;
    std::unique_ptr<CLoadingDlg> m_dlgLoading;
    std::unique_ptr<TimerSet> m_timers;
    std::unique_ptr<DeviceChanges> m_changes;
    std::unique_ptr<DeviceCommandEnv> m_env;

    std::atomic<bool> m_bReconnectPending = false;
    CWaitEvent m_reconnected;
    std::atomic<bool> m_bRenamePending = false;
    bool m_bSearchPending = false;
    bool m_destroyed = false;

    // Page-only dialog data.
    int m_bKeepCase = 1;
    QString m_strSerial;
    int m_nLanguageIndex = -1;
    std::wstring m_strFirmwareFile;
    int m_bForceUpgrade = 0;

    CReportListCtrl* m_list = nullptr;
    CAnimatedPicture* m_animation = nullptr;
    std::map<int, QRect> m_recorded; // rectangles at the page's start
    QRect m_lastRect;
    QString m_keyRing;
};
