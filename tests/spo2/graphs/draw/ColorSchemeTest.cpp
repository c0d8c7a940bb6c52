/*
 * Tests how colour schemes are loaded: the built-in default, folders read by
 * ReadColorSchemeFolder, and the verdicts of CheckColorSchemeFolder. Each folder comes from
 * WriteScheme and a SchemeFiles whose defaults give known colours and bitmap sizes. Every case
 * changes one config key or one bitmap, so a failure points at that change. Parameterised suites
 * describe cases as named structs, with PrintTo and a name generator so results show the case
 * name. Each fixture writes its folders into its own TempFolder.
 */
#include "spo2/graphs/draw/ColorScheme.h"

#include "spo2/graphs/draw/BitmapText.h"
#include "tests/spo2/graphs/draw/DrawProbe.h"
#include "tests/spo2/graphs/draw/SchemeFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sys/stat.h>

namespace {

class ColorSchemeTest : public ::testing::Test {
protected:
    void SetUp() override { GuiTestApp(); }
    TempFolder m_folder;
};

TEST_F(ColorSchemeTest, BuiltInSchemeHasItsColoursAndBitmaps)
{
    ColorSchemeRecord scheme;
    scheme.name = L"kept";
    // The loader must leave a name set beforehand untouched and fill in every colour and bitmap.
    LoadDefaultColorScheme(scheme);
    EXPECT_EQ(scheme.name, L"kept");
    EXPECT_EQ(scheme.prColor, RGB(255, 255, 0));
    EXPECT_EQ(scheme.spo2Color, RGB(0, 255, 255));
    EXPECT_EQ(scheme.piColor, RGB(0, 255, 0));
    EXPECT_EQ(scheme.waveColor, RGB(255, 255, 0));
    EXPECT_EQ(scheme.spo2TrendColor, RGB(0, 225, 255));
    EXPECT_EQ(scheme.prTrendColor, RGB(255, 255, 0));
    // 492 is 12 cells of 41 and 240 is 12 cells of 20, one cell per character of "0123456789- ".
    // The 22-high decimal point matches the PI strip's height.
    EXPECT_EQ(scheme.spo2Digits.GetSize(), (SIZE{492, 44}));
    EXPECT_EQ(scheme.prDigits.GetSize(), (SIZE{492, 44}));
    EXPECT_EQ(scheme.piDigits.GetSize(), (SIZE{240, 22}));
    EXPECT_EQ(scheme.decimalPoint.GetSize(), (SIZE{7, 22}));
    EXPECT_EQ(scheme.spo2Bell.GetSize(), (SIZE{17, 25}));
    EXPECT_EQ(scheme.prBell.GetSize(), (SIZE{17, 25}));
}

TEST_F(ColorSchemeTest, BuiltInDigitsAndBells)
{
    // The glyph sets the live view builds from the scheme, drawn on black.
    ColorSchemeRecord scheme;
    LoadDefaultColorScheme(scheme);
    // A black panel with rows at y 4 (SpO2), 56 (pulse and bells) and 110 (PI). The counts below
    // are taken inside these rows.
    Canvas panel(520, 170, RGB(0, 0, 0));
    CBitmapText spo2;
    CBitmapText pr;
    CBitmapText pi;
    CBitmapText bells;
    ASSERT_TRUE(spo2.AddStrip(&panel.dc, scheme.spo2Digits, L"0123456789- "));
    ASSERT_TRUE(pr.AddStrip(&panel.dc, scheme.prDigits, L"0123456789- "));
    ASSERT_TRUE(pi.AddStrip(&panel.dc, scheme.piDigits, L"0123456789- "));
    ASSERT_TRUE(pi.AddStrip(&panel.dc, scheme.decimalPoint, L"."));
    ASSERT_TRUE(bells.AddStrip(&panel.dc, scheme.prBell, L"y"));
    ASSERT_TRUE(bells.AddStrip(&panel.dc, scheme.spo2Bell, L"b"));
    spo2.Draw(&panel.dc, L"0123456789- ", 4, 4);
    pr.Draw(&panel.dc, L" 97", 4, 56);
    pr.Draw(&panel.dc, L"---", 140, 56);
    pi.Draw(&panel.dc, L"0123456789- ", 4, 110);
    pi.Draw(&panel.dc, L" 1.2", 260, 110);
    bells.Draw(&panel.dc, L"by", 300, 56);
    SaveImageShot(panel.Image(), QStringLiteral("BuiltInDigits"));

    // Twelve 41-pixel SpO2 cells from x 4 end at 496, and 44 rows end at 48. " 97" fills three
    // cells, x 4..127. The PI strip spans 12 x 20 pixels, from x 4 to 244 and rows 110..132.
    EXPECT_GT(panel.Count(4, 4, 496, 48, RGB(0, 255, 255)), 1000);
    EXPECT_GT(panel.Count(4, 56, 127, 100, RGB(255, 255, 0)), 100);
    EXPECT_GT(panel.Count(4, 110, 244, 132, RGB(0, 255, 0)), 150);
    // The bells are 17 wide: 'b' (SpO2 bell, cyan) covers x 300..317 and 'y' (pulse bell, yellow)
    // covers 317..334.
    EXPECT_GT(panel.Count(300, 56, 317, 81, RGB(0, 255, 255)), 60);
    EXPECT_GT(panel.Count(317, 56, 334, 81, RGB(255, 255, 0)), 60);
    // The space cell stays black; "8" lights more than "1".
    EXPECT_EQ(panel.Ink(4 + 11 * 41, 4, 4 + 12 * 41, 48, RGB(0, 0, 0)), 0);
    // Index 11 is the space and index 8 is the digit 8, each cell 41 wide starting from x 4.
    EXPECT_GT(panel.Ink(4 + 8 * 41, 4, 4 + 9 * 41, 48, RGB(0, 0, 0)),
              2 * panel.Ink(4 + 41, 4, 4 + 2 * 41, 48, RGB(0, 0, 0)));
}

// One folder variant: at most one config key replaced and one bitmap left out, plus whether
// reading must succeed.
struct ReadCase {
    const char* name;
    std::string key;        // changed config key ("" none)
    std::string value;
    std::string missing;    // left-out bitmap ("" none)
    bool accepted;
};

// Test names print the case name, not the bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Combines the fixture's GUI setup and temp folder with the case parameter.
class ReadFolder : public ColorSchemeTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadFolder, ComponentsAndBitmaps)
{
    const ReadCase& c = GetParam();
    SchemeFiles files;
    if (!c.key.empty()) {
        files.config[c.key] = c.value;
    }
    if (!c.missing.empty()) {
        // An empty size makes WriteScheme skip the file.
        files.bitmaps[c.missing] = {};
    }
    WriteScheme(m_folder / "night", files);
    ColorSchemeRecord scheme;
    EXPECT_EQ(ReadColorSchemeFolder(m_folder / "night", scheme), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(scheme.prColor, RGB(10, 20, 30));
        EXPECT_EQ(scheme.spo2Color, RGB(40, 50, 60));
        EXPECT_EQ(scheme.piColor, RGB(70, 80, 90));
        // With waveG left out of the file, its component reads as 0.
        EXPECT_EQ(scheme.waveColor, c.key == "waveG" ? RGB(100, 0, 120) : RGB(100, 110, 120));
        EXPECT_EQ(scheme.spo2TrendColor, RGB(130, 140, 150));
        EXPECT_EQ(scheme.prTrendColor, RGB(160, 170, 180));
        EXPECT_EQ(scheme.spo2Digits.GetSize(), (SIZE{492, 44}));
        EXPECT_EQ(scheme.decimalPoint.GetSize(), (SIZE{7, 22}));
    }
}

// Out-of-range components and a missing decimal point make the read fail; a missing key does not.
INSTANTIATE_TEST_SUITE_P(Cases, ReadFolder,
    ::testing::Values(ReadCase{"Complete", "", "", "", true},
                      ReadCase{"MissingKeyReadsAsZero", "waveG", "", "", true},
                      ReadCase{"ComponentAbove255", "spo2R", "300", "", false},
                      ReadCase{"NegativeComponent", "PIB", "-1", "", false},
                      ReadCase{"DecimalPointMissing", "", "", "Decimal_point.bmp", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColorSchemeTest, FileNamesIgnoreCase)
{
    SchemeFiles files;
    // The lower-case file is dropped and the same image is written under an upper-case name, so
    // only the case of the names differs.
    files.bitmaps.erase("spo2map.bmp");
    files.bitmaps["SPO2MAP.BMP"] = {492, 44};
    WriteScheme(m_folder / "Upper", files);
    std::filesystem::rename(m_folder / "Upper" / "config.ini", m_folder / "Upper" / "Config.INI");
    ColorSchemeRecord scheme;
    EXPECT_TRUE(ReadColorSchemeFolder(m_folder / "Upper", scheme));
    EXPECT_EQ(scheme.spo2Color, RGB(40, 50, 60));
}

struct HostileBitmapCase {
    const char* name;
    std::function<void(const std::filesystem::path& bitmap)> make;
};

void PrintTo(const HostileBitmapCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileBitmap : public ColorSchemeTest, public ::testing::WithParamInterface<HostileBitmapCase> {};

// What stands in a scheme folder in place of a bitmap is read like every other user file:
// neither the program's start nor the chooser waits on it or reads it without end, and the
// scheme is refused.
TEST_P(HostileBitmap, IsRefusedWithoutWaiting)
{
    WriteScheme(m_folder / "s", SchemeFiles{});
    const std::filesystem::path bitmap = m_folder / "s" / "spo2map.bmp";
    GetParam().make(bitmap);
    ColorSchemeRecord scheme;
    EXPECT_FALSE(ReadColorSchemeFolder(m_folder / "s", scheme));
    // A refused read can still leave other bitmaps loaded: the SpO2 digits stay null while the
    // pulse digits have their size. The check names the SpO2 digits as missing, not as wrongly
    // sized.
    EXPECT_TRUE(scheme.spo2Digits.IsNull());
    EXPECT_EQ(scheme.prDigits.GetSize(), (SIZE{492, 44}));
    const ColorSchemeCheck check = CheckColorSchemeFolder(m_folder / "s");
    EXPECT_EQ(check.result, ColorSchemeCheck::Result::Missing);
    EXPECT_EQ(check.file, ColorSchemeCheck::File::Spo2Digits);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileBitmap,
    ::testing::Values(
        HostileBitmapCase{"Fifo",
                          [](const std::filesystem::path& p) {
                              std::filesystem::remove(p);
                              // A named pipe in place of the bitmap; opening it for reading blocks
                              // until a writer appears.
                              ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
                          }},
        HostileBitmapCase{"LinkToEndlessZeros",
                          [](const std::filesystem::path& p) {
                              std::filesystem::remove(p);
                              // /dev/zero yields zero bytes without end.
                              std::filesystem::create_symlink("/dev/zero", p);
                          }},
        // A good bitmap with megabytes after it: no strip is that large.
        HostileBitmapCase{"FarTooLarge",
                          [](const std::filesystem::path& p) {
                              // resize_file pads the file with zero bytes up to 64 MiB.
                              std::filesystem::resize_file(p, 64 * 1024 * 1024);
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

// One chooser case: a bitmap given another size or a config key changed, plus the verdict expected
// and the file it should name.
struct CheckCase {
    const char* name;
    std::string file;          // bitmap resized ("" none)
    QSize size;
    std::string key;           // config key changed
    std::string value;
    bool writeConfig;
    ColorSchemeCheck::Result result;
    ColorSchemeCheck::File failed;
};

void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class CheckFolder : public ColorSchemeTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckFolder, LimitsOfTheChooser)
{
    const CheckCase& c = GetParam();
    SchemeFiles files;
    files.writeConfig = c.writeConfig;
    if (!c.file.empty()) {
        files.bitmaps[c.file] = c.size;
    }
    if (!c.key.empty()) {
        files.config[c.key] = c.value;
        // Dropping pulsemap.bmp as well checks that the bad colour is reported as ColorValue
        // rather than as a missing bitmap.
        files.bitmaps["pulsemap.bmp"] = {};  // the colour test comes before any bitmap
    }
    WriteScheme(m_folder / "s", files);
    const ColorSchemeCheck check = CheckColorSchemeFolder(m_folder / "s");
    EXPECT_EQ(check.result, c.result);
    // For Ok and ColorValue, the case's failed field is not compared.
    if (c.result == ColorSchemeCheck::Result::Missing || c.result == ColorSchemeCheck::Result::Size) {
        EXPECT_EQ(check.file, c.failed);
    }
}

using R = ColorSchemeCheck::Result;
using F = ColorSchemeCheck::File;

// Widths of 564 and 552 split into 12 whole cells (47 and 46) and are accepted, while 560 does not
// split and is refused. Height 50 passes and 51 fails. PImap passes at 27 high and fails at 28. A
// bell turned to 25 x 17 fails, and a 10-wide decimal point fails where a 9-wide one passes.
INSTANTIATE_TEST_SUITE_P(Examples, CheckFolder,
    ::testing::Values(
        CheckCase{"NoConfigIsJudgedByBitmaps", "", {}, "", "", false, R::Ok, F::Spo2Digits},
        CheckCase{"Spo2map564x50", "spo2map.bmp", {564, 50}, "", "", true, R::Ok, F::Spo2Digits},
        CheckCase{"Spo2map552x50", "spo2map.bmp", {552, 50}, "", "", true, R::Ok, F::Spo2Digits},
        CheckCase{"Spo2map560x50", "spo2map.bmp", {560, 50}, "", "", true, R::Size, F::Spo2Digits},
        CheckCase{"Spo2map564x51", "spo2map.bmp", {564, 51}, "", "", true, R::Size, F::Spo2Digits},
        CheckCase{"PImap300x27", "PImap.bmp", {300, 27}, "", "", true, R::Ok, F::Spo2Digits},
        CheckCase{"PImap300x28", "PImap.bmp", {300, 28}, "", "", true, R::Size, F::PiDigits},
        CheckCase{"Bell17x25", "spo2_alarm.bmp", {17, 25}, "", "", true, R::Ok, F::Spo2Digits},
        CheckCase{"Bell25x17", "spo2_alarm.bmp", {25, 17}, "", "", true, R::Size, F::Spo2Bell},
        CheckCase{"Point9x28", "Decimal_point.bmp", {9, 28}, "", "", true, R::Ok, F::Spo2Digits},
        CheckCase{"Point10x28", "Decimal_point.bmp", {10, 28}, "", "", true, R::Size, F::DecimalPoint},
        CheckCase{"PulsemapMissing", "pulsemap.bmp", {0, 0}, "", "", true, R::Missing, F::PrDigits},
        CheckCase{"Wave256", "", {}, "waveG", "256", true, R::ColorValue, F::Spo2Digits},
        CheckCase{"WaveMinusOne", "", {}, "waveG", "-1", true, R::ColorValue, F::Spo2Digits}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
