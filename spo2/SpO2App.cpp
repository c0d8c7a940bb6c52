#include "spo2/SpO2App.h"

#include "common/files/Log.h"
#include "common/files/MakeFolders.h"
#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "platform/Diagnostics.h"
#include "platform/SingleInstance.h"
#include "platform/dialogs/DialogFonts.h"
#include "spo2/app/Folders.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/app/OwnWords.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/StartUp.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/app/dialogs/DlgPassword.h"
#include "spo2/app/dialogs/SettingsProblemBox.h"
#include "spo2/app/dialogs/StoredLanguage.h"
#include "spo2/links/PortSettings.h"
#include "spo2/ui/dialogs/DlgSpO2Main.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

// Failures met below the program (a missing dialog template, for one) go to the daily
// log, also before the main window has made its folder.
class ScopedPlatformLog {
public:
    ScopedPlatformLog()
    {
        SetPlatformLogSink([](const std::wstring& text) {
            std::error_code ec;
            MakeFolders(Paths::ProgramFolder() / "log", ec);
            WriteLog(text);
        });
    }
    ~ScopedPlatformLog() { SetPlatformLogSink({}); }
    ScopedPlatformLog(const ScopedPlatformLog&) = delete;
    ScopedPlatformLog& operator=(const ScopedPlatformLog&) = delete;
};

// Without a private runtime folder the program cannot keep to one copy safely, and says so:
// in a box and on the standard error, for a start from a terminal. Nothing is loaded yet: the
// language SpO2.ini names is (read without the settings store, as the refused start writes
// nothing), else the built-in texts serve.
void ExplainRefusal(const InstanceClaim& claim)
{
    LoadLanguage(StoredLanguageNameUntouched());
    const RuntimeFolderWords words = SpO2RuntimeFolderWords();
    claim.SayOnStandardError("SpO2", words);
    LangMessageBox(claim.Explanation(words).toStdWString(), GetLngText(STR_Venmora), MB_OK | MB_ICONHAND);
}

} // namespace

CSpO2App::CSpO2App(std::vector<std::string> arguments)
    : m_arguments(std::move(arguments))
{
}

bool CSpO2App::ClaimInstance()
{
    if (!m_claim) {
        m_claim.emplace(CDlgSpO2Main::InstanceName());
    }
    return m_claim->IsHeld();
}

bool CSpO2App::LacksPrivateFolder() const
{
    return m_claim && m_claim->LacksPrivateFolder();
}

bool CSpO2App::InitInstance()
{
    // One copy per user. The claim is taken before anything else, in one atomic step, and
    // held for the whole run: a second copy, started at the same instant or while this one
    // is still in its chooser or password dialog, leaves quietly and disturbs nothing.
    if (!ClaimInstance()) {
        if (LacksPrivateFolder()) {
            ExplainRefusal(*m_claim);
        }
        return false;
    }
    const ScopedPlatformLog platformLog;
    // The refusals of files below shared folders are told in the language in force.
    UseSpO2WordsForFileRefusals();
    // Settings that cannot be read or saved are reported once, in a box, while it runs.
    const ScopedSettingsProblemBox settingsProblems;

    // Sockets need no start-up here, unlike Windows sockets.

    std::vector<const char*> argv;
    for (const auto& argument : m_arguments) {
        argv.push_back(argument.c_str());
    }
    ParseCommandLine(static_cast<int>(argv.size()), argv.data());

    // The dialog faces (Tahoma, MS Sans Serif) before any window is drawn.
    RegisterDialogFonts();

    // Relative names (SpO2.ini, custom.ini, log, Language) resolve in the program folder: the
    // one held since the start, whatever has been renamed since.
    const std::filesystem::path programFolder = Paths::ProgramFolder();
    if (const FolderHandle held = Paths::HeldProgramFolder()) {
        ::fchdir(held.Fd());
    }
    SetDataFolders(programFolder);

    GetSpO2Ini().AddSection(IniName::General);
    // Serial ports keep their COM numbers from run to run.
    AttachPortTableToSettings(GetSpO2Ini());
    // The box comes before any dialog that asks for something to be kept.
    GetSpO2Ini().CheckSavable();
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
