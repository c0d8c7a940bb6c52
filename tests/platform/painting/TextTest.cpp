/*
 * Tests the text side of the painting layer. It checks how GDI face names, heights and weights
 * become QFonts, and that CDC extents and text redrawn from a kept layout match Qt's own measuring
 * and drawing. It also checks where TextOut and DrawText put ink under alignment, ellipsis,
 * prefix, DT_CALCRECT and clipping. Most checks compare two images pixel for pixel: one from the
 * call under test, one drawn another way such as TextOut of the expected string or
 * QPainter::drawText. CMeasuringDC must give the same heights and rectangles as a drawing context
 * while leaving no ink.
 */
#include "platform/painting/Dc.h"
#include "platform/painting/Fonts.h"

#include "tests/platform/painting/PaintProbe.h"
#include "tests/support/GuiTestApp.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPainter>

#include <ostream>

namespace {

class TextTest : public ::testing::Test {
protected:
    void SetUp() override { GuiTestApp(); }

    // Builds a CFont through CreateFont with the FF_SWISS family and returns it by value, so tests
    // select fonts inline.
    static CFont Font(const wchar_t* face, int height, int weight = FW_NORMAL)
    {
        CFont font;
        font.CreateFont(height, weight, face, FF_SWISS);
        return font;
    }

    // Bounding box of the pixels that are not white.
    static QRect Ink(const QImage& image)
    {
        // A default QRect is null; uniting it with each non-white pixel grows it to their bounding
        // box, and an image with no ink leaves it null, which isEmpty reports.
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        return box;
    }

    static bool SameImage(const QImage& a, const QImage& b) { return a == b; }
};

// One row of the face table: name labels the test, face goes to GdiFont, and family is what
// QFontInfo must report for it.
struct FaceCase {
    const char* name;
    const wchar_t* face;
    const char* family;   // the installed stand-in
};

// Test names print the case name, not the bytes.
void PrintTo(const FaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class FaceTable : public TextTest, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(FaceTable, WindowsFacesAreInstalledWithTheirCellHeight)
{
    const FaceCase& c = GetParam();
    // Each height is asked for bold, checking family, cell and weight together.
    for (int height : {12, 14, 16, 20, 28, 40}) {
        const QFont font = GdiFont(c.face, height, FW_BOLD);
        EXPECT_EQ(QFontInfo(font).family(), c.family) << height;
        const QFontMetrics metrics(font);
        // Whole-pixel metrics: the cell is the height asked for or a pixel less.
        EXPECT_LE(metrics.ascent() + metrics.descent(), height);
        EXPECT_GE(metrics.ascent() + metrics.descent(), height - 1);
        EXPECT_TRUE(QFontInfo(font).bold());
    }
    // A negative height is the size of the characters without the cell's leading.
    EXPECT_EQ(GdiFont(c.face, -20, FW_NORMAL).pixelSize(), 20);
    // FW_NORMAL must not come out bold, so the bold above comes from the weight, not the face.
    EXPECT_FALSE(QFontInfo(GdiFont(c.face, 16, FW_NORMAL)).bold());
}

// The lambda names each instance after its case; the last case passes the face in lower case and
// expects the same family as the first.
INSTANTIATE_TEST_SUITE_P(Faces, FaceTable,
    ::testing::Values(
        FaceCase{"Tahoma", L"Tahoma", "Tahoma"},
        FaceCase{"Arial", L"Arial", "Liberation Sans"},
        FaceCase{"TimesNewRoman", L"Times New Roman", "Liberation Serif"},
        FaceCase{"CourierNew", L"Courier New", "Liberation Mono"},
        FaceCase{"AnyCase", L"tahoma", "Tahoma"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextTest, MsSansSerifComesInItsOwnFixedSizes)
{
    // The dialogs' old face is a bitmap font: found by name, drawn in the size it has.
    EXPECT_EQ(QFontInfo(GdiFont(L"MS Sans Serif", 13, FW_NORMAL)).family(), "MS Sans Serif");
    // The bitmap face's cell at 13 must be exactly 13, without the pixel of slack the other faces
    // get.
    const QFontMetrics metrics(GdiFont(L"MS Sans Serif", 13, FW_NORMAL));
    EXPECT_EQ(metrics.ascent() + metrics.descent(), 13);
}

TEST_F(TextTest, ExtentIsAdvanceAndCellHeight)
{
    WhiteCanvas canvas(10, 10);
    canvas.dc.SelectObject(Font(L"Courier New", 18));
    const SIZE one = canvas.dc.GetTextExtent(L"W");
    const SIZE three = canvas.dc.GetTextExtent(L"Wi.");
    // At a fixed pitch, three characters advance three times one; each width is whole pixels, so
    // one pixel either way is allowed.
    EXPECT_NEAR(three.cx, 3 * one.cx, 1);  // a fixed pitch, in whole pixels
    EXPECT_EQ(three.cy, one.cy);
    // For a height of 18 the cell is 17 or 18, as in the face table.
    EXPECT_LE(one.cy, 18);
    EXPECT_GE(one.cy, 17);
    EXPECT_EQ(canvas.dc.GetTextExtent(L"").cx, 0);
}

TEST_F(TextTest, ExtentsKeptPerFontAndResolution)
{
    // Widths are kept once measured: a text measured in one font or at one resolution must
    // not answer for another, in whatever order they come.
    struct Page {
        explicit Page(int dpi) : image(400, 100, QImage::Format_RGB32)
        {
            // Dots per metre are dots per inch over 0.0254: 96 gives 3779.5, rounded to 3780, and
            // 300 gives 11811.
            image.setDotsPerMeterX(qRound(dpi / 0.0254));
            image.setDotsPerMeterY(qRound(dpi / 0.0254));
        }
        QImage image;
    };
    Page screen(96);
    Page paper(300);
    const CFont fonts[] = {Font(L"Tahoma", 12), Font(L"Tahoma", 12, FW_BOLD), Font(L"Tahoma", 20),
                           Font(L"Courier New", 12)};
    const std::wstring texts[] = {L"21:05", L"Name : ", std::wstring(80, L'w')};
    // The second pass finds every width already measured. Alternating the pages puts each text
    // right after the same text at the other resolution.
    for (int pass = 0; pass < 2; ++pass) {
        for (Page* page : {&screen, &paper}) {
            QPainter painter(&page->image);
            CDC dc(painter);
            for (const CFont& font : fonts) {
                dc.SelectObject(font);
                // Qt measures the expected width on the same page, so the 300 dpi page expects
                // wider advances than the 96 dpi one.
                const QFontMetrics expected(font.GetQFont(), &page->image);
                for (const std::wstring& text : texts) {
                    EXPECT_EQ(dc.GetTextExtent(text).cx, expected.horizontalAdvance(QString::fromStdWString(text)))
                        << page->image.logicalDpiX() << " dpi, pass " << pass << ", " << font.GetQFont().key().toStdString();
                }
            }
        }
    }
}

TEST_F(TextTest, LinesKeptLaidOutDrawWhatDrawingTheTextDraws)
{
    // A line drawn again comes from its kept layout: it must put every pixel where Qt's own
    // drawing of the text at that baseline does, in every face, weight and size, with faces
    // falling back for other scripts, under a moved window origin and a translated painter.
    const CFont fonts[] = {Font(L"Tahoma", 12), Font(L"Tahoma", 13, FW_BOLD), Font(L"Tahoma", 20),
                           Font(L"Courier New", 12), Font(L"Arial", 16)};
    // The texts include blanks at both ends, Cyrillic, CJK with fallback faces, Hebrew right to
    // left, a tab, a line feed and a line separator.
    const std::wstring texts[] = {L"21:05", L"SpO2    10%(Per division)", L" lead and trail ", L"\u0418\u043c\u044f: \u0418\u0432\u0430\u043d",
                                  L"\u8840\u6c27 SpO2 \u9971\u548c\u5ea6", L"a\tb", L"two\nlines", L"two\u2028lines", L"\u05e9\u05dc\u05d5\u05dd 12"};
    for (const CFont& font : fonts) {
        for (const std::wstring& text : texts) {
            QImage kept(300, 90, QImage::Format_RGB32);
            QImage plain(300, 90, QImage::Format_RGB32);
            kept.fill(Qt::white);
            plain.fill(Qt::white);
            {
                QPainter painter(&kept);
                // A translation of 7, 3 and a window origin of -2, -1 put logical 0, 0 at device
                // 9, 4, the plain image's translation below.
                painter.translate(7, 3);
                CDC dc(painter);
                dc.SetWindowOrg(-2, -1);
                dc.SelectObject(font);
                // Transparent mode paints no background box, which drawText on the plain image
                // would not paint either.
                dc.SetBkMode(TRANSPARENT);
                dc.SetTextColor(RGB(20, 40, 160));
                dc.TextOut(5, 4, text);      // laid out and kept
                // This call must reuse the layout kept from the first and still land on the same
                // pixels as a fresh drawText there.
                dc.TextOut(11, 41, text);    // from what was kept
            }
            {
                QPainter painter(&plain);
                painter.translate(9, 4);
                painter.setFont(font.GetQFont());
                painter.setPen(QColor(20, 40, 160));
                // TextOut takes the top of the cell and drawText the baseline; the ascent measured
                // on the same image converts one into the other.
                const int ascent = QFontMetrics(font.GetQFont(), &plain).ascent();
                painter.drawText(QPoint(5, 4 + ascent), QString::fromStdWString(text));
                painter.drawText(QPoint(11, 41 + ascent), QString::fromStdWString(text));
            }
            EXPECT_TRUE(SameImage(kept, plain)) << font.GetQFont().key().toStdString() << ": "
                                                << QString::fromStdWString(text).toStdString();
        }
    }
}

TEST_F(TextTest, TextOutPlacesTheCellsTopLeftCorner)
{
    WhiteCanvas canvas(80, 40);
    canvas.dc.SelectObject(Font(L"Arial", 20));
    canvas.dc.SetBkMode(TRANSPARENT);
    // TextOut's point is the top-left corner of the cell, not the baseline.
    canvas.dc.TextOut(10, 5, L"Hg");
    const SIZE cell = canvas.dc.GetTextExtent(L"Hg");
    const QRect ink = Ink(canvas.Image());
    ASSERT_FALSE(ink.isEmpty());
    // Up to two pixels of side bearing are allowed before the H.
    EXPECT_GE(ink.left(), 10);
    EXPECT_LE(ink.left(), 12);
    EXPECT_GE(ink.top(), 5);
    EXPECT_LE(ink.top(), 5 + cell.cy / 3);      // the capital starts near the top
    // The g's descender must end in the last third of the cell, but inside it.
    EXPECT_LT(ink.right(), 10 + cell.cx);
    EXPECT_LT(ink.bottom(), 5 + cell.cy);       // the descender stays in the cell
    EXPECT_GT(ink.bottom(), 5 + cell.cy * 2 / 3);
}

TEST_F(TextTest, OpaqueTextFillsItsCellWithTheBackgroundColour)
{
    // The background mode is left as the canvas has it; the test expects TextOut to paint the
    // whole cell in the background colour.
    WhiteCanvas canvas(80, 40);
    canvas.dc.SelectObject(Font(L"Tahoma", 16));
    canvas.dc.SetBkColor(RGB(0, 0, 255));
    canvas.dc.SetTextColor(RGB(255, 255, 255));
    canvas.dc.TextOut(4, 6, L"ab");
    const SIZE cell = canvas.dc.GetTextExtent(L"ab");
    // The cell's first and last pixels are blue, and the pixels just right of, below and left of
    // it are white, so the fill is exactly cx by cy from 4, 6.
    EXPECT_EQ(canvas.At(4, 6), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(4 + cell.cx - 1, 6 + cell.cy - 1), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(4 + cell.cx, 6), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(4, 6 + cell.cy), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(3, 6), RGB(255, 255, 255));
}

TEST_F(TextTest, EndEllipsisShortensWithThreeFullStops)
{
    const std::wstring text = L"Recording of Thursday";
    WhiteCanvas drawn(200, 30);
    drawn.dc.SelectObject(Font(L"Tahoma", 16));
    // Half the width of the whole text, so only a start of it can fit with the full stops.
    const int width = drawn.dc.GetTextExtent(text).cx / 2;
    RECT box{3, 4, 3 + width, 24};
    // DrawText returns the height of the one line it drew, the cell height.
    const int height = drawn.dc.DrawText(text, box, DT_NOPREFIX | DT_END_ELLIPSIS);
    EXPECT_EQ(height, drawn.dc.GetTextExtent(text).cy);

    // The same as writing the longest start that fits with "..." after it.
    std::wstring expected;
    // Tries the whole text, then one character shorter each time, keeping the first start that
    // fits with "..." after it.
    for (size_t n = text.size(); n > 0; --n) {
        const std::wstring candidate = text.substr(0, n) + L"...";
        if (drawn.dc.GetTextExtent(candidate).cx <= width) {
            expected = candidate;
            break;
        }
    }
    ASSERT_FALSE(expected.empty());
    WhiteCanvas written(200, 30);
    written.dc.SelectObject(Font(L"Tahoma", 16));
    written.dc.TextOut(3, 4, expected);
    // Equal images mean DrawText chose that start and drew it at the box's top-left corner.
    EXPECT_TRUE(SameImage(drawn.Image(), written.Image()));
    EXPECT_LT(Ink(drawn.Image()).right(), 3 + width);

    // A text of thousands of characters (a remark in a list cell) ends as its start does.
    std::wstring longText;
    while (longText.size() < 6000) {
        longText += text + L" ";
    }
    WhiteCanvas longDrawn(200, 30);
    longDrawn.dc.SelectObject(Font(L"Tahoma", 16));
    RECT longBox = RECT{3, 4, 3 + width, 24};
    longDrawn.dc.DrawText(longText, longBox, DT_NOPREFIX | DT_END_ELLIPSIS);
    WhiteCanvas startDrawn(200, 30);
    startDrawn.dc.SelectObject(Font(L"Tahoma", 16));
    RECT startBox = RECT{3, 4, 3 + width, 24};
    // Forty characters already overflow a box that holds half of the 21-character text, so both
    // calls must cut to the same start.
    startDrawn.dc.DrawText(longText.substr(0, 40), startBox, DT_NOPREFIX | DT_END_ELLIPSIS);
    EXPECT_TRUE(SameImage(longDrawn.Image(), startDrawn.Image()));

    // A text that fits is left whole.
    WhiteCanvas whole(200, 30);
    whole.dc.SelectObject(Font(L"Tahoma", 16));
    RECT wide{3, 4, 190, 24};
    // The box is 187 pixels wide, far wider than "Short", so no full stops are added.
    whole.dc.DrawText(L"Short", wide, DT_NOPREFIX | DT_END_ELLIPSIS);
    WhiteCanvas plain(200, 30);
    plain.dc.SelectObject(Font(L"Tahoma", 16));
    plain.dc.TextOut(3, 4, L"Short");
    EXPECT_TRUE(SameImage(whole.Image(), plain.Image()));
}

TEST_F(TextTest, PrefixCharactersUnlessNoPrefix)
{
    // Draws on a fresh canvas and returns a copy of its image, since the canvas ends with the
    // lambda.
    auto draw = [&](const std::wstring& text, unsigned format) {
        WhiteCanvas canvas(120, 24);
        canvas.dc.SelectObject(Font(L"Tahoma", 16));
        RECT box{0, 0, 120, 24};
        canvas.dc.DrawText(text, box, format);
        return canvas.Image().copy();
    };
    auto write = [&](const std::wstring& text) {
        WhiteCanvas canvas(120, 24);
        canvas.dc.SelectObject(Font(L"Tahoma", 16));
        canvas.dc.TextOut(0, 0, text);
        return canvas.Image().copy();
    };
    EXPECT_EQ(draw(L"A&B && C", DT_NOPREFIX), write(L"A&B && C"));
    // Without DT_NOPREFIX a single & disappears and && becomes one &; the expected image has no
    // mark under the B.
    EXPECT_EQ(draw(L"A&B && C", 0), write(L"AB & C"));
}

TEST_F(TextTest, AlignmentAndCalcRect)
{
    WhiteCanvas canvas(100, 40);
    canvas.dc.SelectObject(Font(L"Tahoma", 16));
    canvas.dc.SetBkMode(TRANSPARENT);
    const SIZE extent = canvas.dc.GetTextExtent(L"Wide");
    // Right and bottom are zero on entry; DT_CALCRECT must set them from the extent and keep the
    // top-left corner.
    RECT measure{10, 10, 0, 0};
    EXPECT_EQ(canvas.dc.DrawText(L"Wide", measure, DT_CALCRECT | DT_SINGLELINE), extent.cy);
    EXPECT_EQ(measure, (RECT{10, 10, 10 + extent.cx, 10 + extent.cy}));
    EXPECT_TRUE(Ink(canvas.Image()).isEmpty());

    RECT box{0, 0, 100, 40};
    // The return is the bottom of the centred line: with a cell 19 high, the top is (40 - 19) / 2
    // = 10 and the call returns 29.
    const int bottom = canvas.dc.DrawText(L"Wide", box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    const int top = (40 - extent.cy) / 2;
    EXPECT_EQ(bottom, top + extent.cy);
    const QRect ink = Ink(canvas.Image());
    // Right alignment puts the ink in the last cx pixels of the 100-pixel box.
    EXPECT_GE(ink.left(), 100 - extent.cx);
    EXPECT_GE(ink.top(), top);
    EXPECT_LT(ink.bottom(), top + extent.cy);
}

TEST_F(TextTest, MeasuringContextGivesTheHeightsOfDrawingWithoutInk)
{
    // A layout measured ahead must come out as high as when it is drawn, or the block
    // below it lands in the wrong place.
    struct Case {
        const wchar_t* text;
        RECT box;
        unsigned format;
    };
    // The cases include both line-feed styles, wrap in a 60-pixel box, edit-control wrap in a box
    // too short for every line, a box whose bottom lies above its top, a word wider than its box,
    // and centred and bottom-right single lines.
    const Case cases[] = {
        {L"one line", {0, 0, 200, 100}, DT_NOPREFIX},
        {L"first\r\nsecond\nthird", {0, 0, 200, 100}, DT_NOPREFIX},
        {L"words that wrap over several lines here", {0, 0, 60, 100}, DT_WORDBREAK | DT_NOPREFIX},
        {L"words that wrap over several lines here", {0, 0, 60, 40}, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX},
        {L"words that wrap over several lines here", {0, 50, 60, 40}, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX},
        {L"Averyveryverylongwordindeed", {0, 0, 40, 100}, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX},
        {L"centred", {0, 0, 200, 60}, DT_SINGLELINE | DT_VCENTER | DT_CENTER},
        {L"low", {5, 10, 200, 60}, DT_SINGLELINE | DT_BOTTOM | DT_RIGHT},
    };
    for (const Case& c : cases) {
        WhiteCanvas canvas(200, 100);
        canvas.dc.SelectObject(Font(L"Tahoma", 16));
        CMeasuringDC measure;
        measure.SelectObject(Font(L"Tahoma", 16));
        RECT drawn = c.box;
        RECT measured = c.box;
        const int height = canvas.dc.DrawText(c.text, drawn, c.format);
        EXPECT_EQ(measure.DrawText(c.text, measured, c.format), height) << c.text;
        // The measuring context must leave the rectangle exactly as drawing does.
        EXPECT_EQ(measured, drawn);
        // Ink appears exactly when the call reports a positive height.
        EXPECT_EQ(Ink(canvas.Image()).isEmpty(), height <= 0) << c.text;
    }
    CMeasuringDC measure;
    measure.SelectObject(Font(L"Tahoma", 16));
    // Background colour, text and lines on the measuring context must change nothing but its
    // state.
    measure.SetBkColor(RGB(255, 0, 0));
    measure.TextOut(0, 0, L"Hg");
    measure.MoveTo(0, 0);
    measure.LineTo(50, 0);
    EXPECT_EQ(measure.GetCurrentPosition(), (POINT{50, 0}));
    WhiteCanvas page(1, 1);
    page.dc.SelectObject(Font(L"Tahoma", 16));
    EXPECT_EQ(measure.GetTextExtent(L"Hg"), page.dc.GetTextExtent(L"Hg"));
    // The test expects its image pixel to read black, untouched by the opaque red TextOut.
    EXPECT_EQ(measure.GetCurrentBitmap().GetImage()->pixel(0, 0), qRgb(0, 0, 0));
}

TEST_F(TextTest, DrawTextClipsToItsRectangle)
{
    WhiteCanvas canvas(100, 30);
    canvas.dc.SelectObject(Font(L"Tahoma", 16));
    RECT box{0, 0, 12, 30};
    // Four W's in a 12-pixel box; the ink must end before x 12.
    canvas.dc.DrawText(L"WWWW", box, DT_NOPREFIX);
    EXPECT_LT(Ink(canvas.Image()).right(), 12);
    RECT free{0, 0, 12, 30};
    // DT_NOCLIP lets the same text spill past the right edge.
    canvas.dc.DrawText(L"WWWW", free, DT_NOPREFIX | DT_NOCLIP);
    EXPECT_GE(Ink(canvas.Image()).right(), 12);
}

} // namespace
