// What the live view keeps of a running session besides the session spine: the sample rings
// and values of the live packets, the drawing state of the panel and the alarm state.
#pragma once

#include "common/store/AdoDatabase.h"
#include "common/files/RecordFile.h"
#include "platform/painting/GdiTypes.h"
#include "spo2/live/DirectSound.h"
#include "spo2/live/LiveRings.h"
#include "spo2/live/LiveSettings.h"
#include "spo2/device/TimedSampleRing.h"
#include "spo2/graphs/TrendGraph.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The five numbers the panel's layout is computed from.
struct PanelGeometry {
    int panelW = 700;
    int panelH = 450;
    int trendW = 550;
    int trendH = 144;
    int gap = 10;
};

// The colours of the colour scheme in force.
struct LiveSchemeColors {
    COLORREF pr = RGB(255, 255, 0);
    COLORREF spo2 = RGB(0, 255, 255);
    COLORREF pi = RGB(0, 255, 0);
    COLORREF wave = RGB(255, 255, 0);
    COLORREF spo2Trend = RGB(0, 225, 255);
    COLORREF prTrend = RGB(255, 255, 0);
};

// The trend ranges of the live view, also read by the report pages.
struct TrendRanges {
    int spo2Top = 100;
    int spo2Bottom = 70;
    int prTop = 120;
    int prBottom = 30;
};
TrendRanges& GetTrendRanges();

// The values the numerics, bar, heart and alarms show: one sample of the decoder or of the
// display ring.
struct CurrentSample {
    int spo2 = 127;
    int pulse = 255;
    int pi = 0xFFFF;
    int bar = 0;
    bool fingerOut = false;
    bool searching = false;   // either searching flag
    int beat = 0;
};

// The sample formats of the live rings.
namespace SampleFormat {
inline constexpr int Unknown = 0;
inline constexpr int TwoByte = 1;    // {SpO2, pulse}
inline constexpr int FourByte = 2;   // {PI, SpO2, pulse}
} // namespace SampleFormat

// What the live packets build up.
struct LiveSessionData {
    int sampleFormat = SampleFormat::Unknown;
    // The wall-clock second of the last numeric sample; 0 none yet.
    int64_t lastSampleSecond = 0;
    std::unique_ptr<TimedSampleRing<SpO2Sample4>> ring4 = std::make_unique<TimedSampleRing<SpO2Sample4>>(LiveRecordingCapacity);
    std::unique_ptr<TimedSampleRing<SpO2Sample2>> ring2 = std::make_unique<TimedSampleRing<SpO2Sample2>>(LiveRecordingCapacity);
    // Numeric samples ever pushed into each ring (fillers included); a full ring keeps
    // counting, so the wave top-up compares like with like.
    uint64_t pushed4 = 0;
    uint64_t pushed2 = 0;
    // Samples already in the recording file (kept by the recording files).
    int flushedCount = 0;
    RunningRing<uint8_t> wave{LiveWaveCapacity};
    // Wave samples received since the session started.
    uint64_t waveCounter = 0;
    RunningRing<DisplayRecord> oldDisplay{LiveDisplayRecordCapacity};
    RunningRing<DisplayRecord> newDisplay{LiveDisplayRecordCapacity};

    bool realTimeOn = false;
    // Real time may start (cleared after a delete of stored data).
    bool realTimeSwitch = true;
    // Set while the stored data of a stream device are being read.
    bool streamDownload = false;
    std::array<uint8_t, 4> deviceStatus{};
    bool seriesWithPI = false;
    int fragmentMethods = 0;
    int storageModel = -1;
    std::wstring moduleName;
    std::wstring uniqueId;
    int clockReplyState = 0;
    int deviceKind[2] = {0, 0};
    std::array<uint8_t, 8> replyCF{};
    bool deletePending = false;
    std::wstring saveFileName;
    SpO2UserInfo sessionUser;
    // The ECG case store, open while a variant device may send ECG strips.
    std::unique_ptr<CADODatabase> caseStore;
};

// The limit texts beside the numerics, made again only when a limit changes.
struct LimitTexts {
    std::array<int, 4> values{};
    std::wstring spo2;
    std::wstring pr;
};

// The drawing state of the panel.
struct LiveDisplayState {
    PanelGeometry geometry;
    LiveSchemeColors colors;
    RECT panel{0, 0, 700, 450};
    RECT spo2Trend{0, 5, 550, 149};
    RECT prTrend{0, 159, 550, 303};
    POINT wave{5, 313};
    POINT spo2Digits{560, 90};
    POINT prDigits{560, 244};
    std::unique_ptr<CTrendGraph> spo2Graph;
    std::unique_ptr<CTrendGraph> prGraph;
    // The last values drawn; 0 forces the next draw.
    int lastSpO2 = 0;
    int lastPR = 0;
    int lastPI = 0;
    // The running number + 1 of the next buffered wave sample to show in timer mode.
    uint64_t drawCursor = 1;
    int catchUpStep = 60;
    // The drawing timer has been started for this session.
    bool drawTimerStarted = false;
    bool frozen = false;
    uint64_t frozenEnd = 0;
    // Where the frozen wave's times were written: the right one reaches past the wave, where
    // the wave's own drawing never writes again.
    std::vector<RECT> frozenTimes;
    bool atStart = false;
    int trendStartSecond = 0;
    int trendSpan = 60;
    int trendStep = 10;
    int trendShown = 0;
    int barLevel = -1;
    LimitTexts limitTexts;
    bool initialised = false;
};

// One value's blinking while it lies outside its limits.
struct LimitBlink {
    bool blinking = false;
    int state = 0;
    bool bellPhase = false;
    uint64_t bellTick = 0;
    bool digitPhase = false;
    uint64_t digitTick = 0;
};

// The alarm limits and sounds.
struct AlarmState {
    int spo2Upper = 100;
    int spo2Lower = 85;
    int prUpper = 150;
    int prLower = 50;
    int pauseSeconds = GetAlarmSoundPauseTime();
    std::wstring soundFile;
    bool on = false;
    int kind = 0;        // 0 none, 1 technical, 3 limit (2 plays a third sound, never raised)
    LimitBlink spo2Blink;
    LimitBlink prBlink;
    CDirectSound beep;
    bool beepDone = false;
};

// The kinds of alarm.
namespace AlarmKind {
inline constexpr int None = 0;
inline constexpr int Technical = 1;
inline constexpr int Medium = 2;
inline constexpr int Limit = 3;
} // namespace AlarmKind
