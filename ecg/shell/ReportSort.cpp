/*
 * Stateless helpers for the report list: row comparison, the direction a header click sorts in,
 * the column-lock lookup, cell colours taken from system colours, and the sort-arrow triangle.
 * Both CompareRows overloads apply the same rules, one on wide string views and one on QStrings.
 * Both hand texts made only of digits to CompareAsNumbers and everything else to a locale-aware
 * comparison.
 */
#include "ecg/shell/ReportSort.h"

#include "ecg/shell/SystemColors.h"

#include <QString>

#include <algorithm>
#include <cwctype>

namespace {

std::wstring_view TrimLeading(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) {
        ++i;
    }
    return text.substr(i);
}

std::wstring_view WithoutLeadingZeros(std::wstring_view digits)
{
    size_t i = 0;
    while (i < digits.size() && digits[i] == L'0') {
        ++i;
    }
    return digits.substr(i);
}

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

bool IsAllDigits(std::wstring_view text)
{
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            return false;
        }
    }
    return true;
}

int CompareAsNumbers(std::wstring_view a, std::wstring_view b)
{
    // By length first and then digit by digit, so no value is too long to compare.
    a = WithoutLeadingZeros(a);
    // Example: "007" against "10" becomes "7" against "10"; the lengths 1 < 2 give -1. An all-zero
    // text becomes empty, so "000" equals "0".
    b = WithoutLeadingZeros(b);
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return Sign(a.compare(b));
}

int CompareRows(std::wstring_view a, std::wstring_view b, bool ascending)
{
    if (!ascending) {
        // Swapping before anything else simply reverses the result of the comparison.
        std::swap(a, b);
    }
    a = TrimLeading(a);
    b = TrimLeading(b);
    // An empty text counts as digits, so two blank cells are equal numbers, and a blank cell sorts
    // before "5" because its length is 0.
    if (IsAllDigits(a) && IsAllDigits(b)) {
        return CompareAsNumbers(a, b);
    }
    const QString left = QString::fromWCharArray(a.data(), static_cast<qsizetype>(a.size()));
    const QString right = QString::fromWCharArray(b.data(), static_cast<qsizetype>(b.size()));
    // localeAwareCompare may return any negative or positive value; Sign reduces it to -1, 0 or 1.
    return Sign(QString::localeAwareCompare(left, right));
}

int CompareRows(const QString& a, const QString& b, bool ascending)
{
    // The same rules on the list's own texts, without a copy of each.
    const auto trimmed = [](const QString& text) {
        qsizetype i = 0;
        while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i].unicode()))) {
            ++i;
        }
        return QStringView(text).mid(i);
    };
    const auto allDigits = [](QStringView text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    // Picking the operands by direction plays the part of the swap in the other overload.
    const QStringView left = trimmed(ascending ? a : b);
    const QStringView right = trimmed(ascending ? b : a);
    if (allDigits(left) && allDigits(right)) {
        return CompareAsNumbers(left.toString().toStdWString(), right.toString().toStdWString());
    }
    return Sign(QString::localeAwareCompare(left, right));
}

bool NextSortAscending(int clicked, int sortColumn, bool ascending)
{
    // Example: column 2 is sorted ascending. Clicking 2 sorts descending, clicking 2 again sorts
    // ascending, and clicking 3 sorts ascending.
    return clicked != sortColumn || !ascending;
}

bool IsColumnLocked(const std::map<int, int>& locks, int column)
{
    const auto found = locks.find(column);
    // Example: with locks {1:1, 2:-1}, column 1 is locked and column 2 is not. Column 0 is absent,
    // gets marker 0 and is locked. Column 3 is absent and is not locked.
    const int marker = found == locks.end() ? 0 : found->second;
    return marker == column;
}

CellColors GetCellColors(const CellState& state, CellColors normal)
{
    // Without full-row select, only the first column of a selected row is highlighted.
    const bool highlighted = state.selected && (state.fullRowSelect || state.column == 0);
    if (!highlighted) {
        return normal;
    }
    if (state.listHasFocus) {
        return {GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT)};
    }
    // An unfocused list shows its selection only when asked to, as window text on the button face.
    if (state.showSelectionAlways) {
        return {GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_BTNFACE)};
    }
    return normal;
}

std::optional<std::array<POINT, 3>> SortArrow(const RECT& text, bool ascending)
{
    // Example: for text {0,0,100,20}, q is 5 and the width 100 exceeds 15. r becomes {87,5,97,15}
    // and middle is 92, so an ascending arrow has its apex at (92,5).
    const int q = (text.bottom - text.top) / 4;
    if (text.right - text.left <= 3 * q) {
        return std::nullopt;
    }
    RECT r{text.left + q / 2, text.top + q, text.right - q / 2, text.bottom - q};
    r.left = r.right - 2 * q;
    const int middle = (r.left + r.right) / 2;
    if (ascending) {
        return std::array<POINT, 3>{POINT{middle, r.top}, POINT{r.right, r.bottom}, POINT{r.left, r.bottom}};
    }
    return std::array<POINT, 3>{POINT{middle, r.bottom}, POINT{r.left, r.top}, POINT{r.right, r.top}};
}
