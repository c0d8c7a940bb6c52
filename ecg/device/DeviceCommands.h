// The device page's commands as its command thread runs them: the record list refresh, the
// download into the case store, the deletes, the settings write and the firmware upgrade,
// and the dispatch by command number. They reach the page only through IDeviceCommandUi,
// whose calls the page carries over to its own thread and waits for.
#pragma once

#include "ecg/device/ConnectSequence.h"
#include "ecg/device/RecorderLink.h"
#include "ecg/device/WaitEvent.h"
#include "ecg/shell/LanguageTable.h"

#include <atomic>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

// Command numbers.
enum DeviceCommand : int {
    kCmdEnd = -1,
    kCmdIdentify = 0,
    kCmdUploadSelected = 1,
    kCmdUploadAll = 2,
    kCmdDeleteSelected = 3,
    kCmdDeleteAll = 4,
    kCmdWriteSettings = 5,
    kCmdRefreshList = 6,
    kCmdUpgradeFirmware = 7,
};

// A row of the record list as the commands read it back.
struct RecordRow {
    std::wstring kind;      // column 0
    std::wstring length;    // 1
    std::wstring number;    // 2, blanks trimmed
    std::wstring time;      // 4
    std::wstring heartRate; // 5
    std::wstring diagnosis; // 6
};

enum class CommandIcon { None, Exclamation };

// What the commands need of the page. Every call runs on the user-interface thread and
// returns when it has run; a page that is closing returns at once without running it.
class IDeviceCommandUi {
public:
    virtual ~IDeviceCommandUi() = default;
    virtual void ShowMessage(const std::wstring& text, CommandIcon icon) = 0;
    // Shown: empty text, centred, progress 0. Hidden otherwise.
    virtual void ShowLoading(bool show) = 0;
    virtual void SetLoadingText(const std::wstring& text) = 0;
    virtual void SetLoadingPos(int position) = 0;
    // The record list's rows, in list order: the selected ones or all.
    virtual std::vector<RecordRow> Rows(bool selectedOnly) = 0;
    // The record list changed (WM_USER+200 is posted).
    virtual void ListChanged() = 0;
    // The connect sequence ended: the ready view or the link-error view.
    virtual void ConnectEnded(const IdentifyResult& result) = 0;
    // After a connect of its own: the user-mode prompt (WM_USER+500 is posted).
    virtual void Connected() = 0;
    // The settings controls into the page state (read when the write starts).
    virtual void ReadSettingsControls() = 0;
    // The shown text of the language list.
    virtual std::wstring LanguageText() = 0;
    // The settings result text (shown, hidden again by timer 1); the link state text.
    virtual void ShowSettingsResult(const std::wstring& text) = 0;
    virtual void ShowLinkState(const std::wstring& text) = 0;
    // The keep-cases switch.
    virtual bool KeepCase() = 0;
    // The chosen firmware image and the force switch.
    virtual std::wstring FirmwareFile() = 0;
    virtual bool ForceUpgrade() = 0;
    // A new search, started as soon as the running command has ended.
    virtual void SearchWhenIdle() = 0;
};

// What a command works with.
struct DeviceCommandEnv {
    DeviceContext& context;
    IDeviceCommandUi& ui;
    std::stop_token stop;
    std::wstring exeDir;  // the case database's folder
    std::wstring dataDir; // the case folders and tmp.dat
    // Set while the recorder restarts after a program image; the arrival handler clears it
    // and sets `reconnected`.
    std::atomic<bool>& reconnectPending;
    CWaitEvent& reconnected;
};

// The time a restarting recorder is given to come back.
inline constexpr int kRestartWaitMs = 30000;
// Refused firmware blocks are sent again at most this often.
inline constexpr int kMaxBlockResends = 10;

// Runs one command of the table.
void RunDeviceCommand(DeviceCommandEnv& env, int command);

// 1 when the count and every header arrived; 0 after a failure told with IDC_TXT_0014.
int RefreshRecordList(DeviceCommandEnv& env);
// 1 when every row was stored; 2 when every row was stored but those of days whose folder
// was refused and those longer than a case holds (kMaxEcgSamples), which stay on the
// recorder (told with the end of the download, each day's folder named with why, the long
// ones by their numbers); 0 after a failure told with IDC_TXT_0010 and its digit (or
// nothing when the page closes meanwhile).
int UploadSelected(DeviceCommandEnv& env);
int UploadAll(DeviceCommandEnv& env);
void StopUpload(DeviceCommandEnv& env);
// 1 when every delete was confirmed; 0 after a failure that needs no refresh; 2 after a
// delete that was not confirmed (told with "4"): the list is refreshed all the same.
int DeleteSelected(DeviceCommandEnv& env);
int DeleteAll(DeviceCommandEnv& env);
// 1 when the recorder confirmed the settings.
int WriteSettings(DeviceCommandEnv& env);
// 1 when the image was sent (the recorder is then connected again); 0 after a failure.
int UpgradeFirmware(DeviceCommandEnv& env);
