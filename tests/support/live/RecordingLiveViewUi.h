// The live view's widgets for core tests: message boxes are recorded and answered with IDOK,
// requests to close modal windows are counted.
#pragma once

#include "platform/DialogCodes.h"
#include "spo2/live/LiveViewUi.h"
#include "spo2/live/StoredDataChoice.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class RecordingLiveViewUi : public LiveViewUi {
public:
    struct Box {
        std::wstring text;
        std::wstring caption;
        unsigned type = 0;
        bool operator==(const Box&) const = default;
    };

    int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned type) override
    {
        m_boxes.push_back({text, caption, type});
        // A modal box runs the event loop while the user reads it; a box shown meanwhile is
        // answered at once.
        if (whileShown && !m_showing) {
            m_showing = true;
            whileShown(m_boxes.back());
            m_showing = false;
        }
        return IDOK;
    }
    // What goes on while a box is up (the test moves the clock and delivers what was posted,
    // as the box's own event loop would); none: the box is answered at once.
    std::function<void(const Box&)> whileShown;
    void CloseModalWindows(int limit) override { m_closeRequests.push_back(limit); }
    // The stored-data list answers with the test's choice of records (counted from 1): Receive
    // with them; none: Cancel.
    int RunStoredDataChooser(StoredDataState&, bool, std::deque<std::pair<int, int>>& checked) override
    {
        if (storedDataChoice.empty()) {
            return IDCANCEL;
        }
        checked = storedDataChoice;
        return StoredDataCommand::Receive;
    }
    std::deque<std::pair<int, int>> storedDataChoice;
    // The user dialog answers through the test's function (none: Cancel); the mode of every
    // run is recorded.
    int RunUserInfoDialog(SpO2UserInfo& user, std::wstring& fileName, int mode) override
    {
        m_userDialogModes.push_back(mode);
        return userInfoDialog ? userInfoDialog(user, fileName, mode) : IDCANCEL;
    }
    std::function<int(SpO2UserInfo&, std::wstring&, int)> userInfoDialog;
    const std::vector<int>& UserDialogModes() const { return m_userDialogModes; }

    const std::vector<Box>& Boxes() const { return m_boxes; }
    const std::vector<int>& CloseRequests() const { return m_closeRequests; }
    void Clear()
    {
        m_boxes.clear();
        m_closeRequests.clear();
    }

private:
    bool m_showing = false;
    std::vector<Box> m_boxes;
    std::vector<int> m_closeRequests;
    std::vector<int> m_userDialogModes;
};
