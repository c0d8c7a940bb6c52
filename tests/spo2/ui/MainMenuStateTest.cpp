// The main window's menu and toolbar as data: option items, kept and reset states, the
// enable table by view, tooltips, and the About box's version line and key ring.
#include "spo2/ui/MainMenuState.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/ui/AboutBox.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace MainMenuId;

namespace {

// Builds an OptionMap by calling Set once per pair, in the order given.
OptionMap Options(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> values)
{
    OptionMap options;
    for (const auto& [key, value] : values)
        options.Set(key, value);
    return options;
}

} // namespace

TEST(MainMenuStateTest, OptionItemsGoBeforeDeviceStoredDataOrToTheEnd)
{
    // The fields run: popup, item to insert before, new id, text. File items go before Device
    // Stored Data, while Options items carry 0 and, by the test's name, go to the end.
    const MenuInsertion uid{PopupFile, DeviceStoredData, SetDeviceUniqueId, L"Set Device &Unique ID"};
    const MenuInsertion receive{PopupFile, DeviceStoredData, ReceiveRealTime, L"&Receive RealTime Data"};
    const MenuInsertion stop{PopupFile, DeviceStoredData, StopRealTime, L"&Stop RealTime Data"};
    const MenuInsertion time{PopupOptions, 0, DeviceTime, L"&Device Time"};
    const MenuInsertion factory{PopupOptions, 0, FactoryDefault, L"&Factory Default"};
    struct Case {
        const char* name;
        OptionMap options;
        bool oldStream;
        std::vector<MenuInsertion> expected;
    };
    // Only the exact lowercase "true" switches an option on. With oldStream set, the two real-time
    // items are left out even when RTCmd is on, while the UID and Options items stay. The order is
    // always uid, receive, stop, time, factory.
    const Case cases[] = {
        {"none", {}, false, {}},
        {"all three", Options({{L"EnableSetDevUID", L"true"}, {L"RTCmd", L"true"}, {L"FD&DTCmd", L"true"}}), false,
         {uid, receive, stop, time, factory}},
        {"RTCmd with a stream device", Options({{L"RTCmd", L"true"}}), true, {}},
        {"RTCmd alone", Options({{L"RTCmd", L"true"}}), false, {receive, stop}},
        {"only \"true\" switches on", Options({{L"EnableSetDevUID", L"1"}, {L"RTCmd", L"TRUE"}, {L"FD&DTCmd", L"yes"}}),
         false, {}},
        {"a stream device keeps the others", Options({{L"EnableSetDevUID", L"true"}, {L"RTCmd", L"true"}, {L"FD&DTCmd", L"true"}}),
         true, {uid, time, factory}},
    };
    // Vector equality also checks the order of the insertions.
    for (const Case& c : cases)
        EXPECT_EQ(OptionMenuInsertions(c.options, c.oldStream), c.expected) << c.name;

    // The stream insertion's text is compared with a built-in language text, so the texts are
    // loaded first.
    LoadLanguage(L"");
    const MenuInsertion stream = StreamDeviceRealTimeInsertion();
    EXPECT_EQ(stream.id, ReceiveRealTime);
    EXPECT_EQ(stream.beforeId, DeviceStoredData);
    EXPECT_EQ(stream.text, L"&Receive RealTime Data");
}

TEST(MainMenuStateTest, KeptItemsKeepTheirStateResetItemsBecomeEnabledAndUnchecked)
{
    // The pairs are (enabled, checked), covering all four combinations.
    const MenuItemState states[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    for (const MenuItemState& before : states) {
        // A kept item keeps whatever state it had, while a reset item always comes back as {true,
        // false}, enabled and unchecked, whatever it was before.
        EXPECT_EQ(StateAfterText(before, true), before);
        EXPECT_EQ(StateAfterText(before, false), (MenuItemState{true, false}));
    }
    // The reset items are exactly these four.
    std::set<int> reset;
    // Ids whose kept flag is false are gathered into one set, from the popups' items and from the
    // bar's own items.
    for (const MenuTextPopup& popup : MainMenuPopupTexts()) {
        for (const MenuTextItem& item : popup.items) {
            if (!item.kept)
                reset.insert(item.id);
        }
    }
    for (const MenuTextItem& item : MainMenuBarTexts()) {
        if (!item.kept)
            reset.insert(item.id);
    }
    EXPECT_EQ(reset, (std::set<int>{JointReview, Z4WReview, Exit, Help, About}));
}

TEST(MainMenuStateTest, ItemTextsComeFromTheirKeys)
{
    LoadLanguage(L""); // the built-in texts
    // There are four popups, indexed by the Popup constants such as PopupReport.
    ASSERT_EQ(MainMenuPopupTexts().size(), 4u);
    EXPECT_EQ(GetLngText(MainMenuPopupTexts()[PopupReport].captionKey), L"&Report");
    // Each item is {id, language key, kept}. The pause seconds appear, as "(Ns)", only in the
    // PauseAlarmSound text; the other items ignore them.
    const struct {
        MenuTextItem item;
        int pause;
        std::wstring text;
    } cases[] = {
        {{ConnectDevice, MENU_ConnectDevice, true}, 10, L"&Connect Device"},
        {{PauseAlarmSound, MENU_PauseAlarmSound, true}, 10, L"&Pause Alarm Sound (10s)"},
        {{PauseAlarmSound, MENU_PauseAlarmSound, true}, 600, L"&Pause Alarm Sound (600s)"},
        {{About, MENU_About, false}, 10, L"&About"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainMenuItemText(c.item, c.pause), c.text);
}

TEST(MainMenuStateTest, EnableTableOverViewModeAndReportKind)
{
    // Expected per id: enabled in (mode 0, mode 1, mode 2 kinds 0..4), a live device with
    // the old protocol.
    struct Row {
        int id;
        const char* expected; // m0, m1, then m2 with k = 0, 1, 2, 3, 4
    };
    // Each string has seven flags, one per entry of views below. For example, OpenFile "1011111"
    // is off only in live mode 1, DistributionRange "0000100" is on only for report kind 2, and
    // KeepAuditSignPosition "0000001" is on only for kind 4.
    const Row rows[] = {
        {UnitSetting, "0111111"},      {Close, "0111111"},           {DisplayParams, "0111111"},
        {UserInfo, "0111111"},  {ConnectDevice, "1000000"},   {OpenFile, "1011111"},
        {ColorScheme, "1000000"},      {PulseSound, "0100000"},      {SetDeviceInfo, "0100000"},
        {AlarmSetting, "0100000"},     {ReceiveRealTime, "0100000"}, {StopRealTime, "0100000"},
        {FactoryDefault, "0100000"},   {DeviceTime, "0100000"},      {DeviceStoredData, "0000000"},
        {PauseAlarmSound, "0100000"},  {StartDemo, "1000000"},       {SyncTime, "0100000"},
        {AnalysisParams, "0011111"}, {Print, "0011111"},         {SaveAs, "0011111"},
        {Export, "0011111"},           {ExcludeData, "0011111"},     {StripChartReport, "0011111"},
        {SummaryReport, "0011111"},    {FullStudyReport, "0011111"}, {OximetryReport, "0011111"},
        {ReportTitle, "0011111"}, {KeepAuditSignPosition, "0000001"}, {Interpretation, "0000001"},
        {DistributionRange, "0000100"}, {GenerateReport, "0000000"}, {Z4WReview, "1011111"},
        // Never greyed.
        {QueryUserFile, "1111111"},    {JointReview, "1111111"}, {Exit, "1111111"},
        {SelectLanguage, "1111111"},   {SelectLanguageButton, "1111111"}, {Help, "1111111"},
        {About, "1111111"},            {SetDeviceUniqueId, "1111111"},
        // Nothing frozen, no page.
        {FreezeWave, "0000000"},       {UnfreezeWave, "0000000"},
    };
    // Views are built in the order of the flag strings: mode 0, mode 1, then mode 2 with
    // reportKind 0 to 4. The other view fields keep their defaults.
    std::vector<MainMenuView> views = {{0}, {1}};
    for (int k = 0; k <= 4; ++k)
        views.push_back({2, k});
    for (const Row& row : rows) {
        for (size_t v = 0; v < views.size(); ++v) {
            const MainMenuState state = ComputeMainMenuState(views[v]);
            EXPECT_EQ(state.IsEnabled(row.id), row.expected[v] == '1')
                << "id " << row.id << " mode " << views[v].viewMode << " kind " << views[v].reportKind;
        }
    }
    // Of the three views checked, only mode 0 shows the start buttons.
    EXPECT_TRUE(ComputeMainMenuState({0}).startButtonsShown);
    EXPECT_FALSE(ComputeMainMenuState({1}).startButtonsShown);
    EXPECT_FALSE(ComputeMainMenuState({2, 1}).startButtonsShown);
}

TEST(MainMenuStateTest, WaveAndPageButtonsFollowTheViews)
{
    struct Case {
        const char* name;
        MainMenuView view;
        bool freeze, unfreeze, back, forward;
    };
    // In live mode, Freeze needs a running, unfrozen wave. A frozen wave enables Unfreeze and
    // Forward, and also Back unless waveAtStart is set. Report kind 3 enables Back from
    // hasPrevPage, and Forward is on except on the last page, so even a single page has it. Kind 4
    // ignores both page flags, and mode 0 ignores stale wave flags.
    const Case cases[] = {
        {"live, no wave yet", {1}, false, false, false, false},
        {"live, wave running", {.viewMode = 1, .waveReady = true}, true, false, false, false},
        {"live, frozen", {.viewMode = 1, .waveReady = true, .waveFrozen = true}, false, true, true, true},
        {"live, frozen at the first sample", {.viewMode = 1, .waveReady = true, .waveFrozen = true, .waveAtStart = true},
         false, true, false, true},
        {"full study, first page", {.viewMode = 2, .reportKind = 3, .hasNextPage = true}, false, false, false, true},
        {"full study, middle page", {.viewMode = 2, .reportKind = 3, .hasPrevPage = true, .hasNextPage = true},
         false, false, true, true},
        {"full study, last page", {.viewMode = 2, .reportKind = 3, .hasPrevPage = true}, false, false, true, false},
        {"full study, one page", {.viewMode = 2, .reportKind = 3}, false, false, false, true},
        {"summary: no pages", {.viewMode = 2, .reportKind = 4, .hasPrevPage = true, .hasNextPage = true},
         false, false, false, false},
        {"no view, stale frozen flag", {.viewMode = 0, .waveReady = true, .waveFrozen = true}, false, false, false, false},
    };
    for (const Case& c : cases) {
        const MainMenuState state = ComputeMainMenuState(c.view);
        EXPECT_EQ(state.IsEnabled(FreezeWave), c.freeze) << c.name;
        EXPECT_EQ(state.IsEnabled(UnfreezeWave), c.unfreeze) << c.name;
        EXPECT_EQ(state.IsEnabled(Back), c.back) << c.name;
        EXPECT_EQ(state.IsEnabled(Forward), c.forward) << c.name;
    }
}

TEST(MainMenuStateTest, LiveDeviceCommandsFollowTheLink)
{
    struct Case {
        const char* name;
        MainMenuView view;
        const char* expected; // SetDeviceInfo, SyncTime, ReceiveRealTime, StopRealTime, DeviceTime, FactoryDefault
    };
    const Case cases[] = {
        {"old protocol", {.viewMode = 1}, "111111"},
        {"new protocol", {.viewMode = 1, .newProtocol = true}, "111100"},
        {"demonstration", {.viewMode = 1, .demo = true}, "000000"},
        {"stream device", {.viewMode = 1, .streamDevice = true}, "001000"},
    };
    // Flags follow this order. The new protocol drops DeviceTime and FactoryDefault, a
    // demonstration drops all six, and a stream device keeps only ReceiveRealTime. AlarmSetting
    // and PulseSound stay on in every case.
    const int ids[] = {SetDeviceInfo, SyncTime, ReceiveRealTime, StopRealTime, DeviceTime, FactoryDefault};
    for (const Case& c : cases) {
        const MainMenuState state = ComputeMainMenuState(c.view);
        for (size_t i = 0; i < std::size(ids); ++i)
            EXPECT_EQ(state.IsEnabled(ids[i]), c.expected[i] == '1') << c.name << " id " << ids[i];
        EXPECT_TRUE(state.IsEnabled(AlarmSetting)) << c.name;
        EXPECT_TRUE(state.IsEnabled(PulseSound)) << c.name;
    }
}

TEST(MainMenuStateTest, ToolbarButtonsAndTheirTooltips)
{
    LoadLanguage(L"");
    const auto buttons = MainToolbarButtons();
    ASSERT_EQ(buttons.size(), 11u);
    std::wstring layout;
    // Each button adds "| " when a separator precedes it and a space after its text, hence the
    // trailing space in the expected string: 11 buttons with three separators.
    for (const ToolbarButton& button : buttons)
        layout += (button.separatorBefore ? L"| " : L"") + ToolbarButtonString(button.id) + L" ";
    EXPECT_EQ(layout, L"Close Connect Device Open File Print | Exclude Data | Display Parameters Select Language "
                      L"| Unfreeze Wave Freeze Wave Back Forward ");

    // The lookup matches whole texts exactly: a lowercase "close", a trailing space, an empty text
    // and a command with no button ("Exit") all give key 0.
    const struct {
        std::wstring_view text;
        int key;
    } lookups[] = {
        {L"Close", TOOLTIPS_Close},       {L"Connect Device", TOOLTIPS_ConnectDevice},
        {L"Open File", TOOLTIPS_OpenFile}, {L"Print", TOOLTIPS_Print},
        {L"Exclude Data", TOOLTIPS_ExcludeData}, {L"Display Parameters", TOOLTIPS_DisplayParam},
        {L"Select Language", TOOLTIPS_SelectLang}, {L"Freeze Wave", TOOLTIPS_FreezeWave},
        {L"Unfreeze Wave", TOOLTIPS_UnfreezeWave}, {L"Back", TOOLTIPS_Back},
        {L"Forward", TOOLTIPS_Forward},
        {L"close", 0}, {L"Exit", 0}, {L"", 0}, {L"Back ", 0},
    };
    for (const auto& lookup : lookups)
        EXPECT_EQ(TooltipKeyForText(lookup.text), lookup.key) << std::string(lookup.text.begin(), lookup.text.end());

    // The toolbar's language button has a tooltip, while the SelectLanguage menu command has none.
    EXPECT_EQ(ToolbarTooltip(SelectLanguageButton), L"Select Language");
    EXPECT_EQ(ToolbarTooltip(Back), L"Back");
    // A command without a button string has an empty tooltip.
    EXPECT_EQ(ToolbarTooltip(SelectLanguage), L"");
    EXPECT_EQ(ToolbarTooltip(Exit), L"");
}

TEST(MainMenuStateTest, AboutVersionLine)
{
    // An empty custom version keeps the built-in line. A non-empty one replaces the number after a
    // single space and is not trimmed, so " 3.2" yields two spaces.
    const struct {
        std::wstring_view custom;
        std::wstring expected;
    } cases[] = {
        {L"", L"Venmora Version 3.1.0.4"},
        {L"3.2.0.1", L"Venmora Version 3.2.0.1"},
        {L" 3.2", L"Venmora Version  3.2"}, // taken as it stands
    };
    for (const auto& c : cases)
        EXPECT_EQ(AboutVersionText(L"Venmora Version", c.custom), c.expected);
}

TEST(MainMenuStateTest, KeyRingOpensOnTheLastSevenKeys)
{
    // Characters become their byte codes; the digits '0' to '9' are 0x30 to 0x39, the Windows
    // virtual-key codes of the main-keyboard digit keys.
    const auto keys = [](std::string_view text) {
        std::vector<std::uint8_t> codes(text.begin(), text.end());
        return codes;
    };
    // Keypad digits are 0x60 plus the digit, the Windows numeric-keypad virtual-key codes, which
    // the ring must not accept.
    std::vector<std::uint8_t> keypad; // 3649167 on the numeric keypad
    for (char digit : std::string_view("3649167"))
        keypad.push_back(static_cast<std::uint8_t>(0x60 + (digit - '0')));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> presses;
        int opensAt; // index of the press that completes the code, -1 never
    };
    // The expected index is the prefix length plus 6: "3648" gives 4 + 6 = 10, thirteen nines give
    // 19, and three letters give 9. A press that is not part of the code does not block a later
    // match.
    const Case cases[] = {
        {"the code", keys("3649167"), 6},
        {"six digits", keys("364916"), -1},
        {"on the keypad", keypad, -1},
        {"a wrong digit, then the code", keys("3648" "3649167"), 10},
        {"any prefix, longer than the ring", keys("9999999999999" "3649167"), 19},
        {"letters before", keys("ABC3649167"), 9},
        {"twice in a row", keys("36491673649167"), 6},
        {"zeros never match", std::vector<std::uint8_t>(12, 0), -1},
    };
    for (const Case& c : cases) {
        AboutKeyRing ring;
        int opened = -1;
        for (size_t i = 0; i < c.presses.size(); ++i) {
            // Only the first opening is recorded, so "twice in a row" expects 6 even though the
            // ring opens again at 13.
            if (ring.Press(c.presses[i]) && opened < 0)
                opened = static_cast<int>(i);
        }
        EXPECT_EQ(opened, c.opensAt) << c.name;
    }
    // The code opens again after it opened, once seven more keys spell it.
    AboutKeyRing ring;
    int opens = 0;
    // The 21 presses spell the code three times back to back, opening at presses 6, 13 and 20.
    for (char key : std::string_view("364916736491673649167"))
        opens += ring.Press(static_cast<std::uint8_t>(key)) ? 1 : 0;
    EXPECT_EQ(opens, 3);
}
