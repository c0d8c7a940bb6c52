// The main window's commands without widgets: their ids, when each acts (a guard over the
// window's state), how a Connect Device result becomes a link, the clock years a device
// takes, and the texts the window builds for its title and status bar.
#pragma once

#include <string>
#include <utility>

namespace MainCommand {
inline constexpr int ConnectDevice = 32777;
inline constexpr int OpenFile = 32789;
inline constexpr int SaveAs = 32791;
inline constexpr int Export = 32888;
inline constexpr int QueryUserFile = 32797;
inline constexpr int StartDemo = 32855;
inline constexpr int SetDeviceUniqueId = 57608;
inline constexpr int ReceiveRealTime = 32820;
inline constexpr int StopRealTime = 32854;
inline constexpr int DeviceStoredData = 32822;
inline constexpr int JointReview = 32890;
inline constexpr int Print = 32792;
inline constexpr int Z4WReview = 32889;
inline constexpr int Close = 32794;
inline constexpr int Exit = 32859;
inline constexpr int ExcludeData = 32795;
inline constexpr int FreezeWave = 32824;
inline constexpr int UnfreezeWave = 32833;
inline constexpr int Back = 32834;
inline constexpr int Forward = 32835;
inline constexpr int AnalysisParams = 32798;
inline constexpr int DisplayParams = 32831;
inline constexpr int SelectLanguage = 32800;
inline constexpr int SelectLanguageButton = 32857;
inline constexpr int UserInfo = 32796;
inline constexpr int UnitSetting = 32826;
inline constexpr int AlarmSetting = 32828;
inline constexpr int PauseAlarmSound = 32858;
inline constexpr int PulseSound = 32856;
inline constexpr int SetDeviceInfo = 32843;
inline constexpr int SyncTime = 32864;
inline constexpr int DeviceTime = 32874;
inline constexpr int FactoryDefault = 32875;
inline constexpr int ColorScheme = 32886;
inline constexpr int SummaryReport = 32802;
inline constexpr int FullStudyReport = 32803;
inline constexpr int OximetryReport = 32804;
inline constexpr int StripChartReport = 32805;
inline constexpr int ReportTitle = 32806;
inline constexpr int KeepAuditSignPosition = 32893;
inline constexpr int Interpretation = 32863;
inline constexpr int DistributionRange = 32866;
inline constexpr int GenerateReport = 32873;
inline constexpr int Help = 32862;
inline constexpr int About = 32861;
// The start screen's two buttons.
inline constexpr int StartOpenFile = 1113;
inline constexpr int StartConnectDevice = 1114;
} // namespace MainCommand

// What the guards look at.
struct CommandState {
    int mode = 0;            // ViewMode
    bool hasLiveView = false;
    bool hasReviewView = false;
    int connectCode = 0;     // the live view's, when it exists
    int reportKind = 0;      // ReportKind
    bool alarmOn = false;    // the live view's alarm, when it exists
};

// When a command acts; outside it the command does nothing.
enum class CommandGuard {
    Always,
    NoneOrLive,        // mode 0 or 1
    LiveOrReview,      // mode 1 or 2
    Live,              // mode 1 with its view
    LiveNotDemo,       // a live view whose link is not the demo
    LiveAlarmOn,       // mode 1 with an alarm on
    ReviewView,        // the review view exists
    ReviewMode,        // mode 2 with its view
    Paging,            // mode 1, or mode 2 showing the full study
};

bool GuardAllows(CommandGuard guard, const CommandState& state);

// How a Connect Device result is opened on the live view.
enum class LinkPlan {
    None,      // nothing is opened (the window goes back to the start screen)
    Hid,       // ConnectHid(path)
    Serial,    // Connect(code), COM port 1..255
    Stream,    // ConnectStreamDevice(code, baud)
    Bluetooth, // ConnectBluetooth(address of the code)
    Socket,    // ConnectSocket(bridge port, code, 15000)
    Dongle,    // SetDongleTexts, then Connect(dongle port)
};

struct HandOver {
    int code = 0;
    bool hidSelected = false;
    bool oldStream = false;   // the five-byte stream flag the dialog set
    int donglePort = 0;       // the first dongle COM port found, 0 for none
    bool hasBthAddress = false;
};

LinkPlan PlanConnection(const HandOver& handOver);

// How long the live view waits for the bridge's client, in milliseconds.
inline constexpr int kSocketAcceptWaitMs = 15000;

// The years a device clock can take (the new protocol's year field).
bool IsSendableClockYear(int year);

// Status-bar pane 1: the live session's link.
std::wstring LinkPaneText(int connectCode, bool bluetoothComPort);

// The separator of every title with a status, a path or a name.
inline constexpr const wchar_t* kTitleSeparator = L"  -  ";
// The title base followed by the separator and the text.
std::wstring StatusTitle(const std::wstring& base, const std::wstring& text);
// The title: the base with the recording path, else with the live recording name, else alone.
std::wstring WindowTitle(const std::wstring& base, const std::wstring& recordingPath, const std::wstring& liveName);
// The title without as many trailing characters as the suffix has.
std::wstring WithoutSuffixLength(const std::wstring& title, const std::wstring& suffix);

// Back and Forward of a paged review after a page turned by key: (back on, forward on).
std::pair<bool, bool> ReviewPagingButtons(bool hasPreviousPage, bool hasNextPage);
