/*
 * Tests the report header helpers: number and text formatting, and the report title that follows
 * the language until a custom one is set. It also covers the recording duration and the start date
 * and time in the user block, and the texts for the user's age, sex, height and weight. The
 * fixture resets the shared report state around each test because ResetReportState also drops a
 * custom title.
 */
#include "spo2/report/ReportHeader.h"

#include "common/files/RecordFile.h"
#include "common/language/LngTable.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/recording/UserUnits.h"
#include "spo2/report/ReportState.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ReportHeaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetReportState();
        LoadLanguage(L"");
    }
    void TearDown() override { ResetReportState(); }
};

SpO2Data RecordingOf(int n)
{
    // n seconds of constant SpO2 97 and pulse 60; only the length matters to the duration checks.
    const std::vector<SpO2Sample2> samples(static_cast<size_t>(n), SpO2Sample2{97, 60});
    return SpO2Data(samples.data(), n);
}

} // namespace

TEST(ReportTexts, NumbersAndComparisons)
{
    EXPECT_EQ(IntToStr(0), L"0");
    EXPECT_EQ(IntToStr(-42), L"-42");
    EXPECT_EQ(FormatTwoDigits(7), L"07");
    // Values of two or more digits print whole; they are not cut to two.
    EXPECT_EQ(FormatTwoDigits(2024), L"2024");
    EXPECT_TRUE(TextDiffers(L"Title", L"title"));
    EXPECT_FALSE(TextDiffers(L"Title", L"Title"));
    // Both '\r' and '\n' are dropped wherever they occur, so the lines join with nothing between
    // them.
    EXPECT_EQ(JoinLines(L"first line\r\nsecond line\n\rthird"), L"first linesecond linethird");
}

TEST_F(ReportHeaderTest, TitleFollowsTheLanguageUntilADifferentOneIsSet)
{
    EXPECT_EQ(CDrawReportTitle::GetTitle(), L"Report Title");
    // Setting the language's own title text does not count as a custom title.
    CDrawReportTitle::SetTitle(L"Report Title");
    EXPECT_FALSE(HasCustomReportTitle());
    CDrawReportTitle::SetTitle(L"Night study");
    EXPECT_TRUE(HasCustomReportTitle());
    EXPECT_EQ(CDrawReportTitle::GetTitle(), L"Night study");
    CDrawReportTitle::SetTitle(L"Night study");
    EXPECT_EQ(CDrawReportTitle::GetTitle(), L"Night study");
    ResetReportState();
    EXPECT_EQ(CDrawReportTitle::GetTitle(), L"Report Title");
}

TEST_F(ReportHeaderTest, DurationCountsHoursBeyondADayAndStaysWithoutARecording)
{
    CDrawUserInfo info(nullptr, nullptr);
    EXPECT_EQ(info.GetDuration(), L"");
    const SpO2Data long_ = RecordingOf(90061);
    info.SetDuration(&long_);
    // 90061 seconds are 25 h 1 min 1 s; the hours go past 24 instead of wrapping.
    EXPECT_EQ(info.GetDuration(), L"25:01:01");
    info.SetDuration(nullptr);
    // A null recording keeps the previous duration text.
    EXPECT_EQ(info.GetDuration(), L"25:01:01");
    const SpO2Data short_ = RecordingOf(59);
    info.SetDuration(&short_);
    EXPECT_EQ(info.GetDuration(), L"00:00:59");
}

TEST_F(ReportHeaderTest, StartTimeAndDate)
{
    struct Case {
        SpO2DateTime start;
        const wchar_t* time;
        const wchar_t* date;
    };
    const Case cases[] = {
        {SpO2DateTime(2024, 3, 5, 7, 8, 9), L"07:08:09", L"2024/03/05"},
        {SpO2DateTime(0, 0, 0, 23, 59, 59), L"23:59:59", L""},
        {SpO2DateTime(0, 1, 0, 0, 0, 0), L"00:00:00", L"00/01/00"},
        {SpO2DateTime(99, 12, 31, 0, 0, 0), L"00:00:00", L"99/12/31"},
    };
    for (const Case& c : cases) {
        const CDrawUserInfo info(nullptr, &c.start);
        EXPECT_EQ(info.FormatStartTime(), c.time);
        EXPECT_EQ(info.FormatStartDate(), c.date);
    }
}

TEST_F(ReportHeaderTest, UserValuesAreEmptyWhenNotGiven)
{
    // A zero age, sex codes other than 1 and 2, and amounts that format as zero all give empty
    // text.
    EXPECT_EQ(UserAgeText(0), L"");
    EXPECT_EQ(UserAgeText(64), L"64");
    EXPECT_EQ(UserSexText(1), L"male");
    EXPECT_EQ(UserSexText(2), L"female");
    EXPECT_EQ(UserSexText(0), L"");
    EXPECT_EQ(UserSexText(3), L"");
    // Height and weight are given in thousandths, so 175500 prints 175.50 in unit 0; unit 1
    // converts, and 200000 prints 2.00.
    EXPECT_EQ(UserHeightText(175500, 0), L"175.50");
    EXPECT_EQ(UserHeightText(0, 0), L"");
    EXPECT_EQ(UserHeightText(4, 0), L"");     // 0.004 cm rounds to "0.00"
    EXPECT_EQ(UserHeightText(200000, 1), L"2.00");
    EXPECT_EQ(UserWeightText(70000, 0), L"70.00");
    wchar_t pounds[32];
    // The pound text is built from WeightFromKg, so the check follows that conversion instead of a
    // fixed factor.
    std::swprintf(pounds, 32, L"%.2f", WeightFromKg(70.0, 1));
    EXPECT_EQ(UserWeightText(70000, 1), pounds);
    EXPECT_EQ(UserWeightText(0, 1), L"");
}
