// The main window's side of the live view: one function per message the view posts to it,
// and the window's enabling. The host reaches the view only through a guarded pointer, so a
// message that arrives after the view has gone does nothing.
#pragma once

#include "platform/WindowMessage.h"

#include <QPointer>

class CDlgManager;
class QEvent;
class QObject;

class LiveViewHost {
public:
    virtual ~LiveViewHost() = default;

    // The window the view posts its messages to; its event handler routes them here through
    // DispatchLiveViewMessage.
    virtual QObject* HostWindow() = 0;

    // WM_LIVE_NOTIFY: lParam 0 closes the live view, 1 refreshes the status panes, 2 enables
    // Freeze Wave, 3 updates the Device Stored Data item, 4 refreshes the title.
    virtual void OnLiveNotify(WPARAM wParam, LPARAM lParam) = 0;
    // WM_SET_DEV_TYPE: runs the device-information settings.
    virtual void OnSetDevType(WPARAM wParam, LPARAM lParam) = 0;
    // WM_DEVICE_CLOCK: shows the device clock.
    virtual void OnDeviceClock(WPARAM wParam, LPARAM lParam) = 0;
    // WM_CMD_DONE (command, status): handed back to the view's OnCommandDone.
    virtual void OnCmdDone(WPARAM command, LPARAM status);
    // WM_STORED_INFO_DONE: the stored-record lists are complete.
    virtual void OnStoredInfoDone(WPARAM wParam, LPARAM lParam) = 0;
    // WM_OPEN_STORED_DATA: runs Device Stored Data.
    virtual void OnOpenStoredData(WPARAM wParam, LPARAM lParam) = 0;
    // WM_CLOSE_VIEW: runs Close.
    virtual void OnCloseView(WPARAM wParam, LPARAM lParam) = 0;
    // WM_EXIT_APP: runs Exit.
    virtual void OnExitApp(WPARAM wParam, LPARAM lParam) = 0;
    // WM_ALARM_RESET: clears the alarm status.
    virtual void OnAlarmReset(WPARAM wParam, LPARAM lParam) = 0;
    // WM_ALARM_PAUSE_CHANGED (pause seconds): retitles "Stop Alarm Sound".
    virtual void OnAlarmPauseChanged(WPARAM seconds, LPARAM lParam) = 0;
    // Enables or disables the main window (while stored data only are read).
    virtual void EnableWindow(bool enable) = 0;

    // The live view the host shows; null once it has gone.
    void SetLiveView(CDlgManager* view);
    CDlgManager* LiveView() const;

private:
    QPointer<CDlgManager> m_view;
};

// Routes one of the live view's messages to the host's function; false for any other event.
bool DispatchLiveViewMessage(LiveViewHost& host, const QEvent* event);
