/*
 * Checks the printed-page geometry of the report frame, the names of the four report kinds and the
 * signature settings read from the INI file. The geometry test follows one 4960 by 7016 page from
 * its printed area, through the scale, to the frame's bands. The expected rectangles are therefore
 * written as the same integer divisions of the area's height.
 */
#include "spo2/report/ReportFrame.h"

#include "common/language/LngTable.h"
#include "common/text/CodePage.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

TEST(ReportFrame, PrintedAreaAndScaleOfAnA4PageAt600Dpi)
{
    const RECT area = PrintedPageArea(4960, 7016);
    // The area keeps a margin of 330 on the left and 350 at the top and bottom (7016 - 350 =
    // 6666), while the right edge stays at the full width.
    EXPECT_EQ(area, (RECT{330, 350, 4960, 6666}));
    EXPECT_DOUBLE_EQ(PrintScaleFor(4960, 7016, RECT{0, 0, 1024, 768}), 4960.0 / 1024);
    // A 1000 by 500 page over a 1000 by 1000 view scales by 0.5, the smaller of the two ratios,
    // just as 4960/1024 is the smaller one in the first case.
    EXPECT_DOUBLE_EQ(PrintScaleFor(1000, 500, RECT{0, 0, 1000, 1000}), 0.5);

    const ReportFrameGeometry g = ComputeReportFrame(area);
    const int height = 6666 - 350;
    const int width = 4960 - 330;
    // With a height of 6316 these are 116 and 87 pixels. The name band starts one line above the
    // area, at 234, and is two thirds of a line (77) tall.
    EXPECT_EQ(g.lineHeight, height / 54);
    EXPECT_EQ(g.rowHeight, height / 72);
    EXPECT_EQ(g.nameBand, (RECT{330, 350 - height / 54, width, 350 - height / 54 + height / 54 * 2 / 3}));
    // The signature band is the bottom 180 pixels of the area (6316 / 35).
    EXPECT_EQ(g.signature, (RECT{330, 6666 - height / 35, width, 6666}));
}

TEST(ReportFrame, NamesOfTheFourKinds)
{
    LoadLanguage(L"");
    EXPECT_EQ(ReportName(ReportStripChart), L"Strip chart report");
    EXPECT_EQ(ReportName(ReportOximetry), L"Oximetry report");
    EXPECT_EQ(ReportName(ReportFullStudy), L"Full study report");
    EXPECT_EQ(ReportName(ReportSummary), L"Summary report");
    // A kind outside the four gives an empty name.
    EXPECT_EQ(ReportName(5), L"");
}

TEST(ReportFrame, SignatureSettingsAreShownOnlyWhenExactlyTrue)
{
    TempProgramFolder folder;
    WriteFileBytes(folder / "SpO2.ini",
                   std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(L"[Signature Info]\r\n"
                                                                       L"Signature Filename=/tmp/sign.png\r\n"
                                                                       L"Signature String=Dr. Example\r\n"
                                                                       L"Select Text=true\r\n"
                                                                       L"Select Picture=TRUE\r\n"));
    GetSpO2Ini().Parse();
    // Only the exact text 'true' turns a flag on, so 'TRUE' for the picture leaves it off. The
    // second file, without the section, gives empty texts and both flags off.
    const ReportSignature s = ReadReportSignature();
    EXPECT_EQ(s.pictureFile, L"/tmp/sign.png");
    EXPECT_EQ(s.text, L"Dr. Example");
    EXPECT_TRUE(s.showText);
    EXPECT_FALSE(s.showPicture);

    WriteFileBytes(folder / "SpO2.ini", std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(L"[General]\r\n"));
    GetSpO2Ini().Parse();
    const ReportSignature none = ReadReportSignature();
    EXPECT_EQ(none.pictureFile, L"");
    EXPECT_FALSE(none.showText);
    EXPECT_FALSE(none.showPicture);
}
