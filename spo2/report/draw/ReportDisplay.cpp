// Drawing of the report page base of spo2/report/ReportDisplay.h.
#include "spo2/report/ReportDisplay.h"

#include "common/language/LngTable.h"
#include "platform/painting/Dc.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/report/draw/FittedText.h"

// Writes the graphic summary caption in bold Tahoma as tall as the rect, with its top-left at the
// rect's top-left and the rect's width passed to DrawTahomaInRoom as the room.
void CReportDisplay::DrawGraphicSummaryCaption(CDC& dc, const RECT& rect) const
{
    CFont font;
    font.CreateFont(rect.Height(), FW_BOLD, L"Tahoma", FF_SWISS);
    CGdiSelector selector(dc, font);
    DrawTahomaInRoom(dc, GetLngText(STR_GraphicSummary), rect.left, rect.top, rect.Height(), true, rect.Width());
}
