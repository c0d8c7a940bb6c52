/*
 * Checks and converts the values of the report option dialogs: it counts the stored line breaks to
 * cap the interpretation, translates between the stored CR LF form and the edit's LF form, and
 * validates the four distribution bounds. CheckDistributionBounds applies four rules in a fixed
 * order, adds one message line for each failure and puts the focus on the field of the first
 * failure; OrderedBounds then orders an accepted pair. The messages come from the language table
 * at the time of the check.
 */
#include "spo2/report/ReportOptions.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"

namespace {

bool InRange(int bound)
{
    return bound >= kLowestDistributionBound && bound <= kHighestDistributionBound;
}

// "<text> [30,100]!" and the line end.
std::wstring OutOfRangeLine(int key)
{
    return GetLngText(key) + L" [" + std::to_wstring(kLowestDistributionBound) + L"," +
           std::to_wstring(kHighestDistributionBound) + L"]" + L"!" + L"\r\n";
}

std::wstring EqualLine(int key)
{
    return GetLngText(key) + L"!" + L"\r\n";
}

} // namespace

int CountLineBreaks(std::wstring_view text)
{
    int count = 0;
    // The search resumes two characters past each match, so "\r\n\r\n" counts 2, while a lone "\r"
    // or "\n" counts nothing.
    for (size_t at = text.find(L"\r\n"); at != std::wstring_view::npos; at = text.find(L"\r\n", at + 2))
        ++count;
    return count;
}

bool InterpretationFits(std::wstring_view text)
{
    return CountLineBreaks(text) <= kMostInterpretationLineBreaks;
}

std::wstring ToStoredLineBreaks(std::wstring_view text)
{
    std::wstring stored;
    stored.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // An LF without a CR directly before it gets one: "a\nb" becomes "a\r\nb", "a\r\nb" is
        // kept as it is, and a lone "\r" passes through unchanged.
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r'))
            stored += L'\r';
        stored += text[i];
    }
    return stored;
}

std::wstring ToEditLineBreaks(std::wstring_view text)
{
    std::wstring shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r') {
            shown += L'\n';
            // The LF of a CR LF pair is skipped, so that the pair yields one LF: "a\r\nb" and
            // "a\rb" both become "a\nb".
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

DistributionCheck CheckDistributionBounds(int distBound1, int distBound2, int eventBound1, int eventBound2)
{
    DistributionCheck check;
    auto fail = [&check](const std::wstring& line, DistributionField focus) {
        if (!check.message.empty())
            check.message += L"\r\n";
        check.message += line;
        // Only the first failure sets the focus, so an out-of-range distribution bound keeps the
        // focus even when the event bounds fail as well.
        if (check.focus == DistributionField::None)
            check.focus = focus;
    };
    // The focus goes to the first bound that is out of range: for 20 and 150 it is the first
    // bound, for 50 and 150 the second.
    if (!InRange(distBound1) || !InRange(distBound2))
        fail(OutOfRangeLine(STR_DistributionRange),
             InRange(distBound1) ? DistributionField::DistBound2 : DistributionField::DistBound1);
    if (!InRange(eventBound1) || !InRange(eventBound2))
        fail(OutOfRangeLine(STR_EventDistributionRange),
             InRange(eventBound1) ? DistributionField::EventBound2 : DistributionField::EventBound1);
    // Equality is tested even when the bounds were already reported out of range, so 20 and 20 add
    // two lines, and the focus stays on the first distribution bound.
    if (distBound1 == distBound2)
        fail(EqualLine(STR_DistributionRangeEqual), DistributionField::DistBound2);
    if (eventBound1 == eventBound2)
        fail(EqualLine(STR_EventDistributionRangeEqual), DistributionField::EventBound2);
    return check;
}

std::pair<int, int> OrderedBounds(int first, int second)
{
    if (second < first)
        return {second, first};
    return {first, second};
}
