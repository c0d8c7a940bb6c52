// Measure mode of the case review page (button 1553): the caliper's state driven by the trace
// view's mouse, its drag rectangle drawn by exclusive or on the view's work buffer, and the
// result dialog when a drag ends.
#pragma once

#include "ecg/review/Caliper.h"
#include "ecg/review/dialogs/TraceView.h"

#include <functional>

class QAbstractButton;
class CMeasureDlg;

class CMeasureMode : public CTraceMouseHandler {
public:
    // Installs itself as the view's mouse handler; the button shows the mode's caption.
    CMeasureMode(CTraceView& view, QAbstractButton* button);
    ~CMeasureMode() override;
    CMeasureMode(const CMeasureMode&) = delete;
    CMeasureMode& operator=(const CMeasureMode&) = delete;

    // Button 1553.
    void OnMeasure();
    // The page's mode switch; leaving the trace panel ends measure mode.
    void OnModeSwitch(bool leavingTrace);

    void OnLButtonDown(unsigned flags, QPoint point) override;
    void OnMouseMove(unsigned flags, QPoint point) override;
    void OnLButtonUp(unsigned flags, QPoint point) override;

    const CCaliper& Caliper() const { return m_caliper; }
    // Runs the result dialog; tests put their own in (to look at it instead of running it).
    using ResultRunner = std::function<void(CMeasureDlg&)>;
    void SetResultRunner(ResultRunner runner) { m_runResult = std::move(runner); }

private:
    CaliperRect TraceRect() const;
    void DrawDragRect(const CaliperRect& rect);

    CTraceView& m_view;
    QAbstractButton* m_button;
    CCaliper m_caliper;
    ResultRunner m_runResult;
};
