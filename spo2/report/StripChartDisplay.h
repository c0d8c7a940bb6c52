// The strip-chart page: the recording's trends over one time window as up to three strips
// stacked over the whole page (SpO2, pulse rate, perfusion index, each only when its band is
// switched on). It is also the review's interactive chart: scrolled in seconds, with a
// rubber-band selection over the strips and a read-out of the values under the cursor.
//
// The interactive operations take points relative to the page area's top-left corner. A
// band is on the page when the last Layout gave it a strip; a band without one takes no
// hits and gets no selection band or read-out, whatever geometry its graph still keeps
// from an earlier layout.
//
// Layout, scrolling, hit test and time under a point are headless; Draw and DrawSelection
// are in the drawing library (spo2/report/draw), ShowValuesAt, which tells the user when no
// recording is open, in spo2/report/dialogs.
#pragma once

#include "spo2/report/ReportDisplay.h"

#include <array>

class CStripChartDisplay : public CReportDisplay {
public:
    CStripChartDisplay() = default;

    // The shown bands share the area's height equally, from its top, in the order SpO2, pulse
    // rate, PI; a hidden band's strip is (0, 0, 0, 0). Right edges are at the area's width.
    void Layout(const RECT& area, bool print) override;
    // The strips of the current window; the page white when no band has a strip.
    void Draw(CDC& dc, bool print);

    // Moves the window by a signed number of seconds, clamped to the recording.
    void ScrollBy(const SpO2Data* data, int seconds);

    // Whether the point lies in the plot area of a shown strip.
    bool HitTest(POINT point) const;
    // The recording second under x, clamped to the window, read on the first shown strip.
    int PointToTime(int x, int y) const;
    // Anchor and free edge of the selection at the point, on every graph.
    void SetSelection(int x, int y);
    // The selection band from its anchor to x on every shown strip; the old band is erased
    // (both by exclusive or, as the trend graph draws it).
    void DrawSelection(CDC& dc, int x, int y);
    // Without a recording: "Please open file first!" and nothing drawn. Otherwise, when the
    // point hits a strip, the cursor and the value of each shown band (PI only when the
    // recording has it).
    void ShowValuesAt(const SpO2Data* data, POINT point, CDC& dc);
    // The drawing half of ShowValuesAt, once a recording is there.
    void DrawValuesAt(bool hasPI, POINT point, CDC& dc);

private:
    struct Strip {
        CTrendGraph* graph;
        const RECT* rect;
    };
    // SpO2, pulse, PI.
    std::array<Strip, 3> Strips() const;
    // The strip has a place on the page.
    static bool IsShown(const RECT& rect);
    // The point in the strip's own coordinates (moved up by the strips above it).
    POINT ToStrip(POINT point, const RECT& rect) const;
};
