// The main window's answers to window messages: the live view's and the review's
// notifications, other processes' requests and device changes.
#include "spo2/ui/dialogs/DlgSpO2Main.h"

#include "common/language/LngTable.h"
#include "platform/DeviceChanges.h"
#include "platform/PrivateMessages.h"
#include "platform/WindowMessage.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/live/DlgManager.h"
#include "spo2/live/LiveViewHost.h"
#include "spo2/report/PrintJob.h"
#include "spo2/review/ReviewCore.h"
#include "spo2/review/dialogs/DlgReview.h"
#include "spo2/ui/MainCommands.h"

#include <QTimer>

bool CDlgSpO2Main::event(QEvent* event)
{
    if (DispatchLiveViewMessage(*this, event)) {
        return true;
    }
    if (const WindowMessage* message = WindowMessage::From(event)) {
        if (message->Message() == WM_REVIEW_NOTIFY) {
            OnReviewNotify(message->WParam(), message->LParam());
            return true;
        }
    }
    return QDialog::event(event);
}

void CDlgSpO2Main::OnInstanceMessage(const InstanceMessage& message)
{
    // Every request of another process enters here: the one place that decides whether it
    // runs now. While a print job runs its page loop keeps events flowing; a request served
    // then could free the recording being printed, so it waits for the job to end.
    m_pendingInstanceMessages.push_back(message);
    ServePendingInstanceMessages();
}

void CDlgSpO2Main::ServePendingInstanceMessages()
{
    if (IsPrintJobRunning()) {
        if (!m_instanceRetryArmed) {
            m_instanceRetryArmed = true;
            QTimer::singleShot(kInstanceRetryMs, this, [this] {
                m_instanceRetryArmed = false;
                ServePendingInstanceMessages();
            });
        }
        return;
    }
    while (!m_pendingInstanceMessages.empty()) {
        const InstanceMessage message = m_pendingInstanceMessages.front();
        m_pendingInstanceMessages.pop_front();
        RunInstanceMessage(message);
    }
}

void CDlgSpO2Main::RunInstanceMessage(const InstanceMessage& message)
{
    // Other processes' requests run as the window's own commands would.
    switch (message.id) {
    case WM_EXT_CONNECT:
        OnCommand(MainCommand::StartConnectDevice);
        break;
    case WM_EXT_OPEN_FILE:
        PostCommand(MainCommand::StartOpenFile);
        break;
    case WM_COMMAND:
        // Of the menu's commands a host program sends only Generate Report, whose menu item
        // stays greyed; it runs as the menu would run it, in the review only.
        if ((message.wParam & 0xFFFF) == MainCommand::GenerateReport) {
            OnCommand(MainCommand::GenerateReport);
        }
        break;
    default:
        break;
    }
}

void CDlgSpO2Main::OnLiveNotify(WPARAM wParam, LPARAM lParam)
{
    if (wParam != 0) {
        return;
    }
    switch (lParam) {
    case 0:
        CmdClose();
        break;
    case 1:
        UpdateStatusBar();
        break;
    case 2:
        m_waveReady = true;
        EnableMenuItem(MainCommand::FreezeWave, true);
        EnableToolButton(MainCommand::FreezeWave, true);
        break;
    case 3: {
        CDlgManager* live = Live();
        EnableMenuItem(MainCommand::DeviceStoredData, live && live->HasStoredData());
        break;
    }
    case 4:
        setWindowTitle(QString::fromStdWString(GetTitle()));
        break;
    default:
        break;
    }
}

void CDlgSpO2Main::OnSetDevType(WPARAM, LPARAM)
{
    if (CDlgManager* live = Live()) {
        live->SetDeviceInfo();
    }
}

void CDlgSpO2Main::OnDeviceClock(WPARAM, LPARAM)
{
    if (CDlgManager* live = Live()) {
        live->ShowDeviceClock();
    }
}

void CDlgSpO2Main::OnStoredInfoDone(WPARAM, LPARAM)
{
    if (!*IsOldProtocolDevice()) {
        const std::wstring suffix = std::wstring(kTitleSeparator) + GetLngText(STR_ReceivingDeviceStoredDataInfo);
        setWindowTitle(QString::fromStdWString(WithoutSuffixLength(windowTitle().toStdWString(), suffix)));
        if (CDlgManager* live = Live()) {
            live->ReceiveStoredData();
        }
    }
    EnableMenuItem(MainCommand::DeviceStoredData, true);
    if (*IsOldProtocolDevice()) {
        EnableMenuItem(MainCommand::ReceiveRealTime, false);
        setWindowTitle(QString::fromStdWString(StatusTitle(GetTitle(), GetLngText(STR_WaitRealData))));
    }
}

void CDlgSpO2Main::OnOpenStoredData(WPARAM, LPARAM)
{
    if (Live()) {
        CmdDeviceStoredData();
    }
}

void CDlgSpO2Main::OnCloseView(WPARAM, LPARAM)
{
    CmdClose();
}

void CDlgSpO2Main::OnExitApp(WPARAM, LPARAM)
{
    CmdExit();
}

void CDlgSpO2Main::OnAlarmReset(WPARAM, LPARAM)
{
    m_countdown.Stop(false);
}

void CDlgSpO2Main::OnAlarmPauseChanged(WPARAM seconds, LPARAM)
{
    SetMenuItemText(MainCommand::PauseAlarmSound,
                    GetLngText(MENU_PauseAlarmSound) + L" (" + std::to_wstring(seconds) + GetLngText(STR_Sec) + L")");
    m_countdown.Stop(true);
}

void CDlgSpO2Main::EnableWindow(bool enable)
{
    setEnabled(enable);
}

void CDlgSpO2Main::OnReviewNotify(WPARAM, LPARAM)
{
    if (m_viewMode != ViewMode::Review || m_reportKind != ReportFullStudy || !m_reviewView) {
        return;
    }
    ReviewCore& review = m_reviewView->Review();
    const auto [back, forward] = ReviewPagingButtons(review.HasPrevPage(), review.HasNextPage());
    EnableToolButton(MainCommand::Back, back);
    EnableToolButton(MainCommand::Forward, forward);
}

void CDlgSpO2Main::OnDeviceChange(unsigned event, const std::wstring& portName)
{
    if (CDlgManager* live = Live()) {
        live->OnDeviceChange(event, DBT_DEVTYP_PORT, portName);
    }
}
