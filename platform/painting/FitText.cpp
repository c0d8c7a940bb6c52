#include "platform/painting/FitText.h"

#include "platform/painting/Dc.h"

#include <algorithm>

namespace {

std::wstring Elided(const std::wstring& text, size_t length)
{
    std::wstring start = text.substr(0, length);
    while (!start.empty() && (start.back() == L' ' || start.back() == L'\t')) {
        start.pop_back();
    }
    return start + L"...";
}

} // namespace

FittedText FitTextToWidth(const std::wstring& text, int height, int floor, int room, const TextWidthAt& width)
{
    floor = std::min(floor, height);
    const int full = width(text, height);
    if (full <= room) {
        return {text, height};
    }
    // Widths grow about as the height: start from the height that proportion gives, then
    // step to the largest one that fits.
    int at = std::clamp(full > 0 ? static_cast<int>(static_cast<long long>(height) * room / full) : height, floor,
                        height - 1);
    if (width(text, at) <= room) {
        while (at + 1 < height && width(text, at + 1) <= room) {
            ++at;
        }
        return {text, at};
    }
    while (at > floor) {
        --at;
        if (width(text, at) <= room) {
            return {text, at};
        }
    }
    // At the floor: the longest start that fits with the dots.
    size_t fits = 0;
    size_t tooLong = text.size();
    if (width(Elided(text, 0), floor) > room) {
        return {std::wstring(), floor};
    }
    while (tooLong - fits > 1) {
        const size_t middle = (fits + tooLong) / 2;
        if (width(Elided(text, middle), floor) <= room) {
            fits = middle;
        } else {
            tooLong = middle;
        }
    }
    return {Elided(text, fits), floor};
}

TextWidthAt WidthOnContext(CDC& dc, std::function<CFont(int height)> makeFont)
{
    return [&dc, makeFont = std::move(makeFont)](const std::wstring& text, int height) {
        const CFont font = makeFont(height);
        CGdiSelector selected(dc, font);
        return dc.GetTextExtent(text).cx;
    };
}

int FontAscent(CDC& dc, const CFont& font)
{
    return TextMetrics(font.GetQFont(), dc.GetPainter().device()).Ascent();
}
