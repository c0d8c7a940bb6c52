// One trend plot of one quantity (SpO2, pulse rate or perfusion index) against time in whole
// seconds, with its two axes, the samples of its time window, the runs of its curve, the
// events and excluded ranges in view, and the state of a rubber-band selection. The live
// view keeps two as a rolling window; the report pages three per page; the review's strip
// chart also uses the hit test, the selection and the value read-out.
//
// Layout, windows, steps, samples and curve runs are computed here, headless; the drawing
// operations are in the drawing library (spo2/graphs/draw) and draw through a CDC.
#pragma once

#include "platform/painting/GdiTypes.h"
#include "spo2/graphs/Coordinate.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CTrendGraph {
public:
    using ValidityFunction = bool (*)(int value);
    using LabelFormatter = CCoordinate::Formatter;

    // Note the maximum comes before the minimum. Margins from the size without clamping.
    CTrendGraph(SIZE size, int first, int last, int timeStep, int valueMax, int valueMin, int valueStep,
                ValidityFunction validity);
    virtual ~CTrendGraph();
    CTrendGraph(const CTrendGraph&) = delete;
    CTrendGraph& operator=(const CTrendGraph&) = delete;

    // Lays the graph out for an area of that size, then recomputes the sample positions and
    // the curve.
    void SetSize(int width, int height, bool print);
    // Shows seconds first .. first + count - 1 (a count of 1 shows two seconds) with time
    // ticks every step; empties the samples.
    void SetTimeWindow(int first, int count, int timeStep);
    // The value axis from min to max, its step chosen from the range.
    void SetValueRange(int min, int max);
    // Seconds of the day added to window seconds on the time axis, from the next
    // SetTimeWindow on.
    void SetStartTime(int secondsOfDay) { m_startTimeOfDay = secondsOfDay; }
    int GetStartTime() const { return m_startTimeOfDay; }
    int GetTimeStart() const { return m_firstSecond; }
    // last - first + 1: the seconds the graph shows.
    int GetTimeSpan() const;

    void ClearData();
    // Sample i of the ring belongs to second first + i; a full ring drops its oldest.
    void PushSample(int value);
    // Keys are seconds from the start of the data, values durations in seconds.
    void SetEvents(const std::map<int, int>& events);
    void SetExcludedRanges(const std::map<int, int>& ranges);
    // The runs of valid samples as point lists; SetSize does it, a caller that pushes
    // samples and draws without SetSize calls it.
    void RebuildCurve();
    // Takes the samples' x positions of a graph with the same window at the same place (the
    // strips of one chart) instead of working them out again; nothing when they differ.
    void ShareSampleX(const CTrendGraph& other);

    void SetColors(COLORREF axis, COLORREF text, COLORREF background, COLORREF grid);
    void SetCurveColor(COLORREF color) { m_curveColor = color; }
    void SetAntiAlias(bool on) { m_antiAlias = on; }
    // name + four spaces + the value step (hundredths: "%.1f" of step / 100) + unit +
    // "(per division)".
    void SetAxisCaption(const std::wstring& name, const std::wstring& unit, bool hundredths);
    void SetLabelFormatters(LabelFormatter timeFormatter, LabelFormatter valueFormatter);

    // Drawing (spo2_graphs_draw). The layout of the last SetSize is used. On screen the
    // rectangle is filled with the background colour and drawn clipped to it: straight into
    // a context that draws into an image, else through a memory bitmap of its size; printing
    // straight into the context with its window origin moved to the rectangle.
    void Draw(CDC* dc, const RECT& rect, bool drawCriteria, bool drawExcluded, bool print);

    // The strip chart draws the graph 10 pixels right of its own origin.
    bool HitTest(POINT point) const;
    int PointToSecond(POINT point) const;
    void SetSelection(int x, int y);
    // A dashed red band drawn by exclusive or: the old band is erased, the new one drawn.
    void DrawSelection(CDC* dc, POINT point, const RECT& row);
    // A cursor and "hh:mm:ss" + label + value of the second under the point.
    void DrawValueAt(CDC* dc, const POINT& point, int yOffset, const std::wstring& label, bool hundredths);

    // min(T / 5, 4), times the print scale when printing; also stored as the bar height.
    int GetBarHeight(bool print);
    bool IsValidSample(int value) const { return !m_validity || m_validity(value); }
    // A time-axis value with a stored, valid sample.
    bool IsValidAt(int timeValue) const;

    // What the layout and the curve came to (for callers that place things beside the
    // graph, and for checks).
    int GetLeftMargin() const { return m_left; }
    int GetTopMargin() const { return m_top; }
    int GetRightEdge() const { return m_right; }
    int GetBottomEdge() const { return m_bottom; }
    int GetValueStep() const { return m_valueStep; }
    int GetTimeStep() const { return m_timeStep; }
    int GetSampleCount() const { return static_cast<int>(m_count); }
    int GetSample(int index) const;
    const std::vector<float>& GetSampleX() const { return SampleX(); }
    const std::vector<std::vector<PointF>>& GetCurveRuns() const { return m_curveRuns; }
    const std::map<int, int>& GetVisibleEvents() const { return m_visibleEvents; }
    const std::map<int, int>& GetVisibleExcluded() const { return m_visibleExcluded; }
    const std::wstring& GetCaption() const { return m_caption; }
    POINT GetSelectionEnd() const { return m_selectionEnd; }
    const CCoordinate_H& GetTimeAxis() const { return *m_timeAxis; }
    const CCoordinate_V& GetValueAxis() const { return *m_valueAxis; }

private:
    // The samples' x positions, worked out when first needed after the layout or the
    // window's length changed: an open sets both, and a pass costs as much as the curve.
    const std::vector<float>& SampleX() const;
    void ResizeSampleX(size_t count);
    void ResetRing(int capacity);
    // Drawing steps, in their order.
    void DrawContent(CDC* dc, bool drawCriteria, bool drawExcluded, bool print);
    void DrawCaption(CDC* dc, bool print);
    void DrawTimeAxis(CDC* dc, bool print);
    void DrawEvents(CDC* dc, bool print);
    void FillRangeBars(CDC* dc, const std::map<int, int>& ranges, int y, int height);
    void DrawValueAxis(CDC* dc, bool print);
    void DrawGrid(CDC* dc, bool print);
    void DrawCriteriaLine(CDC* dc, bool print);
    void DrawCurve(CDC* dc, bool print);
    void DrawLiveCursor(CDC* dc, bool print);
    void DrawExcluded(CDC* dc, bool print);

    std::unique_ptr<CCoordinate_H> m_timeAxis;
    std::unique_ptr<CCoordinate_V> m_valueAxis;
    int m_left;
    int m_top;
    int m_right;
    int m_bottom;
    int m_valueStep;
    int m_timeStep;
    int m_valueMax;
    int m_valueMin;
    int m_width;
    int m_height;
    int m_firstSecond;
    int m_lastSecond;
    int m_startTimeOfDay = 0;
    // The sample ring: m_count samples from m_head on (wrapping), of m_ring.size() capacity.
    std::vector<int> m_ring;
    size_t m_head = 0;
    size_t m_count = 0;
    int m_windowLength;
    mutable std::vector<float> m_sampleX;
    mutable bool m_sampleXStale = true;
    std::vector<std::vector<PointF>> m_curveRuns;
    int m_span;
    int m_barHeight = 1;
    std::map<int, int> m_visibleEvents;
    POINT m_selectionAnchor;
    POINT m_selectionEnd;
    std::map<int, int> m_visibleExcluded;
    COLORREF m_axisColor = RGB(0, 0, 0);
    COLORREF m_textColor = RGB(0, 0, 0);
    COLORREF m_backgroundColor = RGB(255, 255, 255);
    COLORREF m_gridColor = RGB(220, 220, 220);
    COLORREF m_curveColor = RGB(0, 0, 0);
    std::wstring m_caption;
    ValidityFunction m_validity;
    bool m_antiAlias = false;
};

// Copies the source entries that reach into the window of n seconds from f into the target,
// keyed by their start relative to f; the entry just before the window comes along when
// it reaches into it (and the last entry when every entry starts before f).
void ClipRangesToWindow(const std::map<int, int>& source, std::map<int, int>& target, int f, int n);

// The offsets of a run of samples worth drawing: the first, the last, and every sample not
// on the straight line through its neighbours.
std::vector<int> ReduceCollinear(const int* samples, int count);

// The value step for a value range (max - min): the grid of the value axis.
int ValueStepForRange(int range);

// The program-wide desaturation criteria level (percent SpO2, 88 at start) that the SpO2
// graph draws as a dashed line.
void SetDesaturationCriteria(int level);
int& GetDesaturationCriteria();
