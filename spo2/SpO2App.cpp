#include "spo2/SpO2App.h"

#include "common/Paths.h"
#include "platform/SingleInstance.h"
#include "platform/dialogs/DialogFonts.h"
#include "spo2/app/Folders.h"
#include "spo2/app/Options.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/StartUp.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/app/dialogs/DlgPassword.h"
#include "spo2/app/dialogs/StoredLanguage.h"
#include "spo2/links/PortSettings.h"
#include "spo2/ui/dialogs/DlgSpO2Main.h"

#include <filesystem>
#include <system_error>

CSpO2App::CSpO2App(std::vector<std::string> arguments)
    : m_arguments(std::move(arguments))
{
}

bool CSpO2App::InitInstance()
{
    // A second copy leaves quietly; the running one is not disturbed.
    if (SingleInstance::IsRunning(CDlgSpO2Main::InstanceName())) {
        return false;
    }

    // Sockets need no start-up here, unlike Windows sockets.

    std::vector<const char*> argv;
    for (const auto& argument : m_arguments) {
        argv.push_back(argument.c_str());
    }
    ParseCommandLine(static_cast<int>(argv.size()), argv.data());

    // The dialog faces (Tahoma, MS Sans Serif) before any window is drawn.
    RegisterDialogFonts();

    // Relative names (SpO2.ini, custom.ini, log, Language) resolve in the program folder.
    const std::filesystem::path programFolder = Paths::ProgramFolder();
    std::error_code ec;
    std::filesystem::current_path(programFolder, ec);
    SetDataFolders(programFolder);

    GetSpO2Ini().AddSection(IniName::General);
    // Serial ports keep their COM numbers from run to run.
    AttachPortTableToSettings(GetSpO2Ini());
    ApplyCaseStorePassword(GetSpO2Ini());
    const std::wstring language = LoadStoredLanguage();

    if (PrepareStartUpPassword(GetSpO2Ini(), language)) {
        CDlgPassword password(nullptr);
        if (password.DoModal() != IDOK) {
            return false;
        }
    }

    CDlgSpO2Main main(nullptr);
    main.exec();
    return false;
}
