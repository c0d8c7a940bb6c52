// What the live view's session core asks of its widgets: message boxes, closing the modal
// windows that a session opened over the main window, its two settings dialogs and the
// main window's attention.
#pragma once

#include "platform/DialogCodes.h"
#include "spo2/live/AlarmInput.h"
#include "spo2/session/DeviceInfoInput.h"

#include <string>

class LiveViewUi {
public:
    virtual ~LiveViewUi() = default;
    // A translated message box (MB_ type bits); the IDOK ... code of the pressed button.
    virtual int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned type) = 0;
    // Closes at most `limit` modal windows, the active one first, then each one's owner, up
    // to the main window, which stays.
    virtual void CloseModalWindows(int limit) = 0;
    // Runs the device information dialog on the values (changed only on IDOK); the result.
    virtual int RunDeviceInfoDialog(DeviceInfoDialogValues&) { return IDCANCEL; }
    // Runs the alarm settings dialog on the values (changed only on IDOK); the result.
    virtual int RunAlarmSettingDialog(AlarmSettingValues&) { return IDCANCEL; }
    // An alarm began: the main window comes back from the task bar and flashes.
    virtual void AlertMainWindow() {}
};
