// The report list's arithmetic: the order of two rows, the direction a header click sorts
// in, the locked columns, the cell colours and the header's sort arrow.
#pragma once

#include "platform/painting/GdiTypes.h"

#include <QString>

#include <array>
#include <map>
#include <optional>
#include <string_view>

// True for a text of decimal digits only; an empty text counts.
bool IsAllDigits(std::wstring_view text);
// Two texts of digits only compared by their values, however long: -1, 0 or 1.
int CompareAsNumbers(std::wstring_view a, std::wstring_view b);
// The order of two cells of the sorted column: leading white space is ignored; two texts of
// digits compare as numbers, anything else as text in the user's locale. Descending order
// swaps the operands.
int CompareRows(std::wstring_view a, std::wstring_view b, bool ascending);
int CompareRows(const QString& a, const QString& b, bool ascending);

// A click on `clicked` sorts ascending unless it repeats the last sorted column, which turns
// the direction round.
bool NextSortAscending(int clicked, int sortColumn, bool ascending);

// Column locks: registered columns map to themselves (locked) or -1; an unregistered column
// counts as marker 0, so an unregistered column 0 is locked.
bool IsColumnLocked(const std::map<int, int>& locks, int column);

// Colours of one cell.
struct CellColors {
    COLORREF text;
    COLORREF back;
    friend bool operator==(const CellColors&, const CellColors&) = default;
};
struct CellState {
    bool selected = false;
    bool fullRowSelect = false;
    int column = 0;
    bool listHasFocus = false;
    bool showSelectionAlways = false;
};
CellColors GetCellColors(const CellState& state, CellColors normal);

// The sort arrow drawn at the right of a header item's text rectangle: a triangle, apex up
// when ascending; nothing when the rectangle is too narrow.
std::optional<std::array<POINT, 3>> SortArrow(const RECT& text, bool ascending);
inline constexpr COLORREF kSortArrowColor = RGB(255, 158, 10);
