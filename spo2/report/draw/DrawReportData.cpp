#include "spo2/report/DrawReportData.h"

#include "platform/painting/Dc.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/draw/DrawSpO2Label.h"
#include "spo2/graphs/PrintScale.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/recording/ReportStatistics.h"
#include "spo2/report/draw/FittedText.h"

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

// The width of a value's box, which the value ends at the right edge of.
int ValueBox(bool print)
{
    return print ? static_cast<int>(30 * GetPrintScale()) : 30;
}

// Where a value in the context's font starts when drawn in its box at x.
int ValueLeft(CDC& dc, const std::wstring& value, int x, bool print)
{
    return x + ValueBox(print) - dc.GetTextExtent(value).cx;
}

} // namespace

SIZE CDrawReportData::DrawRightAligned(CDC& dc, const std::wstring& text, POINT point, bool print)
{
    const int box = ValueBox(print);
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

    // Each text ends before its neighbour on the line: a heading before the next heading, a
    // label before its row's first value, and what has no neighbour by the rule the page draws
    // right of the table.
    const int rule = x0 + 4 * c - m_ruleMargin;
    const int numberWidth = dc.GetTextExtent(L"1234").cx;
    const std::wstring spo2 = GetLngText(STR_Spo2);
    const int spo2X = x1 + std::max(0, numberWidth - dc.GetTextExtent(spo2).cx);
    const std::wstring pr = GetLngText(STR_PR);
    const SIZE prExtent = dc.GetTextExtent(pr);
    const int prX = x2 + std::max(0, numberWidth - prExtent.cx);
    const int r = prExtent.cy;
    const int boldBlank = dc.GetTextExtent(L" ").cx;
    DrawTahomaInRoom(dc, GetLngText(STR_EventData), x0, origin.y, fontH, true, RoomBefore(x0, spo2X, boldBlank));
    DrawSpO2LabelInRoom(dc, spo2, {spo2X, origin.y}, fontH, kBlack, true, print, RoomBefore(spo2X, prX, boldBlank));
    DrawTahomaInRoom(dc, pr, prX, origin.y, fontH, true, rule - prX);

    int y = origin.y;
    for (const EventTableRow& row : EventTableRows(GetReportStatistics(), GetDesaturationCriteria())) {
        y += r;
        using Label = EventTableRow::Label;
        const bool title = row.style == Label::Title || row.style == Label::SpO2Title;
        selected.SelectFont(title ? fonts.bold : fonts.normal);
        // A value ends at its box's right edge.
        const int blank = dc.GetTextExtent(L" ").cx;
        int room = rule - x0;
        if (!row.spo2.empty()) {
            room = RoomBefore(x0, ValueLeft(dc, row.spo2, x1, print), blank);
        } else if (!row.pulse.empty()) {
            room = RoomBefore(x0, ValueLeft(dc, row.pulse, x2, print), blank);
        }
        if (row.style == Label::SpO2 || row.style == Label::SpO2Title) {
            DrawSpO2LabelInRoom(dc, row.label, {x0, y}, fontH, kBlack, title, print, room);
        } else {
            DrawTahomaInRoom(dc, row.label, x0, y, fontH, title, room);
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
    // Each heading ends before the next; the last by the rule the page draws right of the
    // table, a heading's width and a half past its two columns. A heading too long for one
    // line takes two, and the rows start below them.
    const int levelX = origin.x - c / 8;
    int eventsX = origin.x + c + c / 8 - c / 16;
    const int blank = dc.GetTextExtent(L" ").cx;
    const int rule = LevelTableLeft(origin.x, fontH) - m_ruleMargin;
    const std::wstring levelText = GetLngText(STR_Spo2Level);
    const std::wstring eventsText = GetLngText(STR_Events);
    FittedHeading level = FitHeading(dc, levelText, fontH, print, RoomBefore(levelX, eventsX, blank));
    FittedHeading events = FitHeading(dc, eventsText, fontH, print, rule - eventsX);
    if (!events.whole) {
        // Too long for its column even so: the level heading makes room on two lines, and the
        // events heading starts a blank after it (and a pixel: its pieces are measured in whole
        // pixels, drawn in fractions).
        const FittedHeading narrower = FitHeading(dc, levelText, fontH, print, RoomBefore(levelX, eventsX, blank), true);
        const int from = levelX + narrower.width + blank + 1;
        if (const FittedHeading wider = FitHeading(dc, eventsText, fontH, print, rule - from); wider.whole) {
            level = narrower;
            events = wider;
            eventsX = std::min(eventsX, from);
        }
    }
    // The rows start below the level heading, or the events heading where that takes more lines.
    int height = DrawHeading(dc, level, {levelX, origin.y}, fontH, print).cy;
    const int eventsHeight = DrawHeading(dc, events, {eventsX, origin.y}, fontH, print).cy;
    if (events.lines.size() > level.lines.size()) {
        height = eventsHeight;
    }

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
    const int r = dc.GetTextExtent(L" ").cy;
    const FittedHeading below = FitHeading(dc, GetLngText(STR_BelowPercent), fontH, print,
                                           RoomBefore(origin.x, origin.x + c, dc.GetTextExtent(L" ").cx));
    const FittedHeading time = FitHeading(dc, GetLngText(STR_TimePercent), fontH, print, m_rect.right - (origin.x + c));
    const int headings = std::max(DrawHeading(dc, below, origin, fontH, print).cy,
                                  DrawHeading(dc, time, {origin.x + c, origin.y}, fontH, print).cy);

    selected.SelectFont(fonts.normal);
    const std::vector<DistributionRow> rows = LevelTableRows(GetReportStatistics(), upper, lower);
    int y = origin.y + headings - r;
    for (const DistributionRow& row : rows) {
        y += r;
        DrawRightAligned(dc, row.level, {origin.x, y}, print);
        DrawRightAligned(dc, row.value, {origin.x + c, y}, print);
    }
    return {2 * c, headings + static_cast<int>(rows.size()) * r};
}

SIZE CDrawReportData::DrawAnalysisParameters(CDC& dc, const std::vector<int>& params, POINT origin, int fontH)
{
    const TableFonts fonts(fontH);
    CGdiSelector selected(dc, fonts.bold);
    // The sentences end at the page's right edge.
    const int room = m_rect.right - origin.x;
    int y = origin.y + DrawTahomaInRoom(dc, GetLngText(STR_AnalysisParam), origin.x, origin.y, fontH, true, room).cy;
    selected.SelectFont(fonts.normal);
    // The lowered "2" keeps its screen placement on paper too.
    y += DrawSpO2LabelInRoom(dc, SpO2ParameterSentence(params), {origin.x, y}, fontH, kBlack, false, false, room).cy;
    y += DrawTahomaInRoom(dc, PulseParameterSentence(params), origin.x, y, fontH, false, room).cy;
    return {m_rect.Width(), y - origin.y};
}
