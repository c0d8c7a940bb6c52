// The main window's rules without the window: start-up settings, view switching, sizing,
// command guards, the hand-over of a Connect Device result, clock years, status texts and
// the alarm-pause countdown.
#include "spo2/ui/AlarmPauseCountdown.h"
#include "spo2/ui/MainCommands.h"
#include "spo2/ui/MainSettings.h"
#include "spo2/ui/MainSizing.h"
#include "spo2/ui/ViewSwitch.h"

#include "common/language/LngTable.h"
#include "common/text/CodePage.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/report/ReportState.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Each test gets a program folder of its own, settings re-parsed with the three sections the main
// window reads, and the report state reset; the destructor resets it again so display ranges a
// test loaded do not reach the next test.
class MainSettingsTest : public ::testing::Test {
protected:
    MainSettingsTest()
    {
        GetSpO2Ini().Parse();
        for (const wchar_t* section : {IniName::General, IniName::DisplaySetting, IniName::BleSocket}) {
            GetSpO2Ini().AddSection(section);
        }
        ResetReportState();
    }
    ~MainSettingsTest() override { ResetReportState(); }

    static void Set(const wchar_t* section, const wchar_t* key, const std::wstring& value)
    {
        GetSpO2Ini().SetValue(section, key, value, true);
    }
    static std::wstring Value(const wchar_t* section, const wchar_t* key)
    {
        std::wstring value;
        GetSpO2Ini().GetValue(section, key, value);
        return value;
    }

    // Members are built before the constructor body runs, so this folder exists before the
    // constructor first parses the settings.
    TempProgramFolder folder;
};

// Anything that is not a whole number from 1 to 65535 is written back as 8888; in-range values
// stay, so "65536" becomes 8888 while "65535" is kept.
TEST_F(MainSettingsTest, BridgePortOutsideTheTcpRangeBecomes8888)
{
    struct Case {
        std::optional<std::wstring> stored;
        std::wstring kept;
        int port;
    };
    const Case cases[] = {
        {std::nullopt, L"8888", 8888}, {L"", L"8888", 8888},        {L"0", L"8888", 8888},
        {L"abc", L"8888", 8888},       {L"-1", L"8888", 8888},      {L"70000", L"8888", 8888},
        {L"65536", L"8888", 8888},     {L"65535", L"65535", 65535}, {L"1", L"1", 1},
        {L"9000", L"9000", 9000},
    };
    for (const Case& c : cases) {
        // Each case re-parses and re-adds the section, so a port written back by the previous case
        // cannot count as this case's stored value.
        GetSpO2Ini().Parse();
        GetSpO2Ini().AddSection(IniName::BleSocket);
        if (c.stored) {
            Set(IniName::BleSocket, IniName::Port, *c.stored);
        }
        // A missing key has no text of its own, so failure messages name it "missing".
        const std::string label = c.stored ? CodePage::WideToUtf8(*c.stored) : "missing";
        EXPECT_EQ(NormaliseBleSocketPort(GetSpO2Ini()), c.port) << label;
        // The kept column checks what normalising wrote into the settings, and the next line
        // checks that a plain read afterwards agrees with it.
        EXPECT_EQ(Value(IniName::BleSocket, IniName::Port), c.kept) << label;
        EXPECT_EQ(GetBleSocketPort(GetSpO2Ini()), c.port) << label;
    }
}

// Defaults are 100/70 for SpO2, 120/30 for pulse and 2500/0 for PI, and each max/min pair is
// judged on its own. A pair out of order or past its limits (SpO2 above 100, pulse below 0, PI
// above 2500) is replaced by its defaults and written back. A lone max (pulse 200) is kept without
// writing the missing min, and pulse 300 with 0 is still inside the limits.
TEST_F(MainSettingsTest, DisplayRangesOutOfOrderOrBeyondTheirLimitsAreWrittenBack)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const wchar_t*, std::wstring>> stored;
        int maxSpO2, minSpO2, maxPulse, minPulse, maxPI, minPI;
        std::vector<std::pair<const wchar_t*, std::wstring>> written;
    };
    const Case cases[] = {
        {"nothing stored", {}, 100, 70, 120, 30, 2500, 0, {{IniName::MaxSpO2, L""}, {IniName::MaxPI, L""}}},
        {"in order", {{IniName::MaxSpO2, L"98"}, {IniName::MinSpO2, L"80"}}, 98, 80, 120, 30, 2500, 0,
         {{IniName::MaxSpO2, L"98"}, {IniName::MinSpO2, L"80"}}},
        {"max below min", {{IniName::MaxSpO2, L"90"}, {IniName::MinSpO2, L"95"}}, 100, 70, 120, 30, 2500, 0,
         {{IniName::MaxSpO2, L"100"}, {IniName::MinSpO2, L"70"}}},
        {"min missing", {{IniName::MaxPulse, L"200"}}, 100, 70, 200, 30, 2500, 0,
         {{IniName::MaxPulse, L"200"}, {IniName::MinPulse, L""}}},
        {"PI beyond its limit", {{IniName::MaxPI, L"3000"}, {IniName::MinPI, L"10"}}, 100, 70, 120, 30, 2500, 0,
         {{IniName::MaxPI, L"2500"}, {IniName::MinPI, L"0"}}},
        {"SpO2 above 100", {{IniName::MaxSpO2, L"101"}, {IniName::MinSpO2, L"50"}}, 100, 70, 120, 30, 2500, 0,
         {{IniName::MaxSpO2, L"100"}, {IniName::MinSpO2, L"70"}}},
        {"pulse below 0", {{IniName::MaxPulse, L"100"}, {IniName::MinPulse, L"-5"}}, 100, 70, 120, 30, 2500, 0,
         {{IniName::MaxPulse, L"120"}, {IniName::MinPulse, L"30"}}},
        {"pulse at 300", {{IniName::MaxPulse, L"300"}, {IniName::MinPulse, L"0"}}, 100, 70, 300, 0, 2500, 0,
         {{IniName::MaxPulse, L"300"}, {IniName::MinPulse, L"0"}}},
    };
    for (const Case& c : cases) {
        GetSpO2Ini().Parse();
        GetSpO2Ini().AddSection(IniName::DisplaySetting);
        // The report state is reset per case, so each case starts from the reset values rather
        // than those the previous case loaded.
        ResetReportState();
        for (const auto& [key, value] : c.stored) {
            Set(IniName::DisplaySetting, key, value);
        }
        LoadDisplayRanges(GetSpO2Ini());
        EXPECT_EQ(GetDisplayMaxSpO2(), c.maxSpO2) << c.name;
        EXPECT_EQ(GetDisplayMinSpO2(), c.minSpO2) << c.name;
        EXPECT_EQ(GetDisplayMaxPulse(), c.maxPulse) << c.name;
        EXPECT_EQ(GetDisplayMinPulse(), c.minPulse) << c.name;
        EXPECT_EQ(GetDisplayMaxPI(), c.maxPI) << c.name;
        EXPECT_EQ(GetDisplayMinPI(), c.minPI) << c.name;
        for (const auto& [key, value] : c.written) {
            EXPECT_EQ(Value(IniName::DisplaySetting, key), value) << c.name << " " << CodePage::WideToUtf8(key);
        }
    }
}

// On a 1920 x 1080 screen a stored size counts only when both keys are present and numeric, the
// height is from 556 to 1080 and the width from 708 to 1920. WindowSize takes the width first, so
// height "700" and width "900" give {900, 700}. 555, 707, 1081 and 1921 each fall just outside a
// bound.
TEST_F(MainSettingsTest, AStoredWindowSizeCountsOnlyWhenTheWindowCanShowIt)
{
    struct Case {
        std::optional<std::wstring> height;
        std::optional<std::wstring> width;
        std::optional<WindowSize> expected;
    };
    const WindowSize screen{1920, 1080};
    const Case cases[] = {
        {L"700", L"900", WindowSize{900, 700}},
        {L"556", L"708", WindowSize{708, 556}},
        {L"1080", L"1920", WindowSize{1920, 1080}},
        {std::nullopt, L"900", std::nullopt},
        {L"700", std::nullopt, std::nullopt},
        {L"0", L"0", std::nullopt},
        {L"-20", L"900", std::nullopt},
        {L"555", L"900", std::nullopt},
        {L"700", L"707", std::nullopt},
        {L"1081", L"900", std::nullopt},
        {L"700", L"1921", std::nullopt},
        {L"abc", L"900", std::nullopt},
    };
    for (const Case& c : cases) {
        GetSpO2Ini().Parse();
        GetSpO2Ini().AddSection(IniName::General);
        if (c.height) {
            Set(IniName::General, IniName::WindowHeight, *c.height);
        }
        if (c.width) {
            Set(IniName::General, IniName::WindowWidth, *c.width);
        }
        EXPECT_EQ(ReadStoredWindowSize(GetSpO2Ini(), screen), c.expected)
            << CodePage::WideToUtf8(c.height.value_or(L"-")) << " x " << CodePage::WideToUtf8(c.width.value_or(L"-"));
    }
}

// Records the steps of a switch; the views agree as told.
class FakeSwitchSteps : public ViewSwitchSteps {
public:
    // The answers the two Ask calls return; a false one stands for a view that refuses to close.
    bool liveAgrees = true;
    bool reviewAgrees = true;
    // Every step appends its name, with mode numbers where the step takes one, so a case checks
    // both the order of the steps and their arguments.
    std::vector<std::string> calls;

    bool AskLiveViewToClose() override
    {
        calls.push_back("ask live");
        return liveAgrees;
    }
    bool AskReviewViewToClose() override
    {
        calls.push_back("ask review");
        return reviewAgrees;
    }
    void ResetTitle() override { calls.push_back("title"); }
    void ReleaseViews() override { calls.push_back("release"); }
    void ShowLiveView() override { calls.push_back("live"); }
    void ShowReviewView() override { calls.push_back("review"); }
    void ShowStartScreen(int previousMode) override { calls.push_back("start from " + std::to_string(previousMode)); }
    void Refresh(int mode) override { calls.push_back("refresh " + std::to_string(mode)); }
};

// A switch to the current mode does nothing and returns it, even when forced. Leaving mode 0 asks
// no view; leaving 1 asks the live view and leaving 2 asks the review. A refusal stops right after
// the ask and returns the current mode. Force skips the ask. After an accepted ask the steps run
// as title, release, show, refresh, and the start screen is given the mode it came from.
TEST(ViewSwitchTest, StepsPerSwitch)
{
    using Calls = std::vector<std::string>;
    struct Case {
        int current;
        int mode;
        bool force;
        bool liveAgrees;
        bool reviewAgrees;
        int result;
        Calls calls;
    };
    const Case cases[] = {
        {0, 0, false, true, true, 0, {}},
        {1, 1, false, true, true, 1, {}},
        {2, 2, true, true, true, 2, {}},
        {0, 1, false, true, true, 1, {"title", "release", "live", "refresh 1"}},
        {0, 2, false, true, true, 2, {"title", "release", "review", "refresh 2"}},
        {1, 0, false, true, true, 0, {"ask live", "title", "release", "start from 1", "refresh 0"}},
        {1, 2, false, false, true, 1, {"ask live"}},
        {2, 0, false, true, false, 2, {"ask review"}},
        {2, 1, false, true, true, 1, {"ask review", "title", "release", "live", "refresh 1"}},
        {1, 0, true, false, false, 0, {"title", "release", "start from 1", "refresh 0"}},
        {2, 0, true, false, false, 0, {"title", "release", "start from 2", "refresh 0"}},
    };
    for (const Case& c : cases) {
        FakeSwitchSteps steps;
        steps.liveAgrees = c.liveAgrees;
        steps.reviewAgrees = c.reviewAgrees;
        EXPECT_EQ(SwitchView(c.current, c.mode, c.force, steps), c.result) << c.current << " -> " << c.mode;
        EXPECT_EQ(steps.calls, c.calls) << c.current << " -> " << c.mode << (c.force ? " forced" : "");
    }
}

TEST(MainSizingTest, FixedInModesZeroAndOneFreeAboveTheLeastSizeInTheReview)
{
    // 708 wide (808 - 100) and 556 tall (656 - 100), which is the least size.
    const FrameRect at708{100, 100, 808, 656};
    const FrameRect lower20{100, 100, 808, 676}; // 20 pixels lower than 556
    // With expected set, a case checks the resulting rectangle; with stored set, it also checks
    // the size the window should save.
    struct Case {
        int mode;
        int edge;
        FrameRect proposed;
        FrameRect current;
        FrameRect expected;
        std::optional<WindowSize> stored;
    };
    // In modes 0 and 1 the proposed rectangle is ignored and the current one returned. In review
    // mode a proposal under 708 x 556 is pushed back on the dragged edges only. For example,
    // TopRight {100, 300, 500, 656} is 400 wide and 356 tall, so right returns to 808 and top to
    // 100, while left and bottom stay where they are.
    const Case cases[] = {
        // Fixed: dragging never changes the size.
        {0, SizingEdge::BottomRight, {100, 100, 900, 800}, at708, {100, 100, 808, 656}, std::nullopt},
        {1, SizingEdge::TopLeft, {50, 40, 808, 656}, at708, {100, 100, 808, 656}, std::nullopt},
        {1, SizingEdge::Left, {150, 100, 808, 656}, at708, {100, 100, 808, 656}, std::nullopt},
        // A window away from 556 x 708 is held at 556 + |difference| and that size is kept.
        {0, SizingEdge::Bottom, {100, 100, 808, 700}, lower20, {100, 100, 808, 676}, WindowSize{708, 576}},
        {1, SizingEdge::Top, {100, 150, 808, 676}, lower20, {100, 100, 808, 676}, WindowSize{708, 576}},
        // Review: free growth, least 708 x 556, the dragged edge moves.
        {2, SizingEdge::BottomRight, {100, 100, 1000, 800}, at708, {100, 100, 1000, 800}, std::nullopt},
        {2, SizingEdge::BottomRight, {100, 100, 500, 300}, at708, {100, 100, 808, 656}, std::nullopt},
        {2, SizingEdge::TopLeft, {300, 300, 808, 656}, at708, {100, 100, 808, 656}, std::nullopt},
        {2, SizingEdge::TopRight, {100, 300, 500, 656}, at708, {100, 100, 808, 656}, std::nullopt},
        {2, SizingEdge::BottomLeft, {300, 100, 808, 300}, at708, {100, 100, 808, 656}, std::nullopt},
        {2, SizingEdge::Right, {100, 100, 1200, 656}, at708, {100, 100, 1200, 656}, std::nullopt},
    };
    for (const Case& c : cases) {
        const SizingResult result = ApplySizing(c.mode, c.edge, c.proposed, c.current);
        EXPECT_EQ(result.rect, c.expected) << "mode " << c.mode << " edge " << c.edge;
        EXPECT_EQ(result.store, c.stored) << "mode " << c.mode << " edge " << c.edge;
    }
}

TEST(MainCommandsTest, GuardsOverModeViewsLinkKindAndAlarm)
{
    struct Case {
        CommandGuard guard;
        CommandState state;
        bool allows;
    };
    // The states differ only where a guard looks. demo is live with -1 in the fourth field, the
    // code that LinkPaneText shows as the demo. liveGone is mode 1 with its second field false.
    // strip and study differ only in the fifth field, and alarm is live with the last field set.
    const CommandState none{0, false, false, 0, 0, false};
    const CommandState live{1, true, false, 7, 0, false};
    const CommandState demo{1, true, false, -1, 0, false};
    const CommandState alarm{1, true, false, 7, 0, true};
    const CommandState liveGone{1, false, false, 0, 0, false};
    const CommandState strip{2, false, true, 0, 1, false};
    const CommandState study{2, false, true, 0, 3, false};
    const Case cases[] = {
        {CommandGuard::Always, none, true},         {CommandGuard::Always, study, true},
        {CommandGuard::NoneOrLive, none, true},     {CommandGuard::NoneOrLive, live, true},
        {CommandGuard::NoneOrLive, strip, false},   {CommandGuard::LiveOrReview, none, false},
        {CommandGuard::LiveOrReview, live, true},   {CommandGuard::LiveOrReview, strip, true},
        {CommandGuard::LiveOrReview, liveGone, false},
        {CommandGuard::Live, live, true},           {CommandGuard::Live, liveGone, false},
        {CommandGuard::Live, strip, false},         {CommandGuard::LiveNotDemo, live, true},
        {CommandGuard::LiveNotDemo, demo, false},   {CommandGuard::LiveNotDemo, none, false},
        {CommandGuard::LiveAlarmOn, live, false},   {CommandGuard::LiveAlarmOn, alarm, true},
        {CommandGuard::ReviewView, strip, true},    {CommandGuard::ReviewView, live, false},
        {CommandGuard::ReviewMode, strip, true},    {CommandGuard::ReviewMode, none, false},
        {CommandGuard::Paging, live, true},         {CommandGuard::Paging, strip, false},
        {CommandGuard::Paging, study, true},        {CommandGuard::Paging, none, false},
    };
    // An index labels each case, because the states print no name.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(GuardAllows(cases[i].guard, cases[i].state), cases[i].allows) << "case " << i;
    }
}

// Code 0 with the HID flag gives Hid, and the flag also wins over serial code 5. Codes 1 to 255
// are serial unless the stream flag is set. 256 needs the Bluetooth flag, otherwise it gives None,
// and so does 300. 512 to 767 is Socket. 768 with a dongle port gives Dongle. 770, and 0 without
// flags, give None.
TEST(MainCommandsTest, HandOverPerConnectionCode)
{
    struct Case {
        HandOver handOver;
        LinkPlan plan;
    };
    const Case cases[] = {
        {{0, true, false, 0, false}, LinkPlan::Hid},
        {{5, true, false, 0, false}, LinkPlan::Hid},
        {{1, false, false, 0, false}, LinkPlan::Serial},
        {{255, false, false, 0, false}, LinkPlan::Serial},
        {{7, false, true, 0, false}, LinkPlan::Stream},
        {{256, false, false, 0, true}, LinkPlan::Bluetooth},
        {{256, false, false, 0, false}, LinkPlan::None},
        {{300, false, false, 0, false}, LinkPlan::None},
        {{512, false, false, 0, false}, LinkPlan::Socket},
        {{767, false, false, 0, false}, LinkPlan::Socket},
        {{768, false, false, 4, false}, LinkPlan::Dongle},
        {{770, false, false, 0, false}, LinkPlan::None},
        {{0, false, false, 0, false}, LinkPlan::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlanConnection(c.handOver), c.plan) << "code " << c.handOver.code;
    }
}

TEST(MainCommandsTest, ClockYearsADeviceTakes)
{
    // Both bounds are inclusive: 2000 and 2127 are sent, 1999 and 2128 are not.
    const std::pair<int, bool> years[] = {{1999, false}, {2000, true}, {2026, true}, {2127, true}, {2128, false}};
    for (const auto& [year, sendable] : years) {
        EXPECT_EQ(IsSendableClockYear(year), sendable) << year;
    }
}

TEST(MainCommandsTest, TitlesPanesAndPagingTexts)
{
    // The language is loaded first, so the expected texts come from the same table that
    // LinkPaneText and the countdown read.
    LoadLanguage(L"");
    struct Pane {
        int code;
        bool bluetooth;
        std::wstring text;
    };
    // -1 shows the demo text and 0 shows nothing. The Bluetooth flag, 256, 512 and 769 show the
    // wireless text, while 7 and 300 show "COM" and the code.
    const Pane panes[] = {
        {-1, false, GetLngText(STR_Demo)}, {0, false, L""},  {7, false, L"COM7"},
        {7, true, GetLngText(STR_Wireless)}, {256, false, GetLngText(STR_Wireless)},
        {300, false, L"COM300"}, {512, false, GetLngText(STR_Wireless)}, {769, false, GetLngText(STR_Wireless)},
    };
    for (const Pane& p : panes) {
        EXPECT_EQ(LinkPaneText(p.code, p.bluetooth), p.text) << p.code;
    }
    EXPECT_EQ(WindowTitle(L"Venmora", L"", L""), L"Venmora");
    // A recording path wins over a user name, and either one follows the separator "  -  ".
    EXPECT_EQ(WindowTitle(L"Venmora", L"/d/a.SpO2", L"Kim"), L"Venmora  -  /d/a.SpO2");
    EXPECT_EQ(WindowTitle(L"Venmora", L"", L"Kim"), L"Venmora  -  Kim");
    EXPECT_EQ(WithoutSuffixLength(L"Venmora  -  wait", L"  -  wait"), L"Venmora");
    // Only the suffix's length is used; the characters themselves are not compared. With a suffix
    // longer than the title, the result is empty.
    EXPECT_EQ(WithoutSuffixLength(L"Venmora other", L"  -  "), L"Venmora ") << "as many characters as the suffix";
    EXPECT_EQ(WithoutSuffixLength(L"ab", L"abcdef"), L"");
    EXPECT_EQ(ReviewPagingButtons(false, false), std::make_pair(false, true)) << "one-page study";
    EXPECT_EQ(ReviewPagingButtons(true, false), std::make_pair(true, false));
    EXPECT_EQ(ReviewPagingButtons(true, true), std::make_pair(true, true));
}

// The countdown takes two callbacks: a sink for the status-pane text and a source for the pause
// length, here 3 seconds.
TEST(AlarmPauseCountdownTest, CountsDownEachSecondClearsAndReloads)
{
    LoadLanguage(L"");
    ManualTimerService timers;
    std::vector<std::wstring> pane;
    int pause = 3;
    // Both lambdas capture by reference, so the later change to `pause` is what the second Start
    // reads.
    AlarmPauseCountdown countdown([&](const std::wstring& text) { pane.push_back(text); }, [&] { return pause; });
    const std::wstring prefix = GetLngText(STATIC_RestoreAlarmSound);
    countdown.Start();
    EXPECT_TRUE(countdown.IsRunning());
    timers.Advance(999);
    EXPECT_EQ(pane, std::vector<std::wstring>{prefix + L"3"});
    timers.Advance(1);
    // Within 3000 ms the pane gets 3, 2, 1 and 0 and then an empty text. The countdown then stops,
    // and Remaining is back at the full pause.
    timers.Advance(2000);
    EXPECT_EQ(pane, (std::vector<std::wstring>{prefix + L"3", prefix + L"2", prefix + L"1", prefix + L"0", L""}));
    EXPECT_FALSE(countdown.IsRunning());
    EXPECT_EQ(countdown.Remaining(), 3);
    // A changed pause: stopped early, the next start counts from the new pause.
    pause = 30;
    countdown.Start();
    timers.Advance(5000);
    // Stopping after 5 of 30 seconds empties the pane and leaves Remaining at 30, not 25, so the
    // next start counts from the whole pause.
    countdown.Stop(true);
    EXPECT_EQ(pane.back(), L"");
    EXPECT_FALSE(countdown.IsRunning());
    EXPECT_EQ(countdown.Remaining(), 30);
    // Once stopped, further time passes without a new text appearing in the pane.
    timers.Advance(5000);
    EXPECT_EQ(pane.back(), L"");
}

} // namespace
