/*
 * Tests loading a color scheme into a record. With no scheme chosen in the ini, the built-in
 * colors and digit bitmaps are used without a message. A chosen scheme folder under colorscheme
 * fills in the name, colors and bitmaps. A broken one shows one error box and falls back to the
 * built-in scheme but keeps its name. The fixture runs in a temporary program folder made the
 * current directory and records each message box rather than showing it. Afterwards it restores
 * the choice and the directory.
 */
#include "spo2/graphs/dialogs/LoadColorScheme.h"

#include "platform/dialogs/MessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/spo2/graphs/draw/SchemeFolder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

class LoadColorSchemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        LoadLanguage(L"");
        m_previousDirectory = std::filesystem::current_path();
        // The scheme folders are looked for under the current directory.
        std::filesystem::current_path(m_folder.Path());
        GetSpO2Ini().AddSection(IniName::General);
    }
    void TearDown() override
    {
        // Clearing the choice and saving means the next test starts with no scheme chosen.
        Choose(L"");
        GetSpO2Ini().Save();
        std::filesystem::current_path(m_previousDirectory);
    }

    static void Choose(const std::wstring& name)
    {
        GetSpO2Ini().SetValue(IniName::General, IniName::ColorScheme, name, true);
    }

    // A record holding bitmaps that are neither built-in nor from a scheme.
    static ColorSchemeRecord Stale()
    {
        ColorSchemeRecord scheme;
        // This wave color matches neither the built-in nor the scheme's, so it shows whether
        // loading overwrote the record.
        scheme.waveColor = RGB(1, 2, 3);
        return scheme;
    }

    TempProgramFolder m_folder;
    std::filesystem::path m_previousDirectory;
    std::vector<MsgBoxRequest> m_shown;
    // Each request is recorded and answered with 1, so no box waits for a user.
    ScopedMsgBoxResponder m_responder{[this](const MsgBoxRequest& request, QMessageBox&) {
        m_shown.push_back(request);
        return 1;
    }};
};

void ExpectBuiltIn(const ColorSchemeRecord& scheme)
{
    EXPECT_EQ(scheme.waveColor, RGB(255, 255, 0));
    EXPECT_EQ(scheme.spo2TrendColor, RGB(0, 225, 255));
    EXPECT_EQ(scheme.spo2Digits.GetSize(), (SIZE{492, 44}));
    EXPECT_EQ(scheme.piDigits.GetSize(), (SIZE{240, 22}));
    EXPECT_EQ(scheme.decimalPoint.GetSize(), (SIZE{7, 22}));
    // Built-in digits are cyan on black, not the test scheme's red.
    EXPECT_NE(scheme.spo2Digits.GetImage()->pixel(0, 0), qRgb(200, 10, 10));
}

TEST_F(LoadColorSchemeTest, NoChoiceGivesTheBuiltInSchemeSilently)
{
    ColorSchemeRecord scheme = Stale();
    LoadColorScheme(scheme);
    ExpectBuiltIn(scheme);
    EXPECT_TRUE(m_shown.empty());
    EXPECT_TRUE(scheme.name.empty());
}

TEST_F(LoadColorSchemeTest, ChosenSchemeIsLoaded)
{
    // Default scheme files give a complete scheme with wave color 100, 110, 120 and red digits.
    WriteScheme(m_folder / "colorscheme" / "Night", SchemeFiles{});
    Choose(L"Night");
    ColorSchemeRecord scheme = Stale();
    LoadColorScheme(scheme);
    EXPECT_TRUE(m_shown.empty());
    EXPECT_EQ(scheme.name, L"Night");
    EXPECT_EQ(scheme.waveColor, RGB(100, 110, 120));
    EXPECT_EQ(scheme.spo2Digits.GetImage()->pixel(0, 0), qRgb(200, 10, 10));
}

TEST_F(LoadColorSchemeTest, MissingKeyIsNoError)
{
    SchemeFiles files;
    // An empty waveG reads as 0: the color's green becomes 0 and no error is shown.
    files.config["waveG"] = "";
    WriteScheme(m_folder / "colorscheme" / "Night", files);
    Choose(L"Night");
    ColorSchemeRecord scheme = Stale();
    LoadColorScheme(scheme);
    EXPECT_TRUE(m_shown.empty());
    EXPECT_EQ(scheme.waveColor, RGB(100, 0, 120));
}

struct BrokenCase {
    const char* name;
    std::string key;
    std::string value;
    std::string missing;
};

// Test names print the case name, not the bytes.
void PrintTo(const BrokenCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrokenScheme : public LoadColorSchemeTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenScheme, MessageThenTheBuiltInScheme)
{
    const BrokenCase& c = GetParam();
    SchemeFiles files;
    // A case may override one config entry and may leave one bitmap empty.
    if (!c.key.empty()) {
        files.config[c.key] = c.value;
    }
    if (!c.missing.empty()) {
        files.bitmaps[c.missing] = {};
    }
    WriteScheme(m_folder / "colorscheme" / "Broken", files);
    Choose(L"Broken");
    ColorSchemeRecord scheme = Stale();
    LoadColorScheme(scheme);
    ASSERT_EQ(m_shown.size(), 1u);
    // The message is the scheme's name followed by the fixed error text.
    EXPECT_EQ(m_shown[0].text, L"BrokenScheme File has errors!");
    EXPECT_EQ(m_shown[0].caption, L"SCHEME ERROR!");
    ExpectBuiltIn(scheme);
    EXPECT_EQ(scheme.name, L"Broken");
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenScheme,
    ::testing::Values(BrokenCase{"Spo2RedAbove255", "spo2R", "300", ""},
                      BrokenCase{"DecimalPointMissing", "", "", "Decimal_point.bmp"},
                      BrokenCase{"NoFolder", "", "", "spo2map.bmp"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
