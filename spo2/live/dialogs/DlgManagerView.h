// The live view's window (dialog 140): a child of the main window that owns the session core
// and its panel image, shows the image and gives the core its message boxes and dialogs.
#pragma once

#include "spo2/live/DlgManager.h"
#include "spo2/live/LiveViewUi.h"

#include <QWidget>

#include <memory>

class LivePanel;
class LiveViewHost;
class SessionLinks;

class CDlgManagerView : public QWidget, public LiveViewUi {
public:
    // The panel the live view draws, in pixels.
    static constexpr int PanelWidth = 700;
    static constexpr int PanelHeight = 450;

    // links: where connections come from (none: the program's transports).
    CDlgManagerView(QWidget* parent, LiveViewHost* host, SessionLinks* links = nullptr);
    ~CDlgManagerView() override;

    CDlgManager& Session() { return *m_session; }
    LivePanel& Panel() { return *m_panel; }

    int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned type) override;
    void CloseModalWindows(int limit) override;
    int RunDeviceInfoDialog(DeviceInfoDialogValues& values) override;
    int RunAlarmSettingDialog(AlarmSettingValues& values) override;
    int RunStoredDataChooser(StoredDataState& stored, bool storedDataFlag,
                             std::deque<std::pair<int, int>>& checked) override;
    int RunKindChooser(const std::map<int, int>& counts, int mode) override;
    int RunUserInfoDialog(SpO2UserInfo& user, std::wstring& fileName, int mode) override;
    std::unique_ptr<ProgressView> CreateProgress(const std::shared_ptr<WindowToken>& owner, unsigned message) override;
    void AlertMainWindow() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // True when the record (user and segment from 0) of the catalogue was saved already.
    bool IsRecordSaved(const StoredDataState& stored, int user, int segment) const;

    std::unique_ptr<LivePanel> m_panel;
    std::unique_ptr<CDlgManager> m_session;
};

// A live view held the way the main window holds it: the last owner's release deletes the
// window with deleteLater, so a message already on its way finds nothing instead of freed
// memory.
std::shared_ptr<CDlgManagerView> CreateLiveView(QWidget* parent, LiveViewHost* host, SessionLinks* links = nullptr);
