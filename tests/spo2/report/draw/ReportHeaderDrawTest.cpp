// The report header blocks drawn into a recording paint device: which text lands where.
#include "spo2/report/ReportHeader.h"

#include "common/files/RecordFile.h"
#include "common/language/LngTable.h"
#include "common/text/CodePage.h"
#include "platform/painting/Fonts.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/graphs/PrintScale.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/ReportState.h"
#include "spo2/report/draw/PictureFile.h"
#include "tests/spo2/graphs/draw/DrawProbe.h"
#include "tests/support/BytesRead.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/painting/RecordingPaintDevice.h"
#include "tests/support/LogText.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/stat.h>

namespace {

// Writes SpO2.ini into a temporary program folder, parses it, and loads the built-in texts, so
// each test starts from the same labels and report state.
class ReportHeaderDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiTestApp();
        RegisterDialogFonts();
        ResetReportState();
        // The file is UTF-16LE, starting with its byte-order mark FF FE. The tests' "Height /cm"
        // and "Weight /kg" labels and their values rest on these two unit settings.
        WriteFileBytes(m_folder / "SpO2.ini",
                       std::string("\xFF\xFE", 2) +
                           CodePage::WideToUtf16Le(L"[General]\r\nHeight Unit=0\r\nWeight Unit=0\r\n"));
        GetSpO2Ini().Parse();
        LoadLanguage(L"");
    }
    // Resets the report state so the next test does not start from what this one left behind.
    void TearDown() override { ResetReportState(); }

    // A picture file of that size, red.
    std::wstring Picture(int width, int height)
    {
        // Fills the picture with pure red so that drawn pictures can be counted by colour, as the
        // shot test does.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(qRgb(255, 0, 0));
        // 3780 dots a metre is about 96 dots an inch.
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        // The size is part of the file name, so pictures of different sizes never overwrite one
        // another; the later tests copy these files by name.
        const std::filesystem::path path = m_folder / ("picture" + std::to_string(width) + "x" + std::to_string(height) + ".png");
        image.save(QString::fromStdString(path.string()));
        return path.wstring();
    }

    // Measures text in the same Tahoma face the blocks draw with, at the given height and weight.
    static SIZE Extent(CDC& dc, const std::wstring& text, int height, int weight)
    {
        CFont font;
        font.CreateFont(height, weight, L"Tahoma", FF_SWISS);
        CGdiSelector selector(dc, font);
        return dc.GetTextExtent(text);
    }

    // The height of one row of cells of that font height.
    static int Row(CDC& dc, int height)
    {
        // A row mixes bold labels and normal values, so its height is the taller of the two fonts'
        // line heights.
        return std::max(Extent(dc, L"X", height, FW_BOLD).cy, Extent(dc, L"X", height, FW_NORMAL).cy);
    }

    // The folder the fixture writes SpO2.ini and its pictures into.
    TempProgramFolder m_folder;
};

// In the block, sex 2 reads "female", and height 175500 and weight 70000 read 175.50 and 70.00, as
// the first test expects.
SpO2UserInfo SampleUser(const std::wstring& comment)
{
    SpO2UserInfo user;
    user.SetName(std::wstring(L"Ada Lovelace"));
    user.SetAge(64);
    user.SetSex(2);
    user.SetHeight(175500);
    user.SetWeight(70000);
    user.SetNationality(std::wstring(L"British"));
    user.SetComment(comment);
    return user;
}

} // namespace

// The block divides the width less width / 50 into five columns: c = (1000 - 20 - 0) / 5 = 196.
// Labels therefore start at 0, 196, 392, 588 or 784.
TEST_F(ReportHeaderDrawTest, UserBlockPlacesItsCellsInFiveColumnsBetweenTwoRules)
{
    RecordingCanvas canvas(1000, 500);
    const SpO2UserInfo user = SampleUser(L"Slept well");
    const SpO2DateTime start(2024, 3, 5, 22, 10, 0);
    CDrawUserInfo info(&user, &start);
    // 3661 samples make a time length of 01:01:01, one sample per second: 3600 + 60 + 1.
    const std::vector<SpO2Sample2> samples(3661, SpO2Sample2{97, 60});
    const SpO2Data data(samples.data(), 3661);
    info.SetDuration(&data);
    const RECT bounds{0, 100, 1000, 400};
    const SIZE used = info.Draw(canvas.Dc(), bounds, 16, false);

    const RecordingPaintDevice& device = canvas.Device();
    const int c = (1000 - 20 - 0) / 5;
    struct Expect {
        const wchar_t* text;
        int x;
        int row;
    };
    // An x of -1 marks a value. Its left edge is not checked against a column, only against its
    // label further down, and it must be drawn in normal weight; labels must be bold.
    const Expect cells[] = {
        {L"User Information", 0, 0}, {L"Name : ", 2 * c, 0},        {L"Ada Lovelace", -1, 0},
        {L"Age : ", 0, 1},           {L"64", -1, 1},                {L"Sex : ", c, 1},
        {L"female", -1, 1},          {L"Height /cm : ", 2 * c, 1},  {L"175.50", -1, 1},
        {L"Weight /kg : ", 3 * c, 1}, {L"70.00", -1, 1},            {L"Time Length : ", 4 * c, 1},
        {L"01:01:01", -1, 1},        {L"Time : ", 0, 2},            {L"22:10:00", -1, 2},
        {L"Date(Y/M/D)", c, 2},      {L"2024/03/05", -1, 2},        {L"Nationality : ", 3 * c, 2},
        {L"British", -1, 2},         {L"Comments : ", 0, 3},        {L"Slept well", -1, 3},
    };
    // The first row starts 3 pixels below the bounds' top, under the top rule at 101.
    const int top = 100 + 3;
    const int row = Row(canvas.Dc(), 16);
    for (const Expect& e : cells) {
        const std::optional<RecordedText> t = device.FindFirst(e.text);
        ASSERT_TRUE(t) << CodePage::WideToUtf8(e.text) << "\n" << CodePage::WideToUtf8(device.AllText());
        EXPECT_NEAR(t->cell.top(), top + row * e.row, 1.0) << CodePage::WideToUtf8(e.text);
        if (e.x >= 0) {
            EXPECT_NEAR(t->cell.left(), e.x, 0.5) << CodePage::WideToUtf8(e.text);
            EXPECT_EQ(t->weight, QFont::Bold) << CodePage::WideToUtf8(e.text);
        } else {
            EXPECT_EQ(t->weight, QFont::Normal) << CodePage::WideToUtf8(e.text);
        }
    }
    // The value follows its label; the date's " : " follows its label.
    const RecordedText name = *device.FindFirst(L"Name : ");
    EXPECT_NEAR(device.FindFirst(L"Ada Lovelace")->cell.left(), name.cell.right(), 1.0);
    const RecordedText date = *device.FindFirst(L"Date(Y/M/D)");
    // The date's label and its " : " are drawn as two separate texts, so the colon is found on its
    // own.
    const std::optional<RecordedText> colon = device.FindFirst(L" : ");
    ASSERT_TRUE(colon);
    EXPECT_NEAR(colon->cell.left(), date.cell.right(), 1.0);

    EXPECT_TRUE(device.HasHorizontalRule(101, 0, 1000));
    // The bottom rule lies 2 pixels under the four rows. The block reports its height as that
    // rule's position plus 10, measured from the bounds' top of 100.
    const int bottomRule = top + row * 4 + 2;
    EXPECT_TRUE(device.HasHorizontalRule(bottomRule, 0, 1000));
    EXPECT_EQ(used.cx, 1000);
    EXPECT_EQ(used.cy, bottomRule + 10 - 100);
}

// With no user, the labels are still drawn but every user value stays empty. The test looks for
// "male" so that it also catches "female", and "/00" for an empty date.
TEST_F(ReportHeaderDrawTest, AMissingUserDrawsEmptyValues)
{
    RecordingCanvas canvas(800, 300);
    const SpO2DateTime start;
    const CDrawUserInfo info(nullptr, &start);
    info.Draw(canvas.Dc(), RECT{0, 0, 800, 300}, 14, false);
    const std::wstring all = canvas.Device().AllText();
    EXPECT_NE(all.find(L"Age : "), std::wstring::npos);
    EXPECT_EQ(all.find(L"male"), std::wstring::npos);
    EXPECT_EQ(all.find(L"0.00"), std::wstring::npos);
    EXPECT_NE(all.find(L"00:00:00"), std::wstring::npos);    // the start time has no empty form
    EXPECT_EQ(all.find(L"/00"), std::wstring::npos);
}

// The CR LF in the comment is dropped with nothing put in its place, so the expected text runs
// "midnight" into "and". The blanks the wrapped lines leave out are put back by the join below.
TEST_F(ReportHeaderDrawTest, ACommentOfTwoLinesIsJoinedAndWrappedAtTheBoundsWidth)
{
    RecordingCanvas canvas(600, 400);
    const std::wstring first = L"Several short awakenings after midnight";
    const std::wstring second = L"and a long desaturation towards the morning hours";
    const SpO2UserInfo user = SampleUser(first + L"\r\n" + second);
    const SpO2DateTime start(2024, 3, 5, 22, 10, 0);
    const CDrawUserInfo info(&user, &start);
    const RECT bounds{0, 0, 400, 400};
    info.Draw(canvas.Dc(), bounds, 16, false);

    const RecordingPaintDevice& device = canvas.Device();
    const RecordedText label = *device.FindFirst(L"Comments : ");
    std::wstring joined;
    int lines = 0;
    for (const RecordedText& t : device.Texts()) {
        // Every text at or below the comment label's top, apart from the label itself, is a line
        // of the comment. Each line starts at the label's right and ends within the bounds' width
        // of 400.
        if (t.cell.top() >= label.cell.top() - 0.5 && t.text != L"Comments : ") {
            EXPECT_NEAR(t.cell.left(), label.cell.right(), 1.0) << CodePage::WideToUtf8(t.text);
            EXPECT_LE(t.cell.right(), 400.5) << CodePage::WideToUtf8(t.text);
            joined += (lines > 0 ? L" " : L"") + t.text;
            ++lines;
        }
    }
    EXPECT_GE(lines, 2);
    EXPECT_EQ(joined, first + second);
}

TEST_F(ReportHeaderDrawTest, ACommentBelowTheBoundsDrawsOnlyWholeLines)
{
    RecordingCanvas canvas(600, 400);
    const SpO2UserInfo user = SampleUser(L"one two three four five six seven eight nine ten eleven twelve");
    const SpO2DateTime start(2024, 3, 5, 22, 10, 0);
    const CDrawUserInfo info(&user, &start);
    // Room for one line of the comment and a half.
    const int row = Row(canvas.Dc(), 16);
    // There are three rows and the 3-pixel top gap above the comment, then room for one and a half
    // comment rows. With rows 19 high, for example, the bottom would be 3 + 57 + 28 = 88.
    const RECT bounds{0, 0, 300, 3 + 3 * row + row * 3 / 2};
    info.Draw(canvas.Dc(), bounds, 16, false);
    for (const RecordedText& t : canvas.Device().Texts()) {
        // No drawn text may end below the bounds, give or take half a pixel; a line that does not
        // fit whole is left out.
        EXPECT_LE(t.cell.bottom(), bounds.bottom + 0.5) << CodePage::WideToUtf8(t.text);
    }
    // The first line of the comment is still drawn.
    EXPECT_TRUE(canvas.Device().FindContaining(L"one two"));
}

TEST_F(ReportHeaderDrawTest, PrintedBlockScalesItsRulesAndGaps)
{
    // Printing at scale 3.7 widens the top gap from 3 to 3 + 6. The block's height becomes 3 + 6 +
    // four rows + 6 + 30, where on screen it is 3 + four rows + 2 + 10.
    GetPrintScale() = 3.7;
    RecordingCanvas canvas(1000, 500);
    const SpO2UserInfo user = SampleUser(L"x");
    const SpO2DateTime start(2024, 3, 5, 22, 10, 0);
    const CDrawUserInfo info(&user, &start);
    const SIZE used = info.Draw(canvas.Dc(), RECT{0, 0, 1000, 500}, 16, true);
    EXPECT_NEAR(canvas.Device().FindFirst(L"User Information")->cell.top(), 3 + 6, 1.0);
    EXPECT_EQ(used.cy, 3 + 6 + Row(canvas.Dc(), 16) * 4 + 6 + 30);
}

TEST_F(ReportHeaderDrawTest, TitleAndReportName)
{
    RecordingCanvas canvas(800, 200);
    CDrawReportTitle title;
    // The title is drawn bold at (40, 30) with a font height of 24, and it returns exactly the
    // bold extent of its text.
    const SIZE size = title.Draw(canvas.Dc(), 40, 30, 24);
    const RecordedText t = *canvas.Device().FindFirst(L"Report Title");
    EXPECT_NEAR(t.cell.left(), 40, 0.5);
    EXPECT_NEAR(t.cell.top(), 30, 1.0);
    EXPECT_EQ(t.weight, QFont::Bold);
    EXPECT_EQ(size, Extent(canvas.Dc(), L"Report Title", 24, FW_BOLD));

    // The report name is right-aligned to the rectangle's right edge, 700, at its top, in normal
    // weight.
    DrawRightAlignedText(canvas.Dc(), L"Oximetry report", RECT{0, 100, 700, 120});
    const RecordedText name = *canvas.Device().FindFirst(L"Oximetry report");
    EXPECT_NEAR(name.cell.right(), 700, 1.0);
    EXPECT_NEAR(name.cell.top(), 100, 1.0);
    EXPECT_EQ(name.weight, QFont::Normal);
}

// A signature: the rectangle, what is shown, and where the picture lands (empty: none).
struct SignatureCase {
    const char* name;
    int pictureWidth;   // 0: no such file
    int pictureHeight;
    RECT rect;
    // Whether the picture is asked for.
    bool showPicture;
    std::wstring text;
    // Whether the text is asked for. When it is, the text must be drawn bold and right-aligned to
    // the rectangle.
    bool showText;
    // The picture's target; for a picture beside the text its right edge is given as the
    // distance from the text's left edge.
    RECT picture;
    // When true, the picture's left and right edges are taken relative to the computed right edge
    // next to the text.
    bool besideText;
};

void PrintTo(const SignatureCase& c, std::ostream* out)
{
    *out << c.name;
}

class SignatureTest : public ReportHeaderDrawTest, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(SignatureTest, PictureAndTextShareTheRectangle)
{
    const SignatureCase& c = GetParam();
    // A case with picture width 0 names a file that does not exist, to check that the text is
    // drawn without it.
    const std::wstring path = c.pictureWidth > 0 ? Picture(c.pictureWidth, c.pictureHeight) : L"/nonexistent/sign.png";
    RecordingCanvas canvas(1200, 400);
    DrawSignatureBlock(&canvas.Dc(), c.rect, path, c.showPicture, c.text, c.showText);
    const RecordingPaintDevice& device = canvas.Device();

    std::optional<RecordedText> text;
    if (c.showText) {
        text = device.FindFirst(c.text);
        ASSERT_TRUE(text);
        EXPECT_NEAR(text->cell.right(), c.rect.right, 1.0);
        EXPECT_EQ(text->weight, QFont::Bold);
    } else {
        EXPECT_TRUE(device.Texts().empty());
    }
    // An all-zero picture rectangle in a case means no image may be drawn.
    if (c.picture == RECT{}) {
        EXPECT_TRUE(device.Images().empty());
        return;
    }
    ASSERT_EQ(device.Images().size(), 1u);
    const QRectF target = device.Images()[0].target;
    RECT expected = c.picture;
    if (c.besideText) {
        ASSERT_TRUE(text);
        // The text's font is half the rectangle's height, and half the height again is left
        // between the picture and the text. For PictureLeftOfTheText the height is 80, so the font
        // is 40 and the gap is 40. The 200 x 100 picture, scaled to a height of 80, ends 40 pixels
        // left of the text and starts 160 pixels before that.
        const int right = c.rect.right - Extent(canvas.Dc(), c.text, c.rect.Height() / 2, FW_BOLD).cx - c.rect.Height() / 2;
        expected.left += right;
        expected.right += right;
    }
    EXPECT_EQ(target, QRectF(expected.left, expected.top, expected.Width(), expected.Height()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureTest,
    ::testing::Values(
        SignatureCase{"WidePictureFillsTheWidthAtTheTop", 400, 100, {0, 0, 100, 100}, true, L"", false, {0, 0, 100, 25}, false},
        SignatureCase{"TallPictureFillsTheHeightAtTheRight", 50, 200, {0, 0, 100, 100}, true, L"", false, {75, 0, 100, 100}, false},
        SignatureCase{"PictureLeftOfTheText", 200, 100, {100, 300, 900, 380}, true, L"Dr. Example", true,
                      {-160, 300, 0, 380}, true},
        SignatureCase{"TextAlone", 200, 100, {100, 300, 900, 380}, false, L"Dr. Example", true, {}, false},
        SignatureCase{"MissingFileLeavesTheText", 0, 0, {100, 300, 900, 380}, true, L"Dr. Example", true, {}, false},
        SignatureCase{"NoRoomBesideAWideTextDrawsNoPicture", 200, 100, {600, 300, 900, 380}, true,
                      L"Dr. Example-Someone of the long name, Interpreting Physician", true, {}, false}),
    [](const ::testing::TestParamInfo<SignatureCase>& info) { return std::string(info.param.name); });

TEST_F(ReportHeaderDrawTest, PictureFileRefusals)
{
    RecordingCanvas canvas(200, 200);
    const std::wstring picture = Picture(40, 20);
    // Each of these calls must return false and draw nothing: a null device, a missing file, the
    // bytes written under a .wmf name, a rectangle whose left edge is past its right edge, and a
    // rectangle with zero height.
    EXPECT_FALSE(DrawPictureFile(nullptr, picture, RECT{0, 0, 100, 100}));
    EXPECT_FALSE(DrawPictureFile(&canvas.Dc(), L"/nonexistent/sign.png", RECT{0, 0, 100, 100}));
    const std::filesystem::path metafile = m_folder / "sign.wmf";
    WriteFileBytes(metafile, std::string("\xD7\xCD\xC6\x9A\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22));
    EXPECT_FALSE(DrawPictureFile(&canvas.Dc(), metafile.wstring(), RECT{0, 0, 100, 100}));
    EXPECT_FALSE(DrawPictureFile(&canvas.Dc(), picture, RECT{100, 0, 40, 100}));
    EXPECT_FALSE(DrawPictureFile(&canvas.Dc(), picture, RECT{0, 0, 100, 0}));
    EXPECT_TRUE(canvas.Device().Images().empty());
    // A 40 x 20 picture in a 100 x 100 square fills the width at the top, 100 x 50.
    EXPECT_TRUE(DrawPictureFile(&canvas.Dc(), picture, RECT{0, 0, 100, 100}));
    ASSERT_EQ(canvas.Device().Images().size(), 1u);
    EXPECT_EQ(canvas.Device().Images()[0].target, QRectF(0, 0, 100, 50));

    PictureHolder holder;
    // An empty holder reports a size of 0 x 0; after loading it reports the file's 40 x 20, and
    // Free empties it again.
    EXPECT_EQ(holder.GetImageSize(nullptr), (SIZE{0, 0}));
    ASSERT_TRUE(holder.LoadFile(picture));
    EXPECT_EQ(holder.GetImageSize(nullptr), (SIZE{40, 20}));
    holder.Free();
    EXPECT_TRUE(holder.IsEmpty());
}

// The signature picture is a user's file named in the settings: it is read like every
// other such file (only a regular file of a picture's size, never waiting on it), and once
// for as long as it stays the same, not on every repaint of the review.
TEST_F(ReportHeaderDrawTest, TheSignaturePictureIsReadOnlyWhenItIsAFileAndOnlyWhenItChanged)
{
    // The refusals are written to the log in this folder, and LogText reads them from there.
    std::filesystem::create_directories(m_folder / "log");
    RecordingCanvas canvas(200, 200);
    const std::filesystem::path fifo = m_folder / "fifo.png";
    // A named pipe: the file exists, but it is not a regular file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path zeros = m_folder / "zeros.png";
    // A link to /dev/zero, which never ends and is not a regular file.
    std::filesystem::create_symlink("/dev/zero", zeros);
    // A good picture with more after it than any signature has.
    const std::filesystem::path huge = Picture(40, 21);
    // A valid picture padded with zeros to one byte over kMostPictureFileBytes, so it is refused
    // for its size alone.
    std::filesystem::resize_file(huge, kMostPictureFileBytes + 1);
    for (const std::filesystem::path& path : {fifo, zeros, huge}) {
        EXPECT_FALSE(DrawPictureFile(&canvas.Dc(), path.wstring(), RECT{0, 0, 100, 100})) << path;
    }
    EXPECT_TRUE(canvas.Device().Images().empty());
    const std::wstring log = LogText(m_folder.Path());
    EXPECT_NE(log.find(L"fifo.png cannot be read: it is not a regular file."), std::wstring::npos);
    EXPECT_NE(log.find(L"zeros.png cannot be read: it is not a regular file."), std::wstring::npos);
    EXPECT_NE(log.find(L"picture40x21.png cannot be read: it is larger than"), std::wstring::npos);

    // A picture that has not changed for a while is not read again.
    const std::wstring logo = (SourceFolder() / "res/spo2/logo.png").wstring();
    // The first draw loads the logo. BytesReadSoFar is sampled only after that load.
    ASSERT_TRUE(DrawPictureFile(&canvas.Dc(), logo, RECT{0, 0, 100, 100}));
    const long long before = BytesReadSoFar();
    ASSERT_GE(before, 0);
    for (int paint = 0; paint < 5; ++paint) {
        ASSERT_TRUE(DrawPictureFile(&canvas.Dc(), logo, RECT{0, 0, 100, 100}));
    }
    // Five further draws together read fewer bytes than the file holds, so the file is not read
    // again on each draw.
    EXPECT_LT(BytesReadSoFar() - before, static_cast<long long>(std::filesystem::file_size(SourceFolder() / "res/spo2/logo.png")));
    // Another picture under the same name is read at the next draw.
    const std::filesystem::path sign = m_folder / "sign.png";
    std::filesystem::copy_file(Picture(40, 20), sign);
    ASSERT_TRUE(DrawPictureFile(&canvas.Dc(), sign.wstring(), RECT{0, 0, 100, 100}));
    // The file under the same name changes from 40 x 20 to 20 x 40. The next draw must show the
    // new shape.
    std::filesystem::copy_file(Picture(20, 40), sign, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(DrawPictureFile(&canvas.Dc(), sign.wstring(), RECT{0, 0, 100, 100}));
    // The images are the logo once plus five repaints, then the two versions of sign.png, for 8 in
    // all. Images 6 and 7 are the wide one at the top, 100 x 50, and the tall one at the right, 50
    // x 100 from x = 50.
    ASSERT_EQ(canvas.Device().Images().size(), 8u);
    EXPECT_EQ(canvas.Device().Images()[6].target, QRectF(0, 0, 100, 50));
    EXPECT_EQ(canvas.Device().Images()[7].target, QRectF(50, 0, 50, 100));
}

// The signature picture's name comes from the settings as a Windows user typed it: it is
// found beside the program, in a sub-folder too, whatever the current directory.
TEST_F(ReportHeaderDrawTest, APictureNamedInTheWindowsFormIsFoundInTheProgramFolder)
{
    // Writes picture40x20.png into the program folder, then copies it into the Sign sub-folder.
    Picture(40, 20);
    std::filesystem::create_directories(m_folder / "Sign");
    std::filesystem::copy_file(m_folder / "picture40x20.png", m_folder / "Sign" / "doctor.png");
    // Backslash names, with or without a leading ".\", are resolved against the program folder.
    for (const std::wstring name : {L".\\picture40x20.png", L"Sign\\doctor.png", L".\\Sign\\doctor.png"}) {
        PictureHolder holder;
        EXPECT_TRUE(holder.LoadFile(name)) << CodePage::WideToUtf8(name);
        EXPECT_EQ(holder.GetImageSize(nullptr), (SIZE{40, 20})) << CodePage::WideToUtf8(name);
    }
    RecordingCanvas canvas(200, 200);
    EXPECT_TRUE(DrawPictureFile(&canvas.Dc(), L".\\Sign\\doctor.png", RECT{0, 0, 100, 100}));
}

TEST_F(ReportHeaderDrawTest, ShotOfTheHeaderAndSignature)
{
    Canvas canvas(1000, 420);
    CDrawReportTitle().Draw(canvas.dc, 20, 30, 28);
    DrawRightAlignedText(canvas.dc, L"Oximetry report", RECT{0, 4, 980, 22});
    const SpO2UserInfo user = SampleUser(L"Several short awakenings after midnight\r\nand a long desaturation towards the "
                                         L"morning hours, which the diary explains");
    const SpO2DateTime start(2024, 3, 5, 22, 10, 0);
    CDrawUserInfo info(&user, &start);
    // 29000 one-second samples give a time length of 08:03:20.
    const std::vector<SpO2Sample2> samples(29000, SpO2Sample2{97, 60});
    const SpO2Data data(samples.data(), 29000);
    info.SetDuration(&data);
    info.Draw(canvas.dc, RECT{20, 70, 980, 300}, 16, false);
    DrawSignatureBlock(&canvas.dc, RECT{20, 320, 980, 400}, Picture(300, 100), true, L"Dr. Example", true);
    SaveImageShot(canvas.Image(), QStringLiteral("report_header_blocks"));
    // More than 1000 red pixels in the signature band show that the picture was drawn next to the
    // text.
    EXPECT_GT(canvas.Count(0, 320, 1000, 400, RGB(255, 0, 0)), 1000);
}
