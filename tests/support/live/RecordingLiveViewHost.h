// A main window stand-in for live-view tests: it records every message the view posts to it
// and every enabling of the window, in order; WM_CMD_DONE goes back to the view as the main
// window hands it.
#pragma once

#include "platform/PrivateMessages.h"
#include "spo2/live/LiveViewHost.h"
#include "tests/support/MessageRecorder.h"

#include <QObject>

#include <vector>

class RecordingLiveViewHost : public QObject, public LiveViewHost {
public:
    RecordingLiveViewHost() = default;

    QObject* HostWindow() override { return this; }

    void OnLiveNotify(WPARAM w, LPARAM l) override { Record(WM_LIVE_NOTIFY, w, l); }
    void OnSetDevType(WPARAM w, LPARAM l) override { Record(WM_SET_DEV_TYPE, w, l); }
    void OnDeviceClock(WPARAM w, LPARAM l) override { Record(WM_DEVICE_CLOCK, w, l); }
    void OnCmdDone(WPARAM w, LPARAM l) override
    {
        Record(WM_CMD_DONE, w, l);
        LiveViewHost::OnCmdDone(w, l);
    }
    void OnStoredInfoDone(WPARAM w, LPARAM l) override { Record(WM_STORED_INFO_DONE, w, l); }
    void OnOpenStoredData(WPARAM w, LPARAM l) override { Record(WM_OPEN_STORED_DATA, w, l); }
    void OnCloseView(WPARAM w, LPARAM l) override { Record(WM_CLOSE_VIEW, w, l); }
    void OnExitApp(WPARAM w, LPARAM l) override { Record(WM_EXIT_APP, w, l); }
    void OnAlarmReset(WPARAM w, LPARAM l) override { Record(WM_ALARM_RESET, w, l); }
    void OnAlarmPauseChanged(WPARAM w, LPARAM l) override { Record(WM_ALARM_PAUSE_CHANGED, w, l); }
    void EnableWindow(bool enable) override { m_enables.push_back(enable); }

    const std::vector<RecordedMessage>& Messages() const { return m_messages; }
    // The messages of one id, in order.
    std::vector<RecordedMessage> MessagesOf(unsigned message) const;
    const std::vector<bool>& Enables() const { return m_enables; }
    void Clear();

protected:
    bool event(QEvent* event) override;

private:
    void Record(unsigned message, WPARAM w, LPARAM l) { m_messages.push_back({message, w, l}); }

    std::vector<RecordedMessage> m_messages;
    std::vector<bool> m_enables;
};
