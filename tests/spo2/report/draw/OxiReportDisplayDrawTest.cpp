#include "spo2/report/OxiReportDisplay.h"

#include "spo2/report/DrawReportData.h"
#include "tests/spo2/report/draw/PageFixture.h"

#include <gtest/gtest.h>

namespace {

class OxiReportDisplayDrawTest : public PageFixture {};

struct OxiShotCase {
    const char* name;
    int lower;
};

void PrintTo(const OxiShotCase& c, std::ostream* out) { *out << c.name; }

class OxiShots : public OxiReportDisplayDrawTest, public ::testing::WithParamInterface<OxiShotCase> {};

TEST_P(OxiShots, WholePageOnScreen)
{
    const SpO2Data& data = Load(Night(8));
    COxiReportDisplay page;
    page.SetStartTime(22 * 3600 + 30 * 60);
    page.SetDistRangeMin(GetParam().lower);
    page.SetEventRangeMin(GetParam().lower);
    page.Layout({0, 0, 1000, 1300}, false);
    QImage image = WhitePage(1000, 1300);
    {
        QPainter painter(&image);
        CDC dc(painter);
        page.Draw(dc, data, false);
    }
    SaveImageShot(image, QStringLiteral("report_oximetry_%1").arg(GetParam().name));
    // The strips show the whole night.
    EXPECT_EQ(page.GetTimeSpan(), static_cast<int>(data.GetSampleCount()));
    // Ink in the bars' half of the charts band, below its caption.
    const RECT& charts = page.GetChartsRect();
    int ink = 0;
    for (int y = charts.top + charts.Height() / 4; y < charts.bottom; ++y) {
        for (int x = charts.left; x < charts.left + charts.Width() / 2; ++x) {
            ink += image.pixel(x, y) == qRgb(0, 0, 0);
        }
    }
    EXPECT_GT(ink, 500);
}

INSTANTIATE_TEST_SUITE_P(Bounds, OxiShots, ::testing::Values(OxiShotCase{"30_100", 30}, OxiShotCase{"80_100", 80}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
