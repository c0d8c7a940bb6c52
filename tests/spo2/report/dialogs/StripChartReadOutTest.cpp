/*
 * Checks how the strip chart page handles a request for a value read-out. With no recording it
 * raises a single message box and draws nothing; with a recording it draws the read-out silently.
 * The fixture lays the page out once per test and resets shared report state both before and
 * after. A responder captures every message box request instead of showing the box.
 */
#include "spo2/report/StripChartDisplay.h"

#include "platform/dialogs/MessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/report/ReportState.h"
#include "tests/spo2/graphs/draw/DrawProbe.h"
#include "tests/spo2/report/ReportPageTestData.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class StripChartReadOutTest : public ::testing::Test {
protected:
    // The page is laid out last, after the app, the language strings and a cleared report state
    // are in place.
    void SetUp() override
    {
        TestApp();
        LoadLanguage(L"");
        ResetReportState();
        m_page.Layout(RECT{10, 0, 1010, 600}, false);
    }
    void TearDown() override { ResetReportState(); }

    // A point in the middle of the SpO2 strip's plot.
    POINT Inside() const { return POINT{m_page.GetSpO2Graph().GetLeftMargin() + 10 + 300, 100}; }

    CStripChartDisplay m_page;
    std::vector<MsgBoxRequest> m_shown;
    // Records each request rather than showing the box, and answers 1 so the call returns without
    // user input.
    ScopedMsgBoxResponder m_responder{[this](const MsgBoxRequest& request, QMessageBox&) {
        m_shown.push_back(request);
        return 1;
    }};
};

TEST_F(StripChartReadOutTest, NoRecordingAsksToOpenOneAndDrawsNothing)
{
    m_page.SetDataWindow(nullptr, 3600, 300, 0, true);
    Canvas canvas(1020, 600);
    m_page.ShowValuesAt(nullptr, Inside(), canvas.dc);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text, L"Please open file first!");
    EXPECT_EQ(m_shown[0].buttons.size(), 1u);
    EXPECT_EQ(m_shown[0].icon, MsgBoxIcon::None);
    EXPECT_EQ(canvas.Ink(0, 0, 1020, 600, RGB(255, 255, 255)), 0);
}

TEST_F(StripChartReadOutTest, WithARecordingReadsOutWithoutAMessage)
{
    const auto data = SteadyRecording(3600);
    m_page.SetDataWindow(data.get(), 3600, 300, 0, true);
    Canvas canvas(1020, 600);
    m_page.ShowValuesAt(data.get(), Inside(), canvas.dc);
    EXPECT_TRUE(m_shown.empty());
    // More than 100 light grey pixels in the top 200 rows are taken as proof that the read-out was
    // drawn.
    EXPECT_GT(canvas.Count(0, 0, 1020, 200, RGB(200, 200, 200)), 100);
    // Outside every strip's plot nothing happens.
    Canvas outside(1020, 600);
    // The page was laid out from x = 10, so (5, 5) lies left of it and outside every plot.
    m_page.ShowValuesAt(data.get(), POINT{5, 5}, outside.dc);
    EXPECT_TRUE(m_shown.empty());
    EXPECT_EQ(outside.Ink(0, 0, 1020, 600, RGB(255, 255, 255)), 0);
}

} // namespace
