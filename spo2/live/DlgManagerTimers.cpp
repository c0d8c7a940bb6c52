// The live view's timers: demo replay, keep-alive, the command queue's tick, the data wait,
// the wave-rate measurement, the alarm-sound burst and the 17 ms drawing timer.
#include "spo2/live/DlgManager.h"

#include "common/base/Clock.h"
#include "spo2/live/DemoReplay.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"

#include <numeric>

namespace {

// The rate history keeps nine one-second entries, and OnRateTick averages the newest five.
inline constexpr size_t RateRingSize = 9;
inline constexpr int DemoBytesPerTick = 9;   // one live packet per 15 ms

} // namespace

// Unknown ids are ignored. The sound-pause timer is one-shot and is killed before its handler
// runs.
void CDlgManager::OnTimer(int id)
{
    switch (id) {
    case LiveTimer::DemoReplay:
        OnDemoTick();
        break;
    case LiveTimer::SpO2AlarmBlink:
        OnSpO2AlarmBlink();
        break;
    case LiveTimer::PulseAlarmBlink:
        OnPulseAlarmBlink();
        break;
    case LiveTimer::KeepAlive:
        OnKeepAlive();
        break;
    case LiveTimer::AlarmSoundBurst:
        OnAlarmSoundBurstEnd();
        break;
    case LiveTimer::CommandQueue:
        ServiceCommandQueue();
        break;
    case LiveTimer::DataWait:
        OnDataWaitExpired();
        break;
    case LiveTimer::RateMeasurement:
        OnRateTick();
        break;
    case LiveTimer::AlarmSoundPause:
        m_timers->Kill(LiveTimer::AlarmSoundPause);
        OnAlarmPauseEnd();
        break;
    case LiveTimer::DownloadCheck:
        OnDownloadCheck();
        break;
    case LiveTimer::Drawing:
        OnDrawTimer();
        break;
    default:
        break;
    }
}

// Feeds nine bytes per tick, wrapping around the table. For example, with 20 bytes and position 18
// it feeds 18, 19 and 0 to 6, then the position becomes 7.
void CDlgManager::OnDemoTick()
{
    const std::vector<uint8_t>& table = DemoReplayTable();
    if (table.empty()) {
        return;
    }
    for (int i = 0; i < DemoBytesPerTick; ++i) {
        const uint8_t byte = table[m_demoPosition % table.size()];
        ++m_demoPosition;
        OnReceiverData((static_cast<WPARAM>(byte) << 8) | 1, 0);
    }
    m_demoPosition %= static_cast<unsigned>(table.size());
}

// The old protocol always gets a keep-alive. The new protocol gets one only when the variant flag
// is zero.
void CDlgManager::OnKeepAlive()
{
    if (!IsNewProtocol()) {
        SendOldCommand(OldCommand::KeepAlive);
    } else if (*GetDeviceVariantFlag() == 0) {
        SendNewCommand(NewCmdKeepAlive);
    }
}

void CDlgManager::OnAlarmSoundBurstEnd()
{
    // A tick arriving after SetAlarmTimer(0) is ignored.
    if (!m_alarmTimerRunning) {
        return;
    }
    m_alarmTimerRunning = false;
    m_timers->Kill(LiveTimer::AlarmSoundBurst);
    StopSounds();
    SetAlarmOff();
}

void CDlgManager::OnDataWaitExpired()
{
    // A stalled record transfer is handled there. Otherwise the session ends and is reported as
    // (1,2), not responding.
    if (OnRecordTransferStalled()) {
        return;
    }
    StopSession();
    PostToSelf(WM_SESSION_ENDED, 1, 2);
}

// Each second it stores the samples counted since the last tick and the time elapsed, clamped to
// INT32_MAX.
void CDlgManager::OnRateTick()
{
    if (!m_rateEnabled) {
        return;
    }
    const uint64_t now = Clock::TickMs();
    const uint64_t elapsed = now - m_lastTick;
    m_lastTick = now;
    m_sampleCounts.push_back(m_samplesSinceTick);
    m_elapsedMs.push_back(static_cast<int>(std::min<uint64_t>(elapsed, INT32_MAX)));
    if (m_sampleCounts.size() > RateRingSize) {
        m_sampleCounts.pop_front();
        m_elapsedMs.pop_front();
    }
    if (m_sampleCounts.size() == RateRingSize) {
        // The five newest seconds; the first entries after a start hold the time since 0.
        const long long samples = std::accumulate(m_sampleCounts.begin() + 4, m_sampleCounts.end(), 0LL);
        const long long ms = std::accumulate(m_elapsedMs.begin() + 4, m_elapsedMs.end(), 0LL);
        if (ms != 0) {
            // Five counts of 60 over 5000 ms give 300 * 1000 / 5000 = 60.0. When the time is zero,
            // the old rate stays.
            m_rate = static_cast<double>(samples) * 1000.0 / static_cast<double>(ms);
        }
    }
    // The count is reset on every tick, even before nine entries exist.
    m_samplesSinceTick = 0;
}

// Zero or a negative time cancels the burst.
void CDlgManager::SetAlarmTimer(int ms)
{
    if (ms > 0) {
        m_timers->Set(LiveTimer::AlarmSoundBurst, ms);
        m_alarmTimerRunning = true;
    } else {
        m_timers->Kill(LiveTimer::AlarmSoundBurst);
        m_alarmTimerRunning = false;
    }
}

// A second call while the timer runs does nothing. m_drawTimer holds the timer id, and 0 means
// stopped.
void CDlgManager::StartDrawTimer()
{
    if (m_drawTimer != 0) {
        return;
    }
    m_timers->Set(LiveTimer::Drawing, 17, TimerAccuracy::Precise);
    m_drawTimer = LiveTimer::Drawing;
}

void CDlgManager::StopDrawTimer()
{
    if (m_drawTimer != 0) {
        m_timers->Kill(m_drawTimer);
        m_drawTimer = 0;
    }
}

void CDlgManager::OnDrawTimer()
{
    // The timer belongs to the view and stops with it, so the view is always there.
    SendToSelf(WM_DRAW_TICK, 0, 0);
}
