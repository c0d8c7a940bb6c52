// Captions with "SpO2" written chemically: the "2" smaller and lowered, in Tahoma.
#pragma once

#include "platform/painting/GdiTypes.h"

#include <string>

// Draws the text with its top-left corner at the origin, in Tahoma of the given height
// (bold 700 or normal 400) and the colour, which stays the context's text colour. The first
// "SpO2" (case-sensitive) is drawn as "SpO" and a "2" three quarters as high (and 90 % of
// that in the compact form), lowered by half the cell of "SpO" less 3 (raised 14 more when
// compact) and drawn without background; the rest follows in the main font. Returns the
// text's extent when there is no "SpO2"; else the x where the rest began, and half the cell
// of "SpO" less 3 plus the cell of the "2" as the height callers advance by. The context's
// font and background mode are as they were afterwards.
SIZE DrawSpO2Label(CDC* dc, const std::wstring& text, POINT origin, int height, COLORREF color, bool bold,
                   bool compact);
// What DrawSpO2Label of the text would draw, without drawing: the width of all it draws, and
// the height it returns. The context's font is as it was afterwards.
SIZE SpO2LabelExtent(CDC& dc, const std::wstring& text, int height, bool bold, bool compact);
