// What the live view's session core asks of its widgets: message boxes, closing the modal
// windows that a session opened over the main window, its two settings dialogs and the
// main window's attention.
#pragma once

#include "platform/DialogCodes.h"
#include "spo2/live/AlarmInput.h"
#include "spo2/live/StoredDataState.h"
#include "spo2/device/DeviceInfoInput.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

class WindowToken;

// The progress window of a download. It posts the owner's progress message itself: (100, 100)
// once it reaches 100 %, (-1, 0) when the user cancels; the owner destroys it.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void SetCaption(const std::wstring& caption) = 0;
    virtual void SetText(const std::wstring& text) = 0;
    // Percent of the range; the previous position.
    virtual int SetPos(int pos) = 0;
};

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
    // The stored-data chooser over the catalogue (user blocks edited in place): the button
    // that ended it (a StoredDataCommand) with the
    // checked (user, segment) pairs counted from 1, or IDCANCEL.
    virtual int RunStoredDataChooser(StoredDataState&, bool /*storedDataFlag*/, std::deque<std::pair<int, int>>& /*checked*/) { return IDCANCEL; }
    // The record-kind chooser in mode 0 (download) or 1 (review) over the counts by kind:
    // a KindButton or IDCANCEL.
    virtual int RunKindChooser(const std::map<int, int>& /*counts*/, int /*mode*/) { return IDCANCEL; }
    // The user dialog in mode 0, 1 or 2 on the person and the file name: IDOK (Save), IDNO
    // (No) or IDCANCEL; values change only on IDOK.
    virtual int RunUserInfoDialog(SpO2UserInfo&, std::wstring& /*fileName*/, int /*mode*/) { return IDCANCEL; }
    // Opens the progress window of a download over the main window (none: no window).
    virtual std::unique_ptr<ProgressView> CreateProgress(const std::shared_ptr<WindowToken>& /*owner*/, unsigned /*message*/) { return nullptr; }
    // An alarm began: the main window comes back from the task bar and flashes.
    virtual void AlertMainWindow() {}
};
