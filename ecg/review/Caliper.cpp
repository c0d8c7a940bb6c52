/*
 * Turns a caliper drag over the ECG trace into a time width, an amplitude and a heart rate, and
 * keeps the drag's state between mouse events. OnLButtonDown records a start inside the trace.
 * OnMouseMove returns the rectangle to draw and the one to erase. OnLButtonUp measures, resets the
 * drag and returns the area to repaint. Points are clamped into the trace, so a drag that leaves
 * it measures to the trace's edge.
 */
#include "ecg/review/Caliper.h"

#include "ecg/shell/FileHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

double CaliperTimeWidth(int dx, float speed)
{
    // 25000 * (dx + 1) - 25000 equals 25000 * dx; at dx 40 and speed 25 it gives 40000, and times
    // 0.01f about 400 ms.
    const float perSpeed = static_cast<float>(25000 * (dx + 1) - 25000) / speed;
    return static_cast<double>(perSpeed) * static_cast<double>(0.01f);
}

double CaliperAmplitude(int dy, float gain)
{
    // This is dy * 0.25 / gain mV: dy 40 at gain 10 gives 1.0.
    return dy * 10.0 / static_cast<double>(gain) * 0.025;
}

int CaliperHeartRate(int dx, float speed)
{
    // Speeds below 1 are read as 1, so a pixel never spans more than 250 ms.
    const double s = speed < 1.0f ? 1.0 : static_cast<double>(speed);
    const double spp = (25.0 / s) * 10.0;
    const float t = static_cast<float>(spp * dx);
    if (t == 0.0f) {
        return 0;
    }
    // Beats per minute from the drag's duration in ms, rounded: dx 80 at speed 25 is 800 ms,
    // giving 75.
    return static_cast<int>(std::trunc(60.0 / (std::max(static_cast<double>(t), 1.0) * 0.001) + 0.5));
}

CaliperMeasurement MeasureCaliper(int dx, int dy, float speed, float gain)
{
    CaliperMeasurement m;
    m.amplitude = CaliperAmplitude(dy, gain);
    m.timeWidth = CaliperTimeWidth(dx, speed);
    m.heartRate = CaliperHeartRate(dx, speed);
    m.amplitudeText = FormatDouble(m.amplitude, 2);
    m.timeWidthText = FormatDouble(m.timeWidth, 0);
    m.heartRateText = FormatInt(m.heartRate);
    return m;
}

CaliperPoint ClampIntoRect(CaliperPoint p, const CaliperRect& rect)
{
    // The upper bound never lies below the lower, as std::clamp requires.
    return {std::clamp(p.x, rect.left, std::max(rect.left, rect.right)),
            std::clamp(p.y, rect.top, std::max(rect.top, rect.bottom))};
}

CaliperRect NormalisedRect(CaliperPoint a, CaliperPoint b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

bool CCaliper::OnMeasure()
{
    m_bMeasureMode = !m_bMeasureMode;
    m_bDragging = false;
    return m_bMeasureMode;
}

void CCaliper::OnModeSwitch(bool leavingTrace)
{
    m_bDragging = false;
    if (leavingTrace) {
        m_bMeasureMode = false;
    }
}

bool CCaliper::OnLButtonDown(CaliperPoint point, const CaliperRect& trace)
{
    if (!m_bMeasureMode || !trace.Contains(point)) {
        return false;
    }
    m_ptDragStart = point;
    m_ptDragEnd = point;
    m_bDragging = true;
    return true;
}

CCaliper::MoveAction CCaliper::OnMouseMove(bool leftButtonOnly, CaliperPoint point, const CaliperRect& trace)
{
    MoveAction action;
    const CaliperPoint c = ClampIntoRect(point, trace);
    if (!m_bMeasureMode) {
        return action;
    }
    action.caliperCursor = trace.Contains(point);
    if (!leftButtonOnly || !m_bDragging) {
        return action;
    }
    action.capture = true;
    // Without a recorded start, the clamped point starts the drag and nothing is drawn yet.
    if (m_ptDragStart == kNoPoint) {
        m_ptDragStart = c;
        m_ptDragEnd = c;
        return action;
    }
    action.drawNew = NormalisedRect(m_ptDragStart, c);
    // An end equal to the start means no rectangle was drawn before, as on the first move after
    // the button goes down.
    if (!(m_ptDragEnd == m_ptDragStart)) {
        action.eraseLast = NormalisedRect(m_ptDragStart, m_ptDragEnd);
    }
    m_ptDragEnd = c;
    return action;
}

CCaliper::UpAction CCaliper::OnLButtonUp(CaliperPoint point, const CaliperRect& trace, float speed, float gain)
{
    UpAction action;
    const CaliperPoint c = ClampIntoRect(point, trace);
    const CaliperPoint start = m_ptDragStart;
    CaliperRect r = NormalisedRect(start, c);
    // Measures only when both raw offsets from the start exceed one pixel; the extents themselves
    // use the clamped point.
    if (m_bMeasureMode && m_bDragging && start.x != -100 && start.y != -100 && std::abs(start.x - point.x) > 1 &&
        std::abs(start.y - point.y) > 1) {
        const int dx = std::abs(c.x - start.x) - 1;
        const int dy = std::abs(c.y - start.y) - 1;
        action.measurement = MeasureCaliper(dx, dy, speed, gain);
    }
    m_ptDragStart = kNoPoint;
    action.repaint = {r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
    m_bDragging = false;
    return action;
}
