/*
 * Holds the stateless rules behind the main window's commands. They say whether a guard lets a
 * command act in the window's current state, which link a Connect Device result opens, which clock
 * years a device accepts, and what the status bar and title show. Callers pass in everything the
 * window holds.
 */
#include "spo2/ui/MainCommands.h"

#include "spo2/app/LanguageKeys.h"
#include "spo2/ui/ViewSwitch.h"

bool GuardAllows(CommandGuard guard, const CommandState& state)
{
    // A mode counts only when its view exists. Every guard except Always, NoneOrLive and
    // ReviewView needs both the mode and its view.
    const bool live = state.mode == ViewMode::Live && state.hasLiveView;
    const bool review = state.mode == ViewMode::Review && state.hasReviewView;
    switch (guard) {
    case CommandGuard::Always:
        return true;
    case CommandGuard::NoneOrLive:
        return state.mode == ViewMode::None || state.mode == ViewMode::Live;
    case CommandGuard::LiveOrReview:
        return live || review;
    case CommandGuard::Live:
        return live;
    case CommandGuard::LiveNotDemo:
        // Connect code -1 is the demo link, the same code LinkPaneText shows as Demo.
        return live && state.connectCode != -1;
    case CommandGuard::LiveAlarmOn:
        return live && state.alarmOn;
    case CommandGuard::ReviewView:
        return state.hasReviewView;
    case CommandGuard::ReviewMode:
        return review;
    case CommandGuard::Paging:
        return live || (review && state.reportKind == ReportFullStudy);
    }
    return false;
}

LinkPlan PlanConnection(const HandOver& handOver)
{
    if (handOver.hidSelected) {
        return LinkPlan::Hid;
    }
    const int code = handOver.code;
    // Codes are read as ranges: 1..255 a COM port, 256 Bluetooth, 512..767 a socket, 768 and up a
    // dongle. Codes 0, 257..511 and negatives open nothing; for example, 600 gives Socket and 300
    // gives None.
    if (code >= 1 && code <= 255) {
        return handOver.oldStream ? LinkPlan::Stream : LinkPlan::Serial;
    }
    if (code == 256) {
        return handOver.hasBthAddress ? LinkPlan::Bluetooth : LinkPlan::None;
    }
    if (code >= 512 && code <= 767) {
        return LinkPlan::Socket;
    }
    if (code >= 768) {
        // Without a dongle port the link would open HID on a stale path.
        return handOver.donglePort > 0 ? LinkPlan::Dongle : LinkPlan::None;
    }
    return LinkPlan::None;
}

bool IsSendableClockYear(int year)
{
    // Both ends are included: 2000 and 2127 pass, 1999 and 2128 fail.
    return year >= 2000 && year <= 2127;
}

std::wstring LinkPaneText(int connectCode, bool bluetoothComPort)
{
    if (connectCode == -1) {
        return GetLngText(STR_Demo);
    }
    // A Bluetooth link on a COM port shows Wireless rather than COMn.
    if (connectCode == 256 || connectCode >= 512 || bluetoothComPort) {
        return GetLngText(STR_Wireless);
    }
    if (connectCode != 0) {
        return L"COM" + std::to_wstring(connectCode);
    }
    return {};
}

std::wstring StatusTitle(const std::wstring& base, const std::wstring& text)
{
    return base + kTitleSeparator + text;
}

std::wstring WindowTitle(const std::wstring& base, const std::wstring& recordingPath, const std::wstring& liveName)
{
    if (!recordingPath.empty()) {
        return StatusTitle(base, recordingPath);
    }
    if (!liveName.empty()) {
        return StatusTitle(base, liveName);
    }
    return base;
}

std::wstring WithoutSuffixLength(const std::wstring& title, const std::wstring& suffix)
{
    // Only the suffix's length matters; its characters are never compared. A suffix "ab" drops the
    // last two characters whatever they are, and a suffix longer than the title gives an empty
    // string.
    return title.size() >= suffix.size() ? title.substr(0, title.size() - suffix.size()) : std::wstring();
}

std::pair<bool, bool> ReviewPagingButtons(bool hasPreviousPage, bool hasNextPage)
{
    // With no previous page, Forward stays on even when there is no next page.
    if (!hasPreviousPage) {
        return {false, true};
    }
    if (!hasNextPage) {
        return {true, false};
    }
    return {true, true};
}
