// DrawText with DT_WORDBREAK and DT_EDITCONTROL, read back from a recording paint device:
// which lines were drawn, and where.
#include "platform/painting/Dc.h"
#include "platform/painting/Fonts.h"

#include "tests/platform/painting/PaintProbe.h"
#include "tests/support/GuiTestApp.h"
#include "tests/support/painting/RecordingPaintDevice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Each case selects a fresh 16-pixel font through this helper.
CFont Tahoma(int height)
{
    CFont font;
    font.CreateFont(height, FW_NORMAL, L"Tahoma", FF_SWISS);
    return font;
}

// Texts in the order the device recorded them, one per line drawn.
std::vector<std::wstring> TextsOf(const RecordingPaintDevice& device)
{
    std::vector<std::wstring> texts;
    for (const RecordedText& t : device.Texts()) {
        texts.push_back(t.text);
    }
    return texts;
}

// One DrawText call: the text, the box width in widths of "MMMM", the box height in cells,
// the flags, and the lines expected.
struct WrapCase {
    const char* name;
    std::wstring text;
    double widthInWords;
    double heightInCells;
    unsigned format;
    std::vector<std::wstring> lines;
};

void PrintTo(const WrapCase& c, std::ostream* out)
{
    *out << c.name;
}

class WordBreakTest : public ::testing::TestWithParam<WrapCase> {
protected:
    void SetUp() override
    {
        GuiTestApp();
        // Registers the dialog fonts once the application exists, before any font is selected.
        RegisterDialogFonts();
    }
};

TEST_P(WordBreakTest, DrawsTheExpectedLinesOneCellApart)
{
    const WrapCase& c = GetParam();
    RecordingCanvas canvas(400, 300);
    CDC& dc = canvas.Dc();
    dc.SelectObject(Tahoma(16));
    // "MMMM" sets both units: its advance for box widths, its cell height for line pitch.
    const SIZE word = dc.GetTextExtent(L"MMMM");
    const int cell = word.cy;
    // Sizes are truncated to whole pixels: with an advance of 60, a width of 2.5 words gives a box
    // from 20 to 170.
    RECT box{20, 30, 20 + static_cast<int>(word.cx * c.widthInWords), 30 + static_cast<int>(cell * c.heightInCells)};
    const int height = dc.DrawText(c.text, box, c.format);

    EXPECT_EQ(TextsOf(canvas.Device()), c.lines);
    // The returned height counts only drawn lines: three lines give three cells, and the case with
    // none returns 0.
    EXPECT_EQ(height, cell * static_cast<int>(c.lines.size()));
    for (size_t i = 0; i < canvas.Device().Texts().size(); ++i) {
        const RecordedText& t = canvas.Device().Texts()[i];
        // Line i's cell must start i cells below the box top, within a pixel, and at the box's
        // left edge.
        EXPECT_NEAR(t.cell.top(), 30 + cell * static_cast<int>(i), 1.0) << i;
        EXPECT_NEAR(t.cell.left(), 20, 0.5) << i;
        // Only edit-control cases require every drawn cell to stay within the box.
        if (c.format & DT_EDITCONTROL) {
            EXPECT_LE(t.cell.right(), box.right + 0.5) << i;
            EXPECT_LE(t.cell.bottom(), box.bottom + 0.5) << i;
        }
    }

    // The same call measured: every line, as high as they are, as wide as the widest.
    RECT measure{20, 30, box.right, box.bottom};
    // The test allows DT_CALCRECT to report more than drawing did, but the rectangle's height must
    // equal what it returns.
    const int measured = dc.DrawText(c.text, measure, c.format | DT_CALCRECT);
    EXPECT_GE(measured, height);
    EXPECT_EQ(measure.bottom - measure.top, measured);
    // Without an edit control the width may grow for an unbroken word, up to four "MMMM" widths
    // past the box.
    EXPECT_LE(measure.right, box.right + ((c.format & DT_EDITCONTROL) ? 0 : word.cx * 4));

    // What it looks like.
    WhiteCanvas image(400, 300);
    image.dc.SelectObject(Tahoma(16));
    // The box is shaded so the saved shot shows the text against its bounds.
    image.dc.FillSolidRect(box, RGB(230, 230, 255));
    RECT again = box;
    image.dc.SetBkMode(TRANSPARENT);
    image.dc.DrawText(c.text, again, c.format);
    SaveImageShot(image.Image(), QStringLiteral("drawtext_%1").arg(QString::fromLatin1(c.name)));
}

// Flags shared by the edit-control cases.
constexpr unsigned Edit = DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;

// In BreaksBetweenWordsAndDropsTheBlanks the box is 2.5 words wide: "MMMM   MMMM" fits on the
// first line, and the blank before the last word does not begin the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordBreakTest,
    ::testing::Values(
        WrapCase{"FitsOnOneLine", L"ab cd", 4, 3, DT_WORDBREAK, {L"ab cd"}},
        WrapCase{"BreaksBetweenWordsAndDropsTheBlanks", L"MMMM   MMMM MMMM", 2.5, 5, DT_WORDBREAK,
                 {L"MMMM   MMMM", L"MMMM"}},
        WrapCase{"LineFeedsBreakToo", L"MM\r\nMM MM\nMM", 1.6, 5, DT_WORDBREAK, {L"MM", L"MM MM", L"MM"}},
        WrapCase{"WithoutWordBreakOnlyLineFeedsBreak", L"MMMM MMMM\r\nMM", 1, 5, 0, {L"MMMM MMMM", L"MM"}},
        WrapCase{"ALongWordStandsAloneWithoutEditControl", L"MM MMMMMMMM MM", 1, 5, DT_WORDBREAK,
                 {L"MM", L"MMMMMMMM", L"MM"}},
        WrapCase{"ALongWordIsBrokenInAnEditControl", L"MMMMMMMMMM", 1, 5, Edit, {L"MMMM", L"MMMM", L"MM"}},
        WrapCase{"APartlyVisibleLastLineIsNotDrawn", L"MMMM MMMM MMMM", 1, 2.5, Edit, {L"MMMM", L"MMMM"}},
        WrapCase{"WithoutEditControlThePartLineIsDrawn", L"MMMM MMMM MMMM", 1, 2.5, DT_WORDBREAK | DT_NOPREFIX,
                 {L"MMMM", L"MMMM", L"MMMM"}},
        WrapCase{"NoLineFitsNoneIsDrawn", L"MMMM", 2, 0.5, Edit, {}}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

TEST(RecordingPaintDevice, KeepsTextsLinesAndRectanglesInDeviceCoordinates)
{
    GuiTestApp();
    RecordingCanvas canvas(200, 100);
    CDC& dc = canvas.Dc();
    dc.SelectObject(Tahoma(20));
    // Logical 3, 4 then lands at device 13, 9, the cell's expected left and top.
    dc.SetWindowOrg(-10, -5);
    dc.TextOut(3, 4, L"Here");
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    dc.SelectObject(pen);
    dc.MoveTo(0, 50);
    dc.LineTo(100, 50);
    CPen wide(PS_SOLID, 3, RGB(255, 0, 0));
    dc.SelectObject(wide);
    dc.MoveTo(0, 0);
    dc.LineTo(40, 30);
    dc.FillSolidRect(RECT{20, 60, 50, 70}, RGB(0, 128, 0));

    const RecordingPaintDevice& device = canvas.Device();
    const std::optional<RecordedText> here = device.FindFirst(L"Here");
    ASSERT_TRUE(here);
    EXPECT_NEAR(here->cell.left(), 13, 0.01);
    EXPECT_NEAR(here->cell.top(), 9, 1.0);
    EXPECT_EQ(here->pixelSize > 0, true);
    // The thin line at logical y 50 is recorded at device y 55 from x 10 to 110, so a rule said to
    // reach 0 to 120 is not found.
    EXPECT_TRUE(device.HasHorizontalRule(55, 10, 110));
    EXPECT_FALSE(device.HasHorizontalRule(55, 0, 120));
    ASSERT_FALSE(device.Lines().empty());
    EXPECT_EQ(device.Lines().back().color, QColor(255, 0, 0));
    // The wide red line ends at logical x 40, device x 50; the test expects 50.5 in the record.
    EXPECT_NEAR(device.Lines().back().to.x(), 50.5, 0.01);
    bool green = false;
    for (const RecordedRect& r : device.Rects()) {
        // The rectangle from 20, 60 to 50, 70 must be recorded at device 30, 65, 30 wide and 10
        // high.
        green = green || (r.filled && r.fill == QColor(0, 128, 0) && r.rect == QRectF(30, 65, 30, 10));
    }
    EXPECT_TRUE(green);
}

} // namespace
