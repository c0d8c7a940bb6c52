// Report texts that keep to their rooms. A text that would run into the next column or past a
// rule is drawn, in that cell alone, in a smaller font of the same face and weight, down to
// three quarters of the page's own height (below that a cell no longer reads as part of its
// table; on screen the smallest row font, 14 pixels, comes to 11, the size of the dialogs' own
// text), its baseline where the full-size text's would be; at that floor it is cut short with
// "...". A text that fits is drawn exactly as it always was: callers keep their own drawing
// for it and use these only when a fit says the text was changed.
#pragma once

#include "platform/painting/GdiTypes.h"

#include <string>
#include <vector>

class CDC;
class CFont;

// Tahoma of that height, bold or normal: the face of the report's texts.
CFont Tahoma(int height, bool bold);
// The smallest height a fitted text of a page drawn at that height is drawn at.
int ReportFitFloor(int height);
// The height of a line of Tahoma of that font height.
int TahomaLineHeight(CDC& dc, int height);
// The width of a blank in Tahoma of that height, the wider of bold and normal: what a text
// whose pieces may be either keeps clear of its neighbour.
int TahomaBlank(CDC& dc, int height);
// The room a text starting at x has before its neighbour on the line (the next column's text,
// or a rule) at `next`: a blank of the text's font (`blank` wide) is kept clear, the least that
// still reads as a gap between two words, so that the two never read as one.
int RoomBefore(int x, int next, int blank);

// Texts drawn one after the other on one line in Tahoma of one height, each bold or normal:
// a label and its value.
struct RunPiece {
    std::wstring text;
    bool bold = false;
};

struct FittedRun {
    std::vector<std::wstring> texts;  // the pieces as drawn (a cut one ends with "...", later ones empty)
    int height = 0;                   // the font height they fit at
    int drop = 0;                     // how far below the full-size run's top they are drawn
    bool changed = false;             // false: the run fits as it is
    int width = 0;                    // the width drawn
};

// The run fitted into the room (a width), in Tahoma of that height; unchanged when it fits, and
// when the room is none at all (a run placed at or past the edge it should end by).
FittedRun FitTahomaRun(CDC& dc, const std::vector<RunPiece>& run, int height, int room);
// Draws a fitted run with its full-size top-left corner at (x, y); returns its width.
int DrawFittedRun(CDC& dc, const std::vector<RunPiece>& run, const FittedRun& fitted, int x, int y);

// One text in Tahoma of that height and weight, which the context has selected: TextOut at
// (x, y) when it fits the room, else fitted as above. A text placed at or past the edge it
// should end by has no room to fit into and is drawn as it is too. Returns the extent of the
// text at full size (what a layout advances by).
SIZE DrawTahomaInRoom(CDC& dc, const std::wstring& text, int x, int y, int height, bool bold, int room);
// The same, the text ending at `right` (the fitted one too).
SIZE DrawTahomaInRoomEndingAt(CDC& dc, const std::wstring& text, int right, int y, int height, bool bold, int room);

// DrawSpO2Label of the text at (x, y) when it fits the room (or there is none), else in a
// smaller height and cut short as above; returns what DrawSpO2Label returns for the text as drawn, its height part at
// full size.
SIZE DrawSpO2LabelInRoom(CDC& dc, const std::wstring& text, POINT origin, int height, COLORREF color, bool bold,
                         bool compact, int room);

// A heading of a table's header row, bold, "SpO2" in it drawn as DrawSpO2Label draws it: on
// one line where it fits the room whole, at its height or smaller down to the floor; else on
// two lines, broken after a blank (left out) or a hyphen, at the largest height down to the
// floor at which both lines fit (of two breaks that allow the same, the first); else on one
// line, cut short. Where `twoLines`, a break that fits comes first: the heading makes room
// beside it.
struct FittedHeading {
    std::vector<std::wstring> lines;  // one or two
    int height = 0;                   // the font height they are drawn at
    int width = 0;                    // the widest line's width
    bool whole = true;                // false: cut short
};
FittedHeading FitHeading(CDC& dc, const std::wstring& text, int height, bool compact, int room, bool twoLines = false);
// Draws the heading with its full-size top-left corner at the origin, a second line below the
// first by what the first advances at full size; the widest line's width, and how far the
// rows below it start.
SIZE DrawHeading(CDC& dc, const FittedHeading& heading, POINT origin, int height, bool compact);
