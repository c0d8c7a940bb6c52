#include "spo2/report/draw/FittedText.h"

#include "platform/painting/Dc.h"
#include "platform/painting/FitText.h"
#include "spo2/app/draw/DrawSpO2Label.h"

#include <algorithm>
#include <utility>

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

namespace {

// The two lines of a heading broken at `at`: a blank there is left out, a hyphen kept.
std::pair<std::wstring, std::wstring> BrokenAt(const std::wstring& text, size_t at)
{
    if (text[at] == L' ') {
        return {text.substr(0, at), text.substr(at + 1)};
    }
    return {text.substr(0, at + 1), text.substr(at + 1)};
}

// The heading on two lines at the largest height that fits both whole; nothing fits: no lines.
FittedHeading TwoLineHeading(const std::wstring& text, int height, int room, const TextWidthAt& width)
{
    FittedHeading best;
    for (size_t at = 1; at + 1 < text.size(); ++at) {
        if (text[at] != L' ' && text[at] != L'-') {
            continue;
        }
        const auto [first, second] = BrokenAt(text, at);
        if (first.empty() || second.empty()) {
            continue;
        }
        const FittedText one = FitTextToWidth(first, height, ReportFitFloor(height), room, width);
        const FittedText two = FitTextToWidth(second, height, ReportFitFloor(height), room, width);
        if (one.text != first || two.text != second) {
            continue;
        }
        const int atHeight = std::min(one.height, two.height);
        if (atHeight > best.height) {
            best = {{first, second}, atHeight, std::max(width(first, atHeight), width(second, atHeight)), true};
        }
    }
    return best;
}

} // namespace

FittedHeading FitHeading(CDC& dc, const std::wstring& text, int height, bool compact, int room, bool twoLines)
{
    const TextWidthAt width = [&](const std::wstring& t, int h) { return SpO2LabelExtent(dc, t, h, true, compact).cx; };
    if (twoLines) {
        if (FittedHeading broken = TwoLineHeading(text, height, room, width); !broken.lines.empty()) {
            return broken;
        }
    }
    const int full = width(text, height);
    // A heading placed at or past the edge it should end by has no room to fit into.
    if (room <= 0 || full <= room) {
        return {{text}, height, full, true};
    }
    const FittedText fit = FitTextToWidth(text, height, ReportFitFloor(height), room, width);
    if (fit.text == text) {
        return {{text}, fit.height, fit.width, true};
    }
    if (FittedHeading broken = TwoLineHeading(text, height, room, width); !broken.lines.empty()) {
        return broken;
    }
    return {{fit.text}, fit.height, fit.width, false};
}

SIZE DrawHeading(CDC& dc, const FittedHeading& heading, POINT origin, int height, bool compact)
{
    const int drop = heading.height != height ? Drop(dc, height, heading.height, true) : 0;
    int y = origin.y;
    for (const std::wstring& line : heading.lines) {
        DrawSpO2Label(&dc, line, {origin.x, y + drop}, heading.height, RGB(0, 0, 0), true, compact);
        // Each line takes what it would at full size: the rows keep their pitch.
        y += SpO2LabelExtent(dc, line, height, true, compact).cy;
    }
    return {heading.width, y - origin.y};
}
