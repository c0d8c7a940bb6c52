// What the main window's commands ask of the user through modal dialogs: the Connect Device
// dialog, the file chooser, the user-file query, the language chooser, the user information
// and the device unique ID. The program shows the real dialogs; tests answer in their place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QWidget;
class SessionLinks;
class SpO2UserInfo;

// The Connect Device dialog's result as the main window hands it to the live view.
struct ConnectChoice {
    int result = 0;               // IDOK to connect
    int code = 0;
    bool storedDataOnly = false;
    bool bluetoothComPort = false;
    bool hidSelected = false;
    std::wstring hidPath;
    int streamBaud = 0;
    bool hasBluetoothAddress = false;
    std::uint64_t bluetoothAddress = 0;
    int donglePort = 0;
    std::string dongleAddress;
    std::string dongleNotify;
    std::string dongleSendPrefix;
};

class MainWindowUi {
public:
    virtual ~MainWindowUi() = default;

    virtual ConnectChoice RunConnectDialog(QWidget* parent) = 0;
    // The recording to open ("name|pattern|" pairs as filter), or nothing when cancelled.
    virtual std::optional<std::wstring> ChooseRecordingFile(QWidget* parent, const std::wstring& initialFolder,
                                                            const std::wstring& filter) = 0;
    // The user-file query with the live recording's name left out; its end code and the
    // chosen file's name.
    virtual int RunUserFileQuery(const std::wstring& excluded, std::wstring& chosenName) = 0;
    // The language chooser: -1 no language file, 1 a language was loaded, 0 anything else.
    virtual int SelectLanguage() = 0;
    // The user information dialog in its plain mode; IDOK when the block took the entries.
    virtual int RunUserInfo(QWidget* parent, SpO2UserInfo& user, std::wstring& fileName) = 0;
    // The device unique ID question; the accepted text, or nothing when cancelled.
    virtual std::optional<std::wstring> AskDeviceUniqueId(QWidget* parent, const std::wstring& current) = 0;
    // Where the live view's connections come from (null: the program's transports).
    virtual SessionLinks* Links() { return nullptr; }
};

// The program's dialogs.
std::unique_ptr<MainWindowUi> MakeProgramMainWindowUi();
