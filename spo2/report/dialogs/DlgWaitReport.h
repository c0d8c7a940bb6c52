// Generate Report: the box that says the report is being made. Shown for a job, it stays
// until the job's end is told (Finish), however long the job runs; shown for a file, it
// looks every 500 ms until the file is there and gives up after a time limit, so a file that
// never comes cannot hold the program, and the caller learns whether it came.
#pragma once

#include "platform/TimerService.h"
#include "platform/dialogs/TemplateDialog.h"

#include <memory>
#include <string>

class CDlgWaitReport : public TemplateDialog {
public:
    static constexpr int IDC_STATIC_MESSAGE = 1104;
    static constexpr int kTimerId = 1;
    static constexpr int kTimerPeriodMs = 500;
    static constexpr int kDefaultLimitMs = 30000;

    // Waits for a job: DoModal gives IDOK once Finish was called.
    explicit CDlgWaitReport(QWidget* parent);
    // Waits for the file at path (a native path as text). DoModal gives IDOK once the file
    // exists, IDABORT when limitMs passed first or the path is empty.
    CDlgWaitReport(QWidget* parent, std::wstring path, int limitMs = kDefaultLimitMs);
    ~CDlgWaitReport() override;

    const std::wstring& GetPath() const { return m_path; }
    bool FileFound() const { return m_found; }
    // Timer 1 looks for the file; other timers are not this box's.
    void OnTimer(int id);
    // The job is over: the box ends (or, not shown yet, is never shown).
    void Finish();

protected:
    bool OnInitDialog() override;
    // Escape does not end the box; only the job's end, the file or the time limit does.
    void OnCancel() override {}

private:
    std::wstring m_path;
    int m_limitMs;
    bool m_forJob;
    bool m_finished = false;
    int m_waitedMs = 0;
    bool m_found = false;
    std::unique_ptr<TimerSet> m_timers;
};
