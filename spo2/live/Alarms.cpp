// The live view's alarms: the red alarm texts, raising an alarm when SpO2 or the pulse rate
// leaves its limits or the finger is out, the looping alarm sounds with their burst and
// pause timers, the blinking of out-of-range values, the alarm settings and the pulse beep.
#include "spo2/live/DlgManager.h"

#include "common/base/Clock.h"
#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "platform/Sound.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/live/LiveSettings.h"
#include "spo2/live/LiveText.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <cwchar>

namespace {

// A limit or finger-out condition keeps the sound going for 2 s after its last tick.
inline constexpr int AlarmBurstMs = 2000;
// The blink timer ticks every 50 ms, but the bell and the digits toggle only when more than 500 ms
// have passed, so one phase lasts about half a second.
inline constexpr int BlinkTimerMs = 50;
inline constexpr uint64_t BlinkToggleMs = 500;
inline constexpr COLORREF Red = RGB(255, 0, 0);
inline constexpr int AlarmTextHeight = 25;

// The built-in sound of each kind of alarm.
int AlarmWaveResource(int kind)
{
    // Any other kind returns 0, which PlayAlarmSound treats as having no built-in sound.
    switch (kind) {
    case AlarmKind::Technical:
        return 237;
    case AlarmKind::Medium:
        return 238;
    case AlarmKind::Limit:
        return 239;
    default:
        return 0;
    }
}

} // namespace

bool IsOutsideRange(int value, int a, int b)
{
    // The limits may come in either order. Example: value 95 with limits 100 and 90 uses 90..100
    // and is inside.
    return value < std::min(a, b) || value > std::max(a, b);
}

void CDlgManager::SetAlarmLimits(int spo2Lower, int spo2Upper, int prLower, int prUpper)
{
    m_alarm.spo2Lower = spo2Lower;
    m_alarm.spo2Upper = spo2Upper;
    m_alarm.prLower = prLower;
    m_alarm.prUpper = prUpper;
}

void CDlgManager::DrawAlarmMessages()
{
    const PanelGeometry& g = m_display.geometry;
    const CurrentSample current = GetCurrentSample();
    const std::wstring label = GetLngText(STR_Alarm) + L" : ";
    const int x = g.trendW / 4;
    auto draw = [&](const std::wstring& value, int y) {
        m_canvas->DrawLabelValue(label, value, POINT{x, y}, m_display.panel, AlarmTextHeight, Red);
    };
    // While frozen, the finger-out and searching texts are not drawn, but the limit texts still
    // are. Finger out takes priority over searching.
    if (!m_display.frozen) {
        if (current.fingerOut) {
            draw(GetLngText(STR_FigureOut), 2 * g.trendH + 6 * g.gap);
        } else if (current.searching) {
            draw(GetLngText(STR_Searching), 2 * g.trendH + 6 * g.gap);
        }
    }
    // Only values that pass the validity check are compared; the upper limit is tested first, so
    // at most one SpO2 line is drawn.
    if (IsSpO2InRange(current.spo2)) {
        if (current.spo2 > m_alarm.spo2Upper) {
            draw(GetLngText(STR_Spo2) + L" > " + FormatDecimal(m_alarm.spo2Upper) + L"  ", g.trendH / 2 - g.gap);
        } else if (current.spo2 < m_alarm.spo2Lower) {
            draw(GetLngText(STR_Spo2) + L" < " + FormatDecimal(m_alarm.spo2Lower) + L"  ", g.trendH / 2 - g.gap);
        }
    }
    if (IsPulseInRange(current.pulse)) {
        const int y = g.trendH + g.trendH / 2 - 2 * g.gap;
        if (current.pulse > m_alarm.prUpper) {
            draw(GetLngText(STR_PR) + L" > " + FormatDecimal(m_alarm.prUpper) + L"  ", y);
        } else if (current.pulse < m_alarm.prLower) {
            draw(GetLngText(STR_PR) + L" < " + FormatDecimal(m_alarm.prLower) + L"  ", y);
        }
    }
}

void CDlgManager::CheckAlarms()
{
    DrawAlarmMessages();
    const CurrentSample current = GetCurrentSample();
    const bool spo2Out = IsSpO2InRange(current.spo2) && IsOutsideRange(current.spo2, m_alarm.spo2Lower, m_alarm.spo2Upper);
    const bool prOut = IsPulseInRange(current.pulse) && IsOutsideRange(current.pulse, m_alarm.prLower, m_alarm.prUpper);
    // Finger out raises the technical alarm and masks a limit alarm on the same tick.
    if (current.fingerOut) {
        SetAlarm(true, AlarmBurstMs, AlarmKind::Technical);
    } else if (spo2Out || prOut) {
        SetAlarm(true, AlarmBurstMs, AlarmKind::Limit);
    }
    // No condition: the alarm ends with its burst timer.
}

void CDlgManager::PlayAlarmSound(int kind)
{
    if (!m_alarm.soundFile.empty()) {
        // The user's file is played in a loop if it loads. If the path is empty or the load fails,
        // the built-in sound is played.
        if (std::optional<SoundClip> clip = LoadWaveFile(Paths::Resolve(m_alarm.soundFile))) {
            PlaySoundClip(*clip, true);
            return;
        }
    }
    // No usable file of the user's: the built-in sound of the kind.
    const int resource = AlarmWaveResource(kind);
    if (resource != 0) {
        if (std::optional<SoundClip> clip = LoadWaveResource(resource)) {
            PlaySoundClip(*clip, true);
        }
    }
}

void CDlgManager::SetAlarm(bool on, int burstMs, int kind)
{
    // A change of state or kind tells the parent window and restarts the alarm. The timer is
    // killed and the sound stopped before the new sound starts, so two sounds never overlap.
    if (on != m_alarm.on || kind != m_alarm.kind) {
        PostToParent(WM_ALARM_RESET, 0, 0);
        m_alarm.on = on;
        m_alarm.kind = kind;
        if (on) {
            SetAlarmTimer(0);
            StopSounds();
            PlayAlarmSound(kind);
            SetAlarmTimer(AlarmBurstMs);
            if (m_ui) {
                m_ui->AlertMainWindow();
            }
        } else if (burstMs <= 0) {
            SetAlarmTimer(0);
            StopSounds();
        } else if (!IsAlarmTimerRunning()) {
            SetAlarmTimer(burstMs);
        }
    }
    // While the condition lasts every tick pushes the end of the burst on.
    if (m_alarm.on && IsAlarmTimerRunning()) {
        SetAlarmTimer(burstMs);
    }
}

void CDlgManager::SetAlarmOff()
{
    // The end of a burst: quietly, the next change tells the main window.
    m_alarm.on = false;
    m_alarm.kind = AlarmKind::None;
}

void CDlgManager::StopSounds()
{
    m_alarm.beep.Stop();
    PurgeSound();
}

void CDlgManager::ClearPendingPulseBeep()
{
    m_alarm.beepDone = false;
}

void CDlgManager::SilenceAlarm()
{
    // The burst and the sound stop, and the pause timer starts in milliseconds: a 60 s pause gives
    // 60000.
    SetAlarmTimer(0);
    StopSounds();
    RestartTimer(LiveTimer::AlarmSoundPause, m_alarm.pauseSeconds * 1000);
}

void CDlgManager::OnAlarmPauseEnd()
{
    // The spine has killed timer 9; the next tick that still sees a condition sounds again.
    m_alarm.on = false;
}

void CDlgManager::AlarmSettings()
{
    AlarmSettingValues values;
    values.spo2Upper = m_alarm.spo2Upper;
    values.spo2Lower = m_alarm.spo2Lower;
    values.prUpper = m_alarm.prUpper;
    values.prLower = m_alarm.prLower;
    values.pauseSeconds = m_alarm.pauseSeconds;
    values.soundPath = m_alarm.soundFile;
    if (!m_ui || m_ui->RunAlarmSettingDialog(values) != IDOK) {
        return;
    }
    // Nothing is applied unless the dialog returns IDOK. Then the limits, pause and sound file are
    // taken and the pause is saved.
    SetAlarmLimits(values.spo2Lower, values.spo2Upper, values.prLower, values.prUpper);
    m_alarm.pauseSeconds = values.pauseSeconds;
    WriteAlarmSoundPauseTime(values.pauseSeconds);
    PostToParent(WM_ALARM_PAUSE_CHANGED, static_cast<WPARAM>(values.pauseSeconds), 0);
    m_display.lastSpO2 = m_display.lastPR = m_display.lastPI = 0;
    m_alarm.soundFile = values.soundPath;
    // A burst of 0 stops any sound at once, so the new settings start from silence.
    SetAlarm(false, 0, AlarmKind::None);
    RedrawPanel();
}

void CDlgManager::UpdateLimitBlink()
{
    const CurrentSample current = GetCurrentSample();
    auto update = [&](LimitBlink& blink, bool spo2, int value, bool valid, int lower, int upper, int timer) {
        // Invalid values count as inside, so blinking stops when the finger is out. The timer is
        // killed before the redraw, so no tick draws over it.
        if (!valid || !IsOutsideRange(value, lower, upper)) {
            if (blink.blinking) {
                m_timers->Kill(timer);
                StopBlinking(blink, spo2, value);
            }
        } else if (!blink.blinking) {
            // Both ticks start at now, so the first toggle comes more than 500 ms after the value
            // leaves its limits.
            RestartTimer(timer, BlinkTimerMs);
            blink.blinking = true;
            blink.state = 1;
            blink.bellTick = blink.digitTick = Clock::TickMs();
        }
    };
    update(m_alarm.spo2Blink, true, current.spo2, IsSpO2InRange(current.spo2), m_alarm.spo2Lower, m_alarm.spo2Upper,
           LiveTimer::SpO2AlarmBlink);
    update(m_alarm.prBlink, false, current.pulse, IsPulseInRange(current.pulse), m_alarm.prLower, m_alarm.prUpper,
           LiveTimer::PulseAlarmBlink);
}

void CDlgManager::StopBlinking(LimitBlink& blink, bool spo2, int value)
{
    const PanelGeometry& g = m_display.geometry;
    blink.blinking = false;
    blink.state = 0;
    blink.bellPhase = false;
    blink.digitPhase = false;
    const POINT origin = spo2 ? m_display.spo2Digits : m_display.prDigits;
    // Clears the digit area at origin.x + 80..120 and redraws the digits in the normal set, or
    // "---" for an invalid value.
    m_canvas->Clear(RECT{origin.x + 80, origin.y, origin.x + 120, origin.y + 50});
    const bool valid = spo2 ? IsSpO2InRange(value) : IsPulseInRange(value);
    m_canvas->DrawGlyphs(spo2 ? PanelGlyphs::SpO2Digits : PanelGlyphs::PRDigits, valid ? FormatDecimal3(value) : L"---",
                         origin.x, origin.y);
    // The blinking bell stood beside the bell's normal place: it goes with the blinking, and
    // the numerics draw the normal bell again.
    const POINT spot{g.panelW - g.gap + 2, spo2 ? 2 * g.gap + 12 : g.trendH + 3 * g.gap + 12};
    const RECT bell{spot.x - 11, spot.y - 16, spot.x + 12, spot.y + 17};
    m_canvas->Clear(bell);
    m_canvas->Invalidate(bell);
}

void CDlgManager::OnSpO2AlarmBlink()
{
    BlinkTick(m_alarm.spo2Blink, true);
}

void CDlgManager::OnPulseAlarmBlink()
{
    BlinkTick(m_alarm.prBlink, false);
}

void CDlgManager::BlinkTick(LimitBlink& blink, bool spo2)
{
    const PanelGeometry& g = m_display.geometry;
    const uint64_t now = Clock::TickMs();
    // The subtraction is unsigned on millisecond ticks; a tick that comes sooner than 500 ms after
    // the last toggle changes nothing.
    if (now - blink.bellTick > BlinkToggleMs) {
        const POINT spot{g.panelW - g.gap + 2, spo2 ? 2 * g.gap + 12 : g.trendH + 3 * g.gap + 12};
        const RECT bell{spot.x - 11, spot.y - 16, spot.x + 12, spot.y + 17};
        // The bell alternates only while an alarm sounds. Otherwise each toggle redraws the normal
        // bell for this value.
        if (m_alarm.on && blink.bellPhase) {
            m_canvas->DrawGlyphs(PanelGlyphs::Bells, L"r", bell.left, bell.top);
        } else {
            m_canvas->Clear(bell);
            m_canvas->DrawGlyphs(PanelGlyphs::Bells, spo2 ? L"b" : L"y", spot.x - 8, spot.y - 12);
        }
        blink.bellPhase = !blink.bellPhase;
        blink.bellTick = now;
        m_canvas->Invalidate(bell);
    }
    if (now - blink.digitTick > BlinkToggleMs) {
        // The decoder's newest value, not the delayed one.
        int value = 0;
        // The value comes from whichever decoder the current protocol uses.
        if (IsNewProtocol()) {
            value = spo2 ? m_packInfoNew.GetRealTimeValues().spo2 : m_packInfoNew.GetRealTimeValues().pulse;
        } else {
            value = spo2 ? m_packInfo.GetLiveValues().spo2 : m_packInfo.GetLiveValues().pulse;
        }
        const POINT origin = spo2 ? m_display.spo2Digits : m_display.prDigits;
        const RECT digits{origin.x + 80, origin.y, origin.x + 120, origin.y + 50};
        m_canvas->Clear(digits);
        PanelGlyphs set = spo2 ? PanelGlyphs::SpO2Digits : PanelGlyphs::PRDigits;
        // The alarm digit set is used on alternate phases only while the alarm is on; otherwise
        // the normal digits are redrawn each time.
        if (m_alarm.on && blink.digitPhase) {
            set = spo2 ? PanelGlyphs::SpO2AlarmDigits : PanelGlyphs::PRAlarmDigits;
        }
        m_canvas->DrawGlyphs(set, FormatDecimal3(value), origin.x, origin.y);
        blink.digitPhase = !blink.digitPhase;
        blink.digitTick = now;
        // The invalidated width of 123 covers all the digits, wider than the cleared part.
        m_canvas->Invalidate(RECT{origin.x, origin.y, origin.x + 123, origin.y + 50});
    }
}
