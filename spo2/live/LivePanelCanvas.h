// What the live view draws its panel with: one off-screen image of the panel's size into
// which every step draws, and which reaches the window only by being presented. The session
// core decides what to draw; the painting layer behind this interface draws it (and a
// recording canvas in tests notes it).
#pragma once

#include "platform/painting/GdiTypes.h"
#include "spo2/live/LiveState.h"

#include <cstdint>
#include <string>

class CTrendGraph;

// The glyph sets of the panel.
enum class PanelGlyphs {
    PIDigits,          // "0123456789- " and "."
    SpO2Digits,        // "0123456789- "
    PRDigits,
    SpO2AlarmDigits,   // red digits
    PRAlarmDigits,
    Bells,             // "y" PR, "b" SpO2, "g" green, "r" red
    Floppy,            // "y" recording, "n" not
    Heart,             // "l" large, "s" small
    Bar,               // "b": the 26 x 95 pulse bar
    SaveType,          // "s", "l", "d", "f"
};

class LivePanelCanvas {
public:
    virtual ~LivePanelCanvas() = default;

    // The colours of the colour scheme the canvas was made with.
    virtual LiveSchemeColors SchemeColors() const = 0;

    // Fills the rectangle black.
    virtual void Clear(const RECT& rect) = 0;
    virtual void DrawLine(POINT from, POINT to, int width, COLORREF color) = 0;
    // Each character's glyph from the set, side by side from (x, y).
    virtual void DrawGlyphs(PanelGlyphs set, const std::wstring& text, int x, int y) = 0;
    // The label at the point, the value right after it within the bounds, in bold Tahoma of
    // that height; the size used.
    virtual SIZE DrawLabelValue(const std::wstring& label, const std::wstring& value, POINT point, const RECT& bounds,
                                int height, COLORREF color) = 0;
    // A caption with "SpO2" written chemically (bold Tahoma).
    virtual void DrawSpO2Label(const std::wstring& text, POINT point, int height, COLORREF color) = 0;

    // The sweep wave: width x height pixels, capacity samples a sweep, values minimum..maximum.
    virtual void CreateSweepWave(int width, int height, int capacity, int minimum, int maximum) = 0;
    virtual void SetWaveColor(COLORREF color) = 0;
    virtual void AddWaveSample(int value) = 0;
    // Replaces the wave by a block of samples (the frozen wave).
    virtual void ShowWaveSamples(const uint8_t* samples, int count) = 0;
    virtual void BlitWave(POINT at) = 0;

    // A trend graph laid out for the rectangle, drawn into it.
    virtual void DrawTrendGraph(CTrendGraph& graph, const RECT& rect) = 0;

    // The rectangle changed: the window repaints it from the image.
    virtual void Invalidate(const RECT& rect) = 0;
    // The whole image goes to the window now.
    virtual void Present() = 0;
};

// Draws nothing: the canvas of a session core without a window.
class NullPanelCanvas : public LivePanelCanvas {
public:
    LiveSchemeColors SchemeColors() const override { return {}; }
    void Clear(const RECT&) override {}
    void DrawLine(POINT, POINT, int, COLORREF) override {}
    void DrawGlyphs(PanelGlyphs, const std::wstring&, int, int) override {}
    SIZE DrawLabelValue(const std::wstring&, const std::wstring&, POINT, const RECT&, int, COLORREF) override
    {
        return {};
    }
    void DrawSpO2Label(const std::wstring&, POINT, int, COLORREF) override {}
    void CreateSweepWave(int, int, int, int, int) override {}
    void SetWaveColor(COLORREF) override {}
    void AddWaveSample(int) override {}
    void ShowWaveSamples(const uint8_t*, int) override {}
    void BlitWave(POINT) override {}
    void DrawTrendGraph(CTrendGraph&, const RECT&) override {}
    void Invalidate(const RECT&) override {}
    void Present() override {}
};
