/*
 * Draws a report display's graphic summary caption onto a white canvas and checks where its ink
 * lands. It needs ink inside the given rectangle and none above it, none left of it, and none from
 * two pixels below its bottom edge.
 */
#include "spo2/report/ReportDisplay.h"

#include "common/language/LngTable.h"
#include "platform/painting/Fonts.h"
#include "spo2/report/ReportState.h"
#include "tests/spo2/graphs/draw/DrawProbe.h"

#include <gtest/gtest.h>

namespace {

class PlainPage : public CReportDisplay {
public:
    void Layout(const RECT& area, bool) override { m_pageRect = area; }
};

} // namespace

TEST(DrawGraphicSummaryCaption, WritesTheHeadingFromTheRectanglesTopLeftCorner)
{
    GuiTestApp();
    RegisterDialogFonts();
    LoadLanguage(L"");
    ResetReportState();
    Canvas canvas(400, 100);
    const PlainPage page;
    page.DrawGraphicSummaryCaption(canvas.dc, RECT{40, 30, 300, 54});
    SaveImageShot(canvas.Image(), QStringLiteral("report_graphic_summary_caption"));
    const COLORREF white = RGB(255, 255, 255);
    // The caption must put more than 100 non-white pixels inside the rectangle. The checks after
    // this one leave rows 54 and 55, just under the rectangle, unchecked.
    EXPECT_GT(canvas.Ink(40, 30, 300, 54, white), 100);
    EXPECT_EQ(canvas.Ink(0, 0, 400, 30, white), 0);
    EXPECT_EQ(canvas.Ink(0, 0, 40, 100, white), 0);
    EXPECT_EQ(canvas.Ink(0, 56, 400, 100, white), 0);
}
