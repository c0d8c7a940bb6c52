/*
 * Draws the summary report page onto a recording canvas and checks where the recorded texts, rules
 * and images land. The fixture builds a night, gives it an interpretation text, computes the
 * report statistics from it, then lays out and draws the page. Each test then queries the
 * recording device. The review signature setting is written into the program ini only in memory,
 * and the ini is parsed again in setup and teardown so no value passes from one test to the next.
 * The cases cover how the signature segments are chosen, the interpretation box beside the event
 * table and where it is clipped, an empty interpretation, hidden trend bands, and the analysis
 * parameters under the rule.
 */
#include "spo2/report/SumReportDisplay.h"

#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/report/DrawReportData.h"
#include "tests/spo2/report/draw/PageFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/painting/RecordingPaintDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// Recorded cells hold floating coordinates, so they are rounded to whole units before being
// compared with layout values; std::lround rounds halves away from zero, so 399.5 becomes 400.
int Round(qreal value)
{
    return static_cast<int>(std::lround(value));
}

// Built once: three paragraphs, the third ending in an unbroken run of 40 'x's, then sixteen note
// lines and a closing sentence. The text is long enough that its tail, "nor this one.", can never
// fit the box.
const std::wstring kInterpretation = [] {
    std::wstring text =
        L"Repeated desaturations through the night, deepest in the second half; the pulse rises with "
        L"several of them.\nSuggest a sleep study with airflow and effort channels, and a review of the "
        L"evening medication.\nThird paragraph: the recording is of good quality except for two short "
        L"stretches where the probe came off. " +
        std::wstring(40, L'x') + L"\n";
    for (int i = 1; i <= 16; ++i) {
        text += L"Note " + std::to_wstring(i) + L": nothing to add.\n";
    }
    return text + L"And the end of a text far too long for its box: nor this one.";
}();

class SumReportDisplayDrawTest : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        GetSpO2Ini().Parse();  // the temporary folder's: none
    }
    void TearDown() override
    {
        // Parsing again drops any review signature a test added to the ini in memory, before the
        // base fixture tears down.
        GetSpO2Ini().Parse();
        PageFixture::TearDown();
    }

    // Resets the ini by parsing it, then adds the General section and the value only when one is
    // given; nullopt leaves the key absent, which is the "Missing" case.
    static void SetReviewSignature(const std::optional<std::wstring>& value)
    {
        GetSpO2Ini().Parse();
        if (value) {
            GetSpO2Ini().AddSection(IniName::General);
            GetSpO2Ini().SetValue(IniName::General, IniName::ReviewSignature, *value, true);
        }
    }

    // Each call replaces m_data and m_canvas, so Device() only ever shows the latest draw. The
    // statistics are filled from the new night before drawing, and the canvas is sized to the
    // area's right and bottom edges.
    void DrawOnDevice(const NightBuilder& night, RECT area, const std::wstring& text = kInterpretation)
    {
        m_data = night.Build();
        m_data->SetDiagnosisText(text);
        ComputeReportStatistics(GetReportStatistics(), *m_data);
        m_page.Layout(area, false);
        m_canvas = std::make_unique<RecordingCanvas>(area.right, area.bottom);
        m_page.Draw(m_canvas->Dc(), *m_data, false);
    }
    const RecordingPaintDevice& Device() const { return m_canvas->Device(); }

    TempProgramFolder m_folder;
    CSumReportDisplay m_page;
    std::unique_ptr<RecordingCanvas> m_canvas;
};

// One case: the ini value to set (or none) and the number of signature segments the page should
// draw.
struct SignatureCase {
    const char* name;
    std::optional<std::wstring> value;
    int segments;
};

// Lets gtest name the parameter by its case name.
void PrintTo(const SignatureCase& c, std::ostream* out) { *out << c.name; }

class ReviewSignature : public SumReportDisplayDrawTest, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(ReviewSignature, ChoosesTheSegments)
{
    SetReviewSignature(GetParam().value);
    const RECT area{0, 0, 800, 1086};
    DrawOnDevice(NightBuilder().Steady(3600).Dip(80), area);
    // With four segments, an Auditing Physician caption and a second Date caption are drawn as
    // well.
    const bool four = GetParam().segments == 4;
    EXPECT_EQ(Device().Find(L"Interpreting Physician").size(), 1u);
    EXPECT_EQ(Device().Find(L"Auditing Physician").size(), four ? 1u : 0u);
    EXPECT_EQ(Device().Find(L"Date").size(), four ? 2u : 1u);

    // free = 1086 - 932 = 154: the lines at 932 + 51, the captions two units under them.
    const int lineY = 983;
    const auto segments = SignatureSegments(area, 32, four);
    ASSERT_EQ(static_cast<int>(segments.size()), GetParam().segments);
    std::vector<RecordedText> captions;
    // Captions are the texts whose cell top lies below the signature line. They are paired with
    // the segments in recording order, so they must be drawn left to right.
    for (const RecordedText& t : Device().Texts()) {
        if (t.cell.top() > lineY) {
            captions.push_back(t);
        }
    }
    ASSERT_EQ(captions.size(), segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        // The rule check allows 1.5 units of tolerance and runs to x2 - 1, because a segment's
        // right end is exclusive.
        EXPECT_TRUE(Device().HasHorizontalRule(lineY, segments[i].x1, segments[i].x2 - 1, 1.5)) << i;
        EXPECT_EQ(Round(captions[i].cell.left()), segments[i].x1) << i;
        EXPECT_EQ(Round(captions[i].cell.top()), lineY + 2) << i;
    }
    // No line runs between the segments.
    EXPECT_FALSE(Device().HasHorizontalRule(lineY, segments[0].x2 + 2, segments[1].x1 - 2, 1.5));
}

// Only the exact lowercase "true" gives four segments; a missing key, "True", "TRUE", "false" and
// an empty value all give two.
INSTANTIATE_TEST_SUITE_P(
    Values, ReviewSignature,
    ::testing::Values(SignatureCase{"Missing", std::nullopt, 2}, SignatureCase{"True", L"true", 4},
                      SignatureCase{"CapitalTrue", L"True", 2}, SignatureCase{"Upper", L"TRUE", 2},
                      SignatureCase{"False", L"false", 2}, SignatureCase{"Empty", L"", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SumReportDisplayDrawTest, InterpretationBesideTheEventTableClippedAtTheBox)
{
    const RECT area{0, 0, 800, 1086};
    DrawOnDevice(NightBuilder().Steady(3600).Dip(80), area);
    // fontH 17; the event table is 4 columns of 100 wide.
    const auto caption = Device().FindFirst(L"Interpretation");
    ASSERT_TRUE(caption.has_value());
    EXPECT_EQ(Round(caption->cell.left()), 400);
    EXPECT_EQ(Round(caption->cell.top()), 0);
    EXPECT_EQ(caption->weight, QFont::Bold);
    const int boxTop = Round(caption->cell.bottom());
    // The box ends at the rule under the event table, above the analysis parameters that
    // run across the page below it.
    const int ruleY = Round(Device().FindFirst(L"Low Pulse Rate(bpm)")->cell.bottom());
    // 362 is 1086 / 3, the cut-off the line filter below uses, so every interpretation line above
    // the rule passes that filter.
    ASSERT_LT(ruleY, 362);
    std::vector<RecordedText> lines;
    for (const RecordedText& t : Device().Texts()) {
        // Interpretation lines are normal-weight texts that start at the box's left edge (400), at
        // or below the box top, and in the page's upper third, which keeps out bold headings and
        // other columns.
        if (t.cell.left() >= 399.5 && t.cell.left() < 410 && t.cell.top() >= boxTop - 0.5 && t.weight == QFont::Normal &&
            t.cell.top() < 1086 / 3) {
            lines.push_back(t);
        }
    }
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(Round(lines.front().cell.top()), boxTop);
    // rfind with position 0 only matches a prefix, so this checks that the first line starts with
    // the text.
    EXPECT_EQ(lines.front().text.rfind(L"Repeated desaturations", 0), 0u);
    for (const RecordedText& line : lines) {
        EXPECT_LE(line.cell.right(), 800.5) << std::string(line.text.begin(), line.text.end());
        EXPECT_LE(line.cell.bottom(), ruleY + 0.5) << std::string(line.text.begin(), line.text.end());
    }
    // Its own line breaks start new lines.
    EXPECT_TRUE(Device().FindContaining(L"Suggest a sleep study").has_value());
    EXPECT_EQ(Device().FindContaining(L"Suggest a sleep study")->text.rfind(L"Suggest", 0), 0u);
    EXPECT_EQ(Device().FindContaining(L"Third paragraph")->text.rfind(L"Third", 0), 0u);
    // What does not fit is not drawn, not even partly.
    EXPECT_FALSE(Device().FindContaining(L"nor this one.").has_value());
}

TEST_F(SumReportDisplayDrawTest, EmptyInterpretationLeavesTheBoxEmpty)
{
    // The box region checked is any normal-weight text starting between x 399.5 and 420, with its
    // top between 5 and 300.
    DrawOnDevice(NightBuilder().Steady(600), {0, 0, 800, 1086}, L"");
    for (const RecordedText& t : Device().Texts()) {
        EXPECT_FALSE(t.cell.left() >= 399.5 && t.cell.top() > 5 && t.cell.top() < 300 && t.weight == QFont::Normal &&
                     t.cell.left() < 420)
            << std::string(t.text.begin(), t.text.end());
    }
}

TEST_F(SumReportDisplayDrawTest, HiddenBandsMoveNothing)
{
    const RECT area{0, 0, 800, 1086};
    DrawOnDevice(NightBuilder().Steady(3600).Dip(80), area);
    // The first draw, with the bands shown, records two images; the redraw with the SpO2 and pulse
    // trends hidden records none. Even so, the signature caption and the pulse rectangle keep
    // their places, so the layout does not depend on which bands are shown.
    const size_t shownImages = Device().Images().size();
    const auto shownCaption = Device().FindFirst(L"Interpreting Physician");
    SetShowSpO2Trend(false);
    SetShowPulseTrend(false);
    DrawOnDevice(NightBuilder().Steady(3600).Dip(80), area);
    EXPECT_EQ(shownImages, 2u);
    EXPECT_EQ(Device().Images().size(), 0u);
    ASSERT_TRUE(shownCaption && Device().FindFirst(L"Interpreting Physician"));
    EXPECT_EQ(Device().FindFirst(L"Interpreting Physician")->cell, shownCaption->cell);
    EXPECT_EQ(m_page.GetPulseRect(), (RECT{0, 660, 800, 931}));
    EXPECT_TRUE(Device().FindFirst(L"Graphic Summary").has_value());
}

TEST_F(SumReportDisplayDrawTest, AnalysisParametersUnderTheRule)
{
    DrawOnDevice(NightBuilder().Steady(3600).Dip(80), {0, 0, 800, 1086});
    const auto low = Device().FindFirst(L"Low Pulse Rate(bpm)");
    const auto heading = Device().FindFirst(L"Analysis Parameters");
    ASSERT_TRUE(low && heading);
    // The rule lies at the bottom of the "Low Pulse Rate(bpm)" cell and spans the full 800 width;
    // the heading starts 3 units below it.
    const int ruleY = Round(low->cell.bottom());
    EXPECT_TRUE(Device().HasHorizontalRule(ruleY, 0, 799, 1.5));
    EXPECT_EQ(Round(heading->cell.top()), ruleY + 3);
    EXPECT_TRUE(Device().FindContaining(L"PR Event: Change in rate by at least 6 bpm").has_value());
}

} // namespace
