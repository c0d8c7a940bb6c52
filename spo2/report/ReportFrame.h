// The frame of a report page, one sequence for the screen and for paper: the report name
// right-aligned above the page area, the report title, the user block, the page itself and
// the signature at the bottom. The review view, the printer and the tests' pictures all
// draw a page through DrawReportFrame; the geometry and the settings it reads are here,
// headless, the drawing in the drawing library (spo2/report/draw).
#pragma once

#include "platform/painting/GdiTypes.h"

#include <functional>
#include <string>

class CDC;
class CDrawReportTitle;
class CDrawUserInfo;

// The report kinds, as the review view and the printer number them.
enum ReportKind {
    ReportStripChart = 1,
    ReportOximetry = 2,
    ReportFullStudy = 3,
    ReportSummary = 4,
};

// The report's name in the current language; empty for any other kind.
std::wstring ReportName(int kind);

// SpO2.ini [Signature Info]: the picture file and the text, each with whether it is shown
// (its "Select" value is exactly "true"). Only read; nothing writes them.
struct ReportSignature {
    std::wstring pictureFile;
    bool showPicture = false;
    std::wstring text;
    bool showText = false;
};
ReportSignature ReadReportSignature();

// The drawing area of a printed page of that size: margins of a fifteenth of the width on
// the left and a twentieth of the height above and below, the right edge at the width.
RECT PrintedPageArea(int width, int height);
// The print scale of a page of that size for a page laid out in the reference rectangle:
// the smaller of the two ratios.
double PrintScaleFor(int width, int height, const RECT& reference);

// Where the frame's parts go in a drawing area.
struct ReportFrameGeometry {
    int lineHeight;       // the title's font height: a 54th of the area's height
    int rowHeight;        // the user block's font height: a 72nd
    RECT nameBand;        // one line above the area, two thirds of a line high
    RECT signature;       // the bottom 35th of the area
};
// The name band and the signature end at x = the area's width (which is the area's right
// edge when the area starts at x = 0, as on screen).
ReportFrameGeometry ComputeReportFrame(const RECT& area);

// What the frame draws around a page.
struct ReportFrameParts {
    int kind = ReportOximetry;
    const CDrawReportTitle* title = nullptr;   // none: no title
    const CDrawUserInfo* user = nullptr;       // none: no user block
    ReportSignature signature;
    bool print = false;
};

// Lays the page out in the rectangle it is given and draws it (and loads its data window
// where the page needs it).
using ReportPageDrawer = std::function<void(CDC& dc, const RECT& pageRect)>;

// Drawing (spo2_report_draw): the report name, the title, the user block, the page and the
// signature into the area, on a transparent background. The strip chart draws its
// signature before the title and takes the page down to three fifths of the area's height
// only; every other page runs to the area's bottom, and its signature comes last.
// Returns the rectangle the page was given.
RECT DrawReportFrame(CDC& dc, const RECT& area, const ReportFrameParts& parts, const ReportPageDrawer& drawPage);
