/*
 * Checks how CSumReportDisplay splits an area into stacked bands (statistics tables, heading, SpO2
 * graph, pulse graph and a signature line), and how SignatureSegments cuts a signature line into
 * captioned pieces. The rects are read after Layout, which also sets the margin: 4 before, 32
 * after it for an 800-wide area, and the signature is inset by it.
 */
#include "spo2/report/SumReportDisplay.h"

#include "spo2/app/LanguageKeys.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/report/DrawReportData.h"

#include <gtest/gtest.h>

namespace {

TEST(SumReportDisplay, LayoutOfA1086UnitArea)
{
    CSumReportDisplay page;
    EXPECT_EQ(page.GetMargin(), 4);
    // For 1086 units the statistics take a third, 362; the heading takes 27 (362..389); each graph
    // band takes 271 (389..660, 660..931); the one-unit signature line starts at 931.
    page.Layout({0, 0, 800, 1086}, false);
    EXPECT_EQ(page.GetMargin(), 32);
    EXPECT_EQ(page.GetStatisticsRect(), (RECT{0, 0, 800, 362}));
    EXPECT_EQ(page.GetTables().GetRect(), page.GetStatisticsRect());
    // Integer division: 362 / 21 = 17.
    EXPECT_EQ(page.GetStatisticsRect().Height() / 21, 17);  // the tables' font height
    EXPECT_EQ(page.GetHeadingRect(), (RECT{0, 362, 784, 389}));
    EXPECT_EQ(page.GetSpO2Rect(), (RECT{0, 389, 800, 660}));
    EXPECT_EQ(page.GetPulseRect(), (RECT{0, 660, 800, 931}));
    EXPECT_EQ(page.GetSignatureRect(), (RECT{32, 931, 784, 932}));
    EXPECT_EQ(page.GetBandSize(), (SIZE{800, 271}));
    EXPECT_EQ(page.GetPulseGraph().GetLeftMargin(), 32);
}

TEST(SumReportDisplay, PaperLayoutKeepsRightEdgesAtTheWidth)
{
    CSumReportDisplay page;
    page.Layout({200, 150, 4200, 6150}, true);  // 4000 x 6000
    // The right edge is the width, 4000, not left plus width, 4200; the graph bands here are 1500
    // high.
    EXPECT_EQ(page.GetStatisticsRect(), (RECT{200, 150, 4000, 2150}));
    EXPECT_EQ(page.GetHeadingRect(), (RECT{200, 2150, 3920, 2300}));
    EXPECT_EQ(page.GetPulseRect(), (RECT{200, 3800, 4000, 5300}));
    EXPECT_EQ(page.GetSignatureRect(), (RECT{360, 5300, 3920, 5301}));
}

struct SegmentsCase {
    const char* name;
    bool audit;
    std::vector<SignatureSegment> expected;
};

void PrintTo(const SegmentsCase& c, std::ostream* out) { *out << c.name; }

class Segments : public ::testing::TestWithParam<SegmentsCase> {};

TEST_P(Segments, OfA1000WideArea)
{
    // The pieces sit one margin, 40, apart, and the first starts at the margin.
    const auto segments = SignatureSegments({0, 0, 1000, 1400}, 40, GetParam().audit);
    const auto& expected = GetParam().expected;
    ASSERT_EQ(segments.size(), expected.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].x1, expected[i].x1) << i;
        EXPECT_EQ(segments[i].x2, expected[i].x2) << i;
        EXPECT_EQ(segments[i].captionKey, expected[i].captionKey) << i;
    }
}

// The case names become the test names.
INSTANTIATE_TEST_SUITE_P(
    Signatures, Segments,
    ::testing::Values(SegmentsCase{"Two", false, {{40, 666, STR_InterpretingPhysician}, {706, 920, STR_Date}}},
                      SegmentsCase{"Four",
                                   true,
                                   {{40, 250, STR_InterpretingPhysician},
                                    {290, 500, STR_Date},
                                    {540, 750, STR_AuditingPhysician},
                                    {790, 960, STR_Date}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
