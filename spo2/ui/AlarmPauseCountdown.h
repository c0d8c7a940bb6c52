// The alarm-sound pause shown in the status bar: Stop Alarm Sound starts it with the full
// pause, a 1 s window timer counts it down, and at 0 the text goes and the pause is reloaded.
#pragma once

#include "platform/TimerService.h"

#include <functional>
#include <memory>
#include <string>

class AlarmPauseCountdown {
public:
    // The window's timer id.
    static constexpr int kTimerId = 1;
    static constexpr int kPeriodMs = 1000;

    // pane: shows a text in status pane 0 (empty clears it). pauseSeconds: the configured
    // pause, read when the countdown is (re)loaded.
    AlarmPauseCountdown(std::function<void(const std::wstring&)> pane, std::function<int()> pauseSeconds);

    // Loads the full pause, shows it and starts the timer.
    void Start();
    // Kills the timer and clears the pane; with reload the countdown takes the configured
    // pause again.
    void Stop(bool reload);
    // One timer tick.
    void OnTick();

    int Remaining() const { return m_remaining; }
    bool IsRunning() const { return m_timers->IsSet(kTimerId); }

private:
    void Show();

    std::function<void(const std::wstring&)> m_pane;
    std::function<int()> m_pauseSeconds;
    int m_remaining;
    std::unique_ptr<TimerSet> m_timers;
};
