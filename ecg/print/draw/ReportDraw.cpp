/*
 * Draws the report page through a CDC in device pixels. DrawReportPage takes the boxes from
 * ComputeReportGeometry for the page rectangle and scale, and makes the fonts for the target's
 * dpi. It then draws the title, the two box outlines, the tip, doctor and diagnosis texts, the
 * check-time foot and the trace header, and last the grid and the trace. The style chooses between
 * a dot grid with outlines in the DC's pen, and a grey line grid with cosmetic hairlines.
 * DiagnosisFits uses the same geometry, font and DrawText flags as the diagnosis drawing, so its
 * answer holds for a page drawn with the same rectangle, scale and dpi.
 */
#include "ecg/print/draw/ReportDraw.h"

#include "ecg/review/EcgFiles.h"
#include "ecg/shell/LanguageTable.h"
#include "platform/painting/Dc.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr const wchar_t* kHeiTi = L"\u9ED1\u4F53";
constexpr const wchar_t* kSongTi = L"\u5B8B\u4F53";

int MulDiv(int a, int b, int c)
{
    // Rounds to nearest for a positive divisor by adding c / 2 before the division; the 64-bit
    // product cannot overflow for int inputs. Example: MulDiv(20, 96, 100) = (1920 + 50) / 100 =
    // 19.
    return static_cast<int>((static_cast<int64_t>(a) * b + c / 2) / c);
}

RECT ToRect(const ReportRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

std::wstring Text(const wchar_t* key)
{
    return GetLanguageText(key);
}

// Black lines one pixel wide on the target's own pixels, however far it is scaled: the
// preview shows the page at a fraction of the printer's resolution, where lines one printer
// pixel wide fade and break up.
void DrawHairlines(CDC& dc, const std::vector<POINT>& points)
{
    // Fewer than two points make no line, so such a call draws nothing.
    if (points.size() < 2) {
        return;
    }
    QPainter& painter = dc.GetPainter();
    painter.save();
    // Width 0 with a cosmetic pen keeps the line one target pixel wide whatever the painter's
    // transform.
    QPen pen(Qt::black, 0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPolygon line;
    line.reserve(static_cast<int>(points.size()));
    for (const POINT& point : points) {
        line << QPoint(point.x, point.y);
    }
    painter.drawPolyline(line);
    painter.restore();
}

// A box's outline as the target needs it: the device context's pen on paper, hairlines in
// the preview.
void DrawBox(CDC& dc, const ReportRect& box, ReportGridStyle style)
{
    if (style == ReportGridStyle::Dots) {
        dc.Rectangle(ToRect(box));
        return;
    }
    // The right and bottom edges are exclusive, so the outline runs on the last pixel inside them;
    // the fifth point closes the loop at the start.
    const int right = box.right - 1;
    const int bottom = box.bottom - 1;
    DrawHairlines(dc, {{box.left, box.top}, {right, box.top}, {right, bottom}, {box.left, bottom}, {box.left, box.top}});
}

} // namespace

ReportFonts::ReportFonts(int dpi)
{
    // Heights are 30, 20 and 15 hundredths of the dpi: at 600 dpi 180, 120 and 90 pixels, at 96
    // dpi 29, 19 and 14.
    title.CreateFont(MulDiv(30, dpi, 100), 400, kHeiTi, FF_SWISS);
    text.CreateFont(MulDiv(20, dpi, 100), 400, kHeiTi, FF_SWISS);
    small.CreateFont(MulDiv(15, dpi, 100), 400, kSongTi, FF_SWISS);
}

int ReportDpi(CDC& dc)
{
    const QPaintDevice* device = dc.GetPainter().device();
    // A painter with no device falls back to 600, the resolution PrepareReport gives every job.
    return device ? device->logicalDpiY() : 600;
}

void DrawReportGrid(CDC& dc, const ReportRect& box, ReportGridStyle style)
{
    if (style == ReportGridStyle::Dots) {
        const CBrush black(RGB(0, 0, 0));
        // Each dot is filled as a square of its own size, with no pen, so dots stay solid at any
        // resolution.
        for (const ReportDot& dot : ReportGridDots(box)) {
            dc.FillRect({dot.x, dot.y, dot.x + dot.size, dot.y + dot.size}, black);
        }
        return;
    }
    CGdiSelector pen(dc, CPen(PS_SOLID, 2, RGB(192, 192, 192)));
    for (const ReportLine& line : ReportGridLines(box)) {
        dc.MoveTo(line.x1, line.y1);
        dc.LineTo(line.x2, line.y2);
    }
}

void DrawReportTrace(CDC& dc, const ReportRect& box, const HeldFile& ecg1k, int firstSample, float speed,
                     float gain, ReportGridStyle style)
{
    // The trace works with the gain scaled by a tenth, and ReportSampleY takes it that way.
    const float g = gain * 0.1f;
    const int cells = ReportCells(box.Width());
    const float spc = ReportSamplesPerCell(speed);
    // The file's count is capped before the int cast, so a very long file cannot overflow it.
    const int fileSamples = static_cast<int>(std::min<long long>(SampleCount(ecg1k), 0x3FFFFFFF));
    const std::vector<int16_t> samples =
        ReadSamplesAt(ecg1k, firstSample, ReportSampleCount(cells, spc, fileSamples, firstSample));
    const int count = static_cast<int>(samples.size());

    CGdiSelector pen(dc, CPen(PS_SOLID, 1, RGB(0, 0, 0)));
    CGdiSelector brush(dc, CBrush(RGB(0, 0, 0)));
    // Transparent background keeps the row labels from blanking the grid under them; the old mode
    // comes back after the last row.
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    std::vector<POINT> points;
    for (const ReportRow& row : ReportRows(box, cells, spc, count, firstSample)) {
        points.clear();
        // The first point pins each row to the box's left edge at the row's first sample. A row of
        // one sample gives one point and draws only its label.
        points.push_back({box.left, ReportSampleY(samples[static_cast<size_t>(row.start)], g, row.zeroLine, box)});
        for (int i = 0; i <= row.count - 2; ++i) {
            const int value = samples[static_cast<size_t>(row.start + i)];
            points.push_back({ReportSampleX(i, spc, box), ReportSampleY(value, g, row.zeroLine, box)});
        }
        if (style == ReportGridStyle::Lines) {
            DrawHairlines(dc, points);
        } else if (points.size() >= 2) {
            const int counts[] = {static_cast<int>(points.size())};
            dc.PolyPolyline(points.data(), counts, 1);
        }
        dc.TextOut(row.labelX, row.labelY, row.label);
    }
    dc.SetBkMode(oldMode);
}

void DrawReportPage(CDC& dc, const ReportRect& page, double scale, const ReportPageData& data, ReportGridStyle style)
{
    const ReportGeometry geometry = ComputeReportGeometry(page, scale);
    const ReportRect& r = geometry.inner;
    const ReportRect& trace = geometry.traceBox;
    const ReportRect& bottom = geometry.bottomBox;
    const ReportFonts fonts(ReportDpi(dc));

    CGdiSelector font(dc, fonts.title);
    RECT titleRect = ToRect(r);
    // Single-line without vertical centring puts the title on the inner rectangle's top edge.
    dc.DrawText(Text(L"ECG Report"), titleRect, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);

    DrawBox(dc, trace, style);
    DrawBox(dc, bottom, style);

    font.SelectFont(fonts.text);
    RECT tipRect{trace.left + 100, bottom.top + 100, trace.right, r.bottom};
    dc.DrawText(Text(L"Tip") + L":", tipRect, DT_NOPREFIX);
    RECT doctorRect{trace.left, r.bottom - 150, trace.right - 50, r.bottom};
    // An empty doctor becomes eight spaces, so the label still has blank room after it.
    const std::wstring doctor = data.doctor.empty() ? std::wstring(8, L' ') : data.doctor;
    dc.DrawText(Text(L"Doctor") + L":" + doctor, doctorRect, DT_RIGHT | DT_NOPREFIX);
    RECT diagnosisRect = ToRect(geometry.diagnosisArea);
    // Word-wrapped with the same flags that DiagnosisFits measures with, so a text found to fit is
    // drawn whole.
    dc.DrawText(data.diagnosis, diagnosisRect, DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);

    font.SelectFont(fonts.small);
    // The foot fills the band between the inner rectangle and the page's bottom, centred in its
    // height.
    RECT footRect{r.left, r.bottom, r.right, page.bottom};
    dc.DrawText(Text(L"List_CheckTime") + L":" + data.checkTime, footRect, DT_VCENTER | DT_SINGLELINE);
    font.SelectFont(fonts.text);

    dc.SetBkMode(TRANSPARENT);
    RECT headerRect = ToRect(trace);
    dc.DrawText(ReportHeaderText(data.patientInfo, Text(L"Speed"), data.speed, Text(L"Gain"), data.gain), headerRect,
                DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);

    // Grid and trace come after the texts, and the trace comes last, so it lies on top of the
    // grid.
    DrawReportGrid(dc, trace, style);
    DrawReportTrace(dc, trace, data.ecg1k, data.firstSample, data.speed, data.gain, style);
}

bool DiagnosisFits(CDC& dc, const ReportRect& page, double scale, const std::wstring& text)
{
    const ReportGeometry geometry = ComputeReportGeometry(page, scale);
    const ReportFonts fonts(ReportDpi(dc));
    CGdiSelector font(dc, fonts.text);
    // With DT_CALCRECT and a fixed width, DrawText draws nothing and sets the rectangle's bottom
    // to the wrapped text's height.
    RECT measured{0, 0, geometry.diagnosisArea.Width(), 0};
    dc.DrawText(text, measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    return measured.Height() <= geometry.diagnosisArea.Height();
}
