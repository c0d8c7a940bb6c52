// The modal wait of the Bluetooth rename: shows a text and closes itself about 100 ms after
// the event it watches is set, whoever sets it. No thread of its own: setting the event
// signals the dialog, which then arms a single 100 ms shot on the timer service. Escape
// cannot end it.
#pragma once

#include "platform/dialogs/TemplateDialog.h"

#include <memory>

class CWaitEvent;
class TimerSet;

class CWaitDlg : public TemplateDialog {
    Q_OBJECT
public:
    explicit CWaitDlg(QWidget* parent = nullptr);
    ~CWaitDlg() override;

    // Set by the caller before DoModal; the event is the caller's and outlives the dialog.
    CWaitEvent* m_pEvent = nullptr;
    QString m_strText;

    static constexpr int kCloseTimer = 1;
    static constexpr int kCloseDelayMs = 100;

    bool CloseArmed() const;

signals:
    void EventSet();

protected:
    bool OnInitDialog() override;
    void OnCancel() override {}
    void OnOK() override {}

private:
    void OnEventSet();
    void Detach();

    std::unique_ptr<TimerSet> m_timers;
    int m_listener = 0;
};
