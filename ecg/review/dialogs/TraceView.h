// The trace panel of the case review page: the ECG trace of the opened case on its grid, in
// a fixed trace rectangle of the page, with the gain, speed and lines combos, the row scroll
// bar and the diagnosis and doctor edits. The view is a child widget of the page covering the
// trace rectangle; it paints there and works the page's trace-panel controls, which it finds
// by id in the page (dialog template 104): combos 1550 gain, 1551 speed, 1552 lines, scroll
// bar 1558, edits 1564 diagnosis and 1613 doctor, list 1507, group boxes 1560 and 1563, and
// for LayoutTracePanel and ApplyTexts every control their tables name. A control the page
// lacks is skipped. Coordinates given to and taken from the view are the page's client
// coordinates. Templates have no scroll-bar kind: 1558 may be a "custom" placeholder, which
// the view replaces by a vertical QScrollBar with that id. Empty gain, speed and lines combos
// get their items from the view; the sex combo 1546 should hold its one empty entry before
// ApplyTexts inserts the two sexes in front of it.
//
// The page (CCaseReviewDlg) drives it:
//   OnInitDialog:   LayoutTracePanel(); ApplyTexts(); InitTrace(g_nDefWaveLines)
//                   (combo selections, the grid and work buffers, the grid, timer 1 at 1 s)
//   open a case:    OpenCase(selected row or null); on true SetWaveMode(true) on the page,
//                   which calls SetWaveMode(true) here, then UpdateScrollRange(TraceWidth())
//   leave the panel: the traceDoubleClicked signal (a double-click in the trace rectangle);
//                   write back GetDiagnosis()/GetDoctor() to OpenedCase()->id
// Measure mode (the caliper) plugs in through CTraceMouseHandler: it gets the mouse in the
// trace rectangle, draws on WorkBuffer() (R2_XORPEN) and shows it with ShowWorkBuffer(); a
// redraw of the trace (RedrawTrace) removes what it drew.
#pragma once

#include "common/files/HeldFile.h"
#include "ecg/review/TraceModel.h"
#include "platform/dialogs/ScrollBar.h"
#include "platform/painting/DrawDib.h"
#include "platform/painting/GdiObjects.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class CAntiAliasLine;
class CBufferDC;
class CCompatibleDC;
class QComboBox;
class TimerSet;

// The case a list row names: its ID (column 0), check time (column 6, whose first ten
// characters name the date folder) and patient texts (columns 2, 3, 4).
struct TraceCase {
    std::wstring id;
    std::wstring checkTime;
    TracePatient patient;
};

// Mouse buttons and keys held during a mouse message (the MK_ values).
inline constexpr unsigned MK_LBUTTON = 0x0001;
inline constexpr unsigned MK_RBUTTON = 0x0002;
inline constexpr unsigned MK_SHIFT = 0x0004;
inline constexpr unsigned MK_CONTROL = 0x0008;
inline constexpr unsigned MK_MBUTTON = 0x0010;

// Gets the page's mouse messages over the trace rectangle (and, while a button is held after a
// press there, wherever the mouse goes), in page client coordinates, with the MK_ flags.
class CTraceMouseHandler {
public:
    virtual ~CTraceMouseHandler() = default;
    virtual void OnLButtonDown(unsigned flags, QPoint point) = 0;
    virtual void OnMouseMove(unsigned flags, QPoint point) = 0;
    virtual void OnLButtonUp(unsigned flags, QPoint point) = 0;
};

class CTraceView : public QWidget {
    Q_OBJECT

public:
    // A child of the page, hidden until SetWaveMode(true).
    explicit CTraceView(QWidget* page);
    ~CTraceView() override;

    // --- set-up, called by the page's OnInitDialog in this order ---
    // Moves the trace-panel controls under the query group, makes the trace rectangle (the
    // list's rectangle, 601 px wide) and the view's place, the scroll bar beside it, and
    // spreads the list over both.
    void LayoutTracePanel();
    // The page's captions from the language texts (both panels), the sex combo's entries and
    // the total label's first text.
    void ApplyTexts();
    // Gain and speed combos to 1, lines to defWaveLines (0..2); the buffers and the grid;
    // timer 1 at 1000 ms on the timer service.
    void InitTrace(int defWaveLines);

    // --- the case ---
    // selected: the first selected list row, or null (then "IDC_TXT_0005"). A case folder
    // that may not be used (a link, another user's folder) is named with why
    // ("CaseFolderRefused"), one without samples shows "IDC_TXT_0008", samples longer than any record
    // "SampleFileTooLong"; a failed derivation write "IDC_TXT_FAIL". True
    // when the case is ready to draw; the diagnosis and doctor edits then hold its texts.
    bool OpenCase(const TraceCase* selected);
    // The case opened last (its ID is where the texts are written back), or null.
    const TraceCase* OpenedCase() const { return m_case ? &*m_case : nullptr; }
    // New patient texts for the opened case's header (after the row was edited).
    void SetPatient(const TracePatient& patient);
    // The opened case's ecg1k.dat, held as it was opened.
    const HeldFile& Ecg1k() const { return m_ecg1k; }
    // The edits' current texts.
    std::wstring GetDiagnosis() const;
    std::wstring GetDoctor() const;

    // Shows (true) or hides the view; the page shows and hides the panels' controls.
    void SetWaveMode(bool wave);
    bool IsWaveMode() const { return m_bWaveMode; }

    // Row 0, range 0..rows and page = lines on the scroll bar, for a trace `width` px wide.
    void UpdateScrollRange(int width);

    // --- handlers (the controls' signals and the timer arrive here) ---
    void OnSelchangeGain();
    void OnSelchangeSpeed();
    void OnSelchangeLines();
    void OnVScroll(int code, int trackPos);
    void OnTimer(int id);

    // --- state ---
    const RECT& TraceRect() const { return m_rcTrace; }
    int TraceWidth() const { return m_rcTrace.right - m_rcTrace.left; }
    int GainIndex() const { return m_nGainIndex; }
    int SpeedIndex() const { return m_nSpeedIndex; }
    int LinesIndex() const { return m_nLinesIndex; }
    int ScrollRow() const { return m_nScrollRow; }
    float Speed() const { return SpeedOf(m_nSpeedIndex); }
    float Gain() const { return GainOf(m_nGainIndex); }
    double SamplesPerPixel() const { return ::SamplesPerPixel(Speed()); }
    // The first sample the trace shows (scroll row x (w - 1) columns).
    int FirstSample() const;
    CScrollBar* ScrollBarHelper() const { return m_scroll; }

    // --- for measure mode and tests ---
    void SetMouseHandler(CTraceMouseHandler* handler) { m_mouseHandler = handler; }
    // The work buffer: the grid with the trace, copied to the screen by every paint; brought
    // up to date first when the trace was to be redrawn. Its logical coordinates are the
    // page's client coordinates.
    CBufferDC& WorkBuffer();
    CBufferDC& GridBuffer();
    // Draws the trace into the work buffer again and shows it (the rectangle, or all of it).
    void RedrawTrace(const RECT* rect = nullptr);
    // Shows the work buffer as it is (after drawing on it).
    void ShowWorkBuffer(const RECT* rect = nullptr);
    // The trace as the screen shows it, drawn now (for shots and tests).
    QImage RenderTrace();

signals:
    // A double-click in the trace rectangle (page client coordinates).
    void traceDoubleClicked(QPoint point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void CreateBufferDCs(const RECT& rc);
    void DrawWork();
    void Invalidate(const RECT* rect);
    QComboBox* Combo(int id) const;
    unsigned Flags(const QMouseEvent* event) const;
    QPoint PagePoint(const QMouseEvent* event) const;

    QWidget* m_page;
    RECT m_rcTrace{};
    HeldFile m_ecg1k;
    int m_nGainIndex = 1;
    int m_nSpeedIndex = 1;
    int m_nLinesIndex = 2;
    int m_nScrollRow = 0;
    bool m_bWaveMode = false;
    bool m_workDirty = true;
    std::optional<TraceCase> m_case;
    std::unique_ptr<CCompatibleDC> m_clientDC; // stands in for the page's client DC
    std::unique_ptr<CBufferDC> m_pBufferDC[2]; // [0] grid, [1] work
    CPen m_penGridMinor;
    CPen m_penGridMajor;
    HDRAWDIB m_hDrawDib = nullptr;
    std::unique_ptr<CAntiAliasLine> m_pAntiAlias;
    QPointer<CScrollBar> m_scroll; // lives with its bar
    std::unique_ptr<TimerSet> m_timers;
    QRect m_lastListRect;
    CTraceMouseHandler* m_mouseHandler = nullptr;
};
