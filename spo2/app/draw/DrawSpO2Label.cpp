/*
 * Draws a caption through a GDI device context, splitting its first "SpO2" into "SpO", a smaller
 * lowered "2" and the rest, and measures the same layout without drawing. Both functions select
 * the main Tahoma font for the text around "SpO2" and switch to a smaller one for the "2";
 * CGdiSelector restores the context's font when it leaves scope.
 */
#include "spo2/app/draw/DrawSpO2Label.h"

#include "platform/painting/Dc.h"

namespace {

const std::wstring SpO2 = L"SpO2";

CFont Tahoma(int height, bool bold)
{
    CFont font;
    font.CreateFont(height, bold ? FW_BOLD : FW_NORMAL, L"Tahoma", FF_SWISS);
    return font;
}

// Three quarters of the height, and 90 % of that in the compact form (truncated).
int SubscriptHeight(int height, bool compact)
{
    const int subscript = static_cast<int>(height * 0.75);
    return compact ? static_cast<int>(subscript * 0.9) : subscript;
}

} // namespace

SIZE DrawSpO2Label(CDC* dc, const std::wstring& text, POINT origin, int height, COLORREF color, bool bold,
                   bool compact)
{
    const int weight = bold ? FW_BOLD : FW_NORMAL;
    CFont main;
    main.CreateFont(height, weight, L"Tahoma", FF_SWISS);
    dc->SetTextColor(color);
    CGdiSelector mainSelected(*dc, main);

    const size_t found = text.find(SpO2);
    if (found == std::wstring::npos) {
        dc->TextOut(origin.x, origin.y, text);
        return dc->GetTextExtent(text);
    }

    SIZE before{};
    if (found > 0) {
        const std::wstring head = text.substr(0, found);
        dc->TextOut(origin.x, origin.y, head);
        before = dc->GetTextExtent(head);
    }
    // before stays zero when the text starts with "SpO2", so "SpO" is drawn at the origin.
    int x = origin.x + before.cx;
    const int y = origin.y;
    const SIZE spo = dc->GetTextExtent(L"SpO");
    dc->TextOut(x, y, L"SpO");

    CFont small;
    small.CreateFont(SubscriptHeight(height, compact), weight, L"Tahoma", FF_SWISS);
    SIZE two{};
    {
        CGdiSelector smallSelected(*dc, small);
        two = dc->GetTextExtent(L"2");
        x += spo.cx;
        // Example: a "SpO" cell 20 high puts the "2" at y + 7, or at y - 7 when compact.
        int y2 = y + spo.cy / 2 - 3;
        if (compact) {
            y2 -= 14;
        }
        const int mode = dc->SetBkMode(TRANSPARENT);
        dc->TextOut(x, y2, L"2");
        dc->SetBkMode(mode);
    }

    const std::wstring rest = text.substr(found + 4);
    const SIZE restExtent = dc->GetTextExtent(rest);
    x += two.cx;
    // The box is exactly the rest's measured extent, so the ellipsis shows only where DrawText
    // measures the text wider than that.
    RECT box{x, y, x + restExtent.cx, y + restExtent.cy};
    dc->DrawText(rest, box, DT_NOPREFIX | DT_END_ELLIPSIS);
    // The width is where the rest begins, not the full width; SpO2LabelExtent adds the rest.
    return {x, spo.cy / 2 - 3 + two.cy};
}

SIZE SpO2LabelExtent(CDC& dc, const std::wstring& text, int height, bool bold, bool compact)
{
    const CFont main = Tahoma(height, bold);
    CGdiSelector selected(dc, main);
    const size_t found = text.find(SpO2);
    if (found == std::wstring::npos) {
        return dc.GetTextExtent(text);
    }
    const SIZE spo = dc.GetTextExtent(L"SpO");
    // The text before and after "SpO2" is measured in the main font while it is still selected.
    const int around = dc.GetTextExtent(text.substr(0, found)).cx + dc.GetTextExtent(text.substr(found + 4)).cx;
    const CFont small = Tahoma(SubscriptHeight(height, compact), bold);
    selected.SelectFont(small);
    const SIZE two = dc.GetTextExtent(L"2");
    return {around + spo.cx + two.cx, spo.cy / 2 - 3 + two.cy};
}
