// The live view's panel image: 700 x 450 pixels drawn through the painting layer with the
// colour scheme's digits and colours and the program's own panel bitmaps. The window shows
// it by copying it; the panel tells the window when and where it changed.
#pragma once

#include "platform/painting/Dc.h"
#include "spo2/live/LivePanelCanvas.h"
#include "spo2/graphs/draw/BitmapText.h"
#include "spo2/graphs/draw/ColorScheme.h"
#include "spo2/graphs/draw/SweepWaveGraph.h"

#include <QImage>

#include <array>
#include <functional>
#include <map>
#include <memory>

class LivePanel : public LivePanelCanvas {
public:
    // Called with the changed rectangle, or with none when the whole panel is to be shown.
    using RepaintRequest = std::function<void(const RECT* changed)>;

    LivePanel(int width, int height, const ColorSchemeRecord& scheme, RepaintRequest repaint = {});
    ~LivePanel() override;

    // The panel as drawn so far.
    const QImage& Image() const;
    CDC& Dc() { return m_dc; }

    LiveSchemeColors SchemeColors() const override { return m_colors; }
    void Clear(const RECT& rect) override;
    void DrawLine(POINT from, POINT to, int width, COLORREF color) override;
    void DrawGlyphs(PanelGlyphs set, const std::wstring& text, int x, int y) override;
    SIZE DrawLabelValue(const std::wstring& label, const std::wstring& value, POINT point, const RECT& bounds,
                        int height, COLORREF color) override;
    void DrawSpO2Label(const std::wstring& text, POINT point, int height, COLORREF color) override;
    void CreateSweepWave(int width, int height, int capacity, int minimum, int maximum) override;
    void SetWaveColor(COLORREF color) override;
    void AddWaveSample(int value) override;
    void ShowWaveSamples(const uint8_t* samples, int count) override;
    void BlitWave(POINT at) override;
    void DrawTrendGraph(CTrendGraph& graph, const RECT& rect) override;
    void Invalidate(const RECT& rect) override;
    void Present() override;

private:
    CBitmapText& Glyphs(PanelGlyphs set) { return m_glyphs[static_cast<size_t>(set)]; }
    void BuildGlyphs(const ColorSchemeRecord& scheme);
    const CFont& BoldTahoma(int height);

    CCompatibleDC m_dc;
    LiveSchemeColors m_colors;
    std::array<CBitmapText, 10> m_glyphs;
    std::unique_ptr<CSweepWaveGraph> m_wave;
    std::map<int, CFont> m_fonts;
    RepaintRequest m_repaint;
};

// The panel bitmaps of the program, by resource id: the green and red bells (182, 226), the
// red alarm digits (241), the hearts (185 large, 186 small), the pulse bar (187), the
// recording floppies (188 blue, 191 grey) and the save-type icons (233-236).
inline constexpr std::array<int, 12> LivePanelBitmapIds = {182, 185, 186, 187, 188, 191, 226, 233, 234, 235, 236, 241};
