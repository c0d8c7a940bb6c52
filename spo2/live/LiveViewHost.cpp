/*
 * Connects the main window to the live view: DispatchLiveViewMessage turns a window-message event
 * into a call on the host's matching handler, and OnCmdDone hands command completions back to the
 * view through the guarded pointer that SetLiveView fills.
 */
#include "spo2/live/LiveViewHost.h"

#include "platform/PrivateMessages.h"
#include "spo2/live/DlgManager.h"

void LiveViewHost::OnCmdDone(WPARAM command, LPARAM status)
{
    // The QPointer reads null once the view object has been destroyed, so a completion arriving
    // later is dropped.
    if (CDlgManager* view = LiveView()) {
        view->OnCommandDone(command, status);
    }
}

void LiveViewHost::SetLiveView(CDlgManager* view)
{
    m_view = view;
}

CDlgManager* LiveViewHost::LiveView() const
{
    return m_view.data();
}

bool DispatchLiveViewMessage(LiveViewHost& host, const QEvent* event)
{
    const WindowMessage* message = WindowMessage::From(event);
    // Events that are not window messages return false, so the caller's own event handling goes
    // on.
    if (!message) {
        return false;
    }
    struct Route {
        unsigned message;
        void (LiveViewHost::*handler)(WPARAM, LPARAM);
    };
    // A static table, built once; a message not listed here falls out of the loop and also returns
    // false.
    static const Route routes[] = {
        {WM_LIVE_NOTIFY, &LiveViewHost::OnLiveNotify},
        {WM_SET_DEV_TYPE, &LiveViewHost::OnSetDevType},
        {WM_DEVICE_CLOCK, &LiveViewHost::OnDeviceClock},
        {WM_CMD_DONE, &LiveViewHost::OnCmdDone},
        {WM_STORED_INFO_DONE, &LiveViewHost::OnStoredInfoDone},
        {WM_OPEN_STORED_DATA, &LiveViewHost::OnOpenStoredData},
        {WM_CLOSE_VIEW, &LiveViewHost::OnCloseView},
        {WM_EXIT_APP, &LiveViewHost::OnExitApp},
        {WM_ALARM_RESET, &LiveViewHost::OnAlarmReset},
        {WM_ALARM_PAUSE_CHANGED, &LiveViewHost::OnAlarmPauseChanged},
    };
    for (const Route& route : routes) {
        if (route.message == message->Message()) {
            (host.*route.handler)(message->WParam(), message->LParam());
            return true;
        }
    }
    return false;
}
