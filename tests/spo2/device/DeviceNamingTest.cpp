/*
 * Checks IsAlnumText against a table of texts: ASCII letters, digits, space, underscore, hyphen,
 * plus and the empty text are accepted, while a full stop, slash, tab, non-ASCII letter or
 * full-width digit is refused.
 */
#include "spo2/device/DeviceNaming.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct AlnumCase {
    std::string name;
    std::wstring text;
    bool expected;
};

// Test names print the case name, not the bytes.
void PrintTo(const AlnumCase& c, std::ostream* os)
{
    *os << c.name;
}

class IsAlnumTextCases : public ::testing::TestWithParam<AlnumCase> {};

TEST_P(IsAlnumTextCases, AcceptsLettersDigitsSpaceUnderscoreHyphenPlus)
{
    EXPECT_EQ(IsAlnumText(GetParam().text), GetParam().expected);
}

// The name generator uses each case's name as the test name, so names must be unique and valid as
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Texts, IsAlnumTextCases,
    ::testing::Values(AlnumCase{"Empty", L"", true}, AlnumCase{"LettersAndDigits", L"Z4W09abc", true},
                      AlnumCase{"SpaceUnderscoreHyphenPlus", L"A B_C-D+E", true},
                      AlnumCase{"FullStop", L"A.B", false}, AlnumCase{"Slash", L"A/B", false},
                      AlnumCase{"Tab", L"A\tB", false}, AlnumCase{"NonAsciiLetter", L"\u00c4B", false},
                      AlnumCase{"FullWidthDigit", L"\uff11", false}),
    [](const ::testing::TestParamInfo<AlnumCase>& info) { return info.param.name; });

} // namespace
