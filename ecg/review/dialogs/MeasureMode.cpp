/*
 * Puts the caliper on the trace view: the constructor makes this object the view's mouse handler
 * until it is destroyed, and each press, move and release goes to CCaliper, whose answers are
 * acted on here. Moves set the cursor and draw the drag frame on the view's work buffer. A release
 * runs the result dialog when there is a measurement, then redraws the trace, which removes the
 * frame. The mode button's caption follows the caliper's mode.
 */
#include "ecg/review/dialogs/MeasureMode.h"

#include "ecg/review/dialogs/MeasureDlg.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/draw/BufferDC.h"
#include "platform/painting/Dc.h"

#include <QAbstractButton>

#include <algorithm>

namespace {

constexpr COLORREF kDragColour = RGB(250, 250, 0);

CaliperPoint ToCaliper(QPoint p)
{
    return {p.x(), p.y()};
}

RECT ToRect(const CaliperRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

} // namespace

CMeasureMode::CMeasureMode(CTraceView& view, QAbstractButton* button)
    : m_view(view), m_button(button), m_runResult([](CMeasureDlg& dialog) { dialog.DoModal(); })
{
    m_view.SetMouseHandler(this);
    // Moves without a button change the cursor over the trace.
    m_view.setMouseTracking(true);
}

CMeasureMode::~CMeasureMode()
{
    // Cleared so the view holds no pointer to this object once it is gone.
    m_view.SetMouseHandler(nullptr);
}

CaliperRect CMeasureMode::TraceRect() const
{
    const RECT& r = m_view.TraceRect();
    return {r.left, r.top, r.right, r.bottom};
}

void CMeasureMode::OnMeasure()
{
    const bool on = m_caliper.OnMeasure();
    if (m_button) {
        m_button->setText(QString::fromStdWString(GetLanguageText(on ? L"IDC_TXT_0076" : L"IDC_TXT_0047")));
    }
    if (!on) {
        m_view.unsetCursor();
    }
}

void CMeasureMode::OnModeSwitch(bool leavingTrace)
{
    // Read before the switch, so the caption and cursor are reset only when an active mode was
    // really ended.
    const bool wasOn = m_caliper.m_bMeasureMode;
    m_caliper.OnModeSwitch(leavingTrace);
    if (wasOn && !m_caliper.m_bMeasureMode) {
        if (m_button) {
            m_button->setText(QString::fromStdWString(GetLanguageText(L"IDC_TXT_0047")));
        }
        m_view.unsetCursor();
    }
}

void CMeasureMode::OnLButtonDown(unsigned, QPoint point)
{
    // The press inside the trace keeps the mouse for the view until the release.
    m_caliper.OnLButtonDown(ToCaliper(point), TraceRect());
}

void CMeasureMode::DrawDragRect(const CaliperRect& rect)
{
    // A one-pixel frame by exclusive or: drawn twice, it is gone.
    CDC& dc = m_view.WorkBuffer();
    const int oldRop = dc.SetROP2(R2_XORPEN);
    CGdiSelector pen(dc, CPen(PS_SOLID, 1, kDragColour));
    CGdiSelector brush(dc, CBrush::Hollow());
    dc.Rectangle(ToRect(rect));
    dc.SetROP2(oldRop);
}

void CMeasureMode::OnMouseMove(unsigned flags, QPoint point)
{
    // A drag counts only when the left button is the sole flag; with a modifier key held, the move
    // goes in as not dragging.
    const CCaliper::MoveAction action = m_caliper.OnMouseMove(flags == MK_LBUTTON, ToCaliper(point), TraceRect());
    if (!m_caliper.m_bMeasureMode) {
        return;
    }
    if (action.caliperCursor) {
        m_view.setCursor(Qt::CrossCursor);
    } else {
        m_view.unsetCursor();
    }
    if (!action.drawNew) {
        return;
    }
    CaliperRect shown = *action.drawNew;
    if (action.eraseLast) {
        DrawDragRect(*action.eraseLast);
        // The update covers the old and new frames together: old (10,10,50,40) and new
        // (10,10,60,30) give (10,10,60,40), so the erased edge reaches the screen too.
        shown = {std::min(shown.left, action.eraseLast->left), std::min(shown.top, action.eraseLast->top),
                 std::max(shown.right, action.eraseLast->right), std::max(shown.bottom, action.eraseLast->bottom)};
    }
    DrawDragRect(*action.drawNew);
    const RECT update = ToRect(shown);
    m_view.ShowWorkBuffer(&update);
}

void CMeasureMode::OnLButtonUp(unsigned, QPoint point)
{
    const CCaliper::UpAction action =
        m_caliper.OnLButtonUp(ToCaliper(point), TraceRect(), m_view.Speed(), m_view.Gain());
    if (action.measurement) {
        CMeasureDlg dialog(m_view.window());
        dialog.m_strAmplitude = QString::fromStdWString(action.measurement->amplitudeText);
        dialog.m_strTimeWidth = QString::fromStdWString(action.measurement->timeWidthText);
        dialog.m_strHeartRate = QString::fromStdWString(action.measurement->heartRateText);
        // Runs before the redraw, so the frame stays on the trace while the dialog is open.
        m_runResult(dialog);
    }
    // The trace is drawn again from its buffers, which takes the drag rectangle away.
    const RECT repaint = ToRect(action.repaint);
    m_view.RedrawTrace(&repaint);
}
