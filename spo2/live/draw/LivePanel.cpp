/*
 * Draws the live view onto an off-screen device context sized at construction, using colours
 * copied from the scheme and glyph sets built once from the scheme's digit strips and the
 * program's bitmaps. The LivePanelCanvas calls draw texts, lines, glyphs, trend graphs and one
 * sweep wave into that context. Image exposes the result, and Invalidate and Present pass changed
 * areas to the repaint callback.
 */
#include "spo2/live/draw/LivePanel.h"

#include "spo2/app/draw/DrawSpO2Label.h"
#include "spo2/graphs/TrendGraph.h"

namespace {

// Twelve characters: a digit strip is split into pictures for these characters, in this order.
inline constexpr wchar_t DigitCharacters[] = L"0123456789- ";

} // namespace

// The colours are copied once, so a later change to the scheme does not reach this panel.
LivePanel::LivePanel(int width, int height, const ColorSchemeRecord& scheme, RepaintRequest repaint)
    : m_dc(nullptr, width, height), m_repaint(std::move(repaint))
{
    m_colors.pr = scheme.prColor;
    m_colors.spo2 = scheme.spo2Color;
    m_colors.pi = scheme.piColor;
    m_colors.wave = scheme.waveColor;
    m_colors.spo2Trend = scheme.spo2TrendColor;
    m_colors.prTrend = scheme.prTrendColor;
    // Texts are written on black cells, so a shorter text replaces a longer one cleanly.
    m_dc.SetBkMode(OPAQUE);
    m_dc.SetBkColor(RGB(0, 0, 0));
    BuildGlyphs(scheme);
}

LivePanel::~LivePanel() = default;

void LivePanel::BuildGlyphs(const ColorSchemeRecord& scheme)
{
    CDC* dc = &m_dc;
    // A strip that does not divide into its characters is refused and its glyphs stay blank.
    Glyphs(PanelGlyphs::PIDigits).AddStrip(dc, scheme.piDigits, DigitCharacters);
    // The PI set also gets a picture for '.', so decimal PI values draw from one set.
    Glyphs(PanelGlyphs::PIDigits).AddStrip(dc, scheme.decimalPoint, L".");
    Glyphs(PanelGlyphs::SpO2Digits).AddStrip(dc, scheme.spo2Digits, DigitCharacters);
    Glyphs(PanelGlyphs::PRDigits).AddStrip(dc, scheme.prDigits, DigitCharacters);
    // Both alarm digit sets come from the same bitmap.
    Glyphs(PanelGlyphs::SpO2AlarmDigits).AddStripFromResource(dc, 241, DigitCharacters);
    Glyphs(PanelGlyphs::PRAlarmDigits).AddStripFromResource(dc, 241, DigitCharacters);
    // Single-letter keys pick one picture each: two bells come from the scheme and two from the
    // program's bitmaps.
    Glyphs(PanelGlyphs::Bells).AddStrip(dc, scheme.prBell, L"y");
    Glyphs(PanelGlyphs::Bells).AddStrip(dc, scheme.spo2Bell, L"b");
    Glyphs(PanelGlyphs::Bells).AddStripFromResource(dc, 182, L"g");
    Glyphs(PanelGlyphs::Bells).AddStripFromResource(dc, 226, L"r");
    Glyphs(PanelGlyphs::Floppy).AddStripFromResource(dc, 188, L"y");
    Glyphs(PanelGlyphs::Floppy).AddStripFromResource(dc, 191, L"n");
    Glyphs(PanelGlyphs::Heart).AddStripFromResource(dc, 185, L"l");
    Glyphs(PanelGlyphs::Heart).AddStripFromResource(dc, 186, L"s");
    Glyphs(PanelGlyphs::Bar).AddStripFromResource(dc, 187, L"b");
    Glyphs(PanelGlyphs::SaveType).AddStripFromResource(dc, 236, L"s");
    Glyphs(PanelGlyphs::SaveType).AddStripFromResource(dc, 235, L"l");
    Glyphs(PanelGlyphs::SaveType).AddStripFromResource(dc, 234, L"d");
    Glyphs(PanelGlyphs::SaveType).AddStripFromResource(dc, 233, L"f");
}

const QImage& LivePanel::Image() const
{
    // The image of the bitmap currently selected into the context.
    return *m_dc.GetCurrentBitmap().GetImage();
}

void LivePanel::Clear(const RECT& rect)
{
    m_dc.FillSolidRect(rect, RGB(0, 0, 0));
    // Restores the black text background that the constructor set up, so later text again sits on
    // black cells.
    m_dc.SetBkColor(RGB(0, 0, 0));
}

void LivePanel::DrawLine(POINT from, POINT to, int width, COLORREF color)
{
    // The pen stays selected only while the selector lives, that is for this one line.
    CGdiSelector pen(m_dc, CPen(PS_SOLID, width, color));
    m_dc.MoveTo(from.x, from.y);
    m_dc.LineTo(to.x, to.y);
}

void LivePanel::DrawGlyphs(PanelGlyphs set, const std::wstring& text, int x, int y)
{
    Glyphs(set).Draw(&m_dc, text, x, y);
}

// Returns the space used. For example, with a label 40 wide and a value 100 wide the width is 140
// even when the value is cut short with an ellipsis, and the height is the larger of the label's
// height and the drawn height.
SIZE LivePanel::DrawLabelValue(const std::wstring& label, const std::wstring& value, POINT point, const RECT& bounds,
                               int height, COLORREF color)
{
    CGdiSelector selected(m_dc, BoldTahoma(height));
    m_dc.SetTextColor(color);
    m_dc.TextOut(point.x, point.y, label);
    const SIZE labelSize = m_dc.GetTextExtent(label);
    SIZE used{labelSize.cx, labelSize.cy};
    if (!value.empty()) {
        RECT area{point.x + labelSize.cx, point.y, bounds.right, bounds.bottom};
        const int drawn = m_dc.DrawText(value, area, DT_NOPREFIX | DT_END_ELLIPSIS);
        used.cx += m_dc.GetTextExtent(value).cx;
        used.cy = std::max(labelSize.cy, drawn);
    }
    return used;
}

const CFont& LivePanel::BoldTahoma(int height)
{
    // The panel writes its texts in a few heights, every tick: each font is made once.
    auto found = m_fonts.find(height);
    // Map entries keep their addresses, so each returned font reference remains valid.
    if (found == m_fonts.end()) {
        found = m_fonts.emplace(height, CFont()).first;
        found->second.CreateFont(height, 700, L"Tahoma", FF_SWISS);
    }
    return found->second;
}

void LivePanel::DrawSpO2Label(const std::wstring& text, POINT point, int height, COLORREF color)
{
    ::DrawSpO2Label(&m_dc, text, point, height, color, true, false);
}

void LivePanel::CreateSweepWave(int width, int height, int capacity, int minimum, int maximum)
{
    // Replaces any earlier wave; the graph has one channel, so every wave call below uses channel
    // 0.
    m_wave = std::make_unique<CSweepWaveGraph>(width, height, capacity, minimum, maximum, &m_dc, 1);
}

void LivePanel::SetWaveColor(COLORREF color)
{
    // Before CreateSweepWave the wave calls do nothing.
    if (m_wave) {
        m_wave->SetChannelColor(color, 0);
    }
}

void LivePanel::AddWaveSample(int value)
{
    if (m_wave) {
        m_wave->AddSample(value, 0);
    }
}

void LivePanel::ShowWaveSamples(const uint8_t* samples, int count)
{
    if (m_wave) {
        m_wave->ShowSamples(samples, count, 0);
    }
}

void LivePanel::BlitWave(POINT at)
{
    if (m_wave) {
        m_wave->Blit(&m_dc, at.x, at.y);
    }
}

void LivePanel::DrawTrendGraph(CTrendGraph& graph, const RECT& rect)
{
    graph.Draw(&m_dc, rect, false, false, false);
}

void LivePanel::Invalidate(const RECT& rect)
{
    // Without a callback, change notices are dropped.
    if (m_repaint) {
        m_repaint(&rect);
    }
}

void LivePanel::Present()
{
    if (m_repaint) {
        // nullptr asks for the whole panel.
        m_repaint(nullptr);
    }
}
