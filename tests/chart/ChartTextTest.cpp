// The chart viewer's texts: the private-profile read of the language file, the shipped
// files and the title formats.
#include "chart/ChartText.h"

#include "tests/chart/ChartFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {

class ChartTextTest : public ChartFolder {};

TEST_F(ChartTextTest, ReadsTheLanguagesFileAndSection)
{
    WriteLanguage(L"French", "French.ini", {{L"time", L"Temps"}});
    WriteLanguage(L"english", "english.ini", {{L"time", L"Time"}});
    SetChartLanguage(3);
    EXPECT_EQ(LoadChartText(L"time"), L"Temps");
    SetChartLanguage(0);
    EXPECT_EQ(LoadChartText(L"time"), L"Time");
    // A key, a section or a file that is missing gives an empty text, no error.
    EXPECT_EQ(LoadChartText(L"nosuchkey"), L"");
    WriteLanguage(L"other", "German.ini", {{L"time", L"Zeit"}});
    SetChartLanguage(4);
    EXPECT_EQ(LoadChartText(L"time"), L"");
    SetChartLanguage(5);
    EXPECT_EQ(LoadChartText(L"time"), L"");
}

TEST_F(ChartTextTest, TextsAreCutAt255Characters)
{
    WriteLanguage(L"english", "english.ini", {{L"nodata", std::wstring(300, L'x')}, {L"time", std::wstring(255, L'y')}});
    EXPECT_EQ(LoadChartText(L"nodata"), std::wstring(255, L'x'));
    EXPECT_EQ(LoadChartText(L"time"), std::wstring(255, L'y'));
}

// A language file from Windows is ANSI text in its language's code page.
TEST_F(ChartTextTest, AnsiFilesReadInTheirLanguagesCodePage)
{
    std::string gbk;
    ASSERT_TRUE(CodePage::Convert("UTF-8", "GBK", "[chinese]\r\ntime=时间\r\n", gbk));
    WriteFileBytes(m_folder / "chinese.ini", gbk);
    std::string cp1251;
    ASSERT_TRUE(CodePage::Convert("UTF-8", "WINDOWS-1251", "[Russian]\r\ntime=Время\r\n", cp1251));
    WriteFileBytes(m_folder / "Russian.ini", cp1251);
    std::string cp1252;
    ASSERT_TRUE(CodePage::Convert("UTF-8", "WINDOWS-1252", "[German]\r\ntime=Zeit für\r\n", cp1252));
    WriteFileBytes(m_folder / "German.ini", cp1252);

    SetChartLanguage(1);
    EXPECT_EQ(LoadChartText(L"time"), L"时间");
    SetChartLanguage(7);
    EXPECT_EQ(LoadChartText(L"time"), L"Время");
    SetChartLanguage(4);
    EXPECT_EQ(LoadChartText(L"time"), L"Zeit für");
}

// Every shipped language file has every key, the two title formats one "%s" each, the
// refusals of a step file's count past the most and of a header cut short two, and that of a
// count below zero one.
TEST_F(ChartTextTest, ShippedFilesHoldEveryKey)
{
    std::filesystem::remove(m_folder / "english.ini");
    CopyShippedLanguages();
    for (int index = 0; index < 8; ++index) {
        SetChartLanguage(index);
        const ChartLanguage& language = ChartLanguageFor(index);
        const std::string file = Paths::FromWide(Paths::ToNativeSeparators(language.file)).filename().string();
        const std::string bytes = ReadFileBytes(m_folder / file);
        ASSERT_GE(bytes.size(), 2u) << file;
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << file << " is UTF-16LE with byte-order mark";
        for (const auto& [key, marker] : MarkerTexts()) {
            const std::wstring text = LoadChartText(key.c_str());
            EXPECT_FALSE(text.empty()) << file << " " << Paths::FromWide(key).string();
        }
        const std::pair<const wchar_t*, int> formats[] = {
            {L"onedayspo2chart", 1}, {L"fiveminutechart1", 1}, {L"toomanyvalues", 2}, {L"cutheader", 2},
            {L"negativecount", 1}};
        for (const auto& [key, fills] : formats) {
            const std::wstring format = LoadChartText(key);
            EXPECT_EQ(std::count(format.begin(), format.end(), L'%'), fills) << file;
            size_t at = 0;
            for (int i = 0; i < fills; ++i) {
                at = format.find(L"%s", at);
                ASSERT_NE(at, std::wstring::npos) << file;
                at += 2;
            }
        }
    }
    SetChartLanguage(1);
    EXPECT_EQ(LoadChartText(L"step"), L"步数");
    SetChartLanguage(7);
    EXPECT_EQ(LoadChartText(L"step"), L"Шаги");
}

TEST(FillTitleFormat, FillsTheFirstPercentSOnly)
{
    struct Case {
        const wchar_t* format;
        const wchar_t* title;
    } const cases[] = {
        {L"Day chart of %s", L"Day chart of 2021-06-03"},
        {L"%s", L"2021-06-03"},
        {L"%s and %s", L"2021-06-03 and %s"},
        {L"%d %n %s %x", L"%d %n 2021-06-03 %x"},
        {L"%n%n%n", L"%n%n%n"},
        {L"no format", L"no format"},
        {L"", L""},
        {L"100%", L"100%"},
        {L"%%s", L"%2021-06-03"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FillTitleFormat(c.format, L"2021-06-03"), c.title) << "case " << (&c - cases);
    }
}

} // namespace
