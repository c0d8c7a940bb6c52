/*
 * Turns report settings and page sizes into what the frame drawing needs: the report kind's name
 * in the current language, the signature settings from the SpO2 ini file, the printed page's
 * margins, the print scale and the frame's band rectangles. Each function stands alone and keeps
 * no state; the drawing library combines their results around a page.
 */
#include "spo2/report/ReportFrame.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"

#include <algorithm>

std::wstring ReportName(int kind)
{
    switch (kind) {
    case ReportStripChart: return GetLngText(Str_StripChartReport);
    case ReportOximetry: return GetLngText(STR_OximetryReport);
    case ReportFullStudy: return GetLngText(STR_FullStudyReport);
    case ReportSummary: return GetLngText(STR_SummaryReport);
    default: return {};
    }
}

ReportSignature ReadReportSignature()
{
    // One scratch string is read for both Select values, and each flag is set only by an exact,
    // case-sensitive match, so "True" or "1" leaves that part hidden.
    const CUnicodeIniFile& ini = GetSpO2Ini();
    ReportSignature signature;
    std::wstring value;
    ini.GetValue(IniName::SignatureInfo, IniName::SignatureFilename, signature.pictureFile);
    ini.GetValue(IniName::SignatureInfo, IniName::SignatureString, signature.text);
    ini.GetValue(IniName::SignatureInfo, IniName::SelectText, value);
    signature.showText = value == L"true";
    ini.GetValue(IniName::SignatureInfo, IniName::SelectPicture, value);
    signature.showPicture = value == L"true";
    return signature;
}

RECT PrintedPageArea(int width, int height)
{
    // For a 3000 x 4000 page this gives left 200, top 200, right 3000, bottom 3800.
    return {width / 15, height / 20, width, height - height / 20};
}

double PrintScaleFor(int width, int height, const RECT& reference)
{
    // Each divisor is at least 1, so an empty reference rectangle cannot divide by zero; a 2000 x
    // 3000 page for a 1000 x 1000 reference gives min(2.0, 3.0) = 2.0.
    const double rx = static_cast<double>(width) / std::max(reference.Width(), 1);
    const double ry = static_cast<double>(height) / std::max(reference.Height(), 1);
    return std::min(rx, ry);
}

ReportFrameGeometry ComputeReportFrame(const RECT& area)
{
    ReportFrameGeometry g;
    const int width = area.Width();
    const int height = area.Height();
    // Integer divisions: a 1080-high area gives a line of 20 and a row of 15, so the name band
    // runs from top - 20 to top - 7 and the signature from bottom - 30 to bottom.
    g.lineHeight = height / 54;
    g.rowHeight = height / 72;
    g.nameBand = {area.left, area.top - g.lineHeight, width, area.top - g.lineHeight + g.lineHeight * 2 / 3};
    g.signature = {area.left, area.bottom - height / 35, width, area.bottom};
    return g;
}
