// Drawing of the ECG trace view: the millimetre grid (drawn once into the grid buffer) and the
// trace rows with their time labels and the header line (drawn into the work buffer on
// every paint). Coordinates are the page's client coordinates.
#pragma once

#include "common/files/HeldFile.h"
#include "ecg/review/TraceModel.h"
#include "platform/painting/DrawDib.h"
#include "platform/painting/GdiObjects.h"

#include <string>

class CAntiAliasLine;
class CDC;

inline constexpr COLORREF kGridBackground = RGB(240, 255, 255);
inline constexpr COLORREF kGridMinorColor = RGB(255, 224, 223);
inline constexpr COLORREF kGridMajorColor = RGB(240, 143, 143);

// 1 mm minor and 5 mm major lines at 4 px per mm over the background colour.
void DrawGrid(CDC* dc, RECT rc, const CPen& minor, const CPen& major);

// What a trace drawing needs besides the file and the view's indexes.
struct TraceDrawTarget {
    RECT rcTrace;                          // the trace rectangle (page client coordinates)
    const TracePatient* patient = nullptr; // the selected case; none: nothing is drawn
    CAntiAliasLine* layer = nullptr;       // the anti-aliased canvas the rows go through
    CDC* windowDC = nullptr;               // the page's own DC the composing buffer is made on
    HDRAWDIB drawDib = nullptr;
};

// Reads only the samples shown from the held ecg1k.dat and draws `lines` rows into dc: the
// rows through the layer, composed onto dc with the DIB draw and SRCAND; the row start times;
// the header of patient texts, speed and gain.
void DrawTrace(CDC* dc, const TraceDrawTarget& target, const HeldFile& ecg1k, int firstSample, int speedIndex,
               int gainIndex, int lines);
