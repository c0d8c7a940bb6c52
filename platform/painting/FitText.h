// Fitting one line of text into the width a layout gives it: the same text in a smaller font,
// down to a floor, and at the floor the longest start of it that fits with "..." after it.
// Layouts whose texts come from translations use it where a longer translation would run
// into the next column or past a rule.
#pragma once

#include <functional>
#include <string>

class CDC;
class CFont;

// The width of a text in a font of that height, in the units of the room.
using TextWidthAt = std::function<int(const std::wstring& text, int height)>;

struct FittedText {
    std::wstring text;  // the text, or its start ended with "..."; empty when not even "..." fits
    int height = 0;     // the font height it fits at
    int width = 0;      // its width at that height (0 when empty)
};

// The text at the largest height from `height` down to `floor` whose width is at most `room`;
// when there is none, the floor and the longest start of the text that fits with "..." after
// it (blanks before the dots left out).
FittedText FitTextToWidth(const std::wstring& text, int height, int floor, int room, const TextWidthAt& width);

// Widths measured on the context in the font `makeFont` makes for each height; the context's
// font is as it was afterwards. The context must outlive the returned function.
TextWidthAt WidthOnContext(CDC& dc, std::function<CFont(int height)> makeFont);

// The font's ascent on the context: how far below a text's top its baseline lies.
int FontAscent(CDC& dc, const CFont& font);
