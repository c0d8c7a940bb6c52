/*
 * Checks that the test for a valid file name and the cleaning of one agree. Each refused character
 * is a path separator, one of the reserved punctuation marks or a control character such as tab or
 * NUL. Cleaning swaps each of them for one hyphen, and it swaps a name made only of dots for
 * hyphens. Any non-empty cleaned result must then pass the check.
 */
#include "spo2/recording/ValidFileName.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    std::wstring name;
    bool valid;
    std::wstring cleaned;
};

TEST(ValidFileName, RefusesAndReplacesTheSameCharacters)
{
    const NameCase cases[] = {
        {L"Anna Berg", true, L"Anna Berg"},
        {L"\u6d4b\u8bd5", true, L"\u6d4b\u8bd5"},
        {L"a\\b/c:d*e?f<g>h|i", false, L"a-b-c-d-e-f-g-h-i"},
        {L"say \"hi\"", false, L"say -hi-"},
        {L"tab\there", false, L"tab-here"},
        {std::wstring(L"nul\0in", 6), false, L"nul-in"},
        {L"", false, L""},
        // Dots alone would name the folder or its parent; dots within a name stay.
        {L"..", true, L"--"},
        {L".", true, L"-"},
        {L"...", true, L"---"},
        {L"a..b.", true, L"a..b."},
        {L". .", true, L". ."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidFileName(c.name), c.valid) << std::string(c.name.begin(), c.name.end());
        std::wstring cleaned = c.name;
        MakeValidFileName(cleaned);
        EXPECT_EQ(cleaned, c.cleaned);
        // An empty name is invalid and has nothing to replace, so only non-empty results are
        // checked again.
        if (!cleaned.empty()) {
            EXPECT_TRUE(IsValidFileName(cleaned));
        }
    }
}

} // namespace
