// The base of the four report pages (strip chart, oximetry, summary, full study): the three
// trend graphs every page plots (SpO2, pulse rate, perfusion index), a window of a
// recording's samples loaded into them, and the page and graph rectangles that a page's
// layout fills in. The same page objects draw on screen and onto paper; a print flag on
// every layout and drawing call tells which.
//
// A page derives from CReportDisplay, implements Layout (storing the area as its page
// rectangle, computing its graph rectangles and band size and sizing the graphs it shows)
// and has its own, non-virtual drawing operation. Callers construct it, set the start time
// of day, lay it out and set its data window (in either order), then draw.
//
// The window and captions are headless; DrawGraphicSummaryCaption is in the drawing library
// (spo2/report/draw).
#pragma once

#include "platform/painting/GdiTypes.h"

#include <memory>
#include <string>

class CDC;
class CTrendGraph;
class SpO2Data;

// The time labels of the report graphs: v is a second of the day, and may pass 86400 for
// recordings that cross midnight ("hh:mm:ss", "+hh:mm:ss", "d+hh:mm:ss").
std::wstring FormatTimeLabel(int value);
// A perfusion index in hundredths of a percent, truncated to tenths, as "%4.1f".
std::wstring FormatPILabel(int value);

class CReportDisplay {
public:
    CReportDisplay();
    virtual ~CReportDisplay();
    CReportDisplay(const CReportDisplay&) = delete;
    CReportDisplay& operator=(const CReportDisplay&) = delete;

    virtual void Layout(const RECT& area, bool print) = 0;

    // The second of the day the time labels count from, on all three graphs.
    void SetStartTime(int secondsOfDay);
    int GetStartTime() const;
    // The seconds the loaded window covers.
    int GetTimeSpan() const;

    // The three value ranges (SpO2, pulse, PI) with their grid steps, then the captions.
    void SetValueRanges(int minSpO2, int maxSpO2, int minPulse, int maxPulse, int minPI, int maxPI);
    // The captions in the current language (again after a language change).
    void SetAxisCaptions();
    void SetAntiAliasing(bool on);
    // SpO2 events to the SpO2 graph, pulse events to the pulse graph, none to the PI graph.
    void SetEvents(const SpO2Data& data);
    // Excluded ranges to the SpO2 and pulse graphs, and to the PI graph when there is PI.
    void SetExcludedRanges(const SpO2Data& data);

    // Loads count seconds of the recording (null: none) with time ticks every tickStep. An
    // absolute window starts at start; a relative one at start seconds from the current
    // window's start, moved back so that it ends at the last sample when it would run past
    // it. A window that would start before second 0 starts at second 0.
    void SetDataWindow(const SpO2Data* data, unsigned count, int tickStep, int start, bool absolute);
    // The loading step of SetDataWindow from a resolved first second: the unedited samples of
    // the window, their events and excluded ranges. A window longer than the recording
    // starts at second 0.
    void LoadWindow(const SpO2Data* data, int first, unsigned count, int tickStep);

    // Drawing (spo2_report_draw): "Graphic Summary" in bold Tahoma as high as the
    // rectangle, at its top-left corner.
    void DrawGraphicSummaryCaption(CDC& dc, const RECT& rect) const;

    CTrendGraph& GetSpO2Graph() const { return *m_spo2Graph; }
    CTrendGraph& GetPulseGraph() const { return *m_pulseGraph; }
    CTrendGraph& GetPIGraph() const { return *m_piGraph; }
    const RECT& GetPageRect() const { return m_pageRect; }
    const RECT& GetSpO2Rect() const { return m_spo2Rect; }
    const RECT& GetPulseRect() const { return m_pulseRect; }
    const RECT& GetPIRect() const { return m_piRect; }
    SIZE GetBandSize() const { return m_bandSize; }

protected:
    std::shared_ptr<CTrendGraph> m_spo2Graph;
    std::shared_ptr<CTrendGraph> m_pulseGraph;
    std::shared_ptr<CTrendGraph> m_piGraph;
    RECT m_pageRect{0, 0, 100, 100};
    RECT m_spo2Rect{};
    RECT m_pulseRect{};
    RECT m_piRect{};
    SIZE m_bandSize{1, 1};
};
