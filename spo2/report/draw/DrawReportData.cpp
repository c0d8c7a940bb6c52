#include "spo2/report/DrawReportData.h"

#include "platform/painting/Dc.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/draw/DrawSpO2Label.h"
#include "spo2/graphs/PrintScale.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/recording/ReportStatistics.h"

#include <algorithm>

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);

// The heading and row fonts of one table, made per draw.
struct TableFonts {
    explicit TableFonts(int height)
    {
        bold.CreateFont(height, FW_BOLD, L"Tahoma", FF_SWISS);
        normal.CreateFont(height, FW_NORMAL, L"Tahoma", FF_SWISS);
    }
    CFont bold;
    CFont normal;
};

} // namespace

SIZE CDrawReportData::DrawLabel(CDC& dc, const std::wstring& text, int x, int y)
{
    dc.TextOut(x, y, text);
    return dc.GetTextExtent(text);
}

SIZE CDrawReportData::DrawRightAligned(CDC& dc, const std::wstring& text, POINT point, bool print)
{
    const int box = print ? static_cast<int>(30 * GetPrintScale()) : 30;
    const SIZE extent = dc.GetTextExtent(text);
    RECT cell{point.x, point.y, point.x + box, point.y + extent.cy};
    if (extent.cx > box) {
        cell.left = point.x + box - extent.cx;
    }
    dc.DrawText(text, cell, DT_RIGHT | DT_NOCLIP);
    return extent;
}

SIZE CDrawReportData::DrawEventTable(CDC& dc, POINT origin, int fontH, bool print)
{
    const int c = ColumnUnit();
    const int x0 = origin.x;
    const int x1 = x0 + 2 * c + c / 10;
    const int x2 = x1 + c - c / 10;
    const TableFonts fonts(fontH);
    CGdiSelector selected(dc, fonts.bold);

    DrawLabel(dc, GetLngText(STR_EventData), x0, origin.y);
    const int numberWidth = dc.GetTextExtent(L"1234").cx;
    const std::wstring spo2 = GetLngText(STR_Spo2);
    DrawSpO2Label(&dc, spo2, {x1 + std::max(0, numberWidth - dc.GetTextExtent(spo2).cx), origin.y}, fontH, kBlack,
                  true, print);
    const std::wstring pr = GetLngText(STR_PR);
    const SIZE prExtent = dc.GetTextExtent(pr);
    DrawLabel(dc, pr, x2 + std::max(0, numberWidth - prExtent.cx), origin.y);
    const int r = prExtent.cy;

    int y = origin.y;
    for (const EventTableRow& row : EventTableRows(GetReportStatistics(), GetDesaturationCriteria())) {
        y += r;
        using Label = EventTableRow::Label;
        const bool title = row.style == Label::Title || row.style == Label::SpO2Title;
        selected.SelectFont(title ? fonts.bold : fonts.normal);
        if (row.style == Label::SpO2 || row.style == Label::SpO2Title) {
            DrawSpO2Label(&dc, row.label, {x0, y}, fontH, kBlack, title, print);
        } else {
            DrawLabel(dc, row.label, x0, y);
        }
        if (!row.spo2.empty()) {
            DrawRightAligned(dc, row.spo2, {x1, y}, print);
        }
        if (!row.pulse.empty()) {
            DrawRightAligned(dc, row.pulse, {x2, y}, print);
        }
    }
    return {4 * c, 17 * r};
}

SIZE CDrawReportData::DrawEventDistributionTable(CDC& dc, POINT origin, int fontH, int upper, int lower, bool print)
{
    const int c = ColumnUnit();
    const TableFonts fonts(fontH);
    CGdiSelector selected(dc, fonts.bold);
    int height = DrawSpO2Label(&dc, GetLngText(STR_Spo2Level), {origin.x - c / 8, origin.y}, fontH, kBlack, true,
                               print)
                     .cy;
    DrawLabel(dc, GetLngText(STR_Events), origin.x + c + c / 8 - c / 16, origin.y);

    selected.SelectFont(fonts.normal);
    for (const DistributionRow& row : EventDistributionRows(GetReportStatistics(), upper, lower)) {
        const int y = origin.y + height;
        DrawRightAligned(dc, row.level, {origin.x, y}, print);
        height += DrawRightAligned(dc, row.value, {origin.x + c, y}, print).cy;
    }
    return {2 * c, height};
}

SIZE CDrawReportData::DrawLevelTable(CDC& dc, POINT origin, int fontH, int upper, int lower, bool print)
{
    const int c = ColumnUnit();
    const TableFonts fonts(fontH);
    CGdiSelector selected(dc, fonts.bold);
    const int r = DrawLabel(dc, GetLngText(STR_BelowPercent), origin.x, origin.y).cy;
    DrawLabel(dc, GetLngText(STR_TimePercent), origin.x + c, origin.y);

    selected.SelectFont(fonts.normal);
    const std::vector<DistributionRow> rows = LevelTableRows(GetReportStatistics(), upper, lower);
    int y = origin.y;
    for (const DistributionRow& row : rows) {
        y += r;
        DrawRightAligned(dc, row.level, {origin.x, y}, print);
        DrawRightAligned(dc, row.value, {origin.x + c, y}, print);
    }
    return {2 * c, static_cast<int>(rows.size() + 1) * r};
}

SIZE CDrawReportData::DrawAnalysisParameters(CDC& dc, const std::vector<int>& params, POINT origin, int fontH)
{
    const TableFonts fonts(fontH);
    CGdiSelector selected(dc, fonts.bold);
    int y = origin.y + DrawLabel(dc, GetLngText(STR_AnalysisParam), origin.x, origin.y).cy;
    selected.SelectFont(fonts.normal);
    // The lowered "2" keeps its screen placement on paper too.
    y += DrawSpO2Label(&dc, SpO2ParameterSentence(params), {origin.x, y}, fontH, kBlack, false, false).cy;
    y += DrawLabel(dc, PulseParameterSentence(params), origin.x, y).cy;
    return {m_rect.Width(), y - origin.y};
}
