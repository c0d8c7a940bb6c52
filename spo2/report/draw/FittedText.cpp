#include "spo2/report/draw/FittedText.h"

#include "platform/painting/Dc.h"
#include "platform/painting/FitText.h"
#include "spo2/app/draw/DrawSpO2Label.h"

#include <algorithm>

namespace {

// A run's text (whole, or its start ended with "...") cut back into the run's pieces by their
// lengths; the dots of a cut text go with the piece whose text they end.
std::vector<std::wstring> Split(const std::wstring& joined, const std::vector<RunPiece>& run, bool cut)
{
    if (cut && joined.size() < 3) {
        return std::vector<std::wstring>(run.size());  // not even the dots fit
    }
    const size_t length = cut ? joined.size() - 3 : joined.size();
    std::vector<std::wstring> texts;
    size_t at = 0;
    size_t ending = 0;
    for (size_t i = 0; i < run.size(); ++i) {
        const size_t n = std::min(run[i].text.size(), length - at);
        texts.push_back(joined.substr(at, n));
        if (n > 0) {
            ending = i;
        }
        at += n;
    }
    if (cut && !texts.empty()) {
        texts[ending] += L"...";
    }
    return texts;
}

// How far a text in the smaller font is lowered for its baseline to meet the full-size one's.
int Drop(CDC& dc, int height, int fitted, bool bold)
{
    return FontAscent(dc, Tahoma(height, bold)) - FontAscent(dc, Tahoma(fitted, bold));
}

} // namespace

CFont Tahoma(int height, bool bold)
{
    CFont font;
    font.CreateFont(height, bold ? FW_BOLD : FW_NORMAL, L"Tahoma", FF_SWISS);
    return font;
}

int ReportFitFloor(int height)
{
    return (3 * height + 3) / 4;
}

int TahomaLineHeight(CDC& dc, int height)
{
    const CFont font = Tahoma(height, false);
    CGdiSelector selected(dc, font);
    return dc.GetTextExtent(L" ").cy;
}

int TahomaBlank(CDC& dc, int height)
{
    int blank = 0;
    for (const bool bold : {false, true}) {
        const CFont font = Tahoma(height, bold);
        CGdiSelector selected(dc, font);
        blank = std::max(blank, dc.GetTextExtent(L" ").cx);
    }
    return blank;
}

int RoomBefore(int x, int next, int blank)
{
    return next - blank - x;
}

FittedRun FitTahomaRun(CDC& dc, const std::vector<RunPiece>& run, int height, int room)
{
    std::wstring joined;
    for (const RunPiece& piece : run) {
        joined += piece.text;
    }
    const TextWidthAt normalWidth = WidthOnContext(dc, [](int h) { return Tahoma(h, false); });
    const TextWidthAt boldWidth = WidthOnContext(dc, [](int h) { return Tahoma(h, true); });
    const TextWidthAt width = [&](const std::wstring& text, int h) {
        const std::vector<std::wstring> texts = Split(text, run, text != joined);
        int total = 0;
        for (size_t i = 0; i < texts.size(); ++i) {
            if (!texts[i].empty()) {
                total += (run[i].bold ? boldWidth : normalWidth)(texts[i], h);
            }
        }
        return total;
    };
    FittedRun fitted;
    // A run placed at or past the edge it should end by has no room to fit into.
    if (room <= 0) {
        for (const RunPiece& piece : run) {
            fitted.texts.push_back(piece.text);
        }
        fitted.height = height;
        fitted.width = width(joined, height);
        return fitted;
    }
    const FittedText fit = FitTextToWidth(joined, height, ReportFitFloor(height), room, width);
    fitted.height = fit.height;
    fitted.changed = fit.height != height || fit.text != joined;
    fitted.texts = Split(fit.text, run, fit.text != joined);
    fitted.width = fit.width;
    fitted.drop = fitted.changed && !run.empty() ? Drop(dc, height, fit.height, run.front().bold) : 0;
    return fitted;
}

int DrawFittedRun(CDC& dc, const std::vector<RunPiece>& run, const FittedRun& fitted, int x, int y)
{
    int at = x;
    for (size_t i = 0; i < run.size() && i < fitted.texts.size(); ++i) {
        if (fitted.texts[i].empty()) {
            continue;
        }
        const CFont font = Tahoma(fitted.height, run[i].bold);
        CGdiSelector selected(dc, font);
        dc.TextOut(at, y + fitted.drop, fitted.texts[i]);
        at += dc.GetTextExtent(fitted.texts[i]).cx;
    }
    return at - x;
}

namespace {

// One text as DrawTahomaInRoom draws it, starting at `at`, or ending there when `right`.
SIZE DrawTahoma(CDC& dc, const std::wstring& text, int at, int y, int height, bool bold, int room, bool right)
{
    const SIZE full = dc.GetTextExtent(text);
    const std::vector<RunPiece> run{{text, bold}};
    const FittedRun fitted = full.cx <= room || room <= 0 ? FittedRun{} : FitTahomaRun(dc, run, height, room);
    if (!fitted.changed) {
        dc.TextOut(right ? at - full.cx : at, y, text);
        return full;
    }
    DrawFittedRun(dc, run, fitted, right ? at - fitted.width : at, y);
    return full;
}

} // namespace

SIZE DrawTahomaInRoom(CDC& dc, const std::wstring& text, int x, int y, int height, bool bold, int room)
{
    return DrawTahoma(dc, text, x, y, height, bold, room, false);
}

SIZE DrawTahomaInRoomEndingAt(CDC& dc, const std::wstring& text, int right, int y, int height, bool bold, int room)
{
    return DrawTahoma(dc, text, right, y, height, bold, room, true);
}

SIZE DrawSpO2LabelInRoom(CDC& dc, const std::wstring& text, POINT origin, int height, COLORREF color, bool bold,
                         bool compact, int room)
{
    const SIZE full = SpO2LabelExtent(dc, text, height, bold, compact);
    if (room <= 0 || full.cx <= room) {
        return DrawSpO2Label(&dc, text, origin, height, color, bold, compact);
    }
    const FittedText fit =
        FitTextToWidth(text, height, ReportFitFloor(height), room,
                       [&](const std::wstring& t, int h) { return SpO2LabelExtent(dc, t, h, bold, compact).cx; });
    SIZE drawn = DrawSpO2Label(&dc, fit.text, {origin.x, origin.y + Drop(dc, height, fit.height, bold)}, fit.height,
                               color, bold, compact);
    // What a layout advances by stays what the full-size label gives.
    drawn.cy = full.cy;
    return drawn;
}
