// The report list's order of rows, its direction memory, column locks, cell colours and the
// header's sort arrow.
#include "ecg/shell/ReportSort.h"

#include "ecg/shell/SystemColors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Copies the texts and sorts them with a stable sort on the sign of CompareRows, so rows that
// compare equal, such as " 7" and "007", stay in their input order.
std::vector<std::wstring> Sorted(std::vector<std::wstring> texts, bool ascending)
{
    std::stable_sort(texts.begin(), texts.end(), [&](const std::wstring& a, const std::wstring& b) {
        return CompareRows(a, b, ascending) < 0;
    });
    return texts;
}

// Digit-only texts compare by value and any other character turns both into text. In "leading
// spaces ignored", "  30" and " 200" compare as 30 and 200, giving 4, 30, 200. The dates sort
// correctly as plain text because every field has a fixed width, and "-5" is text because '-' is
// not a digit.
TEST(ReportSort, RowOrder)
{
    const struct {
        const char* name;
        std::vector<std::wstring> texts;
        bool ascending;
        std::vector<std::wstring> expected;
    } cases[] = {
        {"digits as numbers, empty first", {L"10", L"9", L""}, true, {L"", L"9", L"10"}},
        {"descending", {L"10", L"9", L""}, false, {L"10", L"9", L""}},
        {"a letter makes it text", {L"10", L"9a"}, true, {L"10", L"9a"}},
        {"leading spaces ignored", {L"  30", L"4", L" 200"}, true, {L"4", L"  30", L" 200"}},
        {"dates as text in time order", {L"2024-03-05 10:00:00", L"2023-12-31 23:59:59", L"2024-03-05 09:59:59"},
         true, {L"2023-12-31 23:59:59", L"2024-03-05 09:59:59", L"2024-03-05 10:00:00"}},
        {"negative numbers are text", {L"-5", L"3"}, true, {L"-5", L"3"}},
        // Longer than any integer: still ordered by value, never wrapped round.
        {"long digit texts", {L"99999999999999999999", L"4294967296", L"2147483648", L"2147483647"}, true,
         {L"2147483647", L"2147483648", L"4294967296", L"99999999999999999999"}},
        {"leading zeros", {L"0010", L"9", L"000"}, true, {L"000", L"9", L"0010"}},
    };
    // Streaming the case name makes a failing row name itself in the report.
    for (const auto& c : cases) {
        EXPECT_EQ(Sorted(c.texts, c.ascending), c.expected) << c.name;
    }
}

// Leading blanks and leading zeros do not count, so " 7" equals "007". Twenty-digit texts that
// differ only in their last digit still order correctly, so they are compared digit by digit and
// never as a fixed-size integer. An empty text counts as all digits and equals "0", which is why
// it sorts first among numbers.
TEST(ReportSort, EqualKeysAndNumbers)
{
    EXPECT_EQ(CompareRows(L" 7", L"007", true), 0);
    EXPECT_EQ(CompareAsNumbers(L"12345678901234567890", L"12345678901234567891"), -1);
    EXPECT_EQ(CompareAsNumbers(L"", L"0"), 0);
    EXPECT_TRUE(IsAllDigits(L""));
    EXPECT_FALSE(IsAllDigits(L"1.5"));
}

// A last column of -1 stands for no earlier click.
TEST(ReportSort, DirectionMemory)
{
    // column clicked, last column, last direction -> direction
    const struct {
        int clicked, column;
        bool ascending, expected;
    } cases[] = {
        {2, -1, true, true},   // first click ever: ascending
        {2, 2, true, false},   // second click on it: descending
        {2, 2, false, true},   // third: ascending again
        {3, 2, false, true},   // another column: ascending
        {3, 2, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NextSortAscending(c.clicked, c.column, c.ascending), c.expected)
            << c.clicked << " " << c.column << " " << c.ascending;
    }
}

// A registered value of 1 locks a column and -1 frees it. Column 0 is locked even without an
// entry, while any other column without one, such as 3, is free.
TEST(ReportSort, ColumnLocks)
{
    const std::map<int, int> locks{{1, 1}, {2, -1}};
    EXPECT_TRUE(IsColumnLocked(locks, 0));   // unregistered column 0 counts as locked
    EXPECT_TRUE(IsColumnLocked(locks, 1));
    EXPECT_FALSE(IsColumnLocked(locks, 2));
    EXPECT_FALSE(IsColumnLocked(locks, 3));
}

// Highlight colours need a selected row, either full-row select or column 0, and focus. Without
// focus, showSelectionAlways gives window text on the button face, and any other case falls back
// to the colours passed in.
TEST(ReportSort, CellColours)
{
    // The same pair is passed as the fallback to GetCellColors, so "normal" is whatever the caller
    // supplies.
    const CellColors normal{RGB(0, 0, 0), RGB(255, 255, 255)};
    const CellColors highlight{GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT)};
    const CellColors face{GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_BTNFACE)};
    const struct {
        const char* name;
        CellState state;
        CellColors expected;
    } cases[] = {
        {"not selected", {.selected = false, .fullRowSelect = true, .column = 1, .listHasFocus = true}, normal},
        {"full row, focus", {.selected = true, .fullRowSelect = true, .column = 3, .listHasFocus = true}, highlight},
        {"column 0 only", {.selected = true, .fullRowSelect = false, .column = 0, .listHasFocus = true}, highlight},
        {"other column", {.selected = true, .fullRowSelect = false, .column = 1, .listHasFocus = true}, normal},
        {"no focus", {.selected = true, .fullRowSelect = true, .column = 1, .listHasFocus = false}, normal},
        {"no focus, shown always",
         {.selected = true, .fullRowSelect = true, .column = 1, .listHasFocus = false, .showSelectionAlways = true},
         face},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetCellColors(c.state, normal), c.expected) << c.name;
    }
}

// From the expected points: q = 16 / 4 = 4, and the box {2, 2, 102, 18} is inset 2 at the right
// and 4 at the top and bottom. The arrow is 2q = 8 wide and spans x 92 to 100 and y 6 to 14, with
// its tip at x 96.
TEST(ReportSort, SortArrow)
{
    // Height 16: q = 4; shrunk by 2 and 4; width 2q = 8 at the right.
    const auto up = SortArrow({2, 2, 102, 18}, true);
    // Asserting first keeps the optional from being dereferenced when it is empty.
    ASSERT_TRUE(up);
    EXPECT_EQ((*up)[0], (POINT{96, 6}));
    EXPECT_EQ((*up)[1], (POINT{100, 14}));
    EXPECT_EQ((*up)[2], (POINT{92, 14}));
    const auto down = SortArrow({2, 2, 102, 18}, false);
    ASSERT_TRUE(down);
    EXPECT_EQ((*down)[0], (POINT{96, 14}));
    // A width of 12 equals 3q = 12 and yields no arrow, while 13 is just wide enough.
    EXPECT_FALSE(SortArrow({0, 0, 12, 16}, true));   // not wider than 3q
    EXPECT_TRUE(SortArrow({0, 0, 13, 16}, true));
}

} // namespace
