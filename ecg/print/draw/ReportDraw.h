// The ECG report page drawn into a device context in device units: title, the trace box with
// its millimetre grid, six rows of trace and their start times, the diagnosis box with the
// doctor, and the check time at the foot.
#pragma once

#include "ecg/print/ReportLayout.h"
#include "platform/painting/GdiObjects.h"

#include <string>

class CDC;

// The three report faces at the target's dots per inch (cell heights 0.30, 0.20 and 0.15
// inch): title and text in 黑体, the small text in 宋体.
struct ReportFonts {
    explicit ReportFonts(int dpi);
    CFont title;
    CFont text;
    CFont small;
};

// How the page is drawn for its target. Dots: for a target drawn in device pixels (a printer,
// a PDF): the dot grid, and the trace and box outlines in the pen of the device context.
// Lines: for a target shown scaled (the preview), where single dots would vanish and lines one
// printer pixel wide fade and break up: the line grid, and the trace and box outlines one
// screen pixel wide at every zoom.
enum class ReportGridStyle { Dots, Lines };

void DrawReportGrid(CDC& dc, const ReportRect& box, ReportGridStyle style);
// Six rows of the samples of the held ecg1k.dat from firstSample at the speed (mm/s) and gain
// (mm/mV).
void DrawReportTrace(CDC& dc, const ReportRect& box, const HeldFile& ecg1k, int firstSample, float speed,
                     float gain, ReportGridStyle style = ReportGridStyle::Dots);
// The whole page into the drawing rectangle `page` at print scale `scale`.
void DrawReportPage(CDC& dc, const ReportRect& page, double scale, const ReportPageData& data, ReportGridStyle style);
// Whether the diagnosis text, word-wrapped in the text font, fits the diagnosis area's height.
bool DiagnosisFits(CDC& dc, const ReportRect& page, double scale, const std::wstring& text);
// The target's dots per inch, as the fonts are made for it.
int ReportDpi(CDC& dc);
