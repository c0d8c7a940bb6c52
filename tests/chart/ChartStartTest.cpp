// The command line and the language table of the chart viewer.
#include "chart/ChartStart.h"
#include "chart/ChartText.h"

#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <string>
#include <vector>

namespace {

// One command line and what parsing it must give: the family flag, the language index as parsed,
// and the language file that index selects.
struct CommandLineCase {
    const char* name;
    std::vector<std::wstring> parameters;
    bool spo2;
    int languageIndex;
    const wchar_t* file;
};

// Test names print the case name, not the bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, ChoosesKindFamilyAndLanguage)
{
    const CommandLineCase& c = GetParam();
    // Per the cases, only exactly two parameters are read. Zero, one or three parameters fall back
    // to spo2 false and index 1.
    const ChartStartOptions options = ParseChartCommandLine(c.parameters);
    EXPECT_EQ(options.spo2, c.spo2);
    EXPECT_EQ(options.languageIndex, c.languageIndex);
    // The parsed index is kept raw, even out of range (9, -1). Only ChartLanguageFor maps it to a
    // table entry, so those cases expect the raw index yet the chinese file.
    EXPECT_STREQ(ChartLanguageFor(options.languageIndex).file, c.file);
}

// "x" as the first parameter reads as 0, and so gives spo2 true. " +7" shows that leading blanks
// and a plus sign are accepted. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Parameters, CommandLine,
    ::testing::Values(CommandLineCase{"SpO2English", {L"0", L"0"}, true, 0, L".\\english.ini"},
                      CommandLineCase{"StepsFrench", {L"1", L"3"}, false, 3, L".\\French.ini"},
                      CommandLineCase{"KindNotANumberReadsAsZero", {L"x", L"2"}, true, 2, L".\\Dutch.ini"},
                      CommandLineCase{"NoParameters", {}, false, 1, L".\\chinese.ini"},
                      CommandLineCase{"OneParameter", {L"0"}, false, 1, L".\\chinese.ini"},
                      CommandLineCase{"ThreeParameters", {L"0", L"0", L"0"}, false, 1, L".\\chinese.ini"},
                      CommandLineCase{"IndexNineIsChinese", {L"1", L"9"}, false, 9, L".\\chinese.ini"},
                      CommandLineCase{"NegativeIndexIsChinese", {L"1", L"-1"}, false, -1, L".\\chinese.ini"},
                      CommandLineCase{"RussianWithBlanksAndSign", {L" 5", L" +7"}, false, 7, L".\\Russian.ini"}),
    [](const auto& info) { return std::string(info.param.name); });

// Indexes 0 to 7 each have their own entry. 8, -1 and INT_MAX all fall back to the same entry as
// 1: chinese with GBK. Russian alone uses WINDOWS-1251, and the others use WINDOWS-1252.
TEST(ChartLanguages, FileSectionAndCodePageByIndex)
{
    struct Case {
        int index;
        const wchar_t* file;
        const wchar_t* section;
        const char* codePage;
    } const cases[] = {
        {0, L".\\english.ini", L"english", "WINDOWS-1252"}, {1, L".\\chinese.ini", L"chinese", "GBK"},
        {2, L".\\Dutch.ini", L"Dutch", "WINDOWS-1252"},     {3, L".\\French.ini", L"French", "WINDOWS-1252"},
        {4, L".\\German.ini", L"German", "WINDOWS-1252"},   {5, L".\\Italian.ini", L"Italian", "WINDOWS-1252"},
        {6, L".\\Spanish.ini", L"Spanish", "WINDOWS-1252"}, {7, L".\\Russian.ini", L"Russian", "WINDOWS-1251"},
        {8, L".\\chinese.ini", L"chinese", "GBK"},          {-1, L".\\chinese.ini", L"chinese", "GBK"},
        {INT_MAX, L".\\chinese.ini", L"chinese", "GBK"},
    };
    for (const Case& c : cases) {
        const ChartLanguage& language = ChartLanguageFor(c.index);
        // The index is streamed so that a failure says which row of the table failed.
        EXPECT_STREQ(language.file, c.file) << c.index;
        EXPECT_STREQ(language.section, c.section) << c.index;
        EXPECT_STREQ(language.codePage, c.codePage) << c.index;
    }
}

} // namespace
