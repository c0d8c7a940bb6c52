/*
 * Counts an alarm pause down, one step per timer period. Start reloads the seconds from the
 * callback, shows them and starts the timer. Each tick lowers the count and shows it; at zero or
 * below, Stop kills the timer, clears the pane and reloads the count. Only kTimerId's ticks reach
 * OnTick.
 */
#include "spo2/ui/AlarmPauseCountdown.h"

#include "spo2/app/LanguageKeys.h"

AlarmPauseCountdown::AlarmPauseCountdown(std::function<void(const std::wstring&)> pane,
                                         std::function<int()> pauseSeconds)
    : m_pane(std::move(pane))
    , m_pauseSeconds(std::move(pauseSeconds))
    , m_remaining(m_pauseSeconds())
    , m_timers(GetTimerService().CreateTimerSet([this](int id) {
        if (id == kTimerId) {
            OnTick();
        }
    }))
{
}

void AlarmPauseCountdown::Start()
{
    // Killing the timer first makes Start a restart from the full count when a countdown is
    // already running.
    m_timers->Kill(kTimerId);
    m_remaining = m_pauseSeconds();
    Show();
    m_timers->Set(kTimerId, kPeriodMs);
}

void AlarmPauseCountdown::Stop(bool reload)
{
    m_timers->Kill(kTimerId);
    // An empty text clears the pane.
    m_pane(std::wstring());
    // With reload false, the remaining count is kept as it was stopped.
    if (reload) {
        m_remaining = m_pauseSeconds();
    }
}

void AlarmPauseCountdown::OnTick()
{
    --m_remaining;
    Show();
    // A pause of 3 shows 3 at Start, then 2, 1 and 0, and then the pane is cleared.
    if (m_remaining <= 0) {
        Stop(true);
    }
}

void AlarmPauseCountdown::Show()
{
    m_pane(GetLngText(STATIC_RestoreAlarmSound) + std::to_wstring(m_remaining));
}
