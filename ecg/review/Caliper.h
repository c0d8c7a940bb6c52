// The caliper of the case review page: measure mode, the drag over the trace and the values
// a finished drag measures. Plain state and arithmetic; the page feeds it its mouse events
// in page coordinates and draws what it is told.
#pragma once

#include <optional>
#include <string>

struct CaliperPoint {
    int x = 0;
    int y = 0;
    bool operator==(const CaliperPoint&) const = default;
};

// Edges as a Windows rectangle: right and bottom one past the last pixel.
struct CaliperRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const CaliperRect&) const = default;
    bool Contains(CaliperPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

// What a drag measures, with dx and dy the drag's extent less one pixel, at the page's speed
// (mm/s) and gain (mm/mV); the values and their texts as the result dialog shows them.
struct CaliperMeasurement {
    double amplitude = 0;   // mV
    double timeWidth = 0;   // ms
    int heartRate = 0;      // bpm
    std::wstring amplitudeText;
    std::wstring timeWidthText;
    std::wstring heartRateText;
};

// The time width keeps its 32-bit float steps: 25000 dx / speed in float, times 0.01f, so
// a width of 1000 comes out as 9.9999998 and shows as 10.
double CaliperTimeWidth(int dx, float speed);
double CaliperAmplitude(int dy, float gain);
int CaliperHeartRate(int dx, float speed);
CaliperMeasurement MeasureCaliper(int dx, int dy, float speed, float gain);

CaliperPoint ClampIntoRect(CaliperPoint p, const CaliperRect& rect);
// The rectangle between two corners, left and top the smaller coordinates.
CaliperRect NormalisedRect(CaliperPoint a, CaliperPoint b);

class CCaliper {
public:
    static constexpr CaliperPoint kNoPoint{-100, -100};

    // Button 1553: measure mode flips, any drag is dropped. The new mode.
    bool OnMeasure();
    // The page's mode switch: the drag is dropped; leaving the trace also ends measure mode.
    void OnModeSwitch(bool leavingTrace);

    // True when the drag starts (the page captures the mouse).
    bool OnLButtonDown(CaliperPoint point, const CaliperRect& trace);

    struct MoveAction {
        bool caliperCursor = false;           // the point lies in the trace
        bool capture = false;                 // a drag goes on: keep the mouse
        std::optional<CaliperRect> drawNew;   // the drag rectangle to draw
        std::optional<CaliperRect> eraseLast; // the one drawn before, to take away
    };
    // leftButtonOnly: the left button is the only button or key held.
    MoveAction OnMouseMove(bool leftButtonOnly, CaliperPoint point, const CaliperRect& trace);

    struct UpAction {
        std::optional<CaliperMeasurement> measurement; // show the result dialog
        CaliperRect repaint;                           // repaint without erasing
    };
    UpAction OnLButtonUp(CaliperPoint point, const CaliperRect& trace, float speed, float gain);

    bool m_bMeasureMode = false;
    bool m_bDragging = false;
    CaliperPoint m_ptDragStart = kNoPoint;
    CaliperPoint m_ptDragEnd = kNoPoint;
};
