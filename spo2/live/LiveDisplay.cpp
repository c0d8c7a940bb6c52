// The live view's drawing: the panel's set-up and fixed layout, the per-tick step (sweep
// wave, numerics, pulse indicators, alarms), the trend windows and the frozen-wave browser.
// Every step draws into the canvas's panel image; only a presented or invalidated image
// reaches the window.
#include "spo2/live/DlgManager.h"

#include "common/store/CaseStore.h"
#include "common/base/Clock.h"
#include "common/language/LngTable.h"
#include "platform/DialogCodes.h"
#include "spo2/app/Folders.h"
#include "spo2/graphs/TimeLabels.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/live/LiveSettings.h"
#include "spo2/live/LiveText.h"
#include "spo2/device/DeviceFlags.h"

#include <algorithm>
#include <cstdio>

namespace {

// Size of the sweep wave area in pixels. It is passed to CreateSweepWave together with the sweep
// length and the value range below.
inline constexpr int WaveWidth = 465;
inline constexpr int WaveHeight = 125;
// Samples in one sweep. It is also the length of a frozen-wave window and the step of each scroll
// back or forward.
inline constexpr int WaveSweep = 300;
inline constexpr int WaveMinimum = -2;
inline constexpr int WaveMaximum = 130;
// The resource loaded as the pulse beep that DrawPulseIndicators plays.
inline constexpr int PulseWaveResource = 228;
// The signal bar's level is capped at 15, and each level is worth 5 pixels of the 95-pixel bar.
inline constexpr int MaxBarLevel = 15;
inline constexpr int BarHeight = 95;
inline constexpr COLORREF SeparatorColor = RGB(200, 200, 200);
inline constexpr COLORREF White = RGB(255, 255, 255);
inline constexpr COLORREF Yellow = RGB(255, 255, 0);

RECT Rect(int left, int top, int right, int bottom)
{
    return RECT{left, top, right, bottom};
}

// The area the digits of a value are cleared in before they are drawn again.
RECT DigitClearRect(POINT origin)
{
    // Example: origin (300, 90) clears the rectangle from (380, 90) to (420, 140).
    return Rect(origin.x + 80, origin.y, origin.x + 120, origin.y + 50);
}

} // namespace

// The ranges live in a function-local static, so they outlive any one view. A view opened later
// starts with the ranges an earlier one set.
TrendRanges& GetTrendRanges()
{
    static TrendRanges ranges;
    return ranges;
}

bool CDlgManager::IsTParaMode() const
{
    // Reads the option on every call. In this mode missing values are drawn as numbers rather than
    // dashes, and the SpO2 digits get another x position.
    return GetOptions().IsTrue(L"TPara");
}

bool CDlgManager::IsPulseSoundOn() const
{
    return IsPulseSoundSetting();
}

std::wstring CDlgManager::FormatPerfusionIndex(int pi)
{
    // Truncated to tenths before it is written: 129 shows " 1.2".
    return FormatTenthsOfHundredths(pi / 10 * 10);
}

// Must run before any drawing. It picks the canvas, sets up the wave, builds both trend graphs and
// lays out the panel. The null canvas stands in when none is given, so later calls never test
// m_canvas. Until initialised is set, the trend functions return at once.
void CDlgManager::OnInitDialog(LivePanelCanvas* canvas)
{
    m_canvas = canvas ? canvas : &m_nullCanvas;
    const PanelGeometry& g = m_display.geometry;
    m_display.colors = m_canvas->SchemeColors();
    m_alarm.beep.LoadResource(PulseWaveResource);

    m_canvas->CreateSweepWave(WaveWidth, WaveHeight, WaveSweep, WaveMinimum, WaveMaximum);
    m_canvas->SetWaveColor(m_display.colors.wave);

    // Both graphs start at 1x1. DrawTrends and ApplyTrendColorsAndSizes size them to their
    // rectangles before they are drawn.
    m_display.spo2Graph = std::make_unique<CTrendGraph>(SIZE{1, 1}, 0, 3600, 300, 100, 70, 10, &IsSpO2InRange);
    m_display.prGraph = std::make_unique<CTrendGraph>(SIZE{1, 1}, 0, 3600, 300, 120, 30, 20, &IsPulseInRange);
    for (CTrendGraph* graph : {m_display.spo2Graph.get(), m_display.prGraph.get()}) {
        graph->SetLabelFormatters(&FormatElapsedTime, nullptr);
    }
    m_display.spo2Graph->SetAxisCaption(L"SpO2", L"%", false);
    m_display.prGraph->SetAxisCaption(L"PR", GetLngText(STR_Bpm), false);
    // The saved ranges are passed back through SetTrendRanges. It keeps only ordered pairs and,
    // now that the graphs exist, applies them and the captions.
    const TrendRanges ranges = GetTrendRanges();
    SetTrendRanges(ranges.spo2Top, ranges.spo2Bottom, ranges.prTop, ranges.prBottom);

    // The two trends are stacked on the left, with the wave below them and the digits to their
    // right. Example with trendH 140 and gap 10: the PR trend spans y 155 to 295 and the wave
    // starts at y 305.
    m_display.panel = Rect(0, 0, g.panelW, g.panelH);
    m_display.spo2Trend = Rect(0, 5, g.trendW, g.trendH + 5);
    m_display.prTrend = Rect(0, g.trendH + g.gap + 5, g.trendW, 2 * g.trendH + g.gap + 5);
    m_display.wave = POINT{5, 2 * g.trendH + 2 * g.gap + 5};
    m_display.spo2Digits = POINT{IsTParaMode() ? g.trendW + 40 - 3 * g.gap : g.trendW + g.gap, 3 * g.gap + 60};
    m_display.prDigits = POINT{g.trendW + g.gap, g.trendH + 4 * g.gap + 60};
    m_canvas->Clear(m_display.panel);

    // A vertical separator marks the trends' right edge. Horizontal ones run through the gap below
    // each trend, across the whole panel width.
    m_canvas->DrawLine(POINT{g.trendW, 1}, POINT{g.trendW, 2 * g.gap + 2 * g.trendH + 1}, 1, SeparatorColor);
    m_canvas->DrawLine(POINT{1, g.trendH + g.gap + 1}, POINT{g.panelW - 1, g.trendH + g.gap + 1}, 2, SeparatorColor);
    m_canvas->DrawLine(POINT{1, 2 * g.gap + 2 * g.trendH + 1}, POINT{g.panelW - 1, 2 * g.gap + 2 * g.trendH + 1}, 2,
                       SeparatorColor);

    // The trend time axis counts seconds since local midnight at the moment the view opens.
    // 14:30:05 gives 52205. The frozen-wave times count from the same second.
    const std::tm now = Clock::LocalTime(Clock::Now());
    m_display.trendStartSecond = now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec;
    LoadTrendWindow(*m_live.ring2, m_display.trendSpan, m_display.trendStep);

    m_display.spo2Graph->SetColors(RGB(128, 128, 128), m_display.colors.spo2Trend, RGB(0, 0, 0), RGB(80, 80, 80));
    m_display.spo2Graph->SetCurveColor(m_display.colors.spo2Trend);
    m_display.prGraph->SetColors(RGB(128, 128, 128), m_display.colors.prTrend, RGB(0, 0, 0), RGB(80, 80, 80));
    m_display.prGraph->SetCurveColor(m_display.colors.prTrend);
    m_display.spo2Graph->SetAxisCaption(L"SpO2", L"%", false);
    m_display.prGraph->SetAxisCaption(L"PR", GetLngText(STR_Bpm), false);
    // From here on, LoadTrendWindow, DrawTrends and the other trend functions act. The draws below
    // fill the panel once before the first tick.
    m_display.initialised = true;

    DrawUserName();
    DrawNumerics();
    DrawRecordIndicator();
    ApplyTrendAntiAlias();
    DrawTrends();

    std::wstring soundPath;
    // The alarm sound file changes only when a path is read. Otherwise the earlier value stays.
    if (ReadAlarmSoundPath(soundPath)) {
        m_alarm.soundFile = soundPath;
    }

    // The ECG strips of a variant device go into the case store, when it exists.
    if (IsNewProtocol() && *GetDeviceVariantFlag() != 0) {
        if (CaseStoreFound()) {
            auto store = std::make_unique<CADODatabase>();
            // The store is kept only after Open succeeds. On failure a message box is shown,
            // caseStore is left untouched and the view goes on without it.
            try {
                store->Open(MakeCaseStoreConnectionString(GetHX37Folder()), L"", L"");
                m_live.caseStore = std::move(store);
            } catch (const CADOException&) {
                ShowMessage(L"ecg数据库连接失败！", L"", MB_OK);
            }
        }
    }
}

void CDlgManager::ApplyTrendColorsAndSizes()
{
    // Does nothing before OnInitDialog has built the graphs. It sets the same colours OnInitDialog
    // uses, then resizes each graph to its rectangle.
    if (!m_display.initialised) {
        return;
    }
    for (auto [graph, curve] : {std::pair{m_display.spo2Graph.get(), m_display.colors.spo2Trend},
                                std::pair{m_display.prGraph.get(), m_display.colors.prTrend}}) {
        graph->SetColors(RGB(128, 128, 128), curve, RGB(0, 0, 0), RGB(80, 80, 80));
        graph->SetCurveColor(curve);
    }
    m_display.spo2Graph->SetSize(m_display.spo2Trend.Width(), m_display.spo2Trend.Height(), false);
    m_display.prGraph->SetSize(m_display.prTrend.Width(), m_display.prTrend.Height(), false);
}

// There are three sources. New-protocol devices use the latest real-time packet. The old protocol
// in drawing mode uses the display record at the cursor. Otherwise the latest live values are
// used. Searching is set when either flagB or the spare flag is nonzero.
CurrentSample CDlgManager::GetCurrentSample() const
{
    CurrentSample current;
    if (IsNewProtocol()) {
        const NewRealTimeValues& values = m_packInfoNew.GetRealTimeValues();
        const NewRealTimeStatus& status = m_packInfoNew.GetRealTimeStatus();
        current.spo2 = values.spo2;
        current.pulse = values.pulse;
        current.pi = values.pi;
        current.bar = status.signalLevel;
        current.fingerOut = status.flagA != 0;
        current.searching = status.flagB != 0 || status.spareFlag != 0;
        current.beat = status.beat;
        return current;
    }
    // In timer mode the numbers follow the delayed wave: the record of the sample the cursor
    // shows, once the display ring has reached it.
    const uint64_t cursor = m_display.drawCursor;
    // Falls through to the live values when the display ring has not reached the cursor yet or no
    // longer holds that record.
    if (m_drawingMode && m_live.oldDisplay.Total() >= cursor && m_live.oldDisplay.Holds(cursor - 1)) {
        const DisplayRecord& record = m_live.oldDisplay.At(cursor - 1);
        current.spo2 = record.spo2;
        current.pulse = record.pulse;
        current.pi = record.pi;
        current.bar = record.bar;
        current.fingerOut = record.fingerOut != 0;
        current.searching = record.searching1 != 0 || record.searching2 != 0;
        current.beat = record.beat;
        return current;
    }
    const LiveValues& values = m_packInfo.GetLiveValues();
    current.spo2 = values.spo2;
    current.pulse = values.pulse;
    current.pi = values.pi;
    current.bar = values.bar;
    current.fingerOut = values.flagA != 0;
    current.searching = values.flagB != 0 || values.spareFlag != 0;
    current.beat = values.beat;
    return current;
}

// One drawing step, run for each timer tick or posted WM_DRAW_TICK. All drawing goes into the
// panel image, which is presented once. In drawing mode the cursor then moves on one wave sample.
void CDlgManager::DrawTick()
{
    StepSweepWave();
    DrawNumerics();
    DrawPulseIndicators();
    CheckAlarms();
    UpdateLimitBlink();
    m_canvas->Present();
    if (!m_drawingMode) {
        return;
    }
    // Example with catchUpStep 10 and 40 samples held. A cursor of 15 is 25 behind, more than 20,
    // so another tick is posted at once. A cursor that reaches 42 is more than one past 40, so it
    // steps back to 41.
    ++m_display.drawCursor;
    const uint64_t count = m_live.wave.Total();
    if (count > m_display.drawCursor &&
        count - m_display.drawCursor > 2 * static_cast<uint64_t>(m_display.catchUpStep)) {
        // Far behind: draw again at once rather than wait for the timer.
        PostToSelf(WM_DRAW_TICK, 0, 0);
    } else if (m_display.drawCursor > count + 1) {
        // Ahead of the data: wait for it.
        --m_display.drawCursor;
    }
}

void CDlgManager::StepSweepWave()
{
    // While frozen the sweep does not advance; ShowWaveAt draws the wave instead.
    if (m_display.frozen) {
        return;
    }
    const uint64_t count = m_live.wave.Total();
    // Drawing mode draws the sample just before the cursor, otherwise the newest sample. Nothing
    // is drawn when no sample is held yet, when the cursor is past the data, or when the ring has
    // dropped that sample.
    const uint64_t position = m_drawingMode ? m_display.drawCursor : count;
    if (position == 0 || position > count || !m_live.wave.Holds(position - 1)) {
        return;
    }
    m_canvas->AddWaveSample(m_live.wave.At(position - 1));
    m_canvas->BlitWave(m_display.wave);
}

// Each number is drawn only when it differs from the value of the last call, kept in lastSpO2,
// lastPR and lastPI. Before the sample format is known, SpO2 and PR count as unchanged and stay
// undrawn. Labels, limits and bells are drawn on every call.
void CDlgManager::DrawNumerics()
{
    const PanelGeometry& g = m_display.geometry;
    const LiveSchemeColors& colors = m_display.colors;
    int spo2 = MissingSpO2;
    int pr = MissingPulse;
    int pi = 0xFFFF;
    bool spo2Changed = false;
    bool prChanged = false;
    bool piChanged = false;
    if (m_live.sampleFormat != SampleFormat::Unknown) {
        const CurrentSample current = GetCurrentSample();
        spo2 = current.spo2;
        pr = current.pulse;
        pi = current.pi;
        spo2Changed = spo2 != m_display.lastSpO2;
        prChanged = pr != m_display.lastPR;
        piChanged = pi != m_display.lastPI;
        m_display.lastSpO2 = spo2;
        m_display.lastPR = pr;
        m_display.lastPI = pi;
    }
    // A missing value shows dashes, and the next valid one is drawn whatever it is.
    const bool dashes = !IsTParaMode();
    // This applies only in dash mode. In TPara mode the missing codes themselves go through the
    // number formatting.
    if (dashes) {
        if (spo2 == MissingSpO2) {
            m_display.lastSpO2 = 0;
        }
        if (pr == MissingPulse) {
            m_display.lastPR = 0;
        }
        if (pi == 0xFFFF) {
            m_display.lastPI = 0;
        }
    }
    // The texts are made only when drawn: this runs for every wave sample.
    auto spo2Text = [&] { return dashes && spo2 == MissingSpO2 ? std::wstring(L"---") : FormatDecimal3(spo2); };
    auto prText = [&] { return dashes && pr == MissingPulse ? std::wstring(L"---") : FormatDecimal3(pr); };
    auto piText = [&] { return dashes && pi == 0xFFFF ? std::wstring(L"--.- ") : FormatPerfusionIndex(pi); };
    LimitTexts& limits = m_display.limitTexts;
    const std::array<int, 4> limitValues{m_alarm.spo2Lower, m_alarm.spo2Upper, m_alarm.prLower, m_alarm.prUpper};
    // The limit strings are rebuilt only on the first call or after any limit changed. Lower 90
    // and upper 100 give "90 / 100".
    if (limits.spo2.empty() || limits.values != limitValues) {
        limits.values = limitValues;
        limits.spo2 = FormatDecimal(m_alarm.spo2Lower) + L" / " + FormatDecimal(m_alarm.spo2Upper);
        limits.pr = FormatDecimal(m_alarm.prLower) + L" / " + FormatDecimal(m_alarm.prUpper);
    }
    const std::wstring& spo2Limits = limits.spo2;
    const std::wstring& prLimits = limits.pr;
    const int labelX = g.trendW + g.gap;
    const int limitX = g.panelW - 70;
    const int bellX = g.panelW - 40;

    m_canvas->Clear(Rect(labelX, 5, labelX + 60, 19));
    m_canvas->DrawSpO2Label(L"%SpO2", POINT{labelX, 5}, 14, colors.spo2);
    m_canvas->DrawLabelValue(spo2Limits, L"", POINT{limitX, 2 * g.gap + 40}, m_display.panel, 14, colors.spo2);
    // While the SpO2 limit blinks the digits are not touched here. UpdateLimitBlink runs later in
    // the same tick.
    if (spo2Changed && !m_alarm.spo2Blink.blinking) {
        m_canvas->Clear(DigitClearRect(m_display.spo2Digits));
        m_canvas->DrawGlyphs(PanelGlyphs::SpO2Digits, spo2Text(), m_display.spo2Digits.x, m_display.spo2Digits.y);
    }
    m_canvas->DrawLabelValue(L"PRbpm", L"", POINT{labelX, g.trendH + g.gap + 5}, m_display.panel, 14, colors.pr);
    m_canvas->DrawLabelValue(prLimits, L"", POINT{limitX, g.trendH + 3 * g.gap + 40}, m_display.panel, 14, colors.pr);
    if (prChanged && !m_alarm.prBlink.blinking) {
        m_canvas->DrawGlyphs(PanelGlyphs::PRDigits, prText(), m_display.prDigits.x, m_display.prDigits.y);
    }
    m_canvas->DrawLabelValue(L"PI%", L"", POINT{labelX, 2 * g.trendH + 2 * g.gap + 5}, m_display.panel, 15, colors.pi);
    const POINT piOrigin{g.trendW + 6 * g.gap, 2 * g.trendH + 3 * g.gap + 20};
    // With four-byte samples PI is redrawn only on change. With any other format, Unknown
    // included, it is drawn on every call.
    if (m_live.sampleFormat != SampleFormat::FourByte || piChanged) {
        m_canvas->DrawGlyphs(PanelGlyphs::PIDigits, piText(), piOrigin.x, piOrigin.y);
    }
    // Each bell is cleared and drawn again on every call unless its limit is blinking.
    if (!m_alarm.spo2Blink.blinking) {
        m_canvas->Clear(Rect(bellX - 3, 2 * g.gap - 4, bellX + 20, 2 * g.gap + 29));
        m_canvas->DrawGlyphs(PanelGlyphs::Bells, L"b", bellX, 2 * g.gap);
    }
    if (!m_alarm.prBlink.blinking) {
        const int y = g.trendH + 3 * g.gap;
        m_canvas->Clear(Rect(bellX - 3, y - 4, bellX + 20, y + 29));
        m_canvas->DrawGlyphs(PanelGlyphs::Bells, L"y", bellX, y);
    }
}

// The signal bar is redrawn only when the raw level changes. The heart glyph is cleared and drawn
// on every call.
void CDlgManager::DrawPulseIndicators()
{
    const PanelGeometry& g = m_display.geometry;
    const CurrentSample current = GetCurrentSample();
    const POINT bar{500, 4 * g.gap + 2 * g.trendH + 10};
    if (current.bar != m_display.barLevel) {
        m_display.barLevel = current.bar;
        // Finger out or searching forces level 0, so the whole bar is cleared.
        int level = std::min(current.bar, MaxBarLevel);
        if (current.fingerOut || current.searching) {
            level = 0;
        }
        // The full bar glyph is drawn, then the part above the level is cleared. Level 15 clears
        // the top 20 of the 95 pixels; level 0 clears all 95.
        const int bottom = bar.y + BarHeight - 5 * level;
        m_canvas->Clear(Rect(470, bar.y, 527, bottom));
        m_canvas->DrawGlyphs(PanelGlyphs::Bar, L"b", bar.x, bar.y);
        m_canvas->Clear(Rect(499, bar.y, 527, bottom));
    }
    const POINT heart{bar.x + 5 * g.gap, bar.y + 6 * g.gap};
    m_canvas->Clear(Rect(heart.x, heart.y, heart.x + 40, heart.y + 40));
    m_canvas->DrawGlyphs(PanelGlyphs::Heart, current.beat == 1 ? L"l" : L"s", heart.x, heart.y);
    if (current.beat == 1) {
        // One beep for each rising beat, silent while an alarm sounds.
        if (IsPulseSoundOn() && !m_alarm.beepDone && !m_alarm.on) {
            m_alarm.beep.Stop();
            m_alarm.beep.Play(0, false);
            m_alarm.beepDone = true;
        }
    } else if (current.beat == 0) {
        // beepDone is reset only by a beat of 0. Any other value keeps its state, so one beat
        // yields at most one beep.
        m_alarm.beepDone = false;
    }
    // The save-type icon is drawn only once the device identity is known. Types outside 0 to 3
    // draw nothing.
    if (m_identityKnown) {
        const SpO2DeviceInfo& info = IsNewProtocol() ? m_packInfoNew.GetDeviceInfo() : m_packInfo.GetDeviceInfo();
        static const wchar_t* const icons[] = {L"s", L"l", L"d", L"f"};
        const int type = info.GetSaveDataType();
        if (type >= 0 && type < 4) {
            m_canvas->DrawGlyphs(PanelGlyphs::SaveType, icons[type], heart.x + 5 * g.gap, heart.y);
        }
    }
}

void CDlgManager::DrawRecordIndicator()
{
    const PanelGeometry& g = m_display.geometry;
    // The glyph "y" is chosen while real-time recording is on or the device only stores data; "n"
    // otherwise.
    m_canvas->DrawGlyphs(PanelGlyphs::Floppy, m_live.realTimeOn || IsStoredDataOnly() ? L"y" : L"n", g.panelW - 6 * g.gap,
                         g.panelH - 5 * g.gap);
}

void CDlgManager::DrawUserName()
{
    const PanelGeometry& g = m_display.geometry;
    // Clears the strip right of the trends from the wave's top down to ten gaps below the trends,
    // so a shorter name leaves nothing behind.
    m_canvas->Clear(Rect(g.trendW, 2 * g.trendH + 2 * g.gap + 5, g.panelW, 2 * g.trendH + 10 * g.gap));
    m_canvas->DrawLabelValue(GetLngText(STR_Name) + L" : ", m_live.sessionUser.GetNameText(),
                             POINT{g.trendW, g.panelH - 8 * g.gap}, m_display.panel, 14, White);
}

// Clears the two fixed digit areas. Zeroing the last values then makes DrawNumerics treat every
// nonzero reading as changed and draw it again.
void CDlgManager::RedrawPanel()
{
    m_canvas->Clear(Rect(560, 0, 700, 144));
    m_canvas->Clear(Rect(560, 164, 700, 308));
    m_display.lastSpO2 = m_display.lastPR = m_display.lastPI = 0;
    DrawUserName();
    DrawNumerics();
    DrawAlarmMessages();
    if (m_display.initialised) {
        m_display.spo2Graph->SetAxisCaption(L"SpO2", L"%", false);
        m_display.prGraph->SetAxisCaption(L"PR", GetLngText(STR_Bpm), false);
    }
}

namespace {

// Fills both graphs from a one-second ring: the window starts at the start second, or moves
// on so that it ends with the newest entry.
template <typename Sample>
int FillTrendWindow(CTrendGraph& spo2, CTrendGraph& pr, TimedSampleRing<Sample>& ring, int startSecond, int span,
                    int step)
{
    // Example with 100 entries and a span of 60. The window moves to startSecond + 40, entries 40
    // to 99 are pushed and 60 is returned. With 30 entries all are pushed, the window stays at
    // startSecond and 30 is returned.
    spo2.SetTimeWindow(startSecond, span, step);
    pr.SetTimeWindow(startSecond, span, step);
    spo2.ClearData();
    pr.ClearData();
    const int n = ring.Size();
    // An empty ring leaves both graphs cleared, with the window at the start second.
    if (n == 0) {
        return 0;
    }
    int first = 0;
    if (span > n) {
        first = 0;
    } else {
        first = n - span;
        spo2.SetTimeWindow(startSecond + n - span, span, step);
        pr.SetTimeWindow(startSecond + n - span, span, step);
    }
    const Sample* samples = ring.At(0);
    for (int i = first; i < n; ++i) {
        spo2.PushSample(samples[i].spo2);
        pr.PushSample(samples[i].pulse);
    }
    return n - first;
}

} // namespace

void CDlgManager::LoadTrendWindow(TimedSampleRing<SpO2Sample2>& ring, int span, int step)
{
    if (!m_display.initialised) {
        return;
    }
    // trendShown keeps the count of entries pushed. Nothing changes before OnInitDialog has set
    // initialised.
    m_display.trendShown =
        FillTrendWindow(*m_display.spo2Graph, *m_display.prGraph, ring, m_display.trendStartSecond, span, step);
}

void CDlgManager::LoadTrendWindowPI(TimedSampleRing<SpO2Sample4>& ring, int span, int step)
{
    if (!m_display.initialised) {
        return;
    }
    // Same as LoadTrendWindow, for the ring whose samples also carry PI. Only SpO2 and pulse reach
    // the graphs.
    m_display.trendShown =
        FillTrendWindow(*m_display.spo2Graph, *m_display.prGraph, ring, m_display.trendStartSecond, span, step);
}

void CDlgManager::DrawTrends()
{
    if (!m_display.initialised) {
        return;
    }
    // Each graph is sized to its rectangle right before it is drawn into the panel image.
    m_display.spo2Graph->SetSize(m_display.spo2Trend.Width(), m_display.spo2Trend.Height(), false);
    m_canvas->DrawTrendGraph(*m_display.spo2Graph, m_display.spo2Trend);
    m_display.prGraph->SetSize(m_display.prTrend.Width(), m_display.prTrend.Height(), false);
    m_canvas->DrawTrendGraph(*m_display.prGraph, m_display.prTrend);
}

void CDlgManager::ApplyTrendAntiAlias()
{
    if (!m_display.initialised) {
        return;
    }
    // The anti-alias setting is read afresh on every call. OnTrendRefresh applies it and then
    // redraws both trends.
    const bool on = IsRealTimeAntiAliasSetting();
    m_display.spo2Graph->SetAntiAlias(on);
    m_display.prGraph->SetAntiAlias(on);
}

LRESULT CDlgManager::OnTrendRefresh(WPARAM, LPARAM)
{
    ApplyTrendAntiAlias();
    DrawTrends();
    return 0;
}

// A pair is stored only when top is above bottom. (100, 70) is kept; (70, 100) or (80, 80) leaves
// the old pair. Ranges are stored even before the graphs exist, so the next OnInitDialog picks
// them up.
void CDlgManager::SetTrendRanges(int spo2Top, int spo2Bottom, int prTop, int prBottom)
{
    TrendRanges& ranges = GetTrendRanges();
    if (spo2Top > spo2Bottom) {
        ranges.spo2Top = spo2Top;
        ranges.spo2Bottom = spo2Bottom;
    }
    if (prTop > prBottom) {
        ranges.prTop = prTop;
        ranges.prBottom = prBottom;
    }
    if (!m_display.initialised && !m_display.spo2Graph) {
        return;
    }
    m_display.spo2Graph->SetValueRange(ranges.spo2Bottom, ranges.spo2Top);
    m_display.prGraph->SetValueRange(ranges.prBottom, ranges.prTop);
    m_display.spo2Graph->SetAxisCaption(L"SpO2", L"%", false);
    m_display.prGraph->SetAxisCaption(L"PR", GetLngText(STR_Bpm), false);
}

void CDlgManager::SetTrendParams(int span, int step)
{
    m_display.trendSpan = span;
    m_display.trendStep = step;
}

void CDlgManager::SetWaveFrozen(bool frozen)
{
    // Only the change from frozen to running redraws. The browse times are cleared, and the sweep
    // image is blitted and presented. Freezing itself draws nothing.
    const bool unfreezing = m_display.frozen && !frozen;
    m_display.frozen = frozen;
    if (unfreezing) {
        ClearFrozenWaveTimes();
        m_canvas->BlitWave(m_display.wave);
        m_canvas->Present();
    }
}

// Shows a window of up to WaveSweep samples ending at frozenEnd. It is clamped to the samples
// still held and, in drawing mode, to the cursor. Example with samples 1000 to 4999 held:
// frozenEnd 1100 is raised to 1300 and the window starts at 1000 with atStart true. frozenEnd 3000
// shows samples 2700 to 2999.
void CDlgManager::ShowWaveAt(bool jumpToNewest)
{
    const RunningRing<uint8_t>& wave = m_live.wave;
    uint64_t limit = wave.Total();
    // The cursor caps the window only while it lies within the data.
    if (m_drawingMode && m_display.drawCursor <= limit) {
        limit = m_display.drawCursor;
    }
    // jumpToNewest puts the window's end at the limit, and a window past the limit is pulled back
    // to it.
    if (jumpToNewest || m_display.frozenEnd > limit) {
        m_display.frozenEnd = limit;
    }
    // The window is held in running numbers; the oldest sample held stands where the first
    // sample of the session stood.
    const uint64_t oldest = wave.First();
    if (m_display.frozenEnd < oldest) {
        m_display.frozenEnd = oldest;
    }
    uint64_t start = 0;
    if (m_display.frozenEnd < oldest + WaveSweep) {
        m_display.frozenEnd = std::min<uint64_t>(oldest + WaveSweep, limit);
        start = oldest;
    } else {
        start = m_display.frozenEnd - WaveSweep;
    }
    m_display.atStart = start == oldest;
    std::vector<uint8_t> samples;
    samples.reserve(WaveSweep);
    for (uint64_t i = start; i < m_display.frozenEnd; ++i) {
        samples.push_back(wave.At(i));
    }
    // The times of another window may be wider than this one's; the wave goes over what lies
    // in it.
    ClearFrozenWaveTimes();
    m_canvas->ShowWaveSamples(samples.data(), static_cast<int>(samples.size()));
    m_canvas->BlitWave(m_display.wave);
    DrawFrozenWaveTimes(m_display.frozenEnd);
    m_canvas->Present();
}

void CDlgManager::ScrollWaveBack()
{
    // Steps back one sweep, stopping at 0. ShowWaveAt then raises a too-early end to the first
    // full window.
    m_display.frozenEnd = m_display.frozenEnd > WaveSweep ? m_display.frozenEnd - WaveSweep : 0;
    ShowWaveAt(false);
}

void CDlgManager::ScrollWaveForward()
{
    // ShowWaveAt pulls a step past the limit back to the limit.
    m_display.frozenEnd += WaveSweep;
    ShowWaveAt(false);
}

// The rate is the wave samples held per entry of the larger ring, and times are the start second
// plus position over rate, rounded. Example: 6000 samples over 100 entries give 60 per entry. A
// window ending at position 3000 gets start + 50 on the right and start + 45 on the left.
void CDlgManager::DrawFrozenWaveTimes(uint64_t end)
{
    const PanelGeometry& g = m_display.geometry;
    const int samples = std::max(m_live.ring4->Size(), m_live.ring2->Size());
    const double rate = samples != 0 ? static_cast<double>(m_live.wave.Held()) / samples : 0.0;
    // Positions count from the oldest wave sample held, as the rings' start times do.
    const uint64_t position = end - std::min(end, m_live.wave.First());
    const int start = m_display.trendStartSecond;
    std::wstring left;
    std::wstring right;
    // The first window is labelled with the start second. With no ring entries, every other time
    // stays empty.
    if (position < WaveSweep) {
        left = FormatElapsedTime(start);
    } else if (rate != 0) {
        left = FormatElapsedTime(start + static_cast<int>(static_cast<double>(position - WaveSweep) / rate + 0.5));
    }
    if (rate != 0) {
        right = FormatElapsedTime(start + static_cast<int>(static_cast<double>(position) / rate + 0.5));
    }
    // Each label's drawn extent is recorded, so ClearFrozenWaveTimes can wipe just that area
    // later. This happens even for an empty text.
    const auto write = [this](const std::wstring& text, POINT at) {
        const SIZE drawn = m_canvas->DrawLabelValue(text, L"", at, m_display.panel, 15, Yellow);
        m_display.frozenTimes.push_back(Rect(at.x, at.y, at.x + drawn.cx, at.y + drawn.cy));
    };
    write(left, POINT{g.gap, 2 * g.gap + 300});
    write(right, POINT{410, 2 * g.gap + 300});
}

// Clears every recorded label area and forgets them. It runs before new times are drawn and when
// the wave is unfrozen.
void CDlgManager::ClearFrozenWaveTimes()
{
    for (const RECT& times : m_display.frozenTimes) {
        m_canvas->Clear(times);
    }
    m_display.frozenTimes.clear();
}
