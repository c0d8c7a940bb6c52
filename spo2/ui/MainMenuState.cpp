/*
 * Describes the main menu and toolbar without widgets: each popup's items with their language
 * keys, the extra items that options add, which command ids are enabled for a view state, and the
 * toolbar buttons with their tooltips. ComputeMainMenuState turns a MainMenuView into a list of
 * (id, enabled) pairs, which MainMenuState::IsEnabled searches. A tooltip goes from the button id
 * to its English label, then to a tooltip key, then to the language text, so the id and label
 * tables below must stay in step with TooltipKeyForText.
 */
#include "spo2/ui/MainMenuState.h"

#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"

#include <algorithm>

using namespace MainMenuId;

const std::vector<MenuTextPopup>& MainMenuPopupTexts()
{
    // Key ids are registered during static initialisation, so the table is built on first use.
    static const std::vector<MenuTextPopup> popups = {
        {MENU_File,
         {{ConnectDevice, MENU_ConnectDevice, true},
          {OpenFile, MENU_OpenFile, true},
          {SaveAs, MENU_SaveAs, true},
          {Export, MENU_Export, true},
          {QueryUserFile, MENU_QueryUserFile, true},
          {StartDemo, MENU_Demo, true},
          {ReceiveRealTime, MENU_ReceiveRealData, true},
          {StopRealTime, MENU_StopRealData, true},
          {DeviceStoredData, MENU_DeviceStoredData, true},
          {JointReview, MENU_JointReviewData, false},
          {Print, MENU_Print, true},
          {Z4WReview, MENU_Z4WReviewData, false},
          {Close, MENU_Close, true},
          {Exit, MENU_Exit, false}}},
        {MENU_Edit,
         {{ExcludeData, MENU_ExcludeData, true},
          {FreezeWave, MENU_FreezeWave, true},
          {UnfreezeWave, MENU_UnfreezeWave, true}}},
        {MENU_Options,
         {{AnalysisParams, MENU_AnalysisParam, true},
          {DisplayParams, MENU_DisplayParam, true},
          {SelectLanguage, MENU_SelectLang, true},
          {UserInfo, MENU_UserInfo, true},
          {UnitSetting, MENU_UnitSet, true},
          {AlarmSetting, MENU_AlarmSet, true},
          {PauseAlarmSound, MENU_PauseAlarmSound, true},
          {PulseSound, MENU_PulseSound, true},
          {SetDeviceInfo, MENU_SetDeviceInfo, true},
          {SyncTime, MENU_SynDeviceTime, true},
          {ColorScheme, MENU_ColorScheme, true},
          {DeviceTime, MENU_DeviceTime, true},
          {FactoryDefault, MENU_FactoryDefault, true}}},
        {MENU_Report,
         {{SummaryReport, MENU_SummaryReport, true},
          {FullStudyReport, MENU_FullStudyReport, true},
          {OximetryReport, MENU_OximetryReport, true},
          {StripChartReport, MENU_StripChartReport, true},
          {ReportTitle, MENU_ReportTitleSet, true},
          {KeepAuditSignPosition, MENU_KeepAuditSignPosition, true},
          {Interpretation, MENU_Interpretation, true},
          {DistributionRange, MENU_DistributionRangeSet, true},
          {GenerateReport, MENU_GenerateReport, true}}},
    };
    return popups;
}

const std::vector<MenuTextItem>& MainMenuBarTexts()
{
    static const std::vector<MenuTextItem> items = {
        {Help, MENU_HelpTopics, false},
        {About, MENU_About, false},
    };
    return items;
}

std::wstring MainMenuItemText(const MenuTextItem& item, int alarmPauseSeconds)
{
    // The text is looked up on every call, so a menu rebuilt after a language change shows the new
    // language.
    std::wstring text = GetLngText(item.key);
    // Only Pause Alarm Sound shows a value, the pause in seconds. For example, 30 appends " (30s)"
    // to the translated text.
    if (item.id == PauseAlarmSound)
        text += L" (" + std::to_wstring(alarmPauseSeconds) + L"s)";
    return text;
}

MenuItemState StateAfterText(const MenuItemState& before, bool kept)
{
    // An item whose text was not kept loses its state and gets a default-constructed
    // MenuItemState.
    return kept ? before : MenuItemState{};
}

std::vector<MenuInsertion> OptionMenuInsertions(const OptionMap& options, bool oldStreamDevice)
{
    std::vector<MenuInsertion> result;
    // Each goes right before Device Stored Data, so later ones follow earlier ones.
    if (options.IsTrue(L"EnableSetDevUID"))
        result.push_back({PopupFile, DeviceStoredData, SetDeviceUniqueId, L"Set Device &Unique ID"});
    // Old stream devices get neither real-time item from the options.
    // StreamDeviceRealTimeInsertion supplies a Receive item alone, with translated text, where the
    // insertions here use fixed English text.
    if (options.IsTrue(L"RTCmd") && !oldStreamDevice) {
        result.push_back({PopupFile, DeviceStoredData, ReceiveRealTime, L"&Receive RealTime Data"});
        result.push_back({PopupFile, DeviceStoredData, StopRealTime, L"&Stop RealTime Data"});
    }
    if (options.IsTrue(L"FD&DTCmd")) {
        result.push_back({PopupOptions, 0, DeviceTime, L"&Device Time"});
        result.push_back({PopupOptions, 0, FactoryDefault, L"&Factory Default"});
    }
    return result;
}

MenuInsertion StreamDeviceRealTimeInsertion()
{
    return {PopupFile, DeviceStoredData, ReceiveRealTime, GetLngText(MENU_ReceiveRealData)};
}

bool MainMenuState::IsEnabled(int id) const
{
    // An id missing from the list counts as enabled, so commands ComputeMainMenuState never names
    // (Exit, Select Language, Help, About and others) stay on. With duplicate ids, the first entry
    // wins.
    const auto it = std::find_if(enabled.begin(), enabled.end(), [id](const auto& entry) { return entry.first == id; });
    return it == enabled.end() || it->second;
}

std::pair<bool, bool> PageButtonsEnabled(bool hasPrevPage, bool hasNextPage)
{
    // Uses the same table as ReviewPagingButtons: with no previous page, Forward stays on even
    // when there is no next page.
    if (!hasPrevPage)
        return {false, true};
    if (!hasNextPage)
        return {true, false};
    return {true, true};
}

MainMenuState ComputeMainMenuState(const MainMenuView& view)
{
    const int m = view.viewMode;
    const int k = view.reportKind;
    const bool live = m == 1;
    const bool review = m == 2;
    // What the connected link cannot do stays greyed, as Connect Device and Start DEMO left it.
    const bool device = live && !view.demo;
    // Each flag narrows the one before: oldCommands needs deviceCommands, which needs device,
    // which needs live. So a demo link greys every device command, and a stream device keeps only
    // Receive Real Time. A device on the new protocol loses Device Time and Factory Default.
    const bool deviceCommands = device && !view.streamDevice;
    const bool oldCommands = deviceCommands && !view.newProtocol;

    MainMenuState state;
    state.enabled = {
        {UnitSetting, m != 0},
        {Close, m != 0},
        {DisplayParams, m != 0},
        {UserInfo, m != 0},
        {ConnectDevice, m == 0},
        {OpenFile, m == 0 || review},
        {ColorScheme, m == 0},
        {PulseSound, live},
        {SetDeviceInfo, deviceCommands},
        {AlarmSetting, live},
        {ReceiveRealTime, device},
        {StopRealTime, deviceCommands},
        {FactoryDefault, oldCommands},
        {DeviceTime, oldCommands},
        // The live view enables it when it has stored records (and the download greys it).
        {DeviceStoredData, false},
        {PauseAlarmSound, live},
        {StartDemo, m == 0},
        {SyncTime, deviceCommands},
        {AnalysisParams, review},
        {Print, review},
        {SaveAs, review},
        {Export, review},
        {ExcludeData, review},
        {StripChartReport, review},
        {SummaryReport, review},
        {FullStudyReport, review},
        {OximetryReport, review},
        {ReportTitle, review},
        {KeepAuditSignPosition, review && k == 4},
        {Interpretation, review && k == 4},
        {DistributionRange, review && k == 2},
        {GenerateReport, false},
        {Z4WReview, m != 1},
    };

    // The wave and page buttons follow the views, so a language change keeps them usable
    // while the wave is frozen or a paged study is shown.
    bool freeze = false;
    bool unfreeze = false;
    bool back = false;
    bool forward = false;
    // The wave can be paged only while frozen. Back also needs the wave away from its start, and
    // Freeze needs a ready wave that is not frozen yet.
    if (live) {
        freeze = view.waveReady && !view.waveFrozen;
        unfreeze = view.waveFrozen;
        back = view.waveFrozen && !view.waveAtStart;
        forward = view.waveFrozen;
    } else if (review && k == 3) {
        std::tie(back, forward) = PageButtonsEnabled(view.hasPrevPage, view.hasNextPage);
    }
    // None of these four ids appears in the list above, so these entries are the ones IsEnabled
    // finds.
    state.enabled.insert(state.enabled.end(), {{FreezeWave, freeze}, {UnfreezeWave, unfreeze}, {Back, back}, {Forward, forward}});
    // The start screen's buttons show only in mode 0, where no view exists.
    state.startButtonsShown = m == 0;
    return state;
}

std::span<const ToolbarButton> MainToolbarButtons()
{
    static constexpr ToolbarButton buttons[] = {
        {Close, false},          {ConnectDevice, false},         {OpenFile, false}, {Print, false},
        {ExcludeData, true},     {DisplayParams, true},      {SelectLanguageButton, false},
        {UnfreezeWave, true},    {FreezeWave, false},            {Back, false},     {Forward, false},
    };
    // The span points into a static array, so it stays valid for the whole program.
    return buttons;
}

namespace {

struct ButtonString {
    int id;
    const wchar_t* text;
};

// Each toolbar id has an English label here, which is the lookup key for TooltipKeyForText. An id
// without an entry gives an empty label.
constexpr ButtonString kButtonStrings[] = {
    {Close, L"Close"},
    {ConnectDevice, L"Connect Device"},
    {OpenFile, L"Open File"},
    {Print, L"Print"},
    {ExcludeData, L"Exclude Data"},
    {DisplayParams, L"Display Parameters"},
    {SelectLanguageButton, L"Select Language"},
    {FreezeWave, L"Freeze Wave"},
    {UnfreezeWave, L"Unfreeze Wave"},
    {Back, L"Back"},
    {Forward, L"Forward"},
};

} // namespace

std::wstring ToolbarButtonString(int id)
{
    for (const ButtonString& entry : kButtonStrings) {
        if (entry.id == id)
            return entry.text;
    }
    return {};
}

int TooltipKeyForText(std::wstring_view englishText)
{
    const std::pair<const wchar_t*, int> table[] = {
        {L"Close", TOOLTIPS_Close},
        {L"Connect Device", TOOLTIPS_ConnectDevice},
        {L"Open File", TOOLTIPS_OpenFile},
        {L"Print", TOOLTIPS_Print},
        {L"Exclude Data", TOOLTIPS_ExcludeData},
        {L"Display Parameters", TOOLTIPS_DisplayParam},
        {L"Select Language", TOOLTIPS_SelectLang},
        {L"Freeze Wave", TOOLTIPS_FreezeWave},
        {L"Unfreeze Wave", TOOLTIPS_UnfreezeWave},
        {L"Back", TOOLTIPS_Back},
        {L"Forward", TOOLTIPS_Forward},
    };
    // Matching is exact and case-sensitive; any other text returns 0, which ToolbarTooltip treats
    // as no tooltip.
    for (const auto& [text, key] : table) {
        if (englishText == text)
            return key;
    }
    return 0;
}

std::wstring ToolbarTooltip(int id)
{
    // Goes through the English label because the tooltip table is keyed by text, not by id. An
    // unknown id gives an empty label, key 0 and so an empty tooltip.
    const int key = TooltipKeyForText(ToolbarButtonString(id));
    if (key == 0)
        return {};
    std::wstring text = GetLngText(key);
    // The tooltip buffer holds 80 characters with its terminator.
    if (text.size() > 79)
        text.resize(79);
    return text;
}
