/*
 * Runs the main window's option commands as free functions. Each one opens a modal dialog and
 * applies the answers to the review or live view it is given. View modes 1 (live) and 2 (review)
 * choose the path, and other modes open no dialog. Display Parameters loads the current state into
 * its dialog. On OK it writes the state back to the view and restarts paging when the window or
 * the shown trends changed; in review mode it also stores the values in SpO2.ini.
 */
#include "spo2/ui/dialogs/OptionCommands.h"

#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "platform/dialogs/FolderBrowser.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/graphs/TimeLabels.h"
#include "spo2/live/DlgManager.h"
#include "spo2/live/LiveState.h"
#include "spo2/report/ReportFrame.h"
#include "spo2/report/ReportState.h"
#include "spo2/review/dialogs/DlgReview.h"
#include "spo2/ui/dialogs/DlgChooseColorScheme.h"
#include "spo2/ui/dialogs/DlgDisParam.h"
#include "spo2/ui/dialogs/DlgUnitSet.h"

#include <QWidget>

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

constexpr int kViewLive = 1;
constexpr int kViewReview = 2;

// Only the exact text "true" counts. A missing key or any other spelling reads as false.
bool ReadIniTrue(const wchar_t* key)
{
    std::wstring value;
    GetSpO2Ini().GetValue(IniName::DisplaySetting, key, value);
    return value == L"true";
}

// Strips spaces and tabs at both ends: L"  ab\t" becomes L"ab", and a text made only of those
// characters becomes empty.
std::wstring Trimmed(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t");
    return first == std::wstring::npos ? std::wstring() : text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

bool RunReviewDisplayParams(int reportKind, CDlgReview& view, const PageButtons& setPageButtons)
{
    ReviewCore& review = view.Review();
    const bool antiAlias = ReadIniTrue(IniName::ReviewAntiAliasing);
    CDlgDisParam dialog;
    if (reportKind == ReportOximetry || reportKind == ReportSummary)
        dialog.SetIntervalPage(false);
    const int oldWindow = review.GetTimeWindow();
    // The window is in seconds: 5400 shows 1 hour 30 minutes, and 45 shows 0 hours 1 minute.
    dialog.SetHours(oldWindow / 3600);
    // Under a minute still shows one minute: the edits hold no seconds.
    dialog.SetMinutes(oldWindow < 60 ? 1 : oldWindow % 3600 / 60);
    dialog.SetAllData(review.GetAllData());
    dialog.SetShowSpO2(GetShowSpO2Trend());
    dialog.SetShowPulse(GetShowPulseTrend());
    // The PI fields are filled and read back only when the recording has PI values. Otherwise the
    // review's PI range is fixed at 2500 to 0 below.
    const bool hasPI = review.UpdateHasPI();
    dialog.SetHasPI(hasPI);
    if (hasPI) {
        dialog.SetShowPI(GetShowPITrend());
        dialog.SetMaxPI(GetDisplayMaxPI());
        dialog.SetMinPI(GetDisplayMinPI());
    }
    dialog.SetMaxSpO2(GetDisplayMaxSpO2());
    dialog.SetMinSpO2(GetDisplayMinSpO2());
    dialog.SetMaxPulse(GetDisplayMaxPulse());
    dialog.SetMinPulse(GetDisplayMinPulse());
    dialog.SetAntiAlias(antiAlias);
    if (dialog.DoModal() != IDOK)
        return false;

    // changed is computed before the setters run, because it compares the dialog's answers with
    // the stored settings those setters overwrite.
    bool changed = dialog.GetShowSpO2() != GetShowSpO2Trend() || dialog.GetShowPulse() != GetShowPulseTrend();
    SetShowSpO2Trend(dialog.GetShowSpO2());
    SetShowPulseTrend(dialog.GetShowPulse());
    if (hasPI) {
        changed = changed || dialog.GetShowPI() != GetShowPITrend();
        SetShowPITrend(dialog.GetShowPI());
        review.SetDisplayRanges(dialog.GetMaxSpO2(), dialog.GetMinSpO2(), dialog.GetMaxPulse(), dialog.GetMinPulse(),
                                dialog.GetMaxPI(), dialog.GetMinPI());
    } else {
        review.SetDisplayRanges(dialog.GetMaxSpO2(), dialog.GetMinSpO2(), dialog.GetMaxPulse(), dialog.GetMinPulse(),
                                2500, 0);
    }

    int window = dialog.GetHours() * 3600 + dialog.GetMinutes() * 60;
    // Without All Data, for example, 2 hours 15 minutes gives 8100 seconds. With All Data, the
    // window is set to the sample count and read back from the review, so the comparison below
    // sees the value the review kept.
    if (!dialog.GetAllData()) {
        review.SetTimeWindow(window, false);
        review.SetAllData(false);
    } else {
        review.SetTimeWindow(review.GetSampleCount(), false);
        review.SetAllData(true);
        window = review.GetTimeWindow();
    }
    // The scroll bar and page layout are refreshed on every OK, even when nothing changed.
    review.UpdateHorzScrollBar();
    review.LayoutPage();
    // Paging restarts at page 1 only when the window or the shown trends changed. The Back and
    // Forward buttons are set only for the full-study report and only when a callback was given;
    // Back is disabled because page 1 is now current.
    if (window != oldWindow || changed) {
        ReviewPageSet& pages = view.Pages();
        pages.SetCurrentPage(1);
        pages.ComputePageCount(static_cast<unsigned>(review.GetSampleCount()));
        pages.BuildPageOffsets();
        if (reportKind == ReportFullStudy && setPageButtons)
            setPageButtons(false, review.IsMultiPage());
    }
    review.SetAntiAliasing(dialog.GetAntiAlias());
    review.Redraw();

    // The settings are stored after the view is updated. The PI bounds are written even for a
    // recording without PI, taking the values the dialog returns.
    SetIniBool(IniName::DisplaySetting, IniName::AllData, dialog.GetAllData(), true);
    const std::pair<const wchar_t*, int> numbers[] = {
        {IniName::Hour, dialog.GetHours()},          {IniName::Minute, dialog.GetMinutes()},
        {IniName::MaxSpO2, dialog.GetMaxSpO2()},     {IniName::MinSpO2, dialog.GetMinSpO2()},
        {IniName::MaxPulse, dialog.GetMaxPulse()},   {IniName::MinPulse, dialog.GetMinPulse()},
        {IniName::MaxPI, dialog.GetMaxPI()},         {IniName::MinPI, dialog.GetMinPI()},
    };
    for (const auto& [key, value] : numbers)
        SetIniInt(IniName::DisplaySetting, key, value, true);
    return true;
}

bool RunLiveDisplayParams(CDlgManager& live)
{
    // The dialog is refused only for a HID connection with an empty device path. Every other
    // connect code reaches it.
    const bool antiAlias = ReadIniTrue(IniName::RealTimeAntiAliasing);
    // Without a link there is no trend to set up.
    if (live.GetConnectCode() == ConnectCode::Hid && live.GetHidPath().empty())
        return false;
    CDlgDisParam dialog;
    dialog.SetAntiAlias(antiAlias);
    // Unlike the review path, a span under a minute shows 0 minutes: 45 seconds gives 0 hours 0
    // minutes.
    const int span = live.GetDisplayState().trendSpan;
    dialog.SetHours(span / 3600);
    dialog.SetMinutes(span % 3600 / 60);
    dialog.SetShowSpO2(GetShowSpO2Trend());
    dialog.SetShowPulse(GetShowPulseTrend());
    // PI is not offered in live mode, though its current bounds are still passed to the dialog.
    dialog.SetHasPI(false);
    const TrendRanges& ranges = GetTrendRanges();
    dialog.SetMaxSpO2(ranges.spo2Top);
    dialog.SetMinSpO2(ranges.spo2Bottom);
    dialog.SetMaxPulse(ranges.prTop);
    dialog.SetMinPulse(ranges.prBottom);
    dialog.SetMaxPI(GetDisplayMaxPI());
    dialog.SetMinPI(GetDisplayMinPI());
    dialog.SetReviewMode(false);
    if (dialog.DoModal() != IDOK)
        return false;
    const int window = dialog.GetHours() * 3600 + dialog.GetMinutes() * 60;
    // The time-tick step is derived from the new window. Only the SpO2 and pulse ranges are
    // applied.
    live.SetTrendParams(window, GetTimeTickStep(window));
    live.SetTrendRanges(dialog.GetMaxSpO2(), dialog.GetMinSpO2(), dialog.GetMaxPulse(), dialog.GetMinPulse());
    return true;
}

} // namespace

// Runs without a parent and returns the dialog's end code unchanged.
int RunColorSchemeCommand()
{
    CDlgChooseColorScheme dialog;
    return dialog.DoModal();
}

int RunUnitSettingCommand(QWidget* mainWindow, int viewMode, CDlgReview* review)
{
    // Any mode other than live or review returns 0 without showing a dialog.
    if (viewMode != kViewLive && viewMode != kViewReview)
        return 0;
    CDlgUnitSet dialog(mainWindow);
    const int result = dialog.DoModal();
    // Only review mode redraws after OK, and only when a review view was given.
    if (result == IDOK && viewMode == kViewReview && review)
        review->Review().Redraw();
    return result;
}

bool RunExportCommand(QWidget* mainWindow, CDlgReview& review)
{
    // A name made only of spaces or tabs counts as missing. The user is told, and no folder is
    // asked for.
    if (Trimmed(review.Review().UserBlock().GetNameText()).empty()) {
        LangMessageBoxEx(mainWindow, GetLngText(STR_SetUsername), GetLngText(STR_Venmora), MB_ICONINFORMATION);
        return false;
    }
    std::error_code error;
    // If the current folder cannot be read, error is set and the chooser starts from the empty
    // path that current_path returns.
    const std::wstring folder =
        BrowseForFolder(mainWindow, GetLngText(STR_SelectDirectory), Paths::ToWide(std::filesystem::current_path(error)));
    // An empty result is taken as a cancel: nothing is exported and no message is shown.
    if (folder.empty())
        return false;
    const bool exported = review.Export(folder);
    // Success and failure are reported in the same kind of information box with the same caption.
    LangMessageBoxEx(mainWindow, GetLngText(exported ? STR_ExportSuccess : STR_ExportFailed), GetLngText(STR_Venmora),
                     MB_ICONINFORMATION);
    return exported;
}

bool RunDisplayParamsCommand(QWidget* mainWindow, int viewMode, int reportKind, CDlgReview* review, CDlgManager* live,
                             const PageButtons& setPageButtons)
{
    bool accepted = false;
    // Review mode needs a review pointer and live mode a live pointer. Without the matching
    // pointer, accepted stays false.
    if (viewMode == kViewReview && review)
        accepted = RunReviewDisplayParams(reportKind, *review, setPageButtons);
    else if (viewMode == kViewLive && live)
        accepted = RunLiveDisplayParams(*live);
    // The main window is repainted after every path, including a cancelled dialog or an unknown
    // mode.
    if (mainWindow)
        mainWindow->update();
    return accepted;
}
