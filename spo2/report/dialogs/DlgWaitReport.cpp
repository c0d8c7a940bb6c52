/*
 * Shows the generating-report box in one of two modes, chosen by the constructor. For a job,
 * OnInitDialog ends at once only if Finish already ran; otherwise the box waits for Finish. For a
 * file, it starts timer kTimerId, and OnTimer polls for the file every 500 ms, adding up the
 * waited time until it ends with IDOK or IDABORT.
 */
#include "spo2/report/dialogs/DlgWaitReport.h"

#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "spo2/app/Options.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/report/dialogs/ReportDialogLayout.h"

#include <QLabel>

#include <filesystem>
#include <system_error>
#include <utility>

CDlgWaitReport::CDlgWaitReport(QWidget* parent)
    : TemplateDialog(QStringLiteral("CDlgWaitReport"), parent), m_limitMs(0), m_forJob(true)
{
}

CDlgWaitReport::CDlgWaitReport(QWidget* parent, std::wstring path, int limitMs)
    : TemplateDialog(QStringLiteral("CDlgWaitReport"), parent), m_path(std::move(path)), m_limitMs(limitMs),
      m_forJob(false)
{
}

CDlgWaitReport::~CDlgWaitReport() = default;

bool CDlgWaitReport::OnInitDialog()
{
    setWindowTitle(LngQString(STR_GenerateReport));
    if (auto* message = GetDlgItem<QLabel>(IDC_STATIC_MESSAGE))
        message->setText(LngQString(STATIC_GeneratingReport));
    // The close box is greyed: the title bar keeps only its caption.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) & ~Qt::WindowCloseButtonHint &
                   ~Qt::WindowSystemMenuHint);
    if (m_forJob) {
        // A Finish that came before the box was shown only set the flag; ending here covers that
        // order of calls.
        if (m_finished)
            EndDialog(IDOK);
        return true;
    }
    m_timers = GetTimerService().CreateTimerSet([this](int id) { OnTimer(id); });
    m_timers->Set(kTimerId, kTimerPeriodMs);
    return true;
}

void CDlgWaitReport::Finish()
{
    m_finished = true;
    if (isVisible())
        EndDialog(IDOK);
}

void CDlgWaitReport::OnTimer(int id)
{
    if (id != kTimerId || m_forJob)
        return;
    std::error_code error;
    // Looked for through the folder held since the start, whatever now has its old name.
    m_found = !m_path.empty() && std::filesystem::exists(Paths::Reached(Paths::Resolve(m_path)), error);
    // The waited time counts ticks, not clock time. With the default 30000 ms limit, the box
    // aborts on the 60th tick without the file.
    m_waitedMs += kTimerPeriodMs;
    if (m_found) {
        m_timers->Kill(kTimerId);
        EndDialog(IDOK);
        return;
    }
    // An empty path aborts on the first tick.
    if (m_path.empty() || m_waitedMs >= m_limitMs) {
        m_timers->Kill(kTimerId);
        if (GetOptions().IsTrue(L"Log"))
            WriteLog(L"Generate Report: the report file did not appear: " + m_path);
        EndDialog(IDABORT);
    }
}
