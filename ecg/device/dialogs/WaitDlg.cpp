#include "ecg/device/dialogs/WaitDlg.h"

#include "ecg/device/WaitEvent.h"
#include "platform/TimerService.h"

#include <QLabel>

CWaitDlg::CWaitDlg(QWidget* parent)
    : TemplateDialog(QStringLiteral("CWaitDlg"), parent)
{
    // The signal may come from any thread; the dialog answers it on its own.
    connect(this, &CWaitDlg::EventSet, this, &CWaitDlg::OnEventSet, Qt::QueuedConnection);
}

CWaitDlg::~CWaitDlg()
{
    Detach();
}

void CWaitDlg::Detach()
{
    if (m_pEvent && m_listener != 0) {
        m_pEvent->RemoveListener(m_listener);
        m_listener = 0;
    }
}

bool CWaitDlg::OnInitDialog()
{
    if (auto* text = GetDlgItem<QLabel>(1512)) {
        text->setText(m_strText);
    }
    m_timers = GetTimerService().CreateTimerSet([this](int id) {
        if (id == kCloseTimer) {
            m_timers->Kill(kCloseTimer);
            Detach();
            EndDialog(IDOK);
        }
    });
    if (m_pEvent) {
        // Removed in the destructor before the dialog goes, never called after.
        m_listener = m_pEvent->AddListener([this] { emit EventSet(); });
        if (m_pEvent->IsSet()) {
            OnEventSet();
        }
    }
    return true;
}

void CWaitDlg::OnEventSet()
{
    if (m_timers && !m_timers->IsSet(kCloseTimer)) {
        m_timers->Set(kCloseTimer, kCloseDelayMs);
    }
}

bool CWaitDlg::CloseArmed() const
{
    return m_timers && m_timers->IsSet(kCloseTimer);
}
