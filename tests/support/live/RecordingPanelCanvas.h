// A panel canvas for live-view core tests: it draws nothing and records every operation in
// order (glyph texts with their set and place, labels, clears, wave samples, presents), so
// tests can ask what the panel shows where.
#pragma once

#include "spo2/live/LivePanelCanvas.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

// Every drawing call becomes one Entry appended through Add, and the query helpers scan that log
// in call order. Nothing is drawn, so tests read texts and positions straight from the calls.
class RecordingPanelCanvas : public LivePanelCanvas {
public:
    // Which Entry fields are filled depends on the Op: each override sets only the fields its call
    // has.
    enum class Op { Clear, Line, Glyphs, Label, SpO2Label, CreateWave, WaveColor, WaveSample, WaveBlock, BlitWave, Trend, Invalidate, Present };
    struct Entry {
        Op op;
        PanelGlyphs set = PanelGlyphs::Bar;
        std::wstring text;     // glyph text, label, or label + "|" + value
        // For Line, point holds the start and rect holds both ends (left/top = from, right/bottom
        // = to); for CreateWave, point holds width and height.
        POINT point;
        RECT rect;
        // value holds the line width for Line, the height for Label and SpO2Label, the capacity
        // for CreateWave, and the count for WaveBlock.
        int value = 0;         // wave sample, height, block length
        COLORREF color = 0;
        std::vector<uint8_t> block;
    };

    // The scheme colours come from the public colors field, so a test sets what the view reads.
    LiveSchemeColors SchemeColors() const override { return colors; }
    // The brace lists fill fields in declaration order (op, set, text, point, rect, value, color),
    // so they must follow the struct's order; fields not listed keep their defaults.
    void Clear(const RECT& rect) override { Add({Op::Clear, {}, {}, {}, rect}); }
    void DrawLine(POINT from, POINT to, int width, COLORREF color) override
    {
        Add({Op::Line, {}, {}, from, RECT{from.x, from.y, to.x, to.y}, width, color});
    }
    void DrawGlyphs(PanelGlyphs set, const std::wstring& text, int x, int y) override
    {
        Add({Op::Glyphs, set, text, POINT{x, y}});
    }
    SIZE DrawLabelValue(const std::wstring& label, const std::wstring& value, POINT point, const RECT& bounds,
                        int height, COLORREF color) override
    {
        // An empty value stores the label alone, otherwise "label|value", which is the form
        // LabelsAt returns.
        Add({Op::Label, {}, value.empty() ? label : label + L"|" + value, point, bounds, height, color});
        // The reported width is a flat 8 per character of label and value: "SpO2" with "97" gives
        // 48, at the height passed in.
        return SIZE{static_cast<int>((label.size() + value.size()) * 8), height};
    }
    void DrawSpO2Label(const std::wstring& text, POINT point, int height, COLORREF color) override
    {
        Add({Op::SpO2Label, {}, text, point, {}, height, color});
    }
    void CreateSweepWave(int width, int height, int capacity, int, int) override
    {
        // Only width, height and capacity are kept; the last two arguments are dropped.
        Add({Op::CreateWave, {}, {}, POINT{width, height}, {}, capacity});
    }
    void SetWaveColor(COLORREF color) override { Add({Op::WaveColor, {}, {}, {}, {}, 0, color}); }
    void AddWaveSample(int value) override
    {
        Add({Op::WaveSample, {}, {}, {}, {}, value});
        // waveSamples keeps single samples as a plain list beside the log, so a test can read the
        // sweep directly; ClearLog empties both.
        waveSamples.push_back(value);
    }
    void ShowWaveSamples(const uint8_t* samples, int count) override
    {
        Entry entry{Op::WaveBlock, {}, {}, {}, {}, count};
        // The block is copied, so the caller may reuse its buffer after the call.
        entry.block.assign(samples, samples + count);
        Add(std::move(entry));
    }
    void BlitWave(POINT at) override { Add({Op::BlitWave, {}, {}, at}); }
    void DrawTrendGraph(CTrendGraph&, const RECT& rect) override { Add({Op::Trend, {}, {}, {}, rect}); }
    void Invalidate(const RECT& rect) override { Add({Op::Invalidate, {}, {}, {}, rect}); }
    void Present() override { Add({Op::Present}); }

    const std::vector<Entry>& Entries() const { return m_entries; }
    // ClearLog leaves colors as they are.
    void ClearLog()
    {
        m_entries.clear();
        waveSamples.clear();
    }
    int Count(Op op) const
    {
        return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(), [op](const Entry& e) { return e.op == op; }));
    }
    // The texts drawn with a glyph set at a place, in order.
    std::vector<std::wstring> GlyphTexts(PanelGlyphs set, POINT at) const
    {
        std::vector<std::wstring> texts;
        for (const Entry& e : m_entries) {
            // Both the glyph set and the exact point must match; a text drawn at a nearby point is
            // not found.
            if (e.op == Op::Glyphs && e.set == set && e.point == at) {
                texts.push_back(e.text);
            }
        }
        return texts;
    }
    // The glyph sets and texts drawn at a place, in order.
    std::vector<std::pair<PanelGlyphs, std::wstring>> GlyphsAt(POINT at) const
    {
        std::vector<std::pair<PanelGlyphs, std::wstring>> drawn;
        for (const Entry& e : m_entries) {
            if (e.op == Op::Glyphs && e.point == at) {
                drawn.emplace_back(e.set, e.text);
            }
        }
        return drawn;
    }
    // The label texts ("label|value") drawn at a place, in order.
    std::vector<std::wstring> LabelsAt(POINT at) const
    {
        std::vector<std::wstring> texts;
        for (const Entry& e : m_entries) {
            if (e.op == Op::Label && e.point == at) {
                texts.push_back(e.text);
            }
        }
        return texts;
    }
    std::optional<Entry> LastOf(Op op) const
    {
        // The search runs from the end, so the latest entry of that op is returned, and nullopt
        // when there is none.
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
            if (it->op == op) {
                return *it;
            }
        }
        return std::nullopt;
    }
    bool Cleared(const RECT& rect) const
    {
        // Only an exact rectangle matches; a clear of a larger area that contains it does not
        // count.
        return std::any_of(m_entries.begin(), m_entries.end(),
                           [&rect](const Entry& e) { return e.op == Op::Clear && e.rect == rect; });
    }

    LiveSchemeColors colors;
    std::vector<int> waveSamples;

private:
    void Add(Entry entry) { m_entries.push_back(std::move(entry)); }

    std::vector<Entry> m_entries;
};
