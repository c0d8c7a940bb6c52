// The live view's window (dialog 140): a child of the main window that owns the session core
// and gives it its message boxes. Drawing arrives with the live display.
#pragma once

#include "spo2/live/DlgManager.h"
#include "spo2/live/LiveViewUi.h"

#include <QWidget>

#include <memory>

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

    int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned type) override;
    void CloseModalWindows(int limit) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<CDlgManager> m_session;
};

// A live view held the way the main window holds it: the last owner's release deletes the
// window with deleteLater, so a message already on its way finds nothing instead of freed
// memory.
std::shared_ptr<CDlgManagerView> CreateLiveView(QWidget* parent, LiveViewHost* host, SessionLinks* links = nullptr);
