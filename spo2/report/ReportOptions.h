// The checks and conversions behind the report option dialogs (title, interpretation,
// distribution bounds), free of widgets so that they are tested alone.
#pragma once

#include <string>
#include <string_view>
#include <utility>

// The interpretation holds at most 16 lines: fewer than 16 line breaks.
inline constexpr int kMostInterpretationLineBreaks = 15;

// The number of "\r\n" pairs in the text.
int CountLineBreaks(std::wstring_view text);
// True when the interpretation has at most kMostInterpretationLineBreaks line breaks.
bool InterpretationFits(std::wstring_view text);

// An edit's text with every line break as "\r\n", as the recording and the report keep
// it (a Qt edit gives "\n"); a "\r\n" already there stays one break.
std::wstring ToStoredLineBreaks(std::wstring_view text);
// The stored text as a Qt edit shows it: every "\r\n" (and a lone "\r") as "\n".
std::wstring ToEditLineBreaks(std::wstring_view text);

// The four bounds of the distribution dialog, in the order they are read.
enum class DistributionField { None, DistBound1, DistBound2, EventBound1, EventBound2 };

// Each bound lies in 30..100.
inline constexpr int kLowestDistributionBound = 30;
inline constexpr int kHighestDistributionBound = 100;

struct DistributionCheck {
    // One language line per failed rule, each ending in "\r\n", an empty line between two
    // lines; empty when every rule passes.
    std::wstring message;
    // The field the first failed rule puts the focus on; None when every rule passes.
    DistributionField focus = DistributionField::None;

    bool Passed() const { return focus == DistributionField::None; }
};

// Checks, in order: both distribution bounds in range, both event bounds in range, the
// distribution bounds differ, the event bounds differ.
DistributionCheck CheckDistributionBounds(int distBound1, int distBound2, int eventBound1, int eventBound2);

// A pair of bounds as (minimum, maximum), whichever order they were entered in.
std::pair<int, int> OrderedBounds(int first, int second);
