// The review core over the real report pages (their headless half): the strip chart's window,
// scrolling, hit test and seconds under the mouse, an exclusion dragged over it, full-study
// paging, and the program-wide report state the review writes.
#include "spo2/review/ReviewPageSet.h"

#include "spo2/graphs/TrendGraph.h"
#include "spo2/report/FullStudyDisplay.h"
#include "spo2/report/ReportState.h"
#include "spo2/report/StripChartDisplay.h"
#include "tests/spo2/review/FakeReviewHost.h"
#include "tests/spo2/review/ReviewTestFiles.h"

#include <gtest/gtest.h>

namespace {

class ReviewPageSetTest : public testing::Test {
protected:
    // Report state is program-wide, so it is reset before and after each test to keep one test's
    // bands and ranges from leaking into the next.
    void SetUp() override { ResetReportState(); }
    void TearDown() override { ResetReportState(); }

    // Loads a recording of the given length, shows it as the given report kind and sizes the page
    // to the host's client area. Counts are reset last, so later checks see only what the test
    // itself does. A failed load ends only this helper, not the calling test.
    void Load(int samples, int kind, bool pi = false)
    {
        ASSERT_TRUE(m_review.LoadRecording(m_folder.Write("r.SpO2", ReviewTestRecording(samples, {2019, 5, 3, 8, 0, 0}, pi))));
        m_review.SetReportKind(kind);
        m_review.RefreshReport();
        m_review.OnSize(m_host.client.right, m_host.client.bottom);
        m_host.ResetCounts();
    }
    // The first client x whose second is s, on the SpO2 strip's middle row.
    POINT ClientAtSecond(int s) const
    {
        // The row 100 pixels below the user block is taken to lie on the SpO2 strip.
        const int y = m_review.UserBlockRect().bottom + 100;
        for (int x = 0; x < m_host.client.right; ++x) {
            const POINT page = m_review.ToPagePoint({x, y});
            if (m_pages.HitTest(page) && m_pages.PointToTime(page) == s)
                return {x, y};
        }
        // The test goes on after this failure, using x 0.
        ADD_FAILURE() << "no x shows second " << s;
        return {0, y};
    }

    // A display window of 0 hours 10 minutes gives the 600-second strip span checked below.
    ReviewProgramFolder m_folder{L"[Display Setting]\r\nHour=0\r\nMinute=10\r\n"};
    FakeReviewHost m_host; // window and user only
    ReviewPageSet m_pages;
    // Members are built in declaration order, so m_pages and m_host exist before the core takes
    // them.
    ReviewCore m_review{m_pages, m_host, &m_host};
};

TEST_F(ReviewPageSetTest, StripChartWindowScrollsWithTheBar)
{
    Load(3600, ReportStripChart);
    const CTrendGraph& spo2 = m_pages.StripChart().GetSpO2Graph();
    EXPECT_EQ(spo2.GetTimeStart(), 0);
    EXPECT_EQ(spo2.GetTimeSpan(), 600);
    // The recording starts at 08:00:00, so its start is 8 × 3600 = 28800 seconds into the day.
    EXPECT_EQ(m_pages.GetStartTime(ReportStripChart), 8 * 3600);
    EXPECT_EQ(m_pages.StripChart().GetPageRect(), m_review.PageDisplayRect());
    // One line moves the window 15 s. The bottom is 3600 − 600 = 3000, and the left key then steps
    // back one line to 2985.
    m_review.OnHScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(spo2.GetTimeStart(), 15);
    m_review.OnHScroll(SB_BOTTOM, 0);
    EXPECT_EQ(spo2.GetTimeStart(), 3000);
    m_review.OnKeyDown(ReviewKeyLeft);
    EXPECT_EQ(spo2.GetTimeStart(), 2985);
}

TEST_F(ReviewPageSetTest, ADragOverTheStripsExcludesTheSecondsUnderIt)
{
    Load(3600, ReportStripChart);
    const POINT from = ClientAtSecond(100);
    const POINT to = ClientAtSecond(40);
    m_review.OnLButtonDown(from);
    m_review.OnMouseMove(to, true);
    m_review.OnLButtonUp(to);
    // Begin and end keep the drag's order, 100 then 40, but the stored exclusion is keyed by the
    // lower second, 40.
    EXPECT_EQ(m_review.GetSelectionBegin(), 100);
    EXPECT_EQ(m_review.GetSelectionEnd(), 40);
    ASSERT_TRUE(m_review.ExcludeSelection());
    EXPECT_EQ(m_review.GetRecording()->GetExcludedRanges(), (SpO2Data::RangeMap{{40, 60}}));
    EXPECT_FALSE(m_pages.StripChart().GetSpO2Graph().GetVisibleExcluded().empty());
}

TEST_F(ReviewPageSetTest, ClicksOutsideTheStripsStartNoSelection)
{
    Load(3600, ReportStripChart);
    // Even on the strip row, x 5 hits no strip, so no selection starts.
    m_review.OnLButtonDown({5, m_review.UserBlockRect().bottom + 100});
    EXPECT_EQ(m_review.GetSelectMode(), 0);
    m_review.OnLButtonDown({500, 5}); // on the title
    EXPECT_EQ(m_review.GetSelectMode(), 0);
}

TEST_F(ReviewPageSetTest, LoadSetsTheBandsAndRangesReachEveryPage)
{
    Load(600, ReportStripChart, true);
    EXPECT_TRUE(GetShowPITrend());
    // Reloading without PI turns the PI band off again, so each load sets the bands afresh.
    Load(600, ReportStripChart, false);
    EXPECT_FALSE(GetShowPITrend());
    EXPECT_TRUE(GetShowSpO2Trend());
    m_review.SetDisplayRanges(100, 80, 150, 40, 2000, 100);
    EXPECT_EQ(GetDisplayMinSpO2(), 80);
    EXPECT_EQ(GetDisplayMaxPulse(), 150);
    EXPECT_EQ(GetDisplayMaxPI(), 2000);
    // The full-study page is not the one shown, yet its SpO2 axis still starts at the new minimum
    // of 80.
    EXPECT_EQ(m_pages.FullStudy().GetSpO2Graph().GetValueAxis().GetStart(), 80);
}

TEST_F(ReviewPageSetTest, FullStudyPagesTurn)
{
    m_folder.SetIni(L"[Display Setting]\r\nHour=1\r\nMinute=0\r\n");
    // A one-hour window is written first, so this core pages three days of samples over several
    // pages. It shares m_pages and m_host with the fixture.
    ReviewCore review(m_pages, m_host, &m_host);
    ASSERT_TRUE(review.LoadRecording(m_folder.Write("long.SpO2", ReviewTestRecording(3 * 86400))));
    review.SetReportKind(ReportFullStudy);
    review.RefreshReport();
    const int pages = m_pages.FullStudy().GetPageCount();
    EXPECT_GT(pages, 1);
    EXPECT_EQ(review.GetFullStudyPageCount(), pages);
    EXPECT_TRUE(review.IsMultiPage());
    // Pages count from 1, so Page Down goes from page 1 to 2 and notifies the host once.
    review.OnKeyDown(ReviewKeyPageDown);
    EXPECT_EQ(m_pages.GetCurrentPage(), 2);
    EXPECT_EQ(m_host.notifies, 1);
    while (review.HasNextPage())
        review.TurnPage(true);
    EXPECT_EQ(m_pages.GetCurrentPage(), pages);
}

} // namespace
