// Drawing of the report frame of spo2/report/ReportFrame.h.
#include "spo2/report/ReportFrame.h"

#include "platform/painting/Dc.h"
#include "spo2/report/ReportHeader.h"

// Draws the frame around one report page and returns the rect it handed to drawPage. The title and
// user blocks stack down from the area's top, and their returned heights are summed in used, so
// the page starts below them. The signature is drawn before the page on strip charts and after it
// on the other kinds.
RECT DrawReportFrame(CDC& dc, const RECT& area, const ReportFrameParts& parts, const ReportPageDrawer& drawPage)
{
    // The background mode stays transparent for the whole frame and is restored before returning,
    // so text does not paint over what lies beneath it.
    const int mode = dc.SetBkMode(TRANSPARENT);
    const ReportFrameGeometry g = ComputeReportFrame(area);
    const bool stripChart = parts.kind == ReportStripChart;
    auto signature = [&] {
        DrawSignatureBlock(&dc, g.signature, parts.signature.pictureFile, parts.signature.showPicture,
                           parts.signature.text, parts.signature.showText);
    };

    DrawRightAlignedText(dc, ReportName(parts.kind), g.nameBand);
    if (stripChart) {
        signature();
    }
    int used = 0;
    if (parts.title) {
        // The title is written at the area's top-left with the frame's line height; only the
        // height of its extent counts toward used.
        used += parts.title->Draw(dc, area.left, area.top, g.lineHeight).cy;
    }
    if (parts.user) {
        const RECT block{area.left, area.top + used, area.right, area.bottom};
        used += parts.user->Draw(dc, block, g.rowHeight, parts.print).cy;
    }
    // The strip chart's bottom is three fifths of the area's height, as a coordinate.
    const RECT page{area.left, area.top + used, area.right, stripChart ? area.Height() * 3 / 5 : area.bottom};
    // An empty drawPage leaves the page blank, but the page rect is still computed and returned.
    if (drawPage) {
        drawPage(dc, page);
    }
    if (!stripChart) {
        signature();
    }
    dc.SetBkMode(mode);
    return page;
}
