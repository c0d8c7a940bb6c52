// The live view's widgets for core tests: message boxes are recorded and answered with IDOK,
// requests to close modal windows are counted.
#pragma once

#include "platform/DialogCodes.h"
#include "spo2/live/LiveViewUi.h"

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
        return IDOK;
    }
    void CloseModalWindows(int limit) override { m_closeRequests.push_back(limit); }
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
    std::vector<Box> m_boxes;
    std::vector<int> m_closeRequests;
    std::vector<int> m_userDialogModes;
};
