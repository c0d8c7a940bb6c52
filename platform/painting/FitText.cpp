/*
 * Shrinks a text's font height until the text fits a width, and at the floor height cuts it short
 * with "..." at the longest start that fits, found by binary search. Widths come from a callback;
 * WidthOnContext builds one that measures on a device context, and FontAscent gives a font's
 * ascent on the painter's device.
 */
#include "platform/painting/FitText.h"

#include "platform/painting/Dc.h"

#include <algorithm>

namespace {

// Spaces and tabs at the cut are dropped so the dots follow the last visible character; a length
// of 0 gives "..." alone.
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
        return {text, height, full};
    }
    // Widths grow about as the height: start from the height that proportion gives, then
    // step to the largest one that fits.
    int at = std::clamp(full > 0 ? static_cast<int>(static_cast<long long>(height) * room / full) : height, floor,
                        height - 1);
    // For example, with height 20, full width 150 and room 100 the guess is 20*100/150 = 13,
    // clamped to [floor, 19].
    int atWidth = width(text, at);
    if (atWidth <= room) {
        while (at + 1 < height) {
            const int larger = width(text, at + 1);
            if (larger > room) {
                break;
            }
            ++at;
            atWidth = larger;
        }
        return {text, at, atWidth};
    }
    while (at > floor) {
        --at;
        atWidth = width(text, at);
        if (atWidth <= room) {
            return {text, at, atWidth};
        }
    }
    // At the floor: the longest start that fits with the dots.
    size_t fits = 0;
    size_t tooLong = text.size();
    int fitsWidth = width(Elided(text, 0), floor);
    if (fitsWidth > room) {
        // Even "..." alone is too wide at the floor height, so the result is empty text of width
        // 0.
        return {std::wstring(), floor, 0};
    }
    while (tooLong - fits > 1) {
        const size_t middle = (fits + tooLong) / 2;
        const int middleWidth = width(Elided(text, middle), floor);
        if (middleWidth <= room) {
            fits = middle;
            fitsWidth = middleWidth;
        } else {
            tooLong = middle;
        }
    }
    return {Elided(text, fits), floor, fitsWidth};
}

TextWidthAt WidthOnContext(CDC& dc, std::function<CFont(int height)> makeFont)
{
    // The context is captured by reference and must outlive the callback.
    return [&dc, makeFont = std::move(makeFont)](const std::wstring& text, int height) {
        const CFont font = makeFont(height);
        // The selector puts back the previous font when the callback returns.
        CGdiSelector selected(dc, font);
        return dc.GetTextExtent(text).cx;
    };
}

int FontAscent(CDC& dc, const CFont& font)
{
    return TextMetrics(font.GetQFont(), dc.GetPainter().device()).Ascent();
}
