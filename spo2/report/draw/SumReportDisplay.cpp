/*
 * Draws the summary report page: the event table with the interpretation text beside it, the
 * analysis parameters below, the graphic summary caption, the SpO2 and pulse trends when they are
 * shown, and the signature lines. Draw first sets the data window to the whole recording. Each
 * part then draws into a rect the layout set earlier, such as m_statisticsRect, m_spo2Rect or
 * m_signatureRect. Pen widths scale through GetScaleIf when printing.
 */
#include "spo2/report/SumReportDisplay.h"

#include "platform/painting/Dc.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/graphs/PrintScale.h"
#include "spo2/graphs/TimeLabels.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/DrawReportData.h"
#include "spo2/report/ReportState.h"
#include "spo2/report/draw/FittedText.h"

#include <algorithm>
#include <vector>

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);

// Moves to the first point and draws to the second with whatever pen is selected into dc.
void Line(CDC& dc, int x1, int y1, int x2, int y2)
{
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
}

} // namespace

void CSumReportDisplay::Draw(CDC& dc, const SpO2Data& data, bool print)
{
    const unsigned n = data.GetSampleCount();
    // The window covers every sample from index 0, with the tick step chosen for that sample
    // count.
    SetDataWindow(&data, n, GetTimeTickStep(static_cast<int>(n)), 0, true);
    // Holds the SpO2 and pulse analysis parameters, each at indexes 0 and 1, in the order
    // DrawAnalysisParameters receives them.
    const std::vector<int> params{data.GetSpO2Param(0), data.GetSpO2Param(1), data.GetPulseParam(0),
                                  data.GetPulseParam(1)};
    const std::wstring text = data.GetDiagnosisText();
    DrawStatistics(dc, params, text, print);
    DrawGraphicSummaryCaption(dc, m_headingRect);
    if (GetShowSpO2Trend()) {
        m_spo2Graph->Draw(&dc, m_spo2Rect, true, true, print);
    }
    if (GetShowPulseTrend()) {
        m_pulseGraph->Draw(&dc, m_pulseRect, false, true, print);
    }
    DrawSignatureLines(dc, print);
}

void CSumReportDisplay::DrawStatistics(CDC& dc, const std::vector<int>& params, const std::wstring& text, bool print)
{
    const RECT& s = m_statisticsRect;
    // The text height is a twenty-first of the statistics rect's height; a rect 420 high gives 20.
    const int fontH = s.Height() / 21;
    const SIZE table = m_tables->DrawEventTable(dc, {s.left, s.top}, fontH, print);
    // p is the event table's bottom-right corner. The horizontal rule runs under the table across
    // the whole rect, and the vertical rule runs m_margin to the left of the table's right edge.
    const POINT p{s.left + table.cx, s.top + table.cy};
    {
        const CPen pen(PS_SOLID, GetScaleIf(print), kBlack);
        CGdiSelector penSelected(dc, pen);
        Line(dc, s.left, p.y, s.right, p.y);
        Line(dc, p.x - m_margin, s.top, p.x - m_margin, p.y);
    }
    CFont bold;
    bold.CreateFont(fontH, FW_BOLD, L"Tahoma", FF_SWISS);
    int captionHeight = 0;
    {
        CGdiSelector fontSelected(dc, bold);
        // The caption sits at the rect's top, right of the table, in the width left up to the
        // right edge; its height places the top of the interpretation box.
        captionHeight = DrawTahomaInRoom(dc, GetLngText(STR_Interpretation), p.x, s.top, fontH, true, s.right - p.x).cy;
    }
    // The box stops at the rule under the event table: below it the analysis parameters run
    // across the page, and a long text would be written over them.
    DrawInterpretation(dc, text, {p.x, s.top + captionHeight, s.right, std::min(s.bottom, p.y)}, fontH, print);
    // The analysis parameters start three pen widths below the horizontal rule.
    m_tables->DrawAnalysisParameters(dc, params, {s.left, p.y + 3 * GetScaleIf(print)}, fontH);
}

void CSumReportDisplay::DrawInterpretation(CDC& dc, const std::wstring& text, const RECT& box, int fontH, bool)
{
    CFont font;
    font.CreateFont(fontH, FW_NORMAL, L"Tahoma", FF_SWISS);
    CGdiSelector fontSelected(dc, font);
    RECT rect = box;
    dc.DrawText(text, rect, DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
}

void CSumReportDisplay::DrawSignatureLines(CDC& dc, bool print)
{
    // free is the space between the signature rect and the page's bottom. The font is a tenth of
    // it, and the line sits a third of the way down: with 300 free, the font is 30 and the line is
    // 100 below the signature rect.
    const int free = m_pageRect.bottom - m_signatureRect.bottom;
    const CPen pen(PS_SOLID, GetScaleIf(print), kBlack);
    CFont font;
    font.CreateFont(free / 10, FW_NORMAL, L"Tahoma", FF_SWISS);
    CGdiSelector penSelected(dc, pen);
    CGdiSelector fontSelected(dc, font);
    const int lineY = m_signatureRect.bottom + free / 3;
    const int textY = lineY + 2 * GetScaleIf(print);
    // A blank's width in this font is what RoomBefore gets for every caption except the last.
    const int blank = dc.GetTextExtent(L" ").cx;
    const std::vector<SignatureSegment> segments = SignatureSegments(m_pageRect, m_margin, IsKeepAuditSignaturePosition());
    for (size_t i = 0; i < segments.size(); ++i) {
        const SignatureSegment& segment = segments[i];
        Line(dc, segment.x1, lineY, segment.x2, lineY);
        // A caption ends before the next one, the last at the page's right edge.
        const int room = i + 1 < segments.size() ? RoomBefore(segment.x1, segments[i + 1].x1, blank)
                                                 : m_pageRect.Width() - segment.x1;
        DrawTahomaInRoom(dc, GetLngText(segment.captionKey), segment.x1, textY, free / 10, false, room);
    }
}
