#include "spo2/ui/dialogs/CompanionCommands.h"

#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "platform/DialogCodes.h"
#include "platform/dialogs/FolderBrowser.h"
#include "platform/dialogs/HelpOpener.h"
#include "platform/dialogs/ParentDisabler.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/live/DlgManager.h"
#include "spo2/live/dialogs/DlgZ4WSaveData.h"
#include "spo2/ui/Companions.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace {

// The view mode of the live view, in which the merge program runs beside it.
constexpr int LiveViewMode = 1;

} // namespace

void RunZ4WDataReview(QWidget* parent, Launcher& launcher, const std::function<void()>& openHere)
{
    CDlgZ4WSaveData chooser(parent);
    chooser.SetMode(1);
    const std::optional<int> kind = CompanionKindOfButton(chooser.DoModal());
    if (!kind) {
        return;
    }
    if (const std::wstring told = LaunchCompanion(*kind, launcher, openHere); !told.empty()) {
        LangMessageBoxEx(parent, told, GetLngText(STR_Venmora), MB_ICONERROR);
    }
}

bool RunJointReview(QWidget* parent, Launcher& launcher, int viewMode)
{
    std::error_code ec;
    std::filesystem::path current = std::filesystem::current_path(ec);
    const std::wstring initial = ec ? std::wstring() : (current / "Data" / "").wstring();
    const std::wstring chosen = BrowseForFolder(parent, GetLngText(STR_SelectDirectory), initial);
    if (chosen.empty()) {
        return false;
    }
    // The folder chosen, held from now on: below the program folder reached from the folder
    // held since the start, elsewhere opened by the path the user gave.
    std::filesystem::path path = Paths::FromWide(chosen).lexically_normal();
    if (!path.has_filename() && path.has_parent_path()) {
        path = path.parent_path();
    }
    FolderHandle held;
    if (const std::optional<std::filesystem::path> below = Paths::BelowProgramFolder(path)) {
        held = *below == "." ? Paths::HeldProgramFolder() : Below::Walk(Paths::HeldProgramFolder(), *below);
    } else {
        held = Below::OpenRoot(path);
    }
    if (!held) {
        const int error = errno;
        const std::wstring shown = Paths::ToWide(Below::RefusedName(path, error));
        const std::wstring reason = SystemErrorText(error);
        WriteLog(L"The folder to join cannot be used: " + shown + L": " + reason);
        LangMessageBoxEx(parent, shown + L"\n\n" + reason + L".", GetLngText(STR_Venmora), MB_ICONERROR);
        return false;
    }
    return RunMergeTool(parent, launcher, MergeFolder{chosen, std::move(held)}, viewMode);
}

bool RunMergeTool(QWidget* parent, Launcher& launcher, const MergeFolder& folder, int viewMode)
{
    // The live view keeps receiving while the merge program runs; elsewhere the window waits.
    const bool wait = viewMode != LiveViewMode;
    std::wstring told;
    {
        std::optional<ParentDisabler> disabled;
        if (wait) {
            disabled.emplace(parent);
        }
        told = CDlgManager::StartMergeTool(folder, wait, launcher);
    }
    if (!told.empty()) {
        LangMessageBoxEx(parent, told, GetLngText(STR_Venmora), MB_ICONERROR);
        return false;
    }
    return true;
}

void RunHelp(QWidget* parent)
{
    const auto noHelp = [parent] {
        LangMessageBoxEx(parent, GetLngText(STR_NoHelpTopics), GetLngText(STR_Venmora), MB_ICONINFORMATION);
    };
    std::wstring language;
    if (GetSpO2Ini().GetValue(IniName::General, IniName::Language, language) && !language.empty()) {
        const LngHeader header = ReadLngHeader(language);
        if (const auto help = header.find(L"Help"); help != header.end()) {
            // The manual of the folder held since the start; a viewer gets a copy of its own.
            OpenHelpFile(parent, Paths::Reached(Paths::ProgramFolder()), help->second, noHelp);
            return;
        }
    }
    noHelp();
}
